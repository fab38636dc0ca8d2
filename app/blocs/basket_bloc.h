// The till's sale documents: baskets (one per sale, parked sale, void, account payment or pay-out)
// and their lines. Every sale goes through here: the open basket (status 1) that the till builds,
// adding and pricing its lines, composite lines with their component lines, parking and recalling,
// refunds, and the basket and line writes to the back end.
//
// A top-level line has no parent; a child line names its composite line in parent. lineQty counts
// the lines of every level. Products and component rows are read straight from productBox and
// compositeBox and never changed; an absent cost, sell, vat or quantity counts as 0.
//
// A year of sales leaves hundreds of thousands of lines in basketLineBox, so a basket's lines are
// kept in an index by basket guid: the store's own writes keep it up to date, and any other write
// to the box (a fetch, the upload pass, another screen) makes the next read rebuild it once. The
// open baskets are kept the same way, so finding the open basket does not scan a year of sales;
// the component rows the line routines look up are indexed alike, and products come from the
// product store's own index (from a store of its own outside a registry).
//
// Money is compared in whole cents; amounts are stored as computed, never rounded.
#pragma once

#include "blocs/bloc.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/composite.h"
#include "models/discount_mode.h"
#include "models/product.h"
#include "models/site.h"
#include "models/user.h"

#include <QHash>
#include <functional>
#include <optional>
#include <vector>

namespace vantro {

// The caller's way of numbering documents (the shell's document numbers): the number for a kind
// such as "Basket". Empty: the store numbers a basket with generateDocNumber (doc_numbers.h).
using DocNumberGenerator = std::function<QString(const QString &kind)>;

// The named changes of a line: each one only when given. The mode tells how a discount is meant.
struct BasketLineChange {
    std::optional<double> discount;
    DiscountMode discountMode = DiscountMode::percentage;
    std::optional<double> newQty;
    std::optional<double> sell;

    BasketLineChange &withDiscount(double value, DiscountMode mode = DiscountMode::percentage) {
        discount = value;
        discountMode = mode;
        return *this;
    }
    BasketLineChange &withQty(double value) {
        newQty = value;
        return *this;
    }
    BasketLineChange &withSell(double value) {
        sell = value;
        return *this;
    }
};

class BasketBloc : public Bloc {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<BasketLine>>;
    using Rows = std::vector<std::shared_ptr<Composite>>;

    explicit BasketBloc(const StoreServices &services);
    ~BasketBloc() override;

    db::Box<Basket> basketBox() const { return m_basketBox; }
    db::Box<BasketLine> basketLineBox() const { return m_basketLineBox; }

    // The stored basket of the guid, from an index; none when it is not stored.
    std::shared_ptr<Basket> basketOf(const QString &guid) const;
    // The basket's lines of every level in box order, from the index, without those removed whose
    // removal the back end has not taken yet.
    Lines basketLines(const QString &basketGuid) const;

    // ---- What a fetched copy leaves alone ----
    // A line changed on the till that the back end has not taken yet (either flag false, or a
    // removal waiting): a fetched copy changes nothing of it, nor does a fetched deletion. Baskets
    // go by the plain rule of bloc.h.
    static bool hasUnsentChanges(const BasketLine &line);
    // A sale, void, account payment or pay-out (status 3 to 6). A finished basket never goes back
    // to open or parked (status 0 to 2, or none) from a fetch: such a copy is older than the till's.
    static bool isFinished(const Basket &basket);
    // Whether updateBasketFromDB takes the fetched copy over the stored basket.
    static bool takesFetched(const Basket &stored, const Basket &fetched);

