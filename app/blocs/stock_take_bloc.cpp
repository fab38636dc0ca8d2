/*
 * Turns the till's products and on-hand rows into lines to count, keeps their sums while the count
 * runs, and carries the result into the on-hand rows and on to the back end. Lines are found
 * through the index m_lines, while m_totals holds sums that are good only for the line box's
 * change count they were taken at. Writes reported to the index therefore read that count first,
 * write, and report afterwards. A stocktake passes through createStockTake, updateStockTakeLine
 * for each count, finaliseStockTake and then sendStockTake, which relies on the sync flags to skip
 * what was already accepted.
 */
#include "blocs/stock_take_bloc.h"

#include "blocs/product_bloc.h"
#include "models/number_bounds.h"
#include "platform/errors.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace stock_take_bloc_detail {

// The position of the stocktake guid among the key functions handed to m_lines in the constructor;
// the two must stay in the same order.
enum LineKey : std::size_t { byStockTake = 0 };

// A filter of a partial stocktake; an empty text filters nothing.
bool isGiven(const std::optional<QString> &guid) {
    return guid && !guid->isEmpty();
}

// A given filter needs an equal field, so a product without a brand fails as soon as a brand is
// asked for.
bool passes(const std::optional<QString> &given, const std::optional<QString> &field) {
    return !isGiven(given) || field == given;
}

// Built on the first call and reused, since the table holds only how to read each field, not a
// record. Of the amounts only total passes through inCents; expected, actual and difference go as
// stored.
const FormTable<StockTake> &stockTakeForm() {
    static const FormTable<StockTake> form{
        {QStringLiteral("guid"), &StockTake::guid},
        {QStringLiteral("sguid"), &StockTake::sguid},
        {QStringLiteral("type"), &StockTake::type},
        {QStringLiteral("expected"), &StockTake::expected},
        {QStringLiteral("actual"), &StockTake::actual},
        {QStringLiteral("difference"), &StockTake::difference},
        {QStringLiteral("total"), inCents(&StockTake::total)},
        // The back end takes a finalised stocktake as complete, whatever the till holds.
        {QStringLiteral("status"), [](const StockTake &) { return QStringLiteral("1"); }},
        {QStringLiteral("device_id"), &StockTake::deviceId},
    };
    return form;
}

// The site is the caller's to supply: sendLine passes the signed-in one. counted goes as the text
// 1 or 0.
FormFields stockTakeLineForm(const StockTakeLine &line, const QString &siteGuid) {
    return FormBuilder()
        .add(QStringLiteral("guid"), line.guid)
        .add(QStringLiteral("sguid"), siteGuid)
        .add(QStringLiteral("stocktakeguid"), line.stocktakeGuid)
        .add(QStringLiteral("pguid"), line.productGuid)
        .add(QStringLiteral("expected"), line.expected)
        .add(QStringLiteral("actual"), line.actual)
        .add(QStringLiteral("difference"), line.difference)
        .add(QStringLiteral("note"), line.note)
        .add(QStringLiteral("checked"), line.checked)
        .add(QStringLiteral("counted"), line.counted ? QStringLiteral("1") : QStringLiteral("0"))
        .fields();
}

} // namespace stock_take_bloc_detail

// Sums the lines from the start and leaves the store's running totals alone. Each pointer is
// dereferenced, so the list must hold no null.
StockTakeMetrics stockTakeMetricsOf(const std::vector<std::shared_ptr<StockTakeLine>> &lines) {
    StockTakeLineTotals totals;
    for (const auto &line : lines)
        totals.add(*line);
    return totals.metrics();
}

// expected grows with every line, actual only with counted ones, so halfway through a count the
// difference still contains the full quantity of the lines to come. With lines expecting 5 and 3
// and only the first counted, as 4, the sums are expected 8 and actual 4.
void StockTakeLineTotals::add(const StockTakeLine &line) {
    ++lines;
    expected += line.expected.value_or(0.0);
    if (line.counted) {
        ++counted;
        actual += line.actual.value_or(0.0);
    }
}

// Takes away what an earlier add put in, so part has to be the line's values from before it was
// changed, as updateStockTakeLine records them.
void StockTakeLineTotals::subtract(const StockTakeLineTotals &part) {
    lines -= part.lines;
    counted -= part.counted;
    expected -= part.expected;
    actual -= part.actual;
}

