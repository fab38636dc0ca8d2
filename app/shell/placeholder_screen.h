// A plain page titled with the name of a screen that is not built yet. Its object name is the
// screen's name, so tests and the route table find it as they will find the screen.
#pragma once

#include <QWidget>
#include <optional>

namespace vantro {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // section: the page the screen was asked to open on (Reports, Settings), shown below the title
    // and kept in the property "initialSection" (invalid when none).
    explicit PlaceholderScreen(const QString &screenName, std::optional<int> section = std::nullopt,
                               QWidget *parent = nullptr);
    const QString &screenName() const { return m_screenName; }

private:
    QString m_screenName;
};

} // namespace vantro
