// The tab bar along the bottom edge of the main navigator on windows narrower than 1367: one
// column (icon button and label) per tab the user may open, the current one drawn selected. It
// redraws itself when the online flag or the user's permission links change.
#pragma once

#include <QWidget>
#include <functional>

namespace vantro {

class StoreRegistry;

class VTabBarMobile : public QWidget {
    Q_OBJECT
public:
    using TabCallback = std::function<void(int index)>;

    // From this width on the tabs keep a flexible gap to both edges as well.
    static constexpr int kSpreadWidth = 650;

    // The registry must outlive the bar.
    VTabBarMobile(StoreRegistry &registry, int currentIndex, TabCallback onTabSelected,
                  QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    // Builds the tabs afresh from the stores.
    void redraw();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StoreRegistry &m_registry;
    int m_currentIndex;
    TabCallback m_onTabSelected;
    QWidget *m_content = nullptr;
    bool m_spread = false;
};

} // namespace vantro
