/*
 * Keeps baskets and their lines on the till, works out what a refund may still return, and sends
 * both kinds of record to the back end. Quantity and price edits are checked against money bounds
 * or payments held, then stamped as unsent and saved. Refund figures are derived from the stored
 * sale and its other refunds. A create or update takes a claim on its record, compares the record
 * before and after the request, and marks it synced only if nothing changed meanwhile. A removed
 * line the back end may know stays in the box, hidden from look-ups, until its deletion is
 * confirmed.
 */
#include "blocs/basket_bloc.h"

#include "blocs/doc_numbers.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/record_index.h"
#include "blocs/sale_ledger.h"
#include "blocs/send_claim.h"
#include "blocs/store_registry.h"
#include "models/basket_line_rules.h"
#include "models/cents.h"
#include "models/general_setting.h"
#include "models/number_bounds.h"
#include "net/log_redaction.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace basket_bloc_detail {

const QString kBasketsPath = QStringLiteral("/baskets");
const QString kBasketLinesPath = QStringLiteral("/basketlines");

// Quantities are compared in thousandths (weights come in grams); a quantity beyond any till's
// (or none at all) compares as the largest there is.
qint64 thousandths(double quantity) {
    // 2^60 is about 1.15e18 and lies above the 1e18 that a quantity just under 1e15 gives once
    // multiplied by 1000, so a capped value still compares as larger than every quantity that was
    // converted, and negating it cannot overflow.
    constexpr qint64 kBeyond = qint64(1) << 60;
    // Written as a negated less-than so that NaN is caught as well: a less-than with NaN is false,
    // so the cap applies, and since NaN is not below 0 it gets the positive one. An ordinary 0.25
    // becomes 250.
    if (!(std::abs(quantity) < 1e15))
        return quantity < 0 ? -kBeyond : kBeyond;
    return qint64(std::llround(quantity * 1000.0));
}

// Money is compared in whole cents: 79.999999 and 80 are the same price.
qint64 cents(double amount) {
    return centsOf(amount);
}

bool isZeroMoney(double amount) {
    return cents(amount) == 0;
}

// The share of `part` in `whole`, in per cent; 0 where the whole is 0, so that no infinite or
// undefined percentage is stored or sent.
double percentOf(double part, double whole) {
    // 20 of 80 gives 25. The test is made in cents, so a whole of a tiny fraction of a cent counts
    // as 0 too and is not divided by.
    return isZeroMoney(whole) ? 0.0 : part / whole * 100.0;
}

// The opposite sign, without a negative zero ("-0.0" in a form).
double negated(double value) {
    // -0.0 == 0.0 holds, so a zero of either sign comes back as plain 0.0.
    return value == 0.0 ? 0.0 : -value;
}

bool hasParent(const BasketLine &line) {
    return !isTopLevelLine(line);
}

// A refund's line and the sold line it returns: the same product at the same line number and level.
bool isSameSoldLine(const BasketLine &line, const BasketLine &sold) {
    // Guids cannot serve here, since refundBasket gives each copied line a new one but keeps its
    // product and line number. More than one sold line can match, which is why roomFor adds up the
    // matches. The level test keeps a component apart from the same product sold on its own.
    return line.productGuid == sold.productGuid && line.lineNumber == sold.lineNumber &&
           hasParent(line) == hasParent(sold);
}

// The fields the two forms send, in the back end's order; absent fields are left out.
const FormTable<Basket> &basketForm() {
    // Built once, at the first call. changedSinceSent reads records through this table too, so a
    // change to a field that is not listed, such as updatedAt or isSynced, does not count as a
    // change during a send.
    static const FormTable<Basket> form{WhenEmpty::leaveOut(),
                                        {
                                            {QStringLiteral("guid"), &Basket::guid},
                                            {QStringLiteral("sguid"), &Basket::sguid},
                                            {QStringLiteral("document_number"), &Basket::documentNumber},
                                            {QStringLiteral("excl"), inCents(&Basket::excl)},
                                            {QStringLiteral("vat"), inCents(&Basket::vat)},
                                            {QStringLiteral("incl"), inCents(&Basket::incl)},
                                            {QStringLiteral("tender_total"), inCents(&Basket::tenderTotal)},
                                            {QStringLiteral("tender_change"), inCents(&Basket::tenderChange)},
                                            {QStringLiteral("till_guid"), &Basket::tillGuid},
                                            {QStringLiteral("device_guid"), &Basket::deviceGuid},
                                            {QStringLiteral("longitude"), &Basket::long_},
                                            {QStringLiteral("latitude"), &Basket::lat},
                                            {QStringLiteral("customertaxnumber"), &Basket::customerTaxNumber},
                                            {QStringLiteral("lineqty"), &Basket::lineQty},
                                            {QStringLiteral("note"), &Basket::note},
                                            {QStringLiteral("community_guid"), &Basket::communityGuid},
                                            {QStringLiteral("ecommerce"), &Basket::ecommerce},
                                            {QStringLiteral("cashier"), &Basket::cashierGuid},
                                            {QStringLiteral("status"), &Basket::status},
                                            {QStringLiteral("original_guid"), &Basket::originalGuid},
                                            {QStringLiteral("discount"), inCents(&Basket::discount)},
                                            {QStringLiteral("discount_percent"), &Basket::discountPercentage},
                                            {QStringLiteral("tip"), inCents(&Basket::tip)},
                                            {QStringLiteral("tip_percent"), &Basket::tipPercentage},
                                        }};
    return form;
}

const FormTable<BasketLine> &basketLineForm() {
    static const FormTable<BasketLine> form{
        WhenEmpty::leaveOut(),
        {
            {QStringLiteral("guid"), &BasketLine::guid},
            {QStringLiteral("basket_guid"), &BasketLine::basketGuid},
            {QStringLiteral("parent_guid"), &BasketLine::parent},
            {QStringLiteral("line_no"), &BasketLine::lineNumber},
            {QStringLiteral("product_guid"), &BasketLine::productGuid},
            {QStringLiteral("sku"), &BasketLine::sku},
            {QStringLiteral("qty"), &BasketLine::qty},
            {QStringLiteral("serial"), &BasketLine::serial},
            {QStringLiteral("cost"), &BasketLine::cost},
            {QStringLiteral("sell"), &BasketLine::sell},
            {QStringLiteral("discount"), inCents(&BasketLine::discount)},
            {QStringLiteral("discount_percentage"), &BasketLine::discountPercentage},
            {QStringLiteral("vat"), &BasketLine::vat},
            {QStringLiteral("movementguid"), &BasketLine::movementGuid},
            {QStringLiteral("note"), &BasketLine::note},
            {QStringLiteral("tax_type_id"), &BasketLine::taxTypeId},
        }};
    return form;
}

// Whether the record changed while a write of `sent` was under way: then it stays unsent, for the
// next pass to send the change too, and is stamped as held by the back end (the next write is an
// update); the caller saves it.
template <class R>
bool changedSinceSent(const FormTable<R> &form, R &record, const FormFields &sent, const char *what) {
    // Compares form texts, not fields: two values that come out as the same text are equal here.
    // The caller has to take the earlier copy with the same table, or the lists would differ
    // without any change.
    if (form.fields(record) == sent)
        return false;
    debugLog(QStringLiteral("The %1 changed while its write was under way; it is sent again: %2")
                 .arg(QLatin1String(what), record.guid.value_or(QString())));
    // The back end accepted the write, so the record counts as created there even though it is not
    // marked synced; an earlier createdAt is kept.
    if (!record.createdAt)
        record.createdAt = storeNow();
    return true;
}

// A parked sale: the record's status is left out and "2" goes last, since the till parks the
// basket only after sending it.
FormFields storedBasketFields(const Basket &basket) {
    // Starts from the ordinary form and changes only the status, so a field added to basketForm
    // reaches parked sales as well.
    FormFields fields = basketForm().fields(basket);
    fields.removeIf([](const auto &field) { return field.first == QLatin1String("status"); });
    fields.append({QStringLiteral("status"), QStringLiteral("2")});
    return fields;
}

// The line's form with "basket_guid" taken from the given basket.
FormFields lineFieldsFor(const BasketLine &line, const Basket &basket) {
    // Copies the fields into a temporary record that was never added to a box, so that swapping
    // the basket guid leaves the stored line untouched.
    BasketLine sent{BasketLineFields(line)};
    sent.basketGuid = basket.guid;
    return basketLineForm().fields(sent);
}

