// Step 1 of a cash-up: the cash in the drawer counted note by note and coin by coin, or its total
// typed at once. Continue turns the total into the cash-up's lines (one per tender type, through
// the cash-up store) and moves the cash-up to its overview, once they and the step are stored; the
// back button offers to discard it.
//
// Counts live only while the screen is open: a count takes effect when its field is submitted;
// any change the user makes to the total field (its text, its cursor or selection) empties every
// count, so the typed total stands until a count is submitted again.
#pragma once

#include "cashup/cashup_widgets.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace vantro {

class CashUpNotice;
class DialogLayer;
class VBackIcon;
class VPrimaryButton;
class VTextField;
class VTextFieldCurrency;
struct CashUp;

struct CashUpCashActions {
    std::function<void()> menu;
    std::function<void()> onContinue; // the cash-up is at step 2: show its overview
    std::function<void()> discard;    // the cash-up is gone: show type selection
};

// One note or coin of the drawer.
struct CashDenomination {
    const char *image; // the picture's name
    qint64 cents;
    bool coin;
};
inline constexpr std::array<CashDenomination, 11> kCashDenominations{{
    {"R200Note", 20000, false},
    {"R100Note", 10000, false},
    {"R50Note", 5000, false},
    {"R20Note", 2000, false},
    {"R10Note", 1000, false},
    {"R5Coin", 500, true},
    {"R2Coin", 200, true},
    {"R1Coin", 100, true},
    {"50cents", 50, true},
    {"20cents", 20, true},
    {"10cents", 10, true},
}};

class CashUpCashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1200; // wider: the inputs of a group side by side, no menu

    CashUpCashScreen(const ScreenContext &context, CashUpCashActions actions, QWidget *parent = nullptr);
    ~CashUpCashScreen() override;

    // The first cash-up at step 1 in box order, as of the last redraw; none shows the notice.
    const std::shared_ptr<CashUp> &cashUp() const { return m_cashUp; }
    // The subtotal of each denomination in cents, in the table's order.
    const std::array<qint64, 11> &subtotals() const { return m_subtotals; }
    VTextField *countField(int index) const { return m_counts[size_t(index)]; }
    VTextFieldCurrency *totalField() const { return m_total; }
    DialogLayer *discardDialog() const { return m_discardLayer; }
    bool isDiscarding() const { return m_discarding; }

    // What the controls do.
    void submitCount(int index, const QString &text);
    void pressContinue();
    void openDiscardDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void applyWidth();
    void updateCashTotal();
    // The sum of the denominations' subtotals, in cents.
    qint64 cashTotalCents() const;
    void clearCounts();
    void totalEdited();
    QWidget *buildTenderInput(int index, QWidget *parent);
    QCoro::Task<> discard(QPointer<DialogLayer> layer, QPointer<QWidget> buttons, QPointer<QWidget> busy);
    // The cash-up's lines from the counted cash, then step 2 and the overview; a count the boxes
    // could not store whole stays at this step and says so.
    QCoro::Task<> continueWith(std::shared_ptr<CashUp> cashUp, double declared);

    ScreenContext m_context;
    CashUpCashActions m_actions;
    std::shared_ptr<CashUp> m_cashUp;
    std::array<qint64, 11> m_subtotals{};
    bool m_ownWrite = false;
    bool m_discarding = false;
    bool m_continuing = false;

    QStackedWidget *m_pages = nullptr;
    CashUpNotice *m_notice = nullptr;
    CashUpHeaderMenu m_menu;
    QBoxLayout *m_notes = nullptr;
    QBoxLayout *m_coins = nullptr;
    std::array<VTextField *, 11> m_counts{};
    std::array<QLabel *, 11> m_subtotalLabels{};
    VTextFieldCurrency *m_total = nullptr;
    QLabel *m_started = nullptr;
    QPointer<DialogLayer> m_discardLayer;
};

} // namespace vantro
