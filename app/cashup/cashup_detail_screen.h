// The detail of one completed cash-up: its lines with counted and expected amounts, its details
// (type, who completed it, when, the note, the stored result and the counted cash), the split of
// its cash into sales, tips and petty cash and the tenders it covers, twenty to a page. Print
// (shown live to users with "Allow Reprint") makes the cash-up report.
//
// Opening checks the connection and merges the back end's lines of the cash-up into the line
// box, then collects the covered tenders and their cash split once; offline the lines on the till
// are shown. The lines and details are read again whenever the user, cash-up, tender-type or site
// store notifies. A cash-up no longer stored shows a notice alone. A screen closed while its fetch
// or Print awaits drops the rest of its own steps.
#pragma once

#include "cashup/cashup_breakdown.h"
#include "cashup/cashup_widgets.h"
#include "manage/list_pager.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace vantro {

class CashUpNotice;
class CashUpTenderFigures;
class RetrievalUtility;
class VBackIcon;
class VBusyIndicator;
class VButton;
class VTableCashUpDetail;
struct CashUp;
struct CashupDTO;
struct Tender;

struct CashUpDetailActions {
    std::function<void()> menu;
    std::function<void()> back; // to the history
};

class CashUpDetailScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth =
        1200; // up to this wide: the menu button; wider: details beside the result

    CashUpDetailScreen(const ScreenContext &context, std::shared_ptr<CashUp> cashUp,
                       CashUpDetailActions actions, QWidget *parent = nullptr);
    ~CashUpDetailScreen() override;

    const std::shared_ptr<CashUp> &cashUp() const { return m_cashUp; }
    const std::vector<std::shared_ptr<Tender>> &tenders() const { return m_tenders; }
    const CashUpBreakdown &breakdown() const { return m_breakdown; }
    const ListPager &pager() const;
    bool isLoading() const { return m_loading; }
    // From the opening until the fetch has ended (or was left for a closed screen).
    bool isFetching() const { return m_fetching; }
    VTableCashUpDetail *linesTable() const { return m_lines; }
    CashUpTenderFigures *figures() const { return m_figures; }

    void nextPage();
    void previousPage();
    // The cash-up report of the stored lines and the tenders collected afresh, with their split.
    QCoro::Task<> print();
    // What Print hands the report viewer, worked out as print() does.
    QCoro::Task<CashupDTO> documentData();

private:
    QCoro::Task<> fetchData();
    void redraw();
    void applyWidth();
    void showFigures();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ScreenContext m_context;
    std::shared_ptr<CashUp> m_cashUp;
    CashUpDetailActions m_actions;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Tender>> m_tenders;
    CashUpBreakdown m_breakdown;
    bool m_loading = false;
    bool m_fetching = true;
    bool m_printing = false;

    QStackedWidget *m_pages = nullptr;
    CashUpNotice *m_gone = nullptr;
    CashUpHeaderMenu m_menu;
    VBusyIndicator *m_spinner = nullptr;
    VButton *m_print = nullptr;
    VTableCashUpDetail *m_lines = nullptr;
    QBoxLayout *m_detailsRow = nullptr;
    QLabel *m_type = nullptr;
    QLabel *m_completedBy = nullptr;
    QLabel *m_date = nullptr;
    QWidget *m_noteRow = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_resultLabel = nullptr;
    QLabel *m_resultValue = nullptr;
    QLabel *m_cashInTill = nullptr;
    CashUpTenderFigures *m_figures = nullptr;
    CashUpNotice *m_noTransactions = nullptr;
};

} // namespace vantro