QString formLogText(const FormFields &fields) {
    QStringList pairs;
    for (const auto &[key, value] : fields)
        pairs.append(key + QStringLiteral(": ") + value);
    return redactedForLog(QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

} // namespace basket_bloc_detail

// Look-ups derived from the boxes; nothing here is saved. The two RecordIndex members are told of
// writes by the helpers addLine, saveLine, removeLine, addBasket and saveBasket. The component
// rows and the refund shares are instead kept beside the change counts they were made at, and made
// anew when a count has moved on.
struct BasketBloc::Indexes {
    Indexes(const db::Box<Basket> &basketBox, const db::Box<BasketLine> &lineBox)
        : lines(lineBox, {[](const BasketLine &line) -> std::optional<QString> {
                    // No key means no list: counts, totals and refund sums pass over a line marked
                    // as removed without each having to test for it.
                    if (BasketBloc::isRemovalPending(line))
                        return std::nullopt;
                    // A line without a basket goes under the empty guid, so it cannot turn up
                    // among the lines of a basket that has one.
                    return line.basketGuid.value_or(QString());
                }})
        , baskets(basketBox,
                  {[](const Basket &basket) { return basket.guid; },
                   [](const Basket &basket) -> std::optional<QString> {
                       return basket.status == 1 ? std::optional<QString>(openText()) : std::nullopt;
                   }},
                  &numberOfStatus) {}

    static constexpr std::size_t kGuidKey = 0;
    static constexpr std::size_t kOpenKey = 1;
    static const QString &openText() {
        static const QString text = QStringLiteral("open");
        return text;
    }

    // A basket of a document status counts under its status, with the trailing number of its
    // document number.
    static std::optional<RecordIndex<Basket>::Tallied> numberOfStatus(const Basket &basket) {
        if (!basket.status || *basket.status < kFirstDocumentStatus || *basket.status > kLastDocumentStatus)
            return std::nullopt;
        // A document without a number still adds to the count, with 0 as its number, so it cannot
        // raise the highest one.
        return RecordIndex<Basket>::Tallied{
            qint32(*basket.status), basket.documentNumber ? trailingNumber(*basket.documentNumber) : 0};
    }
    static constexpr qint64 kFirstDocumentStatus = 1;
    static constexpr qint64 kLastDocumentStatus = 6;

    // Lines in box order by basket guid; a pending removal is listed under none.
    RecordIndex<BasketLine> lines;
    // The baskets by guid and the open ones (status 1) in box order, with the tally of their
    // document numbers by status.
    RecordIndex<Basket> baskets;
    // The component rows by composite guid in box order.
    QHash<QString, Rows> rowsByParent;
    // The composite box's change count at the time rowsByParent was filled; empty until the first
    // use, which forces a filling.
    std::optional<quint64> rowsAt;
    // The last refund's shares, with the writes to the two boxes they were worked out after: an
    // open refund's redraw asks for them several times, and each time reads every basket.
    struct Shares {
        QString refund;
        quint64 basketsAt = 0;
        quint64 linesAt = 0;
        // Empty when the refund's sale is not stored. That answer is remembered as well, until one
        // of the boxes is written.
        std::optional<RefundShares> value;
    };
    std::optional<Shares> shares;
};

BasketBloc::BasketBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_basketBox(lookUpBox<Basket>(QStringLiteral("basketBox")))
    , m_basketLineBox(lookUpBox<BasketLine>(QStringLiteral("basketLineBox")))
    , m_productBox(lookUpBox<Product>(QStringLiteral("productBox")))
    , m_compositeBox(lookUpBox<Composite>(QStringLiteral("compositeBox")))
    , m_userBox(lookUpBox<User>(QStringLiteral("userBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_indexes(std::make_unique<Indexes>(m_basketBox, m_basketLineBox)) {
    notifyListeners();
}

// Defined here because unique_ptr needs the complete Indexes type to destroy it, and that type is
// completed in this file.
BasketBloc::~BasketBloc() = default;

// Indexes

std::shared_ptr<Basket> BasketBloc::basketOf(const QString &guid) const {
    // Without this, a basket stored with an empty guid could answer for a line or refund that
    // names none.
    if (guid.isEmpty())
        return nullptr;
    return m_indexes->baskets.first(Indexes::kGuidKey, guid);
}

BasketBloc::Lines BasketBloc::basketLines(const QString &basketGuid) const {
    // A line moved to another basket in memory, without a save, is no longer this basket's; a
    // closed box fails the look-up as a scan would.
    return m_indexes->lines.find(0, basketGuid);
}

// What a fetched copy leaves alone

bool BasketBloc::hasUnsentChanges(const BasketLine &line) {
    // A line marked as removed counts as unsent whatever its flags say, so a fetched copy cannot
    // overwrite it while its DELETE is waiting.
    return vantro::hasUnsentChanges(line) || isRemovalPending(line);
}

bool BasketBloc::isFinished(const Basket &basket) {
    // Statuses 3 to 6 count as finished. A basket without a status does not, and neither do the
    // open (1) and parked (2) ones.
    return basket.status && *basket.status >= 3 && *basket.status <= 6;
}

bool BasketBloc::takesFetched(const Basket &stored, const Basket &fetched) {
    if (vantro::hasUnsentChanges(stored))
        return false;
    // A stored sale at 3 refuses a fetched 2 but takes a fetched 4, and a stored 2 takes a fetched
    // 3: a finished sale can be replaced only by a finished one.
    return !isFinished(stored) || isFinished(fetched);
}

// Removals the back end has not taken yet

bool BasketBloc::isRemovalPending(const BasketLine &line) {
    return line.deletedAt.has_value();
}

bool BasketBloc::mayBeHeldByBackEnd(const BasketLine &line) const {
    // Any one trace is enough. A mistaken yes costs a DELETE whose 404 counts as done; a mistaken
    // no would leave the line standing at the back end.
    if ((line.createdAt && line.createdAt->isValid()) || line.isUploaded || line.isSynced)
        return true;
    const auto &registry = services().registry;
    // A create still under way leaves no mark on the record yet, but may be accepted at any
    // moment, so the sends in flight are asked too.
    return registry && registry->sendsInFlight().contains(inFlightKey(QStringLiteral("basketLineBox"), line));
}

BasketBloc::Lines BasketBloc::pendingLineRemovals() const {
    Lines pending;
    for (const auto &line : m_basketLineBox.values())
        if (line && isRemovalPending(*line))
            pending.push_back(line);
    return pending;
}

// Removes the line at once if nothing suggests that the back end knows it; otherwise marks it
// removed, saves it and asks for its deletion. The result is true once the line is gone from the
// box, and false while the deletion still waits. Failures up to the local save are thrown, those
// of the request are not.
QCoro::Task<bool> BasketBloc::removeBasketLine(std::shared_ptr<BasketLine> line) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Zero quantity and price stand for the line being gone, so the check sees the total of
        // the other lines. A child line is no part of the total and is not checked.
        if (isTopLevelLine(*line))
            if (const auto basket = basketOf(line->basketGuid.value_or(QString())))
                refuseBelowHeld(*basket, line.get(), 0.0, 0.0);
        if (!mayBeHeldByBackEnd(*line)) {
            removeLine(line);
            recountLines(line->basketGuid.value_or(QString()));
            notifyListeners();
            co_return true;
        }
        if (!line->deletedAt)
            line->deletedAt = storeNow();
        line->isSynced = false;
        line->isUploaded = false;
        // The mark has to be stored before the request goes out: should the till stop in between,
        // the removal is found again by pendingLineRemovals and can be sent later.
        saveLine(line);
        recountLines(line->basketGuid.value_or(QString()));
        notifyListeners();
    } catch (...) {
        // Nothing changed on the till: the caller says so.
        logFailure(QStringLiteral("Error deleting basket line: "), std::current_exception());
        throw;
    }
    // Outside the try block: the removal is already stored, so what happens to the request is no
    // failure of this method.
    co_return co_await sendLineRemoval(std::move(line));
}

void BasketBloc::recountLines(const QString &basketGuid) {
    const auto basket = basketOf(basketGuid);
    if (!basket)
        return;
    const qint64 count = qint64(basketLines(basketGuid).size());
    // lineQty is the number of listed lines, child lines included, not the sum of their
    // quantities. An unchanged count returns without a write, so the basket is not marked for
    // sending again for nothing.
    if (basket->lineQty == count)
        return;
    basket->lineQty = count;
    basket->updatedAt = storeNow();
    basket->isSynced = false;
    basket->isUploaded = false;
    saveBasket(basket);
}

QCoro::Task<> BasketBloc::sendAllPendingRemovals() {
    // Walks a list made beforehand, so lines taken out of the box along the way do not disturb the
    // loop. One request ends before the next starts, and sendLineRemoval keeps its failures to
    // itself, so one failed line does not stop the rest.
    for (std::shared_ptr<BasketLine> line : pendingLineRemovals())
        co_await sendLineRemoval(std::move(line));
}

QCoro::Task<bool> BasketBloc::sendLineRemoval(std::shared_ptr<BasketLine> line) {
    bool gone = false;
    try {
        // A create or update of the line still under way ends first, so that the DELETE is the
        // last the back end hears of it.
        SendClaim taken;
        // The claim is held to the end of the try block, over the DELETE and the local removal.
        // Without a registry there is no list of sends to wait on, and the DELETE goes unclaimed.
        if (auto &registry = services().registry) {
            SendsInFlight &inFlight = registry->sendsInFlight();
            QString key = inFlightKey(QStringLiteral("basketLineBox"), *line);
            taken = co_await claimForSend(inFlight, std::move(key));
        }
        // Things may have changed during the wait: an earlier pass may have finished the removal,
        // which counts as success, or the mark may be gone, in which case nothing is deleted and
        // the answer is false.
        if (!line->isInBox() || !isRemovalPending(*line))
            co_return !line->isInBox();
        gone = co_await deleteBasketLineTransporter(line);
        if (gone && line->isInBox()) {
            removeLine(line);
            notifyListeners();
        }
    } catch (...) {
        logFailure(QStringLiteral("Error deleting basket line in cloud: "), std::current_exception());
    }
    if (!gone)
        debugLog(QStringLiteral("Basket line removal waits for the back end: ") + line->guid.value_or(QString()));
    co_return gone;
}

// The results of the look-ups are dropped. They are made ahead of the first sale so that it does
// not have to wait for the indexes.
void BasketBloc::prepareForSelling() const {
    // The lines' look-ups for writes are made on their thread while the rest is read.
    m_indexes->lines.prepareWrites();
    (void)m_indexes->lines.find(0, QString());
    m_indexes->baskets.prepareWrites();
    (void)m_indexes->baskets.find(Indexes::kGuidKey, QString());
    (void)openBasketCandidates();
}

bool BasketBloc::preparingForSelling() const {
    return m_indexes->lines.preparingWrites() || m_indexes->baskets.preparingWrites();
}

BasketBloc::StatusNumbers BasketBloc::numbersOfStatus(qint64 status) const {
    // Other statuses are not tallied, so an answer for them would be zero and read as if no such
    // document existed; the error shows the mistake instead.
    if (status < Indexes::kFirstDocumentStatus || status > Indexes::kLastDocumentStatus)
        throw RangeError(QStringLiteral("No document numbers are kept for basket status %1.").arg(status));
    const RecordIndex<Basket>::Tally tally = m_indexes->baskets.tally(qint32(status));
    return {tally.count, tally.highest};
}

// Pairs the write with its report to the index. The count is read first, so that it stands for the
// box without this write. If the add throws, the report is skipped and the exception reaches the
// caller. A line write that bypasses these helpers can make the next line operation rebuild the
// index.
void BasketBloc::addLine(std::shared_ptr<BasketLine> line) {
    const quint64 before = m_indexes->lines.changeCount();
    m_basketLineBox.add(line);
    m_indexes->lines.noteWritten(line, before);
}

void BasketBloc::saveLine(const std::shared_ptr<BasketLine> &line) {
    const quint64 before = m_indexes->lines.changeCount();
    line->save();
    m_indexes->lines.noteWritten(line, before);
}

void BasketBloc::removeLine(const std::shared_ptr<BasketLine> &line) {
    const quint64 before = m_indexes->lines.changeCount();
    line->remove();
    m_indexes->lines.noteRemoved(line.get(), before);
}

std::shared_ptr<Product> BasketBloc::productOf(const std::optional<QString> &guid) const {
    // The product store's index follows every product write; a line without a product has none.
    if (!guid)
        return nullptr;
    return store<ProductBloc>().productByGuid(*guid);
}

// Groups the component rows by composite once and serves later calls from the groups. The returned
// reference points into the table or at a shared empty list; it is good only until the composite
// box is written and rowsOf is called again, so it is to be used at once and not kept.
const BasketBloc::Rows &BasketBloc::rowsOf(const std::optional<QString> &parentGuid) const {
    static const Rows none;
    Indexes &index = *m_indexes;
    (void)m_compositeBox.length();
    // A write to the composite box throws the whole table away, not just the rows it touched.
    // rowsAt starts empty and an empty optional equals no number, so the first call fills the
    // table.
    if (index.rowsAt != m_compositeBox.changeCount()) {
        index.rowsByParent.clear();
        for (const auto &row : m_compositeBox.values())
            if (row && row->parentGuid)
                index.rowsByParent[*row->parentGuid].push_back(row);
        index.rowsAt = m_compositeBox.changeCount();
    }
    if (!parentGuid)
        return none;
    const auto found = index.rowsByParent.constFind(*parentGuid);
    return found == index.rowsByParent.cend() ? none : *found;
}

// The open basket

BasketBloc::Baskets BasketBloc::openBasketCandidates() const {
    (void)m_basketBox.length(); // a closed box fails here, as a scan would
    return m_indexes->baskets.find(Indexes::kOpenKey, Indexes::openText());
}

void BasketBloc::saveBasket(const std::shared_ptr<Basket> &basket) {
    const quint64 before = m_indexes->baskets.changeCount();
    basket->save();
    m_indexes->baskets.noteWritten(basket, before);
}

void BasketBloc::addBasket(const std::shared_ptr<Basket> &basket) {
    const quint64 before = m_indexes->baskets.changeCount();
    m_basketBox.add(basket);
    m_indexes->baskets.noteWritten(basket, before);
}

void BasketBloc::storeLineAndBasket(const std::shared_ptr<BasketLine> &line,
                                    const std::shared_ptr<Basket> &basket) {
    // Each record is saved only while it is in its box, so a null one or one removed in the
    // meantime is passed over.
    if (line && line->isInBox())
        saveLine(line);
    if (basket && basket->isInBox())
        saveBasket(basket);
}

// Picks among the open baskets and makes a new one only when there is none. A basket holding money
// beats one without, whatever their times; otherwise the later updatedAt wins, and a tie goes to
// the later one in box order. Example: an empty basket of 10:00, one of 9:00 holding money, an
// empty one of 11:00; the second replaces the first and the third is skipped.
QCoro::Task<std::shared_ptr<Basket>> BasketBloc::getMostRecentBasket(DocNumberGenerator docNumbers) {
    try {
        // An open basket that holds money (its payment was left unfinished) comes first: it is
        // never passed over for an empty one.
        const auto holdsMoney = [this](const Basket &basket) {
            const auto &registry = services().registry;
            return registry && SaleLedger(*registry).heldCents(basket.guid.value_or(QString())) != 0;
        };
        std::shared_ptr<Basket> choice;
        bool choiceHoldsMoney = false;
        for (const auto &basket : openBasketCandidates()) {
            if (!basket->isInBox() || basket->status != 1)
                continue;
            const bool money = holdsMoney(*basket);
            if (choice && choiceHoldsMoney && !money)
                continue;
            // A choice without a time gives way to the next candidate, whereas a candidate without
            // a time replaces a choice that has one only by holding money when the choice does
            // not.
            if (!choice || !choice->updatedAt || (money && !choiceHoldsMoney) ||
                (basket->updatedAt && !(*choice->updatedAt > *basket->updatedAt))) {
                choice = basket;
                choiceHoldsMoney = money;
            }
        }
        if (choice)
            co_return choice;
        auto created = co_await createBasket(std::move(docNumbers));
        co_return created;
    } catch (...) {
        logFailure(QStringLiteral("Error retrieving or creating a basket: "), std::current_exception());
        throw;
    }
}

namespace basket_bloc_detail {

// The reservations whose basket is still stored and not finished.
QHash<QString, QString> liveReservations(const BasketBloc &baskets, QHash<QString, QString> reserved) {
    for (auto it = reserved.begin(); it != reserved.end();) {
        const std::shared_ptr<Basket> basket = baskets.basketOf(it.key());
        // A finished sale keeps its reservation until the back end has taken it as finished (a
        // parked sale's createdAt tells only that it holds the sale parked): should damaged data
        // take its completion back, the sale completes again under the number its receipt bears.
        const bool settled = !basket || (BasketBloc::isFinished(*basket) && basket->isSynced);
        // erase returns the iterator after the removed entry, so the loop advances in both
        // branches.
        it = settled ? reserved.erase(it) : std::next(it);
    }
    return reserved;
}

} // namespace basket_bloc_detail

void BasketBloc::reserveSaleNumber(const QString &basketGuid, const QString &number) {
    LocalConfigBloc &config = store<LocalConfigBloc>();
    // The clean-up runs before the insert, because it would drop a reservation whose basket is not
    // stored yet. Inserting replaces an earlier number of the same basket.
    QHash<QString, QString> reserved = basket_bloc_detail::liveReservations(*this, config.reservedSaleNumbers());
    reserved.insert(basketGuid, number);
    config.storeReservedSaleNumbers(reserved);
}

std::optional<QString> BasketBloc::reservedSaleNumber(const QString &basketGuid) const {
    const QHash<QString, QString> reserved = store<LocalConfigBloc>().reservedSaleNumbers();
    const auto it = reserved.constFind(basketGuid);
    return it == reserved.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QList<QString> BasketBloc::reservedSaleNumbers() const {
    return store<LocalConfigBloc>().reservedSaleNumbers().values();
}

void BasketBloc::releaseSaleNumbers() {
    try {
        LocalConfigBloc &config = store<LocalConfigBloc>();
        // A failure is only logged: settled reservations that stay behind are dropped by the next
        // clean-up that gets through.
        config.storeReservedSaleNumbers(basket_bloc_detail::liveReservations(*this, config.reservedSaleNumbers()));
    } catch (...) {
        logFailure(QStringLiteral("Error releasing reserved sale numbers: "), std::current_exception());
    }
}

QString BasketBloc::basketDocNumber() const {
    if (!services().registry)
        throw NoElementError(QStringLiteral("This store was made outside a registry."));
    return generateDocNumber(*services().registry, QStringLiteral("Basket"));
}

std::shared_ptr<Basket> BasketBloc::newOpenBasket(const DocNumberGenerator &docNumbers) {
    auto basket = newOpenBasketFields(docNumbers);
    addBasket(basket);
    return basket;
}

// Fills in a basket without storing it, so that restoreOpenBasket can set the guid before the
// record enters the box and the index.
std::shared_ptr<Basket> BasketBloc::newOpenBasketFields(const DocNumberGenerator &docNumbers) {
    auto basket = std::make_shared<Basket>();
    basket->id = newLocalId();
    basket->guid = newGuid();
    basket->sguid = currentSiteGuid(m_siteBox);
    basket->cashierGuid = currentUser(m_userBox)->guid;
    basket->status = 1;
    // A generator handed in takes the place of the store's own numbering; an empty one, as
    // restoreOpenBasket passes, falls back on basketDocNumber.
    basket->documentNumber = docNumbers ? docNumbers(QStringLiteral("Basket")) : basketDocNumber();
    basket->lineQty = 0;
    basket->discount = 0.0;
    basket->tip = 0.0;
    basket->updatedAt = storeNow();
    return basket;
}

// Makes an open basket under a given guid. Lines still stored under that guid belong to it again
// without being touched, so lineQty starts at their number and not at 0. An empty sguid leaves the
// current site's in place.
std::shared_ptr<Basket> BasketBloc::restoreOpenBasket(const QString &guid, const QString &sguid) {
    auto basket = newOpenBasketFields({});
    basket->guid = guid;
    if (!sguid.isEmpty())
        basket->sguid = sguid;
    basket->lineQty = qint64(basketLines(guid).size());
    addBasket(basket);
    notifyListeners();
    return basket;
}

QCoro::Task<std::shared_ptr<Basket>> BasketBloc::createBasket(DocNumberGenerator docNumbers) {
    std::shared_ptr<Basket> basket;
    try {
        basket = newOpenBasket(docNumbers);
    } catch (...) {
        logFailure(QStringLiteral("Error creating basket: "), std::current_exception());
        // The cause goes to the log only; the caller gets one fixed message whatever went wrong.
        // Nothing has been notified at this point.
        throw Error(QStringLiteral("Error creating basket"));
    }
    notifyListeners();
    co_return basket;
}

// Lines

void BasketBloc::stampLine(BasketLine &line) {
    line.updatedAt = storeNow();
    line.isSynced = false;
    line.isUploaded = false;
}

void BasketBloc::stampBasket(Basket &basket) {
    // Counts the listed lines, so it has to run after the line itself was added or saved. Unlike
    // stampLine this one saves and notifies, which makes it the last step of an edit.
    basket.lineQty = qint64(basketLines(basket.guid.value_or(QString())).size());
    basket.updatedAt = storeNow();
    basket.isSynced = false;
    basket.isUploaded = false;
    basket.save();
    notifyListeners();
}

// Builds a line without storing it. Cost, price and VAT rate are copied from the product, so a
// later catalogue change does not reach lines already rung up; a missing value becomes 0.
std::shared_ptr<BasketLine> BasketBloc::newLine(const Basket &basket, const Product &product, double quantity,
                                                std::optional<QString> parent) {
    const QString basketGuid = basket.guid.value_or(QString());
    auto line = std::make_shared<BasketLine>();
    line->id = newLocalId();
    line->guid = newGuid();
    line->basketGuid = basket.guid;
    // Counted before the line is stored: with three lines in the basket, children included, the
    // new one is number 4.
    line->lineNumber = qint64(basketLines(basketGuid).size()) + 1;
    line->productGuid = product.guid;
    line->sku = product.sku;
    line->qty = quantity;
    line->cost = product.cost.value_or(0.0);
    line->sell = product.sell.value_or(0.0);
    line->discount = 0.0;
    line->discountPercentage = 0.0;
    line->vat = product.vat.value_or(0.0);
    line->taxTypeId = product.tax;
    line->parent = std::move(parent);
    return line;
}

// Answers with a refusal text, empty when the amount is allowed, and changes nothing. The line
// being edited is left out of the sum and counted at its new values: with another line at 2 x
// 10.00 and this one going to 3 x 5.00, the total checked is 35.00. Child lines are passed over,
// since a composite's price is carried by its parent.
QString BasketBloc::amountRefusal(const Basket &basket, const BasketLine *replaced, double qty,
                                  double sell) const {
    const QString line = derivedAmountRefusal(QStringLiteral("line amount"), qty * sell);
    if (!line.isEmpty())
        return line;
    double total = qty * sell;
    for (const auto &other : basketLines(basket.guid.value_or(QString())))
        if (other && other.get() != replaced && isTopLevelLine(*other))
            total += other->sell.value_or(0) * other->qty.value_or(0);
    return derivedAmountRefusal(QStringLiteral("basket total"), total);
}

void BasketBloc::refuseRefundAmount(const Basket &refund, const BasketLine &line, double qty,
                                    double sell) const {
    const QString refusal = refundAmountRefusal(refund, line, qty, sell);
    if (!refusal.isEmpty())
        throw RangeError(refusal);
}

// The payments held by the basket, in cents: positive for money taken, negative for money paid out
// on a refund. Without a registry or a guid there is no ledger to ask, and the answer is 0.
qint64 BasketBloc::paidCentsOf(const Basket &basket) const {
    StoreRegistry *registry = services().registry;
    if (!registry || !basket.guid || basket.guid->isEmpty())
        return 0;
    return SaleLedger(*registry).paidCents(*basket.guid);
}

// The total in cents as it would stand with one line replaced or, with no line to replace, one
// added. A sale of 25.00 with 3.00 discount and 1.00 tip gives 2500 - 300 + 100 = 2300. Its full
// refund holds lines of -2500, a discount still at +300 and a tip of -100, which gives -2300.
qint64 BasketBloc::totalCentsWith(const Basket &basket, const BasketLine *replaced, double qty,
                                  double sell) const {
    qint64 total = lineCentsOf(qty, sell);
    for (const auto &other : basketLines(basket.guid.value_or(QString())))
        if (other && other.get() != replaced && isTopLevelLine(*other))
            total = addCents(total, lineCentsOf(other->qty.value_or(0), other->sell.value_or(0)));
    // A refund's discount is kept in the sale's sign: it lowers what the refund pays back.
    const qint64 discount = basket.discount ? centsOf(*basket.discount) : 0;
    total = isRefundBasket(basket) ? addCents(total, discount) : subtractCents(total, discount);
    return addCents(total, basket.tip ? centsOf(*basket.tip) : 0);
}

// Keeps the total from passing the money already held, in either direction. With 50.00 paid, a
// total of 50.00 is allowed and 49.99 refused. With 20.00 paid out on a refund, paid is -2000, and
// a total of -1500 is refused because it lies above it. Nothing paid means nothing to protect, so
// the total is not even worked out.
QString BasketBloc::heldMoneyRefusal(const Basket &basket, const BasketLine *replaced, double qty,
                                     double sell) const {
    const qint64 paid = paidCentsOf(basket);
    if (paid == 0)
        return {};
    const qint64 totalCents = totalCentsWith(basket, replaced, qty, sell);
    if (paid > 0 && totalCents < paid)
        return QStringLiteral(
                   "%1 of this sale is paid already, so its total cannot go below %1. To change it, "
                   "open Pay and leave the payment to reverse it first.")
            .arg(centsAmountText(paid));
    if (paid < 0 && totalCents > paid)
        return QStringLiteral(
                   "%1 of this refund is paid out already, so it cannot pay back less. To change it, "
                   "open Pay and leave the payment to reverse it first.")
            .arg(centsAmountText(-paid));
    return {};
}

// Throws the refusal as a BoundError. Callers run it before their first change to a record, so a
// refused edit leaves line and basket as they were.
void BasketBloc::refuseBelowHeld(const Basket &basket, const BasketLine *replaced, double qty,
                                 double sell) const {
    const QString refusal = heldMoneyRefusal(basket, replaced, qty, sell);
    if (!refusal.isEmpty())
        throw BoundError(refusal);
}

void BasketBloc::refuseUnbounded(const Basket &basket, const BasketLine *replaced, double qty,
                                 double sell) const {
    // Money held by a sale without goods (its lines lost with damaged local data) is that sale's
    // alone: the next customer's goods are rung up on a sale of their own once it is given back.
    if (const qint64 paid = replaced ? 0 : paidCentsOf(basket); paid != 0) {
        // Reached only when a line is being added, since paid is taken as 0 while one is replaced.
        // Child lines do not count as goods, so a basket with nothing but children is refused too.
        const auto lines = basketLines(basket.guid.value_or(QString()));
        if (std::none_of(lines.begin(), lines.end(),
                         [](const auto &line) { return line && isTopLevelLine(*line); }))
            throw BoundError(
                QStringLiteral("This sale holds %1 of payments but no products. Open Pay and leave "
                               "the payment to give it back before ringing up the next sale.")
                    .arg(centsAmountText(std::abs(paid))));
    }
    const QString refusal = amountRefusal(basket, replaced, qty, sell);
    if (!refusal.isEmpty())
        throw BoundError(refusal);
}

QCoro::Task<> BasketBloc::addBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> product,
                                        double quantity) {
    refuseUnbounded(*basket, nullptr, quantity, product->sell.value_or(0.0));
    addLine(newLine(*basket, *product, quantity, std::nullopt));
    // Set in memory only; addOrUpdateBasketLine saves the basket through stampBasket when this
    // returns.
    basket->lineQty = qint64(basketLines(basket->guid.value_or(QString())).size());
    co_return;
}

QCoro::Task<> BasketBloc::addOrUpdateBasketLine(std::shared_ptr<Basket> basket,
                                                std::shared_ptr<Product> product, double quantity) {
    // The first top-level line of the product takes the quantity, so 2 already there and 1 more
    // make one line of 3. Child lines are left out, because their quantity belongs to a composite.
    std::shared_ptr<BasketLine> found;
    for (const auto &line : basketLines(basket->guid.value_or(QString())))
        if (!basket_bloc_detail::hasParent(*line) && line->productGuid == product->guid) {
            found = line;
            break;
        }
    if (found) {
        refuseUnbounded(*basket, found.get(), found->qty.value_or(0.0) + quantity, found->sell.value_or(0.0));
        found->qty = found->qty.value_or(0.0) + quantity;
        stampLine(*found);
        saveLine(found);
    } else {
        co_await addBasketLine(basket, product, quantity);
    }
    stampBasket(*basket);
}

QCoro::Task<std::shared_ptr<BasketLine>>
BasketBloc::addAndRetreiveBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<Product> product,
                                     double quantity) {
    std::shared_ptr<BasketLine> line;
    // Unlike addOrUpdateBasketLine this accepts a child line as the match as well.
    for (const auto &candidate : basketLines(basket->guid.value_or(QString())))
        if (candidate->productGuid == product->guid) {
            line = candidate;
            break;
        }
    if (line) {
        // A child line found here is no part of the total; as a top-level line it is.
        if (isTopLevelLine(*line))
            refuseUnbounded(*basket, line.get(), line->qty.value_or(0.0) + quantity, line->sell.value_or(0.0));
        line->qty = line->qty.value_or(0.0) + quantity;
        stampLine(*line);
        saveLine(line);
    } else {
        refuseUnbounded(*basket, nullptr, quantity, product->sell.value_or(0.0));
        line = newLine(*basket, *product, quantity, std::nullopt);
        addLine(line);
    }
    stampBasket(*basket);
    co_return line;
}