// Four lines, two of them counted, with 20 expected and 15 counted give progress 50, accuracy 75
// and difference -5. Had 50 been counted, the accuracy formula would reach -50 and is raised to 0.
StockTakeMetrics StockTakeLineTotals::metrics() const {
    StockTakeMetrics metrics;
    metrics.totalExpected = expected;
    metrics.totalActual = actual;
    metrics.totalLines = double(lines);
    // Without the test for no lines this would divide 0 by 0 and pass NaN on to the listeners.
    metrics.progress = lines == 0 ? 0.0 : double(counted) / double(lines) * 100.0;
    // A count of more than twice the expected total would give less than 0.
    if (metrics.totalExpected != 0.0)
        metrics.accuracy = std::max(
            0.0,
            (1.0 - std::abs(metrics.totalExpected - metrics.totalActual) / metrics.totalExpected) * 100.0);
    else
        metrics.accuracy = metrics.totalActual == 0.0 ? 100.0 : 0.0;
    metrics.totalDifference = metrics.totalActual - metrics.totalExpected;
    return metrics;
}

StockTakeMetricsStream::StockTakeMetricsStream(QObject *parent)
    : QObject(parent) {}

// The closed flag is tested when pushing, not on delivery, so figures queued before close() still
// arrive.
void StockTakeMetricsStream::push(const StockTakeMetrics &metrics) {
    if (m_closed)
        return;
    // Delivered in a later turn; dropped with the stream if it goes first.
    QMetaObject::invokeMethod(
        this, [this, metrics] { Q_EMIT pushed(metrics); }, Qt::QueuedConnection);
}

// The flag stops new pushes at once, but the signal takes the same queue as the figures, which
// keeps it behind those already waiting. A second call does nothing, so closed() is queued once at
// most.
void StockTakeMetricsStream::close() {
    if (m_closed)
        return;
    m_closed = true;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
}

