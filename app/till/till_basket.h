// The basket panel of the till page: the open sale's lines, its customer, note, coupon, sale
// discount and tip, the stored sales, the drawer kick, the pay-out and account-payment launchers,
// the totals and the Pay button.
//
// The panel keeps the per-sale texts (note, coupon, discount, tip) in BasketText values that its
// dialogs share, so what was typed survives the dialogs. Every change of the note or coupon text
// writes the note to the basket (the saves of a burst of typing are coalesced into one); every
// change of the tip text, and for a user without "Require Manager PIN" of the discount text,
// recomputes the basket's tip or discount.
//
// Redraws come from the stores (basket, customer, printer, product, tender type), the user's
// permissions and setBasket(). A redraw computes the totals and writes them only when a value
// changed, so a store notification cannot start a save-notify-redraw loop.
#pragma once

#include "models/discount_mode.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace vantro {

class BasketBloc;
class DialogLayer;
class PrintService;
class RetrievalUtility;
class SearchableDropdown;
class StoreRegistry;
class VButton;
class VButtonPrimaryLarge;
class VPopupMenuButton;
class VTextField;
class VTextFieldValueDiscount;
struct Basket;
struct BasketLine;
struct ScreenContext;

// One text of the panel that its dialogs edit. changed() fires only when the text really changes.
class BasketText : public QObject {
    Q_OBJECT
public:
    explicit BasketText(QString text = {}, QObject *parent = nullptr)
        : QObject(parent)
        , m_text(std::move(text)) {}
    const QString &text() const { return m_text; }
    void setText(const QString &text) {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT changed();
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

// The money of the open basket, from its top-level lines. Children of composite lines count
// through their parent line. Absent numbers count as 0.
namespace basket_totals {
// Fixed-point text with two decimals from the number's exact value, halves away from zero, read
// back.
double roundedToTwo(double value);
// Whole cents of an amount, by the same rounding.
qint64 toCents(double value);
// The amount with two decimals ("30.50").
QString money(double value);
// Σ sell ÷ (1 + vat ÷ 100) × qty and Σ (sell − sell ÷ (1 + vat ÷ 100)) × qty over top-level lines.
double subtotalOf(const std::vector<std::shared_ptr<BasketLine>> &lines);
double vatOf(const std::vector<std::shared_ptr<BasketLine>> &lines);
// Σ (sell + discount) × qty and Σ sell × qty over top-level lines.
double grossOf(const std::vector<std::shared_ptr<BasketLine>> &lines);
double salesTotalOf(const std::vector<std::shared_ptr<BasketLine>> &lines);
// Σ discount × qty over every line.
double lineDiscountsOf(const std::vector<std::shared_ptr<BasketLine>> &lines);
// The discount a sale keeps once complete: its sale discount and every line's discount × qty. A
// refund's is in the sale's sign: what its share of the sale discount and its lines keep back.
double discountGivenOf(const Basket &basket, const std::vector<std::shared_ptr<BasketLine>> &lines,
                       bool refund);
// The total from the subtotal and VAT: less the sale discount, plus the tip. A refund's discount
// lowers what it pays back.
double totalOf(double subtotalAndVat, const Basket &basket, bool refund);
// The number's plain decimal text for the discount and tip fields: "0.0", "12.5", "10.0".
QString plainNumber(double value);
} // namespace basket_totals

// What the cashier is told when a sale that holds money would be stored or set aside for another:
// it stays open with its cashier until it is completed or its money is given back.
inline const QString kHeldSaleStaysOpen =
    QStringLiteral("This sale holds payments. Complete it, or open Pay and leave the payment to give them back, "
                   "before storing it or retrieving another sale.");

// The entry text of one stored sale in the "Retrieve Sale" list.
QString storedSaleEntryText(const Basket &basket);

class VTillBasket : public QWidget {
    Q_OBJECT
public:
    // The row of one top-level line: the line editor (BasketProduct) unless told otherwise. A row
    // is kept while its line is in the basket, so it must draw itself again from the stores.
    using LineRowFactory = std::function<QWidget *(ScreenContext &context, std::shared_ptr<Basket> basket,
                                                   std::shared_ptr<BasketLine> line, QWidget *parent)>;
    // What re-prices a product's line after the customer or the coupon changed (the shell's
    // applyPromotion unless told otherwise).
    using PromotionRoutine = std::function<QCoro::Task<>(std::shared_ptr<Basket> basket, QString productGuid)>;

    // The context must outlive the panel. Without a print service the drawer kick and the kitchen
    // tickets are logged and skipped.
    explicit VTillBasket(ScreenContext &context, std::shared_ptr<Basket> basket = nullptr,
                         QWidget *parent = nullptr);
    ~VTillBasket() override;

    // The till screen hands the panel its open basket (none while it fetches one).
    void setBasket(std::shared_ptr<Basket> basket);
    std::shared_ptr<Basket> basket() const { return m_basket; }
    void setLoading(bool loading);
    // The service must outlive the panel and every print it starts.
    void setPrintService(PrintService *service) { m_printService = service; }
    void setLineRowFactory(LineRowFactory factory);
    void setPromotionRoutine(PromotionRoutine routine) { m_promotion = std::move(routine); }

    BasketText &noteText() { return m_note; }
    BasketText &couponText() { return m_coupon; }
    BasketText &discountText() { return m_discount; }
    BasketText &tipText() { return m_tip; }
    DiscountMode discountMode() const { return m_discountMode; }
    bool isPosting() const { return m_isPosting; }
    bool isRetrievingSale() const { return m_isRetrievingSale; }
    bool isRetrievedSale() const { return m_isRetrievedSale; }

    // The basket's lines of every level, and the top-level ones, in box order.
    std::vector<std::shared_ptr<BasketLine>> basketLines() const;

    // Totals: each stores its unrounded sum in the basket (saved only when it changed) and
    // returns it rounded to two decimals. Without lines the subtotal and VAT are 0 and store
    // nothing.
    double calculateSubtotal();
    double calculateVat();
    double calculateTotal();

    // The actions of the panel, as its controls run them.
    QCoro::Task<> openCashDrawer();
    QCoro::Task<> startPayout();
    // `fromMenu`: the narrow window's menu entry, whose toast words the message differently.
    QCoro::Task<> startCustomerPayment(bool fromMenu);
    QCoro::Task<> chooseCustomer(QString customerGuid);
    QCoro::Task<> removeCustomer();
    QCoro::Task<> retrieveSale(QString basketGuid);
    QCoro::Task<> deleteSale();
    QCoro::Task<> payTapped();
    // The payment screen's completion callback.
    void resetBasketState();

    // The sale discount and tip. While the discount is typed into the dialog's field, a text the
    // rule or the mode's bounds refuse stays in the field, marked with the message, and the basket
    // goes back to the discount it had before that round of typing (not one typed on the way).
    // The text returns to the stored value when the field is left with it still refused, and when
    // a refused text was not typed (set by the panel, or rewritten as the field is left).
    QCoro::Task<> updateDiscount();
    bool validateDiscount(DiscountMode mode);
    void discountSetState();
    QCoro::Task<> updateTip();
    void discountModeChanged(DiscountMode mode);

    // Storing a sale: the sends of the basket and its unsynced lines, and the kitchen tickets.
    QCoro::Task<> postBasket();
    // The tickets of `basket` (the panel's basket when none is given).
    QCoro::Task<> printKitchenTickets(std::shared_ptr<Basket> basket = {});

    // The dialogs; each returns its layer, shown over the panel's window.
    DialogLayer *showBasketDiscountDialog();
    DialogLayer *showAddNoteDialog();
    DialogLayer *showAddCouponDialog();
    DialogLayer *showAddNoteToStoreDialog();

Q_SIGNALS:
    // After every redraw (tests and the till screen wait on it).
    void redrawn();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TillBasketDialogs;

    StoreRegistry &registry() const;
    BasketBloc &baskets() const;
    bool holdsLive(const char *permission);
    bool requiresManagerPin() const;
    bool hasBasketLines() const;
    bool basketIsShown() const;

    void scheduleRedraw();
    void redraw();
    void buildSkeleton();
    void drawHeader(const std::vector<std::shared_ptr<BasketLine>> &lines);
    void drawCustomer();
    void drawLines(const std::vector<std::shared_ptr<BasketLine>> &lines);
    void drawSummary(const std::vector<std::shared_ptr<BasketLine>> &lines);
    // The unfinished-payment notice of a sale that holds `paid` cents (or owes the card terminal
    // an advice) as the panel first shows it; gone once the sale holds nothing.
    void drawUnfinishedNotice(qint64 paid, bool owesAdvice);
    bool hasBasketLineDiscount(const std::vector<std::shared_ptr<BasketLine>> &lines);
    // Whether the sale discount and tip typed here are the basket's: an open sale that is no refund.
    bool ownsSaleFigures() const;
    // Whether the discount text is being typed into the dialog's field (a round of typing).
    bool isTypingDiscount() const;
    // Puts back the discount the basket had before the round of typing, saved, if it changed.
    QCoro::Task<> restoreDiscountBeforeTyping();

    // Stores the unrounded sum in the field when it changed; returns it rounded.
    double storeSum(OptionalReal Basket::*field,
                    double (*sumOf)(const std::vector<std::shared_ptr<BasketLine>> &));
    void updateBasketNote();
    // Each returns whether the basket was stored (or is held for the redraw's one write). A write
    // the box refuses (a full disk, say) leaves the basket as stored, and the cashier is told
    // `notDone` ("The note was not stored").
    bool flushNoteSave();
    bool saveBasketLater(const QString &notDone);
    // Writes a basket through the store; a refusal is told as above.
    bool writeBasket(const std::shared_ptr<Basket> &basket, const QString &notDone);
    // The basket's header changed (discount, tip, customer): stamped, written and told.
    QCoro::Task<bool> storeHeader(const QString &notDone);
    void tellNotStored(const QString &notDone, std::exception_ptr error);
    // The panel's texts as the basket holds them, without writing anything.
    void putBackNote();
    // The totals of a redraw, stored once as it ends (a refusal told once until a write succeeds).
    void storeHeldTotals();
    QCoro::Task<> applyPromotions();
    DialogLayer *present(QWidget *content, bool tapOutsideCloses);
    VTextField *addNoteField(QWidget *card, QVBoxLayout *layout, const QString &name, const QString &hint);
    QWidget *dialogHost() const;

    ScreenContext &m_context;
    QWidget *m_productSearch = nullptr;
    std::shared_ptr<Basket> m_basket;
    bool m_isLoading = false;
    PrintService *m_printService = nullptr;
    LineRowFactory m_lineRowFactory;
    PromotionRoutine m_promotion;
    std::unique_ptr<RetrievalUtility> m_retrievalUtility;

    BasketText m_note;
    BasketText m_coupon;
    BasketText m_discount;
    BasketText m_tip;
    DiscountMode m_discountMode = DiscountMode::percentage;
    // The sale discount dialog's field while it is open.
    QPointer<VTextFieldValueDiscount> m_discountField;
    // The basket's discount (amount, percentage) before the present round of typing stored one.
    struct DiscountFigures {
        std::optional<double> amount;
        std::optional<double> percentage;
    };
    std::optional<DiscountFigures> m_discountBeforeTyping;
    // Set while the field tells of a change typed or pasted into it.
    bool m_discountEdited = false;
    DiscountMode m_tipMode = DiscountMode::percentage;
    bool m_isPosting = false;
    bool m_isRetrievingSale = false;
    bool m_isRetrievedSale = false;
    bool m_notePending = false;
    bool m_redrawPending = false;
    bool m_inRedraw = false;
    // Set while payTapped works the totals out: their writes are held as in a redraw.
    bool m_holdSaves = false;
    // Set while the panel puts its texts back as stored: their changes write nothing.
    bool m_puttingBack = false;
    // The last write of a redraw's totals was refused (and told).
    bool m_totalsRefused = false;
    // The basket a running redraw changed, saved when it ends.
    std::shared_ptr<Basket> m_heldSave;
    // The row of each top-level line, in the order drawn, and the basket they belong to.
    struct LineRow {
        std::shared_ptr<BasketLine> line;
        QPointer<QWidget> widget;
    };
    std::vector<LineRow> m_rows;
    const Basket *m_rowsBasket = nullptr;
    // The lines as the panel last drew them; deleting the sale removes these.
    std::vector<std::shared_ptr<BasketLine>> m_drawnLines;

    // The skeleton: built once, filled at each redraw.
    QWidget *m_progress = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_topBar = nullptr;
    QLabel *m_topTitle = nullptr;
    QWidget *m_topLoading = nullptr;
    QWidget *m_menuHolder = nullptr;
    VPopupMenuButton *m_paymentsMenu = nullptr;
    int m_menuKey = -1;
    VButton *m_accountPaymentButton = nullptr;
    VButton *m_pettyCashButton = nullptr;
    VButton *m_historyButton = nullptr;
    QLabel *m_headerTitle = nullptr;
    QWidget *m_headerLoading = nullptr;
    VButton *m_drawerButton = nullptr;
    VButton *m_discountButton = nullptr;
    VButton *m_couponButton = nullptr;
    VButton *m_noteButton = nullptr;
    VButton *m_storeSaleButton = nullptr;
    QWidget *m_retrieveHolder = nullptr;
    QPointer<SearchableDropdown> m_retrieveDropdown;
    QWidget *m_retrievingIndicator = nullptr;
    VButton *m_deleteButton = nullptr;
    QWidget *m_customerHolder = nullptr;
    QPointer<SearchableDropdown> m_customerDropdown;
    QWidget *m_customerCard = nullptr;
    QScrollArea *m_linesArea = nullptr;
    QWidget *m_linesContent = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_noteRow = nullptr;
    QLabel *m_noteRowText = nullptr;
    QWidget *m_discountRow = nullptr;
    QLabel *m_discountRowAmount = nullptr;
    VButtonPrimaryLarge *m_payButton = nullptr;
    QLabel *m_payLabel = nullptr;
    QLabel *m_payAmount = nullptr;
    QWidget *m_payContent = nullptr;
    QWidget *m_payProgress = nullptr;
    // The notice, over the Pay bar, that the sale holds payments already (left by a restart, a
    // kill or a fault): shown once per sale, whichever panel shows it first, for a while.
    QWidget *m_unfinishedNotice = nullptr;
    QLabel *m_unfinishedText = nullptr;
    QString m_unfinishedLookedAt; // the sale the panel last looked at for held payments
    QTimer *m_unfinishedTimer = nullptr;
};

// Puts the basket panel on the till page, printing through `printService` (none: logged and
// skipped); the service must outlive every till page.
void installTillBasketPanel(PrintService *printService);

} // namespace vantro