// Makes a new line each time, without looking for one of the same product, so that each composite
// rung up keeps its own component lines through their parent guid.
QCoro::Task<std::shared_ptr<BasketLine>>
BasketBloc::addAndRetreiveCompositeBasketLine(std::shared_ptr<Basket> basket,
                                              std::shared_ptr<Product> product, double quantity) {
    refuseUnbounded(*basket, nullptr, quantity, product->sell.value_or(0.0));
    auto line = newLine(*basket, *product, quantity, std::nullopt);
    addLine(line);
    stampBasket(*basket);
    co_return line;
}

// Adds to the component's line under this very parent, and answers false without touching anything
// when there is none. The parent guid is compared, so the same component under another composite
// in the basket is left alone.
bool BasketBloc::addToChildLine(const Basket &basket, const Product &component, const BasketLine &parentLine,
                                double quantity) {
    for (const auto &line : basketLines(basket.guid.value_or(QString()))) {
        if (line->productGuid != component.guid || !basket_bloc_detail::hasParent(*line) ||
            line->parent != parentLine.guid)
            continue;
        line->qty = line->qty.value_or(0.0) + quantity;
        stampLine(*line);
        saveLine(line);
        return true;
    }
    return false;
}

void BasketBloc::appendChildLine(const std::shared_ptr<Basket> &basket, const Product &component,
                                 const std::shared_ptr<BasketLine> &parentLine, double quantity,
                                 bool addToParent) {
    const QString basketGuid = basket->guid.value_or(QString());
    // Determined before the new line is added, which would otherwise count as the first child
    // itself.
    bool firstChild = true;
    for (const auto &line : basketLines(basketGuid))
        if (basket_bloc_detail::hasParent(*line) && line->parent == parentLine->guid) {
            firstChild = false;
            break;
        }
    // The parent line sells at its components' prices added: refused before anything is added
    // when that would take it or the basket past what money holds.
    if (addToParent && isTopLevelLine(*parentLine))
        refuseUnbounded(*basket, parentLine.get(), parentLine->qty.value_or(0.0),
                        parentLine->sell.value_or(0.0) + component.sell.value_or(0.0));
    addLine(newLine(*basket, component, quantity, parentLine->guid));
    if (addToParent) {
        // The parent sells at the composite's price plus its components' unit prices. Its VAT is
        // a rate: it stays the composite's own, or the first component's when it has none.
        parentLine->cost = parentLine->cost.value_or(0.0) + component.cost.value_or(0.0);
        // The component's unit price goes in whatever its quantity is. A composite at 5.00 with
        // components at 2.00 and 1.50 ends at 8.50.
        parentLine->sell = parentLine->sell.value_or(0.0) + component.sell.value_or(0.0);
        if (firstChild && parentLine->vat.value_or(0.0) == 0.0)
            parentLine->vat = component.vat.value_or(0.0);
        parentLine->isSynced = false;
        parentLine->isUploaded = false;
        saveLine(parentLine);
    }
    basket->lineQty = qint64(basketLines(basketGuid).size());
    saveBasket(basket);
}