    // ---- Removals the back end has not taken yet ----
    // A removed line that the back end may hold (it reached the back end, was marked sent, or its
    // send is under way) stays in basketLineBox, marked by deletedAt, until a DELETE is answered as
    // done (accepted, or "not found"); then it goes from the till. Meanwhile it is in no basket's
    // lines (so shown and counted nowhere), it is never sent again, a fetch leaves it as it is, and
    // every upload pass sends its DELETE again. A line the back end never had goes at once.
    static bool isRemovalPending(const BasketLine &line);
    // The removed lines whose DELETE is still to be answered, in box order.
    Lines pendingLineRemovals() const;
    // Removes the line (not its children) from its sale, counts the sale's lines into its lineQty
    // again, and notifies; then, when the back end may hold it, sends its DELETE. True when the line is gone from the till; false when its removal
    // waits for a later upload pass (logged). A line that could not be removed or marked on the
    // till (a refused write) fails the task, logged, with nothing changed.
    QCoro::Task<bool> removeBasketLine(std::shared_ptr<BasketLine> line);
    // The upload pass: the DELETE of every pending removal, one after another. Errors are logged.
    QCoro::Task<> sendAllPendingRemovals();

    // Reads now what the first sale would otherwise read: every basket (for the open one and the
    // document numbers) and the indexes of the lines and of the baskets, and starts making (on a
    // thread) what the first writes to those indexes need. A box decodes its records at their
    // first read, which over a year of sales takes seconds; the loading page pays that instead of
    // the first customer.
    void prepareForSelling() const;
    // Whether what prepareForSelling() started on threads is still being made (the first write
    // would wait for it).
    bool preparingForSelling() const;

    // Of the stored baskets in `status` (1 to 6: open, parked, sale, void, account payment,
    // pay-out): how many there are, and the highest trailing number (trailingNumber in
    // doc_numbers.h) of their document numbers, 0 when none has one. From the index of the
    // baskets, as they were last written: it follows every write to basketBox, the store's own or
    // not. Another status throws RangeError.
    struct StatusNumbers {
        qsizetype count = 0;
        qint64 highest = 0;
    };
    StatusNumbers numbersOfStatus(qint64 status) const;

    // The open basket: of the baskets in status 1 (any site, any cashier) the one with the latest
    // updatedAt; a tie goes to the one later in box order and one without updatedAt loses; one that
    // holds money (an unfinished payment) comes before any that does not. None
    // open: a new one from createBasket. Failures are logged ("Error retrieving or creating a
    // basket: ") and rethrown.
    QCoro::Task<std::shared_ptr<Basket>> getMostRecentBasket(DocNumberGenerator docNumbers = {});
    // Saves the line and then the basket as they stand (each only when it is in its box), keeping
    // the store's indexes current, as a write from outside the store would not.
    void storeLineAndBasket(const std::shared_ptr<BasketLine> &line, const std::shared_ptr<Basket> &basket);
    // A new open basket of the signed-in site and cashier, stored and notified. With no site or
    // user signed in, or a failed write, logs "Error creating basket: " and the error and fails.
    QCoro::Task<std::shared_ptr<Basket>> createBasket(DocNumberGenerator docNumbers = {});
    // Stores an open basket under a guid that its lines and tenders name but no stored basket has
    // (its record was lost): a new number, the given location (the one in use when empty), the
    // signed-in cashier and the count of its stored lines. Throws when it cannot be stored.
    std::shared_ptr<Basket> restoreOpenBasket(const QString &guid, const QString &sguid);

    // The refusal of a top-level line at qty x sell in the basket, in place of `replaced` (none: a
    // new line): the line's amount or the basket's total would pass what money holds ("The basket
    // total would be ...: Enter an amount from ..."). Empty while both fit.
    QString amountRefusal(const Basket &basket, const BasketLine *replaced, double qty, double sell) const;

    // ---- The money a sale holds ----
    // A sale that holds money (tenders paid part of it: an unfinished payment) keeps goods for at
    // least that much: a change of its lines, sale discount or tip that would take its total below
    // what is paid (a refund's: pay back less than was paid out) is refused with a BoundError, so
    // that the money is never left over goods that went, handed out as change or carried to the
    // next customer's goods. Leaving the payment (which reverses it) frees the sale again.
    // The refusal of the sale as it would stand with the top-level line at qty x sell in place of
    // `replaced` (none, at 0: the basket as given, its discount and tip included); empty while its
    // total keeps what is paid.
    QString heldMoneyRefusal(const Basket &basket, const BasketLine *replaced = nullptr, double qty = 0.0,
                             double sell = 0.0) const;
    // What the sale's tenders paid, change left out (SaleLedger::paidCents); 0 outside a registry.
    qint64 paidCentsOf(const Basket &basket) const;

