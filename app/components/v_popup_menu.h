// A menu opener and its entries. Choosing an entry closes the menu and runs that entry's action;
// the entry's integer value only identifies it.
#pragma once

#include "components/v_button.h"

#include <QColor>
#include <QFrame>
#include <vector>

namespace vantro {

// One entry: icon, a 10 gap and the label, in the text colour (brand green unless told; red for
// destructive entries), 48 high.
class VPopupMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    VPopupMenuItem(const QString &iconName, std::function<void()> action, const QString &label, int value,
                   QWidget *parent = nullptr);
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    int value() const { return m_value; }
    void run() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_iconName;
    std::function<void()> m_action;
    int m_value;
    QColor m_textColor;
};

// The opened menu: a popup window with rounded corners, a thin grey border and a shadow.
class VPopupMenu : public QFrame {
    Q_OBJECT
public:
    explicit VPopupMenu(QWidget *parent = nullptr);
    void addItem(VPopupMenuItem *item);
    std::vector<VPopupMenuItem *> items() const { return m_items; }
    void popupBelow(const QWidget *opener);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<VPopupMenuItem *> m_items;
};

// The opener: 40 high, transparent, brand-green icon (20) and optional label. With a label it has
// room for it (12 / 10 / 20 / 10); without, the icon button's 8 all round.
class VPopupMenuButton : public VButton {
    Q_OBJECT
public:
    VPopupMenuButton(const QString &iconName, const QString &label, QWidget *parent = nullptr);
    // The button takes ownership of the entry.
    void addItem(VPopupMenuItem *item);
    VPopupMenu *menu() const { return m_menu; }
    void setHasText(bool hasText);

private:
    VPopupMenu *m_menu;
};

} // namespace vantro