QCoro::Task<> BasketBloc::addOrUpdateCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                         std::shared_ptr<Product> component,
                                                         std::shared_ptr<BasketLine> parentLine,
                                                         double quantity) {
    // More of a component already present raises only that line's quantity; the parent's price is
    // not raised again, as it holds the component's unit price once.
    if (!addToChildLine(*basket, *component, *parentLine, quantity))
        co_await addCompositeBasketLine(basket, component, parentLine, quantity);
    stampBasket(*basket);
}

QCoro::Task<> BasketBloc::addCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                 std::shared_ptr<Product> component,
                                                 std::shared_ptr<BasketLine> parentLine, double quantity) {
    appendChildLine(basket, *component, parentLine, quantity, true);
    co_return;
}

QCoro::Task<> BasketBloc::addOrUpdateStandardCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                                 std::shared_ptr<Product> component,
                                                                 std::shared_ptr<BasketLine> parentLine,
                                                                 double quantity) {
    if (!addToChildLine(*basket, *component, *parentLine, quantity))
        co_await addStandardCompositeBasketLine(basket, component, parentLine, quantity);
    stampBasket(*basket);
}

QCoro::Task<> BasketBloc::addStandardCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                         std::shared_ptr<Product> component,
                                                         std::shared_ptr<BasketLine> parentLine,
                                                         double quantity) {
    // Passing false leaves the parent's cost, price and VAT as they are: a standard composite
    // sells at its own price, whatever its components cost.
    appendChildLine(basket, *component, parentLine, quantity, false);
    co_return;
}