// m_lines is built from m_stockTakeLineBox, so the box must stay declared before the index in the
// class. The first figures are queued, which lets a listener that connects before the event loop
// next runs still receive them.
StockTakeBloc::StockTakeBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_stockTakeBox(lookUpBox<StockTake>(QStringLiteral("stockTakeBox")))
    , m_stockTakeLineBox(lookUpBox<StockTakeLine>(QStringLiteral("stockTakeLineBox")))
    , m_productBox(lookUpBox<Product>(QStringLiteral("productBox")))
    , m_onhandBox(lookUpBox<Onhand>(QStringLiteral("onhandBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_lines(m_stockTakeLineBox, {[](const StockTakeLine &l) { return l.stocktakeGuid; }})
    , m_metrics(new StockTakeMetricsStream(this)) {
    m_metrics->push(StockTakeMetrics{});
    notifyListeners();
}

// If dispose() first runs here, the queued closed() is dropped, because the stream is a child of
// this store and goes with it. A listener that needs the signal depends on an earlier dispose().
StockTakeBloc::~StockTakeBloc() {
    dispose();
}

// Returns its own list of shared pointers, so a caller may save or delete lines, or wait for an
// answer, while walking it. A stocktake without a guid gets an empty list and no lookup.
StockTakeBloc::Lines StockTakeBloc::linesOf(const StockTake &stockTake) const {
    if (!stockTake.guid)
        return {};
    return m_lines.find(stock_take_bloc_detail::byStockTake, *stockTake.guid);
}

std::shared_ptr<StockTake> StockTakeBloc::currentStockTake() const {
    for (const auto &stockTake : m_stockTakeBox.values())
        if (stockTake && stockTake->status == kStockTakeInProgress)
            return stockTake;
    return nullptr;
}

// A plain walk of the box, as only the lines have an index.
std::shared_ptr<StockTake> StockTakeBloc::stockTakeByGuid(const QString &guid) const {
    for (const auto &stockTake : m_stockTakeBox.values())
        if (stockTake && stockTake->guid == guid)
            return stockTake;
    return nullptr;
}

// ---- Creating ----

std::vector<std::shared_ptr<Product>>
StockTakeBloc::countableProducts(bool partial, const std::optional<QString> &brandGuid,
                                 const std::optional<QString> &categoryGuid) const {
    // The two kinds read isPhysical differently: the full one wants exactly 1, the partial one
    // only refuses 0. Any other value therefore brings a product into a partial stocktake but not
    // into a full one. The order of the result is that of the product box, and the lines are later
    // stored in it.
    std::vector<std::shared_ptr<Product>> out;
    const auto products = m_productBox.values();
    if (!partial) {
        for (const auto &product : products)
            if (product && product->type != kCompositeProduct && product->type != kVariantParent &&
                product->isPhysical == 1 && product->live != QLatin1String("0"))
                out.push_back(product);
        return out;
    }
    // Needed only on the partial path, to find the parent of a variant by its guid.
    const ProductBloc &catalogue = store<ProductBloc>();
    for (const auto &product : products) {
        if (!product)
            continue;
        if (product->live == QLatin1String("0") || product->isPhysical == 0)
            continue;
        if (product->type == kCompositeProduct)
            continue;
        // A variant is tested twice, here by its parent's brand and category and further down by
        // its own. When a category is given, a variant with an empty one is left out even if its
        // parent matches.
        if (product->type == kVariantChild) {
            if (!product->parent || product->parent->isEmpty())
                continue;
            const auto parent = catalogue.productByGuid(*product->parent);
            if (!parent || !stock_take_bloc_detail::passes(brandGuid, parent->brandGuid) ||
                !stock_take_bloc_detail::passes(categoryGuid, parent->categoryGuid))
                continue;
        }
        if (product->type == kVariantParent)
            continue;
        if (!stock_take_bloc_detail::passes(brandGuid, product->brandGuid) ||
            !stock_take_bloc_detail::passes(categoryGuid, product->categoryGuid))
            continue;
        out.push_back(product);
    }
    return out;
}

// The change count has to be read before the add; read afterwards it would already include this
// write.
void StockTakeBloc::addLine(const std::shared_ptr<StockTakeLine> &line) {
    const quint64 before = m_lines.changeCount();
    m_stockTakeLineBox.add(line);
    m_lines.noteWritten(line, before);
}

// Stores the stocktake first and then its lines, tied to it by the new guid. There is no await in
// the body, so no other work on the event loop sees the stocktake between the two writes.
QCoro::Task<bool> StockTakeBloc::createStockTake(qint64 type, std::optional<QString> brandGuid,
                                                 std::optional<QString> categoryGuid) {
    // Declared outside the try so that the clean-up after a failure can still reach it.
    std::shared_ptr<StockTake> stockTake;
    try {
        const bool partial = type == kPartialStockTake;
        stockTake = std::make_shared<StockTake>();
        stockTake->guid = newGuid();
        // Fails when no site is signed in. Nothing has been written at that point, so the clean-up
        // finds nothing to take away.
        stockTake->sguid = currentSiteGuid(m_siteBox);
        stockTake->type = type;
        stockTake->expected = 0.0;
        stockTake->actual = 0.0;
        stockTake->difference = 0.0;
        stockTake->total = 0.0;
        stockTake->status = kStockTakeInProgress;
        stockTake->deviceId = QStringLiteral("0000");
        // One reading for both stamps, so that they are equal on a new stocktake.
        const QDateTime now = storeNow();
        stockTake->createdAt = now;
        stockTake->updatedAt = now;
        if (partial) {
            stockTake->brandGuid = brandGuid;
            stockTake->categoryGuid = categoryGuid;
        }
        m_stockTakeBox.add(stockTake);

        // On hand by product, once per call: the later row of a product replaces the earlier one.
        QHash<QString, double> onhandByProduct;
        onhandByProduct.reserve(m_onhandBox.length());
        for (const auto &onhand : m_onhandBox.values())
            if (onhand && onhand->productGuid)
                onhandByProduct.insert(*onhand->productGuid, onhand->onhandQty.value_or(0.0));

        const auto products = countableProducts(partial, brandGuid, categoryGuid);
        Lines lines;
        lines.reserve(products.size());
        for (const auto &product : products) {
            auto line = std::make_shared<StockTakeLine>();
            line->guid = newGuid();
            line->stocktakeGuid = stockTake->guid;
            line->productGuid = product->guid;
            line->expected = product->guid ? onhandByProduct.value(*product->guid, 0.0) : 0.0;
            line->actual = 0.0;
            line->difference = 0.0;
            line->note = QStringLiteral("");
            line->checked = 0;
            // updatedAt is not set here: sendStockTake creates a line on the back end while that
            // stamp is empty and updates it otherwise.
            line->createdAt = storeNow();
            lines.push_back(std::move(line));
        }
        // One write for all the lines, in product order: nothing runs in between either way.
        if (!lines.empty())
            m_stockTakeLineBox.addAll(lines);
        logEvent(QStringLiteral("stockTake_created"));
        co_return true;
    } catch (...) {
        logFailure(QStringLiteral("Error creating stockTakeBox: "), std::current_exception());
    }
    // A half-made stocktake would open for counting with lines missing: take away what was written.
    if (stockTake)
        removeUnfinished(*stockTake);
    co_return false;
}

// Lines and stocktake are removed in separate try blocks, so that a failure with the lines does
// not keep the stocktake in the box. Both failures are logged and neither leaves this method,
// which lets createStockTake return false in every failed case.
void StockTakeBloc::removeUnfinished(StockTake &stockTake) {
    try {
        std::vector<db::Key> keys;
        for (const auto &line : m_stockTakeLineBox.values())
            if (line && line->stocktakeGuid == stockTake.guid && line->key())
                keys.push_back(*line->key());
        if (!keys.empty())
            m_stockTakeLineBox.deleteAll(keys);
    } catch (...) {
        logFailure(QStringLiteral("Error removing stocktake lines: "), std::current_exception());
    }
    try {
        // If adding the stocktake was itself what failed, it is not in the box and there is
        // nothing to remove.
        if (stockTake.isInBox())
            stockTake.remove();
    } catch (...) {
        logFailure(QStringLiteral("Error removing stocktake: "), std::current_exception());
    }
}

QCoro::Task<bool> StockTakeBloc::createFullStockTake() {
    return createStockTake(kFullStockTake, std::nullopt, std::nullopt);
}

QCoro::Task<bool> StockTakeBloc::createPartialStockTake(std::optional<QString> brandGuid,
                                                        std::optional<QString> categoryGuid) {
    return createStockTake(kPartialStockTake, std::move(brandGuid), std::move(categoryGuid));
}

// ---- Counting ----

QCoro::Task<> StockTakeBloc::updateStockTakeLine(std::shared_ptr<StockTake> stockTake,
                                                 std::shared_ptr<StockTakeLine> line, double quantity) {
    if (!stockTake || !line)
        throw NoElementError(QString::fromLatin1(kNoElementText));
    // Read before the line is touched, as both the totals check and the index report below compare
    // against the state before this write.
    const quint64 before = m_lines.changeCount();
    // The running totals follow this one line when they were current before its write.
    const auto totals = stockTake->guid && line->stocktakeGuid == stockTake->guid
                            ? m_totals.find(*stockTake->guid)
                            : m_totals.end();
    // The totals may follow only if the line belongs to this stocktake and they were exact before
    // the write; otherwise totalsOf counts from the lines. The iterator is kept across the save,
    // so nothing in between may insert into m_totals.
    const bool follow = totals != m_totals.end() && totals->atChange == before;
    // The line as it stood, so that a recount replaces its old quantity instead of adding to it.
    // Going from 4 to 7 takes out 4 and puts in 7: actual rises by 3 and the number of counted
    // lines stays the same.
    StockTakeLineTotals was;
    was.add(*line);
    line->counted = true;
    line->actual = quantity;
    line->difference = quantity - line->expected.value_or(0.0);
    line->save(); // a failed save leaves the totals behind the box's change count: counted again
    m_lines.noteWritten(line, before);
    // A rise of exactly one means that this save was the only write to the box. After anything
    // else the entry keeps its old change count, and totalsOf sums the lines again.
    if (follow && m_lines.changeCount() == before + 1) {
        totals->totals.subtract(was);
        totals->totals.add(*line);
        totals->atChange = before + 1;
    }
    updateMetrics(std::move(stockTake));
    co_return;
}

void StockTakeBloc::updateMetrics(std::shared_ptr<StockTake> stockTake) {
    if (!stockTake)
        return;
    // Worked out once, so the stored amounts and the pushed figures agree. The stocktake's own
    // expected is not written here; finaliseStockTake fills it in.
    const StockTakeMetrics metrics = totalsOf(*stockTake).metrics();
    // A finished stock take keeps the figures it was completed with: its lines fetched back from
    // the back end may lack what the count had (counted), and would rewrite them.
    if (stockTake->status == kStockTakeInProgress) {
        try {
            stockTake->actual = metrics.totalActual;
            stockTake->difference = metrics.totalActual - metrics.totalExpected;
            stockTake->save();
            notifyListeners();
        } catch (...) {
            logFailure(QStringLiteral("Error updating stocktake metrics: "), std::current_exception());
        }
    }
    m_metrics->push(metrics);
    notifyListeners();
}

// Answers from the kept totals while their change count is the current one. That count covers the
// whole line box, so a write to a line of another stocktake also makes the next call here sum the
// lines again.
StockTakeLineTotals StockTakeBloc::totalsOf(const StockTake &stockTake) {
    if (!stockTake.guid)
        return {};
    // Taken before the lines are read and stored with the sums, so a write arriving later makes
    // them stale instead of passing unnoticed.
    const quint64 change = m_lines.changeCount();
    auto found = m_totals.find(*stockTake.guid);
    if (found == m_totals.end() || found->atChange != change) {
        // Some other write reached the line box since: count the lines once again.
        RunningTotals fresh;
        for (const auto &line : linesOf(stockTake))
            fresh.totals.add(*line);
        fresh.atChange = change;
        found = m_totals.insert(*stockTake.guid, fresh);
    }
    return found->totals;
}

// The order matters: uncounted lines go first, each on-hand quantity is added up before the count
// replaces it, and the stocktake is saved last. It is meant to run once per stocktake. With 10 on
// hand and 7 counted the first run gives expected 10 and difference -3; a second would find 7 on
// hand and give expected 7 and difference 0.
QCoro::Task<> StockTakeBloc::finaliseStockTake(std::shared_ptr<StockTake> stockTake) {
    if (!stockTake)
        throw NoElementError(QString::fromLatin1(kNoElementText));
    const Lines lines = linesOf(*stockTake);
    Lines counted;
    std::vector<db::Key> uncounted;
    for (const auto &line : lines) {
        if (line->counted)
            counted.push_back(line);
        else
            uncounted.push_back(*line->key());
    }
    // One write for all the lines never counted.
    if (!uncounted.empty())
        m_stockTakeLineBox.deleteAll(uncounted);

    // The first row of each product, once, rather than a walk of onhandBox per line.
    QHash<QString, std::shared_ptr<Onhand>> firstOnhand;
    // With nothing counted there are no rows to look up, and the on-hand box is not walked.
    if (!counted.empty()) {
        firstOnhand.reserve(m_onhandBox.length());
        for (const auto &onhand : m_onhandBox.values())
            if (onhand && onhand->productGuid && !firstOnhand.contains(*onhand->productGuid))
                firstOnhand.insert(*onhand->productGuid, onhand);
    }
    double expected = 0.0;
    db::Box<Onhand>::Entries counts;
    counts.reserve(counted.size());
    // The rows already in counts. An entry shares the row's pointer, so a later count changes the
    // queued row itself and needs no second entry.
    QSet<const Onhand *> queued;
    for (const auto &line : counted) {
        const auto found = line->productGuid ? firstOnhand.value(*line->productGuid) : nullptr;
        // A counted product without an on-hand row adds nothing to expected, though its quantity
        // is still part of the stocktake's actual and so of the difference.
        if (!found)
            continue;
        // The quantity before the count overwrites it.
        expected += found->onhandQty.value_or(0.0);
        found->onhandQty = line->actual;
        // A product counted on two lines: its row is written once, with the later count.
        if (!queued.contains(found.get())) {
            queued.insert(found.get());
            counts.emplace_back(*found->key(), found);
        }
    }
    if (!counts.empty())
        m_onhandBox.putAll(counts);
    // This announces the new on-hand quantities. The stocktake's own figures are set after it, and
    // no further notification follows their save.
    if (!counted.empty())
        notifyListeners();

    // expected comes from the on-hand rows as they were a moment ago, not from the lines, while
    // actual is what updateMetrics last stored. Rows of 10 and 5 counted as 8 and 5 give expected
    // 15, actual 13 and difference -2.
    stockTake->expected = expected;
    stockTake->difference = stockTake->actual.value_or(0.0) - expected;
    stockTake->save();
    co_return;
}

// Brings a count in line with stock that has moved since the lines were made. A line expecting 10
// and counted as 8 has difference -2; if on hand is now 8, it expects 8 and its difference becomes
// 0. A line not yet counted gets only the new expected quantity.
void StockTakeBloc::refreshExpectedQuantities(std::shared_ptr<StockTake> stockTake) {
    if (!stockTake)
        return;
    QHash<QString, double> onhandByProduct;
    onhandByProduct.reserve(m_onhandBox.length());
    for (const auto &onhand : m_onhandBox.values())
        if (onhand && onhand->productGuid)
            onhandByProduct.insert(*onhand->productGuid, onhand->onhandQty.value_or(0.0));
    const Lines lines = linesOf(*stockTake);
    db::Box<StockTakeLine>::Entries entries;
    entries.reserve(lines.size());
    for (const auto &line : lines) {
        line->expected = line->productGuid ? onhandByProduct.value(*line->productGuid, 0.0) : 0.0;
        if (line->counted && line->actual)
            line->difference = *line->actual - *line->expected;
        entries.emplace_back(*line->key(), line);
    }
    // One write for every line; no key text changes, so the index stays.
    const quint64 before = m_lines.changeCount();
    if (!entries.empty())
        m_stockTakeLineBox.putAll(entries);
    m_lines.noteRewritten(before);
    // The batch has changed the line box, so the totals kept for this stocktake no longer match
    // and are summed again from the new expected quantities.
    updateMetrics(std::move(stockTake));
}

// The lines go before the stocktake, so a failure in between leaves no lines without their
// stocktake. Nothing is caught here: a failed delete reaches the caller and skips the
// notification.
void StockTakeBloc::discardStockTake(std::shared_ptr<StockTake> stockTake) {
    if (!stockTake)
        return;
    std::vector<db::Key> keys;
    for (const auto &line : linesOf(*stockTake))
        keys.push_back(*line->key());
    if (!keys.empty())
        m_stockTakeLineBox.deleteAll(keys);
    if (stockTake->isInBox())
        stockTake->remove();
    notifyListeners();
}

// ---- Back-end writes ----

QCoro::Task<bool> StockTakeBloc::finaliseStocktakeTransporter(std::shared_ptr<StockTake> stockTake) {
    const QString path = QStringLiteral("/stocktake");
    // The form is filled before the wait, so a change made to the stocktake while the request is
    // under way is not part of what was sent. The pointer must not be null.
    auto fields = stock_take_bloc_detail::stockTakeForm().fields(*stockTake);
    const BackEndAnswer answer = co_await sendCreate(path, std::move(fields));
    if (!answer.success)
        co_return false;
    stockTake->isSynced = true;
    stockTake->isUploaded = true;
    // The back end already holds the stocktake at this point, so a failed save is only logged and
    // the answer stays true.
    try {
        stockTake->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating stocktake after cloud sync: "), std::current_exception());
    }
    co_return true;
}

// Create and update share the form, the path, the flags and the save; only the request differs.
// Form and site guid are taken before the wait, so a missing site fails with nothing sent.
QCoro::Task<bool> StockTakeBloc::sendLine(bool create, std::shared_ptr<StockTakeLine> line) {
    FormFields form = stock_take_bloc_detail::stockTakeLineForm(*line, currentSiteGuid(m_siteBox));
    const QString path = QStringLiteral("/stocktakelines");
    bool accepted = false;
    // One await per branch: g++ 12 mishandles awaits inside a conditional expression.
    if (create) {
        const BackEndAnswer answer = co_await sendCreate(path, std::move(form));
        accepted = answer.success;
    } else {
        const BackEndAnswer answer = co_await sendUpdate(path, std::move(form));
        accepted = answer.success;
    }
    if (!accepted)
        co_return false;
    line->isSynced = true;
    line->isUploaded = true;
    try {
        // Read after the answer has come, right before the save, because other writes may have
        // reached the line box during the wait.
        const quint64 before = m_lines.changeCount();
        line->save();
        m_lines.noteWritten(line, before);
    } catch (...) {
        logFailure(QStringLiteral("Error updating stocktake line after cloud sync: "),
                   std::current_exception());
    }
    co_return true;
}

QCoro::Task<bool> StockTakeBloc::insertStocktakeLineTransporter(std::shared_ptr<StockTakeLine> line) {
    return sendLine(true, std::move(line));
}

QCoro::Task<bool> StockTakeBloc::updateStocktakeLineTransporter(std::shared_ptr<StockTakeLine> line) {
    return sendLine(false, std::move(line));
}

// The stocktake goes first, and its lines only once it has been accepted. The isSynced flags make
// a repeated call carry on where the last one stopped: if the second of three counted lines is
// refused, the first stays marked and the next call begins with the second.
QCoro::Task<bool> StockTakeBloc::sendStockTake(std::shared_ptr<StockTake> stockTake) {
    if (!stockTake)
        co_return false;
    bool done = true;
    try {
        if (!stockTake->isSynced) {
            const bool accepted = co_await finaliseStocktakeTransporter(stockTake);
            done = accepted;
        }
        if (done) {
            // The list is taken once and stays alive across the waits, while the flags of each
            // line are read when its turn comes.
            for (const auto &line : linesOf(*stockTake)) {
                if (!line->counted || line->isSynced)
                    continue;
                bool accepted = false;
                if (!line->updatedAt) {
                    const bool created = co_await insertStocktakeLineTransporter(line);
                    accepted = created;
                } else {
                    const bool updated = co_await updateStocktakeLineTransporter(line);
                    accepted = updated;
                }
                if (!accepted) {
                    done = false;
                    break;
                }
            }
        }
    } catch (...) {
        // No answer (or no site to send for): what was accepted so far stays marked.
        logFailure(QStringLiteral("Error sending stocktake: "), std::current_exception());
        done = false;
    }
    notifyListeners();
    co_return done;
}

// Uses the same conditions as sendStockTake, so the two must change together; otherwise this could
// report work that a send would skip.
bool StockTakeBloc::hasUnsentParts(const StockTake &stockTake) const {
    if (!stockTake.isSynced)
        return true;
    for (const auto &line : linesOf(stockTake))
        if (line->counted && !line->isSynced)
            return true;
    return false;
}

// ---- Fetched records ----

QCoro::Task<> StockTakeBloc::createStocktakeFromDB(std::shared_ptr<StockTake> stockTake) {
    try {
        m_stockTakeBox.add(std::move(stockTake));
    } catch (...) {
        logFailure(QStringLiteral("Error creating stocktake from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> StockTakeBloc::updateStocktakeFromDB(std::shared_ptr<StockTake> stockTake,
                                                   std::shared_ptr<const StockTake> fetched) {
    // A null record throws inside the try, so it is logged like a failed save and does not reach
    // the caller.
    try {
        if (!stockTake || !fetched)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        stockTake->type = fetched->type;
        stockTake->expected = fetched->expected;
        stockTake->actual = fetched->actual;
        stockTake->difference = fetched->difference;
        stockTake->total = fetched->total;
        stockTake->status = fetched->status;
        stockTake->deviceId = fetched->deviceId;
        startSave(stockTake);
    } catch (...) {
        logFailure(QStringLiteral("Error updating stocktake from DB: "), std::current_exception());
    }
    co_return;
}

// Goes through addLine, not straight to the box, so that the index is told of the new line.
QCoro::Task<> StockTakeBloc::createStocktakeLineFromDB(std::shared_ptr<StockTakeLine> line) {
    try {
        addLine(line);
    } catch (...) {
        logFailure(QStringLiteral("Error creating stocktake line from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> StockTakeBloc::updateStocktakeLineFromDB(std::shared_ptr<StockTakeLine> line,
                                                       std::shared_ptr<const StockTakeLine> fetched) {
    try {
        if (!line || !fetched)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // This is the field the index is keyed by, so the copy can move the line to another
        // stocktake. The report to the index after the save has to stay for that reason.
        line->stocktakeGuid = fetched->stocktakeGuid;
        line->productGuid = fetched->productGuid;
        line->expected = fetched->expected;
        line->actual = fetched->actual;
        line->difference = fetched->difference;
        line->note = fetched->note;
        line->checked = fetched->checked;
        // The save runs up to its write at once, so the index can take it as one write.
        const quint64 before = m_lines.changeCount();
        startSave(line);
        m_lines.noteWritten(line, before);
    } catch (...) {
        logFailure(QStringLiteral("Error updating stocktake line from DB: "), std::current_exception());
    }
    co_return;
}

// Runs its steps once, whether called ahead of time or by the destructor. The closed() signal
// belongs to the stream, so cutting the listeners of changed here does not stop it.
void StockTakeBloc::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_metrics->close();
    disconnect(this, &Bloc::changed, nullptr, nullptr);
}

} // namespace vantro