    // The product as a top-level line: merged into the first top-level line of the product (never
    // into a child line) or appended; the basket is stamped and listeners told. Every add below
    // that would take a line's amount or the basket's total past what money holds throws
    // BoundError with the refusal, changing nothing.
    QCoro::Task<> addOrUpdateBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> product,
                                        double quantity);
    // Appends a top-level line at the product's prices; counts the basket's lines into lineQty
    // without saving the basket or notifying.
    QCoro::Task<> addBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> product,
                                double quantity);
    // As addOrUpdateBasketLine, but merges with a line of the product at any level, and returns the
    // line found or added. Makes the parent line of a composite without variant components.
    QCoro::Task<std::shared_ptr<BasketLine>> addAndRetreiveBasketLine(std::shared_ptr<Basket> basket,
                                                                      std::shared_ptr<Product> product,
                                                                      double quantity);
    // Always a new top-level line: the parent line of a composite with a variant component.
    QCoro::Task<std::shared_ptr<BasketLine>>
    addAndRetreiveCompositeBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> product,
                                      double quantity);

    // A component of a composite with a variant component: merged into the parent's child line of
    // that product, or appended as a child line whose unit cost and sell are added to the parent
    // line's. The parent keeps its own VAT rate (the first component's when it has none).
    QCoro::Task<> addOrUpdateCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                 std::shared_ptr<Product> component,
                                                 std::shared_ptr<BasketLine> parentLine, double quantity);
    QCoro::Task<> addCompositeBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> component,
                                         std::shared_ptr<BasketLine> parentLine, double quantity);
    // A component of a standard composite: as above, but the parent line keeps the composite's own
    // price.
    QCoro::Task<> addOrUpdateStandardCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                         std::shared_ptr<Product> component,
                                                         std::shared_ptr<BasketLine> parentLine,
                                                         double quantity);
    QCoro::Task<> addStandardCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                 std::shared_ptr<Product> component,
                                                 std::shared_ptr<BasketLine> parentLine, double quantity);

    // Whether one of the rows' products is a variant parent (type 3); a missing product is not.
    bool compositeContainsVariant(const Rows &rows) const;

    // Prices a line against its product's catalogue sell S: a sell below S is a discount, a
    // percentage or amount discount is taken from S (replacing an earlier sell change), a new
    // quantity rescales the child lines by their component quantity. The line and the basket are
    // stamped either way. Throws NoElementError, changing nothing, when the product is not stored,
    // RangeError, changing nothing, when a refund's line would return more than refundableQty or
    // pay back more than refundableCents (whatever its price and discount), and
    // BoundError, changing nothing, when a top-level line would take the sale past what money holds.
    QCoro::Task<> updateBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                                   BasketLineChange change = {});
    // The price of a composite line: against `base` (the sum of its child lines' sell) when the
    // composite has a variant component, else against the catalogue sell. The quantity of the change
    // is not used. Where the base is 0 the percentage is 0. A refund's line that would pay back
    // more than refundableCents throws RangeError, changing nothing.
    QCoro::Task<> updateCompositeBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                                            double base, BasketLineChange change = {});
    // Removes the line (not its children) from the box at once, whatever the back end holds, and
    // notifies; the basket's lineQty waits for the next line operation. removeBasketLine is the
    // removal that the back end is told of.
    QCoro::Task<> deleteBasketLine(std::shared_ptr<BasketLine> line);

    // Parks the basket: the note, status 2, stamped, saved, notified. A failed save is logged
    // ("Error storing basket: ") and returned, for the screen to say; none when stored. The same
    // for the three below, with their own log texts.
    QCoro::Task<StoreWrite> storeSale(std::shared_ptr<Basket> basket, QString note);
    // Parks the open basket and reopens the parked one for the signed-in cashier. With no user
    // signed in nothing is changed.
    QCoro::Task<StoreWrite> storeAndRetrieveSale(std::shared_ptr<Basket> openBasket, QString note,
                                       std::shared_ptr<Basket> parkedBasket);
    // Stamps the basket after the till changed its header (discount, tip); saves and notifies.
    QCoro::Task<StoreWrite> updateBasket(std::shared_ptr<Basket> basket);
    // Removes the basket record (its lines stay) and notifies.
    QCoro::Task<StoreWrite> deleteBasket(std::shared_ptr<Basket> basket);

    // Replaces the open basket with a refund of the sale: a new open basket with originalGuid the
    // sale's guid, and a copy of every given line with its quantity negated, children naming the
    // copy of their parent. A line comes with what earlier refunds of the sale left of it, and one
    // with nothing left (with its children) not at all. The sale discount keeps its sign and the tip
    // is negated; each is the share of it that the copied lines take (refundShares). A refund that
    // copies the whole sale has the sale's amounts negated; one of less the amounts of what it
    // copied.
    QCoro::Task<> refundBasket(DocNumberGenerator docNumbers, std::shared_ptr<Basket> sale, Lines lines);
    // What a refund keeps back of the sale's own discount (without the line discounts a completed
    // sale keeps in it), in the sale's sign, and pays back of its tip, negated, for what it returns
    // now: the discount times the part of the sale's gross (lines before their own discounts) that
    // its lines return, and the tip times the part of what the sale's lines sold for, each never
    // more than the sale's other refunds left of it. The refund that returns all that is left of
    // the sale takes all that is left of both, so the refunds add up to the sale's figures to the
    // cent.
    struct RefundShares {
        double discount = 0;
        double tip = 0;
        // The refund that returns all that is left: the sale's excl and VAT less what its other
        // refunds took, negated (each refund's own, worked out from its lines, is rounded apart,
        // and would leave the refunds a cent off the sale's). None for a refund of less.
        std::optional<double> excl;
        std::optional<double> vat;
    };
    // None when the basket is no refund or its sale is not stored.
    std::optional<RefundShares> refundShares(const Basket &refund) const;
    // How much of the line a refund may still return: what the sale it refunds sold of the line
    // (the same product at the same line number) less what its other refunds returned. None when
    // the basket is no refund.
    std::optional<double> refundableQty(const Basket &refund, const BasketLine &line) const;
    // How much money a refund may still pay back for the line, in cents: what the sale took for
    // the line (qty x sell of the same line as refundableQty) less what its other refunds paid
    // back for it. None when the basket is no refund.
    std::optional<qint64> refundableCents(const Basket &refund, const BasketLine &line) const;
    // The refusal of the refund's line at qty x sell: a top-level line that would pay back more than
    // refundableCents ("A refund can pay back at most ..."). Empty while it fits, for a child line
    // (paid through its parent) and for a basket that is no refund.
    QString refundAmountRefusal(const Basket &refund, const BasketLine &line, double qty, double sell) const;
    // The first line of the refund that returns more than refundableQty (or a negative amount of a
    // line the sale never had), or, top-level, pays back more than refundableCents; or none.
    std::shared_ptr<BasketLine> lineReturningTooMuch(const Basket &refund) const;
    bool isRefundBasket(const Basket &basket) const;
    // A sale refunded in full: some refund (a void aside) names it, and none of its top-level lines
    // has any quantity left to return. A part refund leaves the rest refundable.
    bool basketRefunded(const Basket &basket) const;
    // A refund, a sale refunded in full, or one whose incl is 0 or less: no refund is offered.
    bool isRefundOrHasRefund(const Basket &basket) const;

    // POST and PATCH of /baskets: every key whose field is set; on success the sync marking.
    QCoro::Task<> insertBasketTransporter(std::shared_ptr<Basket> basket);
    QCoro::Task<> updateBasketTransporter(std::shared_ptr<Basket> basket);
    // A parked sale: "status" "2" as the last key, whatever the local status.
    QCoro::Task<> insertStoredBasketTransporter(std::shared_ptr<Basket> basket);
    QCoro::Task<> updateStoredBasketTransporter(std::shared_ptr<Basket> basket);
    // PATCH with "created_at" as the last key.
    QCoro::Task<> updateBasketWithCreatedAtTransporter(std::shared_ptr<Basket> basket);
    // DELETE of /baskets with the guid; the local record is the caller's. True when the back end no
    // longer holds the basket: accepted, or not found.
    QCoro::Task<bool> deleteBasketTransporter(std::shared_ptr<Basket> basket);

    // POST and PATCH of /basketlines; "basket_guid" from the line, or from the given basket.
    QCoro::Task<> insertBasketLineTransporter(std::shared_ptr<BasketLine> line);
    QCoro::Task<> updateBasketLineTransporter(std::shared_ptr<BasketLine> line);
    QCoro::Task<> insertBasketLineWBasketTransporter(std::shared_ptr<BasketLine> line,
                                                     std::shared_ptr<Basket> basket);
    QCoro::Task<> updateBasketLineWBasketTransporter(std::shared_ptr<BasketLine> line,
                                                     std::shared_ptr<Basket> basket);
    // DELETE of /basketlines with the guid; the local record is the caller's. True when the back
    // end no longer holds the line: accepted, or not found. Throws NetworkError without an answer.
    QCoro::Task<bool> deleteBasketLineTransporter(std::shared_ptr<BasketLine> line);

    // Both flags, createdAt now (lines: updatedAt too); saved and notified.
    QCoro::Task<> updateBasketSync(std::shared_ptr<Basket> basket);
    QCoro::Task<> updateBasketLineSync(std::shared_ptr<BasketLine> line);

    // Fetched-record upserts; none notifies. The updates take over the fields the back end owns
    // from the fetched record and start the save; everything else stays local. A record with
    // unsent changes (hasUnsentChanges) is left as it stands, as is a finished basket whose copy
    // is open or parked (takesFetched).
    QCoro::Task<> createBasketFromDB(std::shared_ptr<Basket> basket);
    QCoro::Task<> updateBasketFromDB(std::shared_ptr<Basket> basket, const Basket &fetched);
    QCoro::Task<> createBasketLineFromDB(std::shared_ptr<BasketLine> line);
    QCoro::Task<> updateBasketLineFromDB(std::shared_ptr<BasketLine> line, const BasketLine &fetched);

    // The sale number a still open sale has been given on paper (an unsuccessful payment's slip
    // carries the number the sale is to have): the sale completes under it, and no other sale is
    // given it meanwhile (nor after: a completed sale holds its number). Kept in the till's own
    // record (LocalConfigBloc), so that it outlives a restart: reserveSaleNumber has written it
    // when it returns and throws when it could not. Reserving drops, first, the reservations of
    // baskets that are gone or finished.
    void reserveSaleNumber(const QString &basketGuid, const QString &number);
    std::optional<QString> reservedSaleNumber(const QString &basketGuid) const;
    // Every reserved number, whatever the basket.
    QList<QString> reservedSaleNumbers() const;
    // Drops the reservations of baskets no longer stored, or finished (a completed sale holds its
    // number itself). The numbers stay given (doc_numbers.h): none is handed out again. A failed
    // write is logged; the reservations stay until the next drop.
    void releaseSaleNumbers();