bool BasketBloc::compositeContainsVariant(const Rows &rows) const {
    for (const auto &row : rows) {
        if (!row)
            continue;
        // A component whose product is not stored is passed over; the first one of type 3 settles
        // the answer.
        const auto product = productOf(row->productGuid);
        if (product && product->type == 3)
            return true;
    }
    return false;
}

// Checks the edit first, then applies price, discount and quantity in that order, and saves
// children, line and basket. Quantity and price are checked together as they would stand, so a
// refused edit throws with nothing changed. When both a price and a discount are given the
// discount wins, in the check as in the changes.
QCoro::Task<> BasketBloc::updateBasketLine(std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                                           BasketLineChange change) {
    const auto product = productOf(line->productGuid);
    if (!product)
        throw NoElementError(QString::fromLatin1(kNoElementText));
    // Discounts are measured from the product's present price, not from the line's, so a second
    // discount replaces the first and does not add to it.
    const double catalogue = product->sell.value_or(0.0);
    if (change.newQty && isRefundBasket(*basket)) {
        // A refund returns a line at most as far as it was sold and not yet returned.
        const double returned = -*change.newQty;
        // In a refund quantities are negative: a new quantity of -2 returns 2. With nothing left
        // the limit is 0, and a positive quantity is refused as long as something can still be
        // returned.
        const double most = refundableQty(*basket, *line).value_or(0.0);
        if (basket_bloc_detail::thousandths(returned) >
                basket_bloc_detail::thousandths(std::max(most, 0.0)) ||
            (basket_bloc_detail::thousandths(returned) < 0 && most > 0))
            throw RangeError(QStringLiteral("A refund can return at most %1 of %2.")
                                 .arg(QString::number(std::max(most, 0.0)),
                                      product->name.value_or(QStringLiteral("this line"))));
    }
    if (isTopLevelLine(*line)) {
        // The line as it would stand, checked before anything changes.
        double sell = change.sell ? *change.sell : line->sell.value_or(0.0);
        if (change.discount)
            sell = change.discountMode == DiscountMode::percentage ? catalogue - catalogue * *change.discount / 100.0
                                                                  : catalogue - *change.discount;
        const double qty = change.newQty ? *change.newQty : line->qty.value_or(0.0);
        refuseRefundAmount(*basket, *line, qty, sell);
        refuseUnbounded(*basket, line.get(), qty, sell);
        refuseBelowHeld(*basket, line.get(), qty, sell);
    }

    if (change.sell) {
        const double sell = *change.sell;
        line->sell = sell;
        // At a catalogue price of 80, a price of 60 records a discount of 20 and 25 per cent. A
        // price equal to the catalogue's in cents, or above it, records none, so no negative
        // discount arises.
        if (basket_bloc_detail::cents(sell) < basket_bloc_detail::cents(catalogue)) {
            line->discount = catalogue - sell;
            line->discountPercentage = basket_bloc_detail::percentOf(catalogue - sell, catalogue);
        } else {
            line->discount = 0.0;
            line->discountPercentage = 0.0;
        }
    }
    if (change.discount) {
        const double value = *change.discount;
        // The mode says which figure was given, and the other is derived from it. At 80, 25 per
        // cent gives 20 off and a price of 60; an amount of 20 gives 25 per cent and the same
        // price.
        if (change.discountMode == DiscountMode::percentage) {
            line->discountPercentage = value;
            line->discount = catalogue * value / 100.0;
            line->sell = catalogue - catalogue * value / 100.0;
        } else {
            line->discount = value;
            line->discountPercentage = basket_bloc_detail::percentOf(value, catalogue);
            line->sell = catalogue - value;
        }
    }
    if (change.newQty) {
        const double qty = *change.newQty;
        line->qty = qty;
        // Components follow the composite's quantity at their row's quantity per composite; a
        // variant chosen for a variant-parent component has no row of its own and counts one each.
        const Rows &rows = rowsOf(line->productGuid);
        // The quantity is set anew from the row, not scaled from the old one: a row quantity of 2
        // and a new composite quantity of 3 give the child 6, however it stood before.
        for (const auto &child : basketLines(line->basketGuid.value_or(QString()))) {
            if (!basket_bloc_detail::hasParent(*child) || child->parent != line->guid)
                continue;
            std::shared_ptr<Composite> row;
            for (const auto &candidate : rows)
                if (candidate->productGuid == child->productGuid &&
                    candidate->parentGuid == line->productGuid) {
                    row = candidate;
                    break;
                }
            child->qty = (row && row->qty ? *row->qty : 1.0) * qty;
            // Changed, so sent again with the sale.
            child->isSynced = false;
            child->isUploaded = false;
            saveLine(child);
        }
    }
    stampLine(*line);
    basket->updatedAt = storeNow();
    basket->isSynced = false;
    basket->isUploaded = false;
    saveLine(line);
    saveBasket(basket);
    notifyListeners();
    co_return;
}

// Prices a composite line, whose quantity stays as it is. The reference price is the base handed
// in when a component is a variant parent, and the catalogue price otherwise. Unlike
// updateBasketLine it goes on when the product is not stored, with a catalogue price of 0.
QCoro::Task<> BasketBloc::updateCompositeBasketLine(std::shared_ptr<Basket> basket,
                                                    std::shared_ptr<BasketLine> line, double base,
                                                    BasketLineChange change) {
    const auto product = productOf(line->productGuid);
    const double catalogue = product ? product->sell.value_or(0.0) : 0.0;
    const bool withVariant = product && compositeContainsVariant(rowsOf(product->guid));
    if (isTopLevelLine(*line)) {
        // The price as it would stand, checked before anything changes.
        const double from = withVariant ? base : catalogue;
        // The same sums as in the changes below: from 50, a discount of 10 per cent gives 45 and
        // an amount of 10 gives 40. The two have to be kept alike, or the check would pass a price
        // other than the one stored.
        double sell = change.sell ? *change.sell : line->sell.value_or(0.0);
        if (change.discount)
            sell = change.discountMode == DiscountMode::percentage ? from - *change.discount / 100.0 * from
                                                                  : from - *change.discount;
        if (isRefundBasket(*basket))
            refuseRefundAmount(*basket, *line, line->qty.value_or(0.0), sell);
        refuseBelowHeld(*basket, line.get(), line->qty.value_or(0.0), sell);
    }

    if (change.sell) {
        const double sell = *change.sell;
        line->sell = sell;
        const double against = withVariant ? base : catalogue;
        if (basket_bloc_detail::cents(sell) < basket_bloc_detail::cents(against)) {
            line->discount = against - sell;
            line->discountPercentage = basket_bloc_detail::percentOf(against - sell, against);
        } else {
            line->discount = 0.0;
            line->discountPercentage = 0.0;
        }
    }
    if (change.discount) {
        const double value = *change.discount;
        if (change.discountMode == DiscountMode::percentage) {
            const double from = withVariant ? base : catalogue;
            line->discountPercentage = value;
            line->discount = value / 100.0 * from;
            line->sell = from - value / 100.0 * from;
        } else {
            line->discount = value;
            // Without a variant component the price is the catalogue's, but the share is still
            // taken of the components' sum, as the line editor shows it.
            line->discountPercentage = !withVariant && basket_bloc_detail::isZeroMoney(catalogue)
                                           ? 0.0
                                           : basket_bloc_detail::percentOf(value, base);
            // Without a variant, a catalogue price of 40, a base of 50 and an amount of 10 give a
            // price of 30 and, by the line above, a share of 20 per cent.
            line->sell = (withVariant ? base : catalogue) - value;
        }
    }
    stampLine(*line);
    basket->updatedAt = storeNow();
    basket->isSynced = false;
    basket->isUploaded = false;
    saveLine(line);
    saveBasket(basket);
    notifyListeners();
    co_return;
}

QCoro::Task<> BasketBloc::deleteBasketLine(std::shared_ptr<BasketLine> line) {
    // A local removal and nothing more: the mark, the request to the back end and the recount of
    // the basket belong to removeBasketLine.
    removeLine(line);
    notifyListeners();
    co_return;
}

// Whole baskets

QCoro::Task<StoreWrite> BasketBloc::storeSale(std::shared_ptr<Basket> basket, QString note) {
    try {
        basket->note = std::move(note);
        basket->status = 2;
        basket->updatedAt = storeNow();
        basket->isSynced = false;
        basket->isUploaded = false;
        saveBasket(basket);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error storing basket: "), std::current_exception());
        // The exception is handed back inside the result and not thrown, so the caller has to look
        // at the StoreWrite to learn of a failure.
        co_return StoreWrite{std::current_exception()};
    }
    co_return StoreWrite{};
}

