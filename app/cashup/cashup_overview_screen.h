// Step 2 of a cash-up: counted against expected amounts per tender type, the counted amounts
// correctable, a note, the cash split and the covered tenders; then Complete (step 3, uploaded,
// and when amounts were corrected here a difference e-mail to each holder of the cash-up mail
// right), Back (to counting, with a cancellation e-mail) or Discard (deleted at the back end and on
// the till, with a cancellation e-mail). Everything shown comes from the local stores.
//
// Complete tells at once that the cash-up is complete and being sent, and waits on its send until
// it ends, until the till knows the back end is away, or cashupSendWaitMs (durations.h) at most; a
// send still unanswered then goes on by itself (the lines and e-mails after it), the till counts as
// offline, the cashier hears that the cash-up was not sent, and the history shows it as Not Sent.
//
// A populate of the cash-up's lines (Refresh) is one step with the deletion before it: while it
// runs Refresh, Complete, Back and Discard are shown disabled, and a press waits for it to end.
#pragma once

#include "cashup/cashup_breakdown.h"
#include "cashup/cashup_widgets.h"
#include "manage/list_pager.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace vantro {

class CashUpNewestTenderStamp;
class CashUpTenderFigures;
class DialogLayer;
class VBackIcon;
class VButton;
class VButtonIcon;
class VDropdownUsers;
class VPrimaryButton;
class VSecondaryButton;
class VTableCashUp;
class VTableCashUpBreakdown;
class VTableCashUpTenders;
class VTextField;
struct CashUp;
struct Tender;

struct CashUpOverviewActions {
    std::function<void()> menu;
    std::function<void()> onComplete; // the cash-up is completed
    std::function<void()> onBack;     // the cash-up is back at step 1
    std::function<void()> onDiscard;  // the cash-up is gone
};

class CashUpOverviewScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 1200; // up to this wide: the menu button
    static constexpr int kStackWidth = 960; // narrower: the detail fields stacked
    static constexpr int kNarrowWidth = 580;

    CashUpOverviewScreen(const ScreenContext &context, CashUpOverviewActions actions,
                         QWidget *parent = nullptr);
    ~CashUpOverviewScreen() override;

    // The first cash-up at step 2 as of the last redraw; none shows the progress indicator.
    const std::shared_ptr<CashUp> &cashUp() const { return m_cashUp; }
    const std::vector<std::shared_ptr<Tender>> &coveredTenders() const { return m_covered; }
    const CashUpBreakdown &breakdown() const { return m_breakdown; }
    const ListPager &pager() const;
    bool amountsChanged() const { return m_amountsChanged; }
    // A Refresh (its deletion and populate) is running.
    bool isPopulating() const { return m_populating; }
    // Some action (Complete, Back, Discard) is running or waiting.
    bool isBusy() const { return m_busy || m_discarding; }
    bool showsBanner() const;
    VTableCashUp *linesTable() const { return m_lines; }
    VTableCashUpBreakdown *breakdownTable() const;
    VTableCashUpTenders *tendersTable() const;
    VTextField *noteField() const { return m_note; }
    DialogLayer *discardDialog() const;

    // What the controls do.
    void pressRefresh();
    void pressComplete();
    void pressBack();
    void openDiscardDialog();
    void nextPage();
    void previousPage();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void applyWidth();
    void updateActions();
    void updateCashBreakdown();
    void storeNote(const QString &text);
    void resetToCounting();
    void sendMails(bool difference);
    // Runs the action now, or once the running populate has ended (one waits at most).
    void whenPopulated(std::function<void()> action);
    QCoro::Task<> refresh();
    QCoro::Task<> complete();
    QCoro::Task<> discard(QPointer<DialogLayer> layer, QPointer<QWidget> buttons, QPointer<QWidget> busy);

    ScreenContext m_context;
    CashUpOverviewActions m_actions;
    std::unique_ptr<CashUpNewestTenderStamp> m_newestTender;
    std::shared_ptr<CashUp> m_cashUp;
    std::vector<std::shared_ptr<Tender>> m_covered;
    CashUpBreakdown m_breakdown;
    qint64 m_difference = 0; // cents, at the last redraw
    qint64 m_cashInTill = 0; // cents, at the last redraw
    bool m_amountsChanged = false;
    bool m_linesStored = true; // the cash-up holds its whole set of lines
    bool m_populating = false;
    bool m_busy = false;
    bool m_discarding = false;
    bool m_sendingCashUp = false; // Complete waits on the cash-up's send
    std::function<void()> m_afterPopulate;

    QStackedWidget *m_pages = nullptr;
    CashUpHeaderMenu m_menu;
    VBackIcon *m_back = nullptr;
    VSecondaryButton *m_cancel = nullptr;
    VPrimaryButton *m_complete = nullptr;
    VButtonIcon *m_cancelIcon = nullptr;
    VButtonIcon *m_completeIcon = nullptr;
    QWidget *m_sending = nullptr; // under the progress indicator while Complete waits on its send
    QWidget *m_banner = nullptr;
    VPrimaryButton *m_refresh = nullptr;
    VTableCashUp *m_lines = nullptr;
    QLabel *m_type = nullptr;
    QBoxLayout *m_detailsRow = nullptr;
    QBoxLayout *m_userDate = nullptr;
    VDropdownUsers *m_user = nullptr;
    VTextField *m_date = nullptr;
    VTextField *m_note = nullptr;
    QWidget *m_differenceBlock = nullptr;
    QLabel *m_differenceLabel = nullptr;
    QLabel *m_differenceValue = nullptr;
    QLabel *m_cashInTillValue = nullptr;
    CashUpTenderFigures *m_figures = nullptr; // the breakdown and the transactions
    QPointer<DialogLayer> m_discardLayer;
};

} // namespace vantro
