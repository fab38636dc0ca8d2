// Pieces the cash-up steps draw alike: the grey notice panel that stands in for a step's content,
// the tile of a cash-up type, thin dividers, and the pictures of the notes and coins.
#pragma once

#include "components/searchable_dropdown/record_loader.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QFrame;
class QLabel;
class QStackedWidget;

namespace vantro {

class CashUpBloc;
class DialogLayer;
class StoreRegistry;
class ToastPresenter;
class VBackIcon;
struct CashUp;
struct User;

// A lightly grey panel with a grey icon, a bold title ("noticeTitle") and a centred text
// ("noticeText") under it.
class CashUpNotice : public QWidget {
    Q_OBJECT
public:
    explicit CashUpNotice(const QString &iconName, QWidget *parent = nullptr);
    void setContent(const QString &iconName, const QString &title, const QString &text);
    QString title() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
};

// One choosable cash-up type: an icon, a title and a line of text; drawn with a border and a tint
// of the primary colour while selected. A tap runs the action.
class CashUpTypeTile : public QWidget {
    Q_OBJECT
public:
    CashUpTypeTile(const QString &iconName, const QString &title, const QString &text,
                   std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_icon;
    QString m_iconName;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// The menu button that starts a cash-up screen's header (it runs `menu`) and the thin line after
// it; the screen shows both while the window is at most 1200 wide.
struct CashUpHeaderMenu {
    VBackIcon *button = nullptr;
    QWidget *divider = nullptr;
    void setShown(bool shown) const;
};
// Adds them to the header; the button is named `name`.
CashUpHeaderMenu addCashUpHeaderMenu(QBoxLayout *header, const QString &name, std::function<void()> menu,
                                     QWidget *parent, Qt::Alignment alignment = {});

// The users a cash-up's user dropdown offers: those of the user box whose live is true, in box
// order. The registry must outlive the loader.
RecordLoader<User> cashUpLiveUsers(StoreRegistry &registry);

// A one-pixel line in the theme's divider colour.
QWidget *cashUpDivider(Qt::Orientation orientation, QWidget *parent);
// A label in the kit's face, named `name` when one is given.
QLabel *cashUpText(const QString &text, int pointSize, QFont::Weight weight, const char *name,
                   QWidget *parent);
// A figure of a cash-up's details, right-aligned in `column`: its caption (13, medium) over its
// value (22, bold), each named when a name is given.
struct CashUpFigure {
    QLabel *caption;
    QLabel *value;
};
CashUpFigure addCashUpFigure(QBoxLayout *column, const QString &caption, const char *captionName,
                             const char *valueName, QWidget *parent);

// A grey caption over a part of a screen ("DETAILS", "CASH BREAKDOWN").
QLabel *cashUpSectionLabel(const QString &text, QWidget *parent);
// A panel in the theme's card colour with a thin outline.
QFrame *cashUpCard(const char *name, QWidget *parent);

// The picture of a note or coin by its asset name ("R200Note", "R5Coin", "50cents", ...), drawn
// at the given height.
QPixmap denominationPicture(const QString &name, int height, qreal dpr = 1.0);

// The "Discard Cash Up?" dialog over the window: Cancel closes it, a tap beside it too; Delete
// runs onDelete with the dialog's layer, its buttons row and its busy indicator (hidden until the
// screen's discard shows it). Returns the layer.
using DiscardCashUp = std::function<void(QPointer<DialogLayer>, QPointer<QWidget>, QPointer<QWidget>)>;
QPointer<DialogLayer> presentDiscardCashUpDialog(QWidget *window, DiscardCashUp onDelete);

// The page of a screen whose cash-up is not on the till, added to `pages`: the notice "No Cash Up
// In Progress" with "Please go back and try again.".
CashUpNotice *addNoCashUpPage(QStackedWidget *pages);

// Asks the back end to delete the cash-up for the "Discard Cash Up?" dialog, whose buttons give way
// to its busy indicator meanwhile. Without an answer (the back end may still hold the cash-up, so
// the till keeps it too) the buttons come back, "Failed to discard Cash Up" shows while `screen`
// stands, and the result is false.
QCoro::Task<bool> sendCashUpDiscard(CashUpBloc &cashUps, std::shared_ptr<CashUp> cashUp,
                                    QPointer<QWidget> buttons, QPointer<QWidget> busy,
                                    QPointer<QWidget> screen, ToastPresenter &toasts);

// A write of the cash-up or its lines that the boxes refused (a full disk): "Cash Up Not Stored",
// what was not done and why, in the words of the till's other failed writes. Without an error,
// the last failed write of the till's boxes is the reason.
void tellCashUpNotStored(StoreRegistry &registry, ToastPresenter &toasts, const QString &notDone,
                         std::exception_ptr error = nullptr);

} // namespace vantro