QCoro::Task<StoreWrite> BasketBloc::storeAndRetrieveSale(std::shared_ptr<Basket> openBasket, QString note,
                                               std::shared_ptr<Basket> parkedBasket) {
    try {
        // The cashier now at the till takes the recalled sale over; without one nothing changes.
        const std::optional<QString> cashier = currentUser(m_userBox)->guid;
        const QDateTime now = storeNow();
        openBasket->note = std::move(note);
        openBasket->status = 2;
        openBasket->updatedAt = now;
        openBasket->isSynced = false;
        openBasket->isUploaded = false;
        // The two swap places: the open basket becomes parked (2) and the parked one open (1), and
        // both are marked unsent.
        parkedBasket->status = 1;
        // A parked sale that holds money (stored by an older till) stays its own cashier's.
        if (paidCentsOf(*parkedBasket) == 0)
            parkedBasket->cashierGuid = cashier;
        parkedBasket->updatedAt = now;
        parkedBasket->isSynced = false;
        parkedBasket->isUploaded = false;
        saveBasket(openBasket);
        saveBasket(parkedBasket);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error storing basket: "), std::current_exception());
        co_return StoreWrite{std::current_exception()};
    }
    co_return StoreWrite{};
}

QCoro::Task<StoreWrite> BasketBloc::updateBasket(std::shared_ptr<Basket> basket) {
    try {
        basket->updatedAt = storeNow();
        basket->isSynced = false;
        basket->isUploaded = false;
        saveBasket(basket);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating basket: "), std::current_exception());
        co_return StoreWrite{std::current_exception()};
    }
    co_return StoreWrite{};
}

QCoro::Task<StoreWrite> BasketBloc::deleteBasket(std::shared_ptr<Basket> basket) {
    try {
        basket->remove();
        // Called after the removal: the clean-up looks each basket up, no longer finds this one
        // and so drops its reserved number.
        releaseSaleNumbers();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting basket: "), std::current_exception());
        co_return StoreWrite{std::current_exception()};
    }
    co_return StoreWrite{};
}

// Makes an open refund of a sale. The current open basket is removed, the refund is stored with
// the sale's amounts negated, and each line is copied with a negated quantity, cut to what earlier
// refunds left. Once the lines are in, discount and tip are shared out; if anything was left out,
// the amounts are summed from the copies instead. Failures are logged and do not reach the caller.
QCoro::Task<> BasketBloc::refundBasket(DocNumberGenerator docNumbers, std::shared_ptr<Basket> sale,
                                       Lines lines) {
    try {
        auto open = co_await getMostRecentBasket(docNumbers);
        // The refund gets status 1 as well, so the current basket makes way for it. If that fails
        // the refund is still made.
        open->remove();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting current basket: "), std::current_exception());
    }
    try {
        auto refund = std::make_shared<Basket>();
        refund->id = newLocalId();
        refund->guid = newGuid();
        refund->sguid = sale->sguid;
        refund->status = 1;
        refund->documentNumber = docNumbers ? docNumbers(QStringLiteral("Basket")) : basketDocNumber();
        refund->excl = basket_bloc_detail::negated(sale->excl.value_or(0.0));
        refund->vat = basket_bloc_detail::negated(sale->vat.value_or(0.0));
        refund->incl = basket_bloc_detail::negated(sale->incl.value_or(0.0));
        refund->tenderTotal = 0.0;
        refund->tenderChange = 0.0;
        refund->deviceGuid = sale->deviceGuid;
        refund->long_ = sale->long_;
        refund->lat = sale->lat;
        refund->customerTaxNumber = sale->customerTaxNumber;
        refund->lineQty = sale->lineQty;
        refund->note = sale->note;
        refund->communityGuid = sale->communityGuid;
        refund->ecommerce = sale->ecommerce;
        refund->cashierGuid = sale->cashierGuid;
        refund->tillGuid = sale->tillGuid;
        // The sale discount keeps its sign: it lowers what the refund pays back. The tip is paid
        // back. Of each only the share of what the refund returns is taken (set below, once its
        // lines are in). Percentages stay, being shares of the lines.
        if (sale->discount)
            refund->discount = 0.0;
        refund->discountPercentage = sale->discountPercentage;
        if (sale->tip)
            refund->tip = basket_bloc_detail::negated(*sale->tip);
        refund->tipPercentage = sale->tipPercentage;
        refund->originalGuid = sale->guid;
        refund->updatedAt = storeNow();
        addBasket(refund);

        // What earlier refunds of the sale returned is not returned again: each line comes with the
        // quantity it has left, and a line with none left (with its children) is not copied.
        const Baskets others = refundsOf(sale->guid.value_or(QString()), refund->guid);
        QHash<QString, double> returned;
        QSet<QString> dropped;
        // A refund of the whole sale takes the sale's amounts; one of some of it works out its own.
        bool whole = lines.size() >= basketLines(sale->guid.value_or(QString())).size();
        // With 3 sold and 1 returned earlier, roomFor gives 2, so 2 are copied and the refund is
        // no longer whole. The smaller of sold and room is taken because the room sums up the sold
        // lines that match, and may exceed what this one line sold.
        for (const auto &line : lines) {
            if (!line || !line->guid)
                continue;
            const double sold = line->qty.value_or(0.0);
            const double left = others.empty() ? sold : std::min(sold, roomFor(lines, others, *line).qty);
            if (basket_bloc_detail::thousandths(left) != basket_bloc_detail::thousandths(sold))
                whole = false;
            // Only a line with a positive quantity can be used up; one sold at 0 or less is not
            // dropped on its own account.
            if (basket_bloc_detail::thousandths(left) <= 0 && basket_bloc_detail::thousandths(sold) > 0)
                dropped.insert(*line->guid);
            returned.insert(*line->guid, left);
        }
        // A child goes with its parent.
        for (const auto &line : lines)
            if (line && line->guid && basket_bloc_detail::hasParent(*line) && dropped.contains(*line->parent))
                dropped.insert(*line->guid);

        // New guids first, so that a child listed before its parent still finds the copy.
        QHash<QString, QString> copies;
        for (const auto &line : lines)
            if (line && line->guid && !dropped.contains(*line->guid))
                copies.insert(*line->guid, newGuid());
        const QDateTime now = storeNow();
        double excl = 0, vat = 0;
        qint64 copied = 0;
        for (const auto &line : lines) {
            if (!line || (line->guid && dropped.contains(*line->guid)))
                continue;
            auto copy = std::make_shared<BasketLine>();
            copy->id = newLocalId();
            const auto own = line->guid ? copies.find(*line->guid) : copies.end();
            copy->guid = own != copies.end() ? *own : newGuid();
            copy->basketGuid = refund->guid;
            const double qty =
                line->guid ? returned.value(*line->guid, line->qty.value_or(0.0)) : line->qty.value_or(0.0);
            copy->qty = basket_bloc_detail::negated(qty);
            copy->lineNumber = line->lineNumber;
            copy->productGuid = line->productGuid;
            copy->sku = line->sku;
            copy->serial = line->serial;
            copy->cost = line->cost;
            copy->sell = line->sell;
            copy->discount = line->discount;
            copy->discountPercentage = line->discountPercentage;
            copy->vat = line->vat;
            copy->movementGuid = line->movementGuid;
            copy->note = line->note;
            copy->taxTypeId = line->taxTypeId;
            if (basket_bloc_detail::hasParent(*line)) {
                const auto parent = copies.find(*line->parent);
                copy->parent = parent != copies.end() ? *parent : *line->parent;
            } else {
                const double sell = copy->sell.value_or(0.0);
                // The price includes VAT and vat is a rate in per cent: at 12.10 and 21 the net
                // price is 10.00, and with a quantity of -2 the sums grow by -20.00 and -4.20.
                // Child lines are left out, as top-level lines are what is paid.
                const double sellExcl = sell / (1 + copy->vat.value_or(0.0) / 100);
                excl += sellExcl * *copy->qty;
                vat += (sell - sellExcl) * *copy->qty;
            }
            copy->updatedAt = now;
            addLine(copy);
            ++copied;
        }
        // Has to come after the copying, because sharesOf reads the refund's lines back through
        // the index.
        const RefundShares shares = sharesOf(*sale, lines, *refund);
        if (refund->discount)
            refund->discount = shares.discount;
        if (refund->tip)
            refund->tip = shares.tip;
        if (!whole) {
            // Its amounts are those of what it copied, as the till works them out.
            refund->excl = excl;
            refund->vat = vat;
            // The discount is positive and the tip negative in a refund: lines of -24.20, a
            // discount share of 2.00 and a tip share of -1.00 come to -23.20.
            refund->incl = excl + vat + refund->discount.value_or(0.0) + refund->tip.value_or(0.0);
            refund->lineQty = copied;
        }
        saveBasket(refund);
        notifyListeners();
    } catch (...) {
        logFailure(QString(), std::current_exception());
    }
}

BasketBloc::Baskets BasketBloc::refundsOf(const QString &saleGuid,
                                          const std::optional<QString> &except) const {
    Baskets refunds;
    // An empty guid would match the baskets whose originalGuid is an empty text, and those are no
    // refunds.
    if (saleGuid.isEmpty())
        return refunds;
    // A voided refund returned nothing.
    for (const auto &other : m_basketBox.values())
        if (other && other->originalGuid == saleGuid && (!except || other->guid != except) &&
            other->status != 4)
            refunds.push_back(other);
    return refunds;
}

// What can still be returned of a line: sold less returned, in quantity and money. With 3 sold at
// 10.00 and one earlier refund line of -1 at 10.00 it gives 2 and 2000 cents. The result can fall
// below 0, so callers cap it where needed.
BasketBloc::RefundRoom BasketBloc::roomFor(const Lines &soldLines, const Baskets &refunds,
                                           const BasketLine &line) const {
    RefundRoom room;
    for (const auto &soldLine : soldLines)
        if (soldLine && basket_bloc_detail::isSameSoldLine(*soldLine, line)) {
            room.qty += soldLine->qty.value_or(0.0);
            room.cents = addCents(room.cents, lineCentsOf(soldLine->qty.value_or(0.0), soldLine->sell.value_or(0.0)));
        }
    for (const auto &other : refunds)
        for (const auto &returnedLine : basketLines(other->guid.value_or(QString())))
            if (returnedLine && basket_bloc_detail::isSameSoldLine(*returnedLine, line)) {
                // A refund line holds a negative quantity: what it returned is added back.
                room.qty += returnedLine->qty.value_or(0.0);
                room.cents = addCents(room.cents, lineCentsOf(returnedLine->qty.value_or(0.0),
                                                              returnedLine->sell.value_or(0.0)));
            }
    return room;
}

