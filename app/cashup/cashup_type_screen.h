// Step 0 of a cash-up: refreshes the site's cash-ups, baskets and tenders, works out whether a
// store cash-up or a cashier cash-up can be started, says why not when neither can, lets the user
// choose the type (and for a cashier cash-up the cashier) and, on Continue, starts the cash-up,
// opens the cash drawer on every receipt printer and hands over to counting.
//
// The screen reads the user, cash-up, tender-type, tender, receipt-printer and local-configuration
// boxes and redraws when one of their stores notifies, at most once per turn of the event loop.
// What it needs of the tenders and baskets comes from an index that the writes to their boxes
// keep up to date (CashUpSalesIndex), so a redraw does not go over a year of sales. A screen closed
// while Continue or its fetch awaits drops the rest of its own steps and starts no further fetch;
// what the stores are doing goes on.
#pragma once

#include "cashup/cashup_rules.h"
#include "cashup/cashup_widgets.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QTimer;

namespace vantro {

class CashUpNotice;
class CashUpTypeTile;
class RetrievalUtility;
class VBackIcon;
class VBusyIndicator;
class VDropdownUsers;
class VPrimaryButton;
struct CashUp;
struct ReceiptPrinter;
struct PrinterEnvironment;
struct Tender;
struct User;

// What the root hands a step screen.
struct CashUpTypeActions {
    std::function<void()> menu;       // opens or closes the tab's sidebar
    std::function<void()> onContinue; // the new cash-up is stored: show counting
};

// The values a redraw works out, in the order it works them out.
struct CashUpTypeFacts {
    std::shared_ptr<CashUp> lastCashUp;
    std::shared_ptr<Tender> newestTender;
    std::shared_ptr<User> selectedUser;
    bool userStored = false; // the selected user is in the user box
    bool storePossible = false;
    bool cashierPossible = false;
    bool hasPaymentMethods = false;
    bool hasTenders = false;
    bool continueEnabled = false;
    bool online = false;
    bool severalUsers = false; // the user box holds more than one record
};

// Sends the drawer kick to each printer in turn, awaiting each; a failure is logged as "Printer
// extension failed: " and the error, and the next printer is tried. Never fails. Without printer
// services nothing can be sent (logged once).
QCoro::Task<> kickCashDrawers(const PrinterEnvironment *environment,
                              std::vector<std::shared_ptr<ReceiptPrinter>> printers);

class CashUpTypeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 1200; // the menu button shows up to this window width

    CashUpTypeScreen(const ScreenContext &context, CashUpTypeActions actions, QWidget *parent = nullptr);
    ~CashUpTypeScreen() override;

    // The state the screen shows.
    const CashUpTypeFacts &facts() const { return m_facts; }
    qint64 selectedType() const { return m_selectedType; }
    bool isLoading() const { return m_loadingCount > 0; }
    // From the opening fetch or a Continue until it has ended (or was left for a closed screen).
    bool isBusy() const { return m_fetchCount > 0 || m_continuing; }
    int redrawCount() const { return m_redraws; }

    // What the controls do.
    void selectType(qint64 type);
    void selectCashier(const std::optional<QString> &guid);
    void pressContinue();
    // Works the values out and redraws at once (what a notification leads to on the next turn).
    void redrawNow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CashUpTypeFacts workOut();
    void scheduleRedraw();
    void redraw();
    void applyWidth();
    QCoro::Task<> fetchData();
    QCoro::Task<> runContinue();

    ScreenContext m_context;
    CashUpTypeActions m_actions;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    CashUpSalesIndex m_sales;
    CashUpTypeFacts m_facts;
    qint64 m_selectedType = 0;
    std::shared_ptr<User> m_selectedUser;
    int m_loadingCount = 0;
    int m_fetchCount = 0;
    bool m_continuing = false;
    int m_redraws = 0;

    QTimer *m_redrawTimer = nullptr;
    CashUpHeaderMenu m_menu;
    VBusyIndicator *m_statusBusy = nullptr;
    QLabel *m_status = nullptr;
    VPrimaryButton *m_continue = nullptr;
    CashUpNotice *m_notice = nullptr;
    QWidget *m_choice = nullptr;
    CashUpTypeTile *m_storeTile = nullptr;
    CashUpTypeTile *m_cashierTile = nullptr;
    QWidget *m_cashierPart = nullptr;
    VDropdownUsers *m_cashierDropdown = nullptr;
};

} // namespace vantro