private:
    // What the sold line and the other refunds of it leave a refund: quantity and cents.
    struct RefundRoom {
        double qty = 0;
        qint64 cents = 0;
    };
    RefundRoom refundRoom(const Basket &refund, const BasketLine &line) const;
    // The same over the sold lines and the sale's refunds (refundsOf) that count.
    using Baskets = std::vector<std::shared_ptr<Basket>>;
    RefundRoom roomFor(const Lines &soldLines, const Baskets &refunds, const BasketLine &line) const;
    // The refunds of the sale that returned something (a void returned nothing), but `except`.
    Baskets refundsOf(const QString &saleGuid, const std::optional<QString> &except) const;
    // The discount a basket took off its lines' sum: a completed one's less its lines' discounts;
    // a refund's in the sale's sign.
    static double ownSaleDiscount(const Basket &basket, const Lines &lines);
    // The figures of a sale that its refunds take in shares of what they return.
    enum class SaleShare { discount, tip };
    // What the basket took of the figure, in the sale's sign (a refund's tip is negated).
    static double saleFigureOf(SaleShare figure, const Basket &basket, const Lines &lines);
    // What a refund returns of the sale's lines, beside the sale's other refunds.
    struct Returns;
    // The refund's share of the figure in cents, in the sale's sign.
    qint64 shareCents(SaleShare figure, const Basket &sale, const Lines &soldLines,
                      const Returns &returns) const;
    RefundShares sharesOf(const Basket &sale, const Lines &soldLines, const Basket &refund) const;
    // Throws RangeError with refundAmountRefusal's refusal, when there is one.
    void refuseRefundAmount(const Basket &refund, const BasketLine &line, double qty, double sell) const;

    // Throws BoundError with heldMoneyRefusal's refusal for the line change, when there is one.
    void refuseBelowHeld(const Basket &basket, const BasketLine *replaced, double qty, double sell) const;
    // The sale's total with the top-level line at qty x sell in place of `replaced` (none: a new
    // line): its lines less its sale discount (a refund's, in the sale's sign, lowers what it pays
    // back) plus its tip, in cents.
    qint64 totalCentsWith(const Basket &basket, const BasketLine *replaced, double qty, double sell) const;
    // Throws BoundError with amountRefusal's refusal, when there is one, and for a new line of a
    // sale that holds money but no goods.
    void refuseUnbounded(const Basket &basket, const BasketLine *replaced, double qty, double sell) const;

    // The index of basketLineBox by basket guid, and of the catalogue boxes the lines read.
    struct Indexes;

    std::shared_ptr<Basket> newOpenBasket(const DocNumberGenerator &docNumbers);
    std::shared_ptr<Basket> newOpenBasketFields(const DocNumberGenerator &docNumbers);
    QString basketDocNumber() const;

    // The basket's lineQty as its lines stand, stamped and saved when it changed.
    void recountLines(const QString &basketGuid);
    // Writes to basketLineBox that keep the index current.
    void addLine(std::shared_ptr<BasketLine> line);
    void saveLine(const std::shared_ptr<BasketLine> &line);
    void removeLine(const std::shared_ptr<BasketLine> &line);

    // The baskets stored open (status 1) in box order, from the index of the baskets, and the
    // basket writes that keep it current without a catch-up.
    Baskets openBasketCandidates() const;
    void saveBasket(const std::shared_ptr<Basket> &basket);
    void addBasket(const std::shared_ptr<Basket> &basket);

    std::shared_ptr<Product> productOf(const std::optional<QString> &guid) const;
    const Rows &rowsOf(const std::optional<QString> &parentGuid) const;

    std::shared_ptr<BasketLine> newLine(const Basket &basket, const Product &product, double quantity,
                                        std::optional<QString> parent);
    void appendChildLine(const std::shared_ptr<Basket> &basket, const Product &component,
                         const std::shared_ptr<BasketLine> &parentLine, double quantity, bool addToParent);
    // Adds to the parent's child line of the component, when there is one.
    bool addToChildLine(const Basket &basket, const Product &component, const BasketLine &parentLine,
                        double quantity);
    void stampLine(BasketLine &line);
    void stampBasket(Basket &basket);

    QCoro::Task<> sendBasket(bool update, FormFields form, std::shared_ptr<Basket> basket);
    QCoro::Task<> sendLine(bool update, FormFields form, std::shared_ptr<BasketLine> line);
    // The DELETE of a pending removal, after any send of the line under way; taken, the line
    // leaves the box. Errors are logged: false.
    QCoro::Task<bool> sendLineRemoval(std::shared_ptr<BasketLine> line);
    // Whether the back end may hold the line: it reached it (createdAt), was marked sent, or a send
    // of it is under way.
    bool mayBeHeldByBackEnd(const BasketLine &line) const;

    db::Box<Basket> m_basketBox;
    db::Box<BasketLine> m_basketLineBox;
    db::Box<Product> m_productBox;
    db::Box<Composite> m_compositeBox;
    db::Box<User> m_userBox;
    db::Box<Site> m_siteBox;

    std::unique_ptr<Indexes> m_indexes;
};

} // namespace vantro