BasketBloc::RefundRoom BasketBloc::refundRoom(const Basket &refund, const BasketLine &line) const {
    const QString sale = refund.originalGuid.value_or(QString());
    // The refund itself is left out, so its own lines do not use up the room they are checked
    // against.
    return roomFor(basketLines(sale), refundsOf(sale, refund.guid), line);
}

// The discount on the sale as a whole, without that of its lines. A completed sale with a discount
// of 15.00 and a line of 2 at 2.50 off each gives 10.00.
double BasketBloc::ownSaleDiscount(const Basket &basket, const Lines &lines) {
    // A completed basket keeps its lines' discounts inside its discount; they are already in each
    // line's sell. A refund keeps its discount in the sale's sign (once negated, so either is read).
    const bool refund = basket.originalGuid && !basket.originalGuid->isEmpty();
    const double discount = basket.discount.value_or(0.0);
    double lineDiscounts = 0;
    if (basket.status == 3)
        for (const auto &line : lines)
            if (line)
                lineDiscounts += line->discount.value_or(0.0) * line->qty.value_or(0.0);
    if (!refund)
        return discount - lineDiscounts;
    return std::max(0.0, std::abs(discount) - std::abs(lineDiscounts));
}

struct BasketBloc::Returns {
    // The sale's other refunds that count, and each top-level sold line with what this refund
    // returns of it.
    Baskets others;
    // The pointers are borrowed from the sold lines given to sharesOf and are good only while
    // those records live.
    std::vector<std::pair<const BasketLine *, double>> lines;
    // It returns all that the other refunds left of the sale.
    bool allLeft = true;
};

double BasketBloc::saleFigureOf(SaleShare figure, const Basket &basket, const Lines &lines) {
    if (figure == SaleShare::discount)
        return ownSaleDiscount(basket, lines);
    // A refund pays the tip back: negated.
    const double tip = basket.tip.value_or(0.0);
    return basket.originalGuid && !basket.originalGuid->isEmpty() ? -tip : tip;
}

// The cents of the sale's discount or tip that fall to this refund. Returning 30.00 of a base of
// 100.00 takes 300 of a discount of 1000; if other refunds gave 800 already, the limit cuts it to
// 200. Three refunds of a third each give 333, 333 and, as the last takes what is left, 334.
qint64 BasketBloc::shareCents(SaleShare figure, const Basket &sale, const Lines &soldLines,
                              const Returns &returns) const {
    const qint64 own = basket_bloc_detail::cents(saleFigureOf(figure, sale, soldLines));
    if (own == 0)
        return 0;
    qint64 given = 0;
    for (const auto &other : returns.others)
        given = addCents(given, basket_bloc_detail::cents(saleFigureOf(
                                    figure, *other, basketLines(other->guid.value_or(QString())))));
    const qint64 left = own - given;

    // Each sold line gives its share by the part of it that this refund returns, on the base the
    // figure was worked out on: the sale discount was taken off the lines' gross (before their own
    // discounts), the tip added on what they sold for.
    double saleBase = 0, returnedBase = 0;
    for (const auto &[sold, returned] : returns.lines) {
        const double lineDiscount = figure == SaleShare::discount ? sold->discount.value_or(0.0) : 0.0;
        // 2 sold at 45.00 after 5.00 off each count as 100.00 for the sale discount and as 90.00
        // for the tip.
        const double unit = sold->sell.value_or(0.0) + lineDiscount;
        saleBase += unit * sold->qty.value_or(0.0);
        returnedBase += unit * returned;
    }
    // The refund that returns all that is left takes all that is left of the figure, so that the
    // refunds of a sale add up to it to the cent.
    qint64 share = left;
    if (!returns.allLeft)
        share = basket_bloc_detail::isZeroMoney(saleBase)
                    ? 0
                    : qint64(std::llround(double(own) * returnedBase / saleBase));
    // Never more than the other refunds left, nor the other way.
    return own > 0 ? std::clamp<qint64>(share, 0, std::max<qint64>(left, 0))
                   : std::clamp<qint64>(share, std::min<qint64>(left, 0), 0);
}

BasketBloc::RefundShares BasketBloc::sharesOf(const Basket &sale, const Lines &soldLines,
                                              const Basket &refund) const {
    Returns returns;
    returns.others = refundsOf(sale.guid.value_or(QString()), refund.guid);
    const Lines returnedLines = basketLines(refund.guid.value_or(QString()));
    for (const auto &sold : soldLines) {
        if (!sold || !isTopLevelLine(*sold))
            continue;
        double returned = 0;
        for (const auto &line : returnedLines)
            if (line && basket_bloc_detail::isSameSoldLine(*line, *sold))
                returned -= line->qty.value_or(0.0);
        returns.lines.emplace_back(sold.get(), returned);
        // One line with something left over after this refund is enough to make it a partial one.
        if (basket_bloc_detail::thousandths(roomFor(soldLines, returns.others, *sold).qty - returned) > 0)
            returns.allLeft = false;
    }
    RefundShares shares;
    shares.discount = double(shareCents(SaleShare::discount, sale, soldLines, returns)) / 100.0;
    shares.tip =
        basket_bloc_detail::negated(double(shareCents(SaleShare::tip, sale, soldLines, returns)) / 100.0);
    if (returns.allLeft) {
        const auto rest = [&](OptionalReal Basket::*figure) {
            // With 100.00 in the sale and -30.00 and -20.00 in the other refunds, 50.00 is left
            // and this refund gets -50.00. In a partial refund excl and vat are not set here.
            qint64 left = basket_bloc_detail::cents(sale.*figure ? *(sale.*figure) : 0.0);
            for (const auto &other : returns.others)
                left = addCents(left, basket_bloc_detail::cents((*other).*figure ? *((*other).*figure) : 0.0));
            return basket_bloc_detail::negated(double(left) / 100.0);
        };
        shares.excl = rest(&Basket::excl);
        shares.vat = rest(&Basket::vat);
    }
    return shares;
}

std::optional<BasketBloc::RefundShares> BasketBloc::refundShares(const Basket &refund) const {
    if (!isRefundBasket(refund) || !refund.guid)
        return std::nullopt;
    // They follow from what the two boxes hold: worked out again only after a write to either.
    auto &known = m_indexes->shares;
    // A change made in memory and not yet saved does not move these counts, so the remembered
    // shares do not reflect it.
    const quint64 basketsAt = m_basketBox.changeCount();
    const quint64 linesAt = m_basketLineBox.changeCount();
    if (known && known->refund == *refund.guid && known->basketsAt == basketsAt && known->linesAt == linesAt)
        return known->value;
    std::optional<RefundShares> value;
    if (const auto sale = basketOf(*refund.originalGuid))
        value = sharesOf(*sale, basketLines(*refund.originalGuid), refund);
    known = Indexes::Shares{*refund.guid, basketsAt, linesAt, value};
    return value;
}

std::optional<double> BasketBloc::refundableQty(const Basket &refund, const BasketLine &line) const {
    if (!isRefundBasket(refund))
        return std::nullopt;
    return refundRoom(refund, line).qty;
}

std::optional<qint64> BasketBloc::refundableCents(const Basket &refund, const BasketLine &line) const {
    if (!isRefundBasket(refund))
        return std::nullopt;
    return refundRoom(refund, line).cents;
}

QString BasketBloc::refundAmountRefusal(const Basket &refund, const BasketLine &line, double qty,
                                        double sell) const {
    // Only a top-level line's amount is paid; a child line counts through its parent.
    if (!isRefundBasket(refund) || !isTopLevelLine(line))
        return {};
    // A refund line of -2 at 10.00 comes to -2000 cents, turned round here to 2000 so that it
    // compares with the room left.
    const qint64 returned = -lineCentsOf(qty, sell);
    const qint64 most = std::max<qint64>(refundableCents(refund, line).value_or(0), 0);
    if (returned <= most)
        return {};
    const auto product = productOf(line.productGuid);
    const QString name = product && product->name ? *product->name : QStringLiteral("this line");
    return QStringLiteral("A refund can pay back at most %1 for %2, what the sale took for it less earlier refunds.")
        .arg(centsAmountText(most), name);
}

std::shared_ptr<BasketLine> BasketBloc::lineReturningTooMuch(const Basket &refund) const {
    if (!isRefundBasket(refund))
        return nullptr;
    // Stops at the first line over its limit. Child lines are held to their quantity too, but the
    // money test is for top-level ones.
    for (const auto &line : basketLines(refund.guid.value_or(QString()))) {
        if (!line)
            continue;
        const qint64 returned = basket_bloc_detail::thousandths(-line->qty.value_or(0.0));
        if (returned <= 0)
            continue;
        const RefundRoom room = refundRoom(refund, *line);
        if (returned > basket_bloc_detail::thousandths(std::max(room.qty, 0.0)))
            return line;
        // Whatever its price, a line pays back no more money than the sale took for it.
        if (isTopLevelLine(*line) &&
            -lineCentsOf(line->qty.value_or(0.0), line->sell.value_or(0.0)) > std::max<qint64>(room.cents, 0))
            return line;
    }
    return nullptr;
}

bool BasketBloc::isRefundBasket(const Basket &basket) const {
    return basket.originalGuid && !basket.originalGuid->isEmpty();
}

bool BasketBloc::basketRefunded(const Basket &basket) const {
    if (!basket.guid)
        return false;
    const Baskets refunds = refundsOf(*basket.guid, std::nullopt);
    if (refunds.empty())
        return false;
    // Refunded while some refund names it and none of its lines has any quantity left to return.
    const Lines sold = basketLines(*basket.guid);
    // Sold 3 and refunds of -1 and -2 leave 0, so the sale counts as refunded; with 1 left it does
    // not. Child lines are not asked.
    for (const auto &line : sold)
        if (line && isTopLevelLine(*line) &&
            basket_bloc_detail::thousandths(roomFor(sold, refunds, *line).qty) > 0)
            return false;
    return true;
}

