// The "Active" / "Inactive" switch of an editor, with its label beside it. The value is the
// record's `live` text: "1" on, "0" off; a record without one starts on.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace vantro {

class VSwitch;

class LiveSwitchRow : public QWidget {
public:
    enum class LabelSide { before, after };

    // The switch is named `<prefix>Live` and its label `<prefix>LiveLabel`; `changed` runs after
    // each flip, with value() already the new text.
    LiveSwitchRow(const QString &live, const QString &prefix, LabelSide side, std::function<void()> changed,
                  QWidget *parent = nullptr);

    const QString &value() const { return m_value; }
    VSwitch *liveSwitch() const { return m_switch; }

private:
    QString m_value;
    VSwitch *m_switch = nullptr;
    QLabel *m_label = nullptr;
};

} // namespace vantro
