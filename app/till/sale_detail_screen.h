// The detail of one stored transaction from the sales history: the document number, status and
// time, the refund notices with their links, the lines, the cashier and customer, the totals and
// tenders, and the actions on it (reprint, kitchen order, e-mail, refund, void) as the signed-in
// user's permissions, the online flag and the manager PIN allow.
//
// The screen reads the very basket record it is given, so a void made here shows at once. It
// rebuilds (once per turn of the event loop) whenever one of the stores it reads notifies, and when
// the user's permissions change. Its opening fetch brings the lines of a sale, a void or a refund
// (and of the refunded sale) from the back end; the screen is usable meanwhile.
//
// Void, return to stock and refund outlive the screen: they hold the context, not the screen.
#pragma once

#include "components/press_guard.h"
#include "components/status_info.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QVBoxLayout;

namespace vantro {

class DialogLayer;
class ProductImageCache;
class RetrievalUtility;
struct Basket;
struct BasketLine;
struct Community;
struct Tender;

class SaleDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Below this window width the status goes under the time and the actions into a menu.
    static constexpr int kCompactWindowWidth = 720;
    static constexpr int kCardWidth = 800;
    // Below this host width the card is the host's width less 30.
    static constexpr int kNarrowHostWidth = 700;

    // The context must outlive the screen.
    SaleDetailScreen(const ScreenContext &context, std::shared_ptr<Basket> basket, QWidget *parent = nullptr);
    ~SaleDetailScreen() override;

    const std::shared_ptr<Basket> &basket() const { return m_basket; }
    // True while the opening fetch of lines runs.
    bool isLoading() const { return m_loading; }
    // From the opening until its fetch has ended.
    bool isFetching() const { return m_fetching; }
    bool isCompact() const { return m_compact; }

    // The label and colour of a basket status ("Basket" in black for an unknown one).
    static StatusInfo statusInfo(std::optional<qint64> status);
    // What the status pill shows: "Refund" in orange for a completed refund, else statusInfo.
    static StatusInfo pillInfo(const Basket &basket);

    // The actions, as the buttons and menu entries run them.
    void emailReceipt();
    QCoro::Task<> reprintReceipt();
    QCoro::Task<> reprintKitchenOrder(); // after the manager PIN
    // A reprint of the print icon runs: a further press of it is refused.
    bool isReprinting() const { return m_printPress.isRunning(); }
    // A press of the print icon now would print: no reprint runs, and the last one ended longer
    // ago than the settle time.
    bool takesReprint() const { return m_printPress.takesPress(); }
    QCoro::Task<> refund();  // after the manager PIN
    QCoro::Task<> askVoid(); // after the manager PIN

    // Sizes the card for a host of the given width, in a window of the given width.
    void fitTo(int hostWidth, int windowWidth);

Q_SIGNALS:
    // The back button, a link to the other basket, or a refund: the dialog is to close.
    void closeRequested();

private:
    QCoro::Task<> fetchData();
    void scheduleRebuild();
    void rebuild();

    ScreenContext m_context;
    std::shared_ptr<Basket> m_basket;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    ProductImageCache *m_images = nullptr;
    bool m_loading = false;
    bool m_fetching = true;
    bool m_compact = false;
    bool m_rebuildScheduled = false;
    // A reprint runs once per press burst: a double tap, a triple tap or a double click on the print
    // icon never prints the set twice.
    PressGuard m_printPress;
    PressGuard m_kitchenPress;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

// The void of a sale or refund, as the confirmation runs it: every line's sell, the basket's
// total, tendered total and change, and every tender's amount set to 0.0, the basket set to status
// 4, each stamped and marked unsynced and saved (lines, then the basket, whose store notifies,
// then the tenders). A sale (status 3) that charged its customer's account gives the charge back:
// the customer's balance drops by the sale's "Account" tenders, once, and the customer is saved
// unsynced and handed out through `credited`. Returns the voided lines.
std::vector<std::shared_ptr<BasketLine>> zeroSale(StoreRegistry &registry,
                                                  const std::shared_ptr<Basket> &basket,
                                                  std::vector<std::shared_ptr<Tender>> &tenders,
                                                  std::shared_ptr<Community> *credited = nullptr);
// Uploads a void, each request awaited before the next: the lines (PATCH /basketlines), the
// basket (PATCH /baskets), the tenders (PATCH /tenders), then the credited customer as an account
// charge sends it. A failed upload is logged and the rest go.
QCoro::Task<> voidBasket(StoreRegistry &registry, std::shared_ptr<Basket> basket,
                         std::vector<std::shared_ptr<BasketLine>> lines,
                         std::vector<std::shared_ptr<Tender>> tenders,
                         std::shared_ptr<Community> credited = nullptr);
// Adds each voided line's quantity to its product's stored on-hand figure after a fresh on-hand
// fetch, one POST /onhand per line; a line without an on-hand row is skipped. False when any
// POST failed (the local figures keep the returned quantities).
QCoro::Task<bool> returnLinesToStock(StoreRegistry &registry, std::vector<std::shared_ptr<BasketLine>> lines);

} // namespace vantro