// A total of 0.00 or less, in whole cents, also counts; a basket without a total does not pass
// that test.
bool BasketBloc::isRefundOrHasRefund(const Basket &basket) const {
    return isRefundBasket(basket) || basketRefunded(basket) ||
           (basket.incl && basket_bloc_detail::cents(*basket.incl) <= 0);
}

// Back-end writes

QCoro::Task<> BasketBloc::sendBasket(bool update, FormFields form, std::shared_ptr<Basket> basket) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("basketBox");
    const auto send = update ? SendOf::update : SendOf::create;
    // The claim lasts until this returns, over the request and the marking. Without one nothing is
    // sent.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_basketBox, basket, send);
    if (!claim)
        co_return;
    // The sale as this write carries it: one changed while the write was under way (a parked sale
    // completed beside its send) stays unsent, so that the back end is told the change too and
    // the sale's tenders wait for it.
    const FormFields sentState = basket_bloc_detail::basketForm().fields(*basket);
    BackEndAnswer answer;
    if (update)
        answer = co_await sendUpdate(basket_bloc_detail::kBasketsPath, std::move(form));
    else
        answer = co_await sendCreate(basket_bloc_detail::kBasketsPath, std::move(form));
    // A refused write leaves flags and dates alone, so the basket stays unsent.
    if (!answer.success)
        co_return;
    // Both sides use basketForm, not the form that was sent: that one may carry a fixed status or
    // created_at, and could look changed when nothing was.
    if (basket_bloc_detail::changedSinceSent(basket_bloc_detail::basketForm(), *basket, sentState, "basket")) {
        if (basket->isInBox())
            saveBasket(basket);
        co_return;
    }
    co_await updateBasketSync(basket);
}

QCoro::Task<> BasketBloc::sendLine(bool update, FormFields form, std::shared_ptr<BasketLine> line) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("basketLineBox");
    const auto send = update ? SendOf::update : SendOf::create;
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_basketLineBox, line, send);
    // A removed line is never created or changed at the back end again: its DELETE goes instead.
    if (!claim || isRemovalPending(*line))
        co_return;
    const FormFields sentState = basket_bloc_detail::basketLineForm().fields(*line);
    BackEndAnswer answer;
    if (update)
        answer = co_await sendUpdate(basket_bloc_detail::kBasketLinesPath, std::move(form));
    else
        answer = co_await sendCreate(basket_bloc_detail::kBasketLinesPath, std::move(form));
    if (!answer.success)
        co_return;
    if (basket_bloc_detail::changedSinceSent(basket_bloc_detail::basketLineForm(), *line, sentState, "basket line")) {
        // A line marked as removed during the request is not saved here; its deletion is the next
        // thing to send.
        if (line->isInBox() && !isRemovalPending(*line))
            saveLine(line);
        co_return;
    }
    co_await updateBasketLineSync(line);
}

QCoro::Task<> BasketBloc::insertBasketTransporter(std::shared_ptr<Basket> basket) {
    auto fields = basket_bloc_detail::basketForm().fields(*basket);
    co_await sendBasket(false, std::move(fields), basket);
}

QCoro::Task<> BasketBloc::updateBasketTransporter(std::shared_ptr<Basket> basket) {
    auto fields = basket_bloc_detail::basketForm().fields(*basket);
    co_await sendBasket(true, std::move(fields), basket);
}

QCoro::Task<> BasketBloc::insertStoredBasketTransporter(std::shared_ptr<Basket> basket) {
    auto fields = basket_bloc_detail::storedBasketFields(*basket);
    co_await sendBasket(false, std::move(fields), basket);
}

QCoro::Task<> BasketBloc::updateStoredBasketTransporter(std::shared_ptr<Basket> basket) {
    auto fields = basket_bloc_detail::storedBasketFields(*basket);
    co_await sendBasket(true, std::move(fields), basket);
}

QCoro::Task<> BasketBloc::updateBasketWithCreatedAtTransporter(std::shared_ptr<Basket> basket) {
    // The ordinary form is copied over field by field so that created_at can be added at its end,
    // when there is one.
    FormBuilder form;
    for (const auto &[key, value] : basket_bloc_detail::basketForm().fields(*basket))
        form.add(key, value);
    form.add(QStringLiteral("created_at"), basket->createdAt, WhenEmpty::leaveOut());
    const FormFields &fields = form.fields();
    co_await sendBasket(true, fields, basket);
}

QCoro::Task<bool> BasketBloc::deleteBasketTransporter(std::shared_ptr<Basket> basket) {
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), basket->guid, WhenEmpty::leaveOut());
    const BackEndAnswer answer = co_await sendDelete(basket_bloc_detail::kBasketsPath, std::move(formBuilder),
                                                     DeleteSuccess::upTo299);
    // 404 says the basket is not there, which is what was asked for, so repeating a deletion
    // succeeds.
    co_return answer.success || answer.status == 404;
}

QCoro::Task<> BasketBloc::insertBasketLineTransporter(std::shared_ptr<BasketLine> line) {
    auto fields = basket_bloc_detail::basketLineForm().fields(*line);
    co_await sendLine(false, std::move(fields), line);
}

QCoro::Task<> BasketBloc::updateBasketLineTransporter(std::shared_ptr<BasketLine> line) {
    auto fields = basket_bloc_detail::basketLineForm().fields(*line);
    co_await sendLine(true, std::move(fields), line);
}

QCoro::Task<> BasketBloc::insertBasketLineWBasketTransporter(std::shared_ptr<BasketLine> line,
                                                             std::shared_ptr<Basket> basket) {
    FormFields form = basket_bloc_detail::lineFieldsFor(*line, *basket);
    debugLog(basket_bloc_detail::formLogText(form));
    co_await sendLine(false, std::move(form), line);
}

QCoro::Task<> BasketBloc::updateBasketLineWBasketTransporter(std::shared_ptr<BasketLine> line,
                                                             std::shared_ptr<Basket> basket) {
    auto fields = basket_bloc_detail::lineFieldsFor(*line, *basket);
    co_await sendLine(true, std::move(fields), line);
}

QCoro::Task<bool> BasketBloc::deleteBasketLineTransporter(std::shared_ptr<BasketLine> line) {
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), line->guid, WhenEmpty::leaveOut());
    const BackEndAnswer answer = co_await sendDelete(basket_bloc_detail::kBasketLinesPath,
                                                     std::move(formBuilder), DeleteSuccess::upTo299);
    // As for baskets, 404 counts as gone; sendLineRemoval relies on this to clear a line the back
    // end never received.
    co_return answer.success || answer.status == 404;
}

QCoro::Task<> BasketBloc::updateBasketSync(std::shared_ptr<Basket> basket) {
    const QString prefix = QStringLiteral("Error updating basket after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(basket, prefix);
}

QCoro::Task<> BasketBloc::updateBasketLineSync(std::shared_ptr<BasketLine> line) {
    // As the frame's marking (both flags, createdAt and updatedAt now), saved through the line
    // index so that sending a sale does not make the next line operation rebuild it.
    line->isSynced = true;
    line->isUploaded = true;
    try {
        if (!line->isInBox())
            co_return; // removed meanwhile: nothing to mark
        const QDateTime now = storeNow();
        line->createdAt = now;
        line->updatedAt = now;
        saveLine(line);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating basketLine after cloud sync: "), std::current_exception());
    }
    co_return;
}

// Fetched records

QCoro::Task<> BasketBloc::createBasketFromDB(std::shared_ptr<Basket> basket) {
    try {
        m_basketBox.add(std::move(basket));
    } catch (...) {
        logFailure(QStringLiteral("Error creating basket from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BasketBloc::updateBasketFromDB(std::shared_ptr<Basket> basket, const Basket &fetched) {
    try {
        if (!basket)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Changed here and not sent yet, or a finished sale read back as open or parked: the
        // till's record is the newer one.
        if (!takesFetched(*basket, fetched))
            co_return;
        // What the back end owns; the sale discount, tip, refund link, dates and flags stay local.
        basket->cashierGuid = fetched.cashierGuid;
        basket->communityGuid = fetched.communityGuid;
        basket->customerTaxNumber = fetched.customerTaxNumber;
        basket->deviceGuid = fetched.deviceGuid;
        basket->documentNumber = fetched.documentNumber;
        basket->excl = fetched.excl;
        basket->incl = fetched.incl;
        basket->lat = fetched.lat;
        basket->lineQty = fetched.lineQty;
        basket->long_ = fetched.long_;
        basket->note = fetched.note;
        basket->status = fetched.status;
        basket->tenderChange = fetched.tenderChange;
        basket->tenderTotal = fetched.tenderTotal;
        basket->tillGuid = fetched.tillGuid;
        basket->vat = fetched.vat;
        startSave(basket);
    } catch (...) {
        logFailure(QStringLiteral("Error updating basket from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BasketBloc::createBasketLineFromDB(std::shared_ptr<BasketLine> line) {
    try {
        addLine(std::move(line));
    } catch (...) {
        logFailure(QStringLiteral("Error creating basket line from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BasketBloc::updateBasketLineFromDB(std::shared_ptr<BasketLine> line,
                                                 const BasketLine &fetched) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Changed or removed here and not sent yet: the read brings nothing of it back.
        if (hasUnsentChanges(*line))
            co_return;
        // guid and basketGuid are not taken over, so the line stays in the basket it is in.
        line->lineNumber = fetched.lineNumber;
        line->productGuid = fetched.productGuid;
        line->parent = fetched.parent;
        line->sku = fetched.sku;
        line->qty = fetched.qty;
        line->serial = fetched.serial;
        line->cost = fetched.cost;
        line->sell = fetched.sell;
        line->discount = fetched.discount;
        line->discountPercentage = fetched.discountPercentage;
        line->vat = fetched.vat;
        line->movementGuid = fetched.movementGuid;
        line->note = fetched.note;
        line->taxTypeId = fetched.taxTypeId;
        const quint64 before = m_indexes->lines.changeCount();
        // Saved and reported without an await between, so the count read above still fits this
        // write.
        startSave(line);
        m_indexes->lines.noteWritten(line, before);
    } catch (...) {
        logFailure(QStringLiteral("Error updating basket line from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
