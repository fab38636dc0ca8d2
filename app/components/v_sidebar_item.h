// One entry of the left sidebar of the section screens: icon, title over subtitle, and an optional
// notice dot at the end. The screen sets the selected flag; a tap anywhere runs the action.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace vantro {

class VSidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    VSidebarItem(const QString &title, const QString &subtitle, const QString &iconName, bool selected,
                 std::function<void()> action, bool noticeDot = false, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setNoticeDot(bool dot);
    // The icon in the theme's primary colour while selected and grey otherwise, instead of the
    // text's colour (the cash-up and report homes).
    void setAccentIcon(bool accent);
    bool hasNoticeDot() const { return m_dot; }
    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_subtitle;
    QString m_iconName;
    bool m_selected;
    bool m_dot;
    bool m_accentIcon = false;
    std::function<void()> m_action;
};

} // namespace vantro
