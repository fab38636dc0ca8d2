/*
 * Keeps supplier orders, receipts, returns and stock transfers with their lines in local boxes,
 * and carries their changes to the back end. An edit goes to the box and is announced to the
 * listeners; the sends are separate coroutines that go by the record's flags: isUploaded and
 * isSynced for a draft's changes, deletedAt for a removal not yet taken. removeOrder and
 * removeOrderLine therefore mark first, and the record leaves its box only once the back end has
 * let go of it. Lines are found through m_lines, an index by document guid, which is told of added
 * and removed lines with a change count read before the box changes.
 */
#include "blocs/supplier_order_bloc.h"

#include "blocs/product_bloc.h"
#include "models/number_bounds.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QSet>
#include <cmath>

namespace vantro {

namespace supplier_order_bloc_detail {

// The position of the key function in the list given to m_lines in the constructor. A key put in
// front of orderGuid there would need this value changed as well.
enum LineKey : std::size_t { byOrder = 0 };

const QString kOrdersPath = QStringLiteral("/supplierorder");

// An amount as the back end takes it: to the cent, without the sums' binary noise
// (147.10000000000002 goes as 147.1).
std::optional<double> sentAmount(const std::optional<double> &amount) {
    return amount ? std::optional<double>(roundedToCents(*amount)) : std::nullopt;
}

// The total including VAT: the stored one, else the parts the editor worked out.
std::optional<double> sentIncl(const SupplierOrder &order) {
    // A stored total wins over its parts. Without one, a missing part counts as 0: excl 100 and no
    // VAT gives 100, excl 100 with VAT 15 gives 115. With neither part the field stays unset
    // rather than going out as 0.
    if (order.incl)
        return sentAmount(order.incl);
    if (!order.excl && !order.vat)
        return std::nullopt;
    return sentAmount(order.excl.value_or(0.0) + order.vat.value_or(0.0));
}

// The header's total including VAT, from what the editor worked out.
std::optional<double> inclOf(const std::optional<double> &excl, const std::optional<double> &vat) {
    // Rounded here already, so the header stores the same total that sentIncl later sends. An
    // order with no amounts keeps an unset total, which differs from a total of 0.
    if (!excl && !vat)
        return std::nullopt;
    return sentAmount(excl.value_or(0.0) + vat.value_or(0.0));
}
const QString kOrderLinesPath = QStringLiteral("/supplierorderlines");

const FormTable<SupplierOrder> &orderForm() {
    // Built once, at the first send. Each row pairs a field name of the back end with a member or
    // with a function that works the value out. The rounding happens in those functions, so excl
    // and vat keep their full precision in the record itself. A new field of the order reaches the
    // back end only when it gets a row here.
    static const FormTable<SupplierOrder> form{
        {QStringLiteral("guid"), &SupplierOrder::guid},
        {QStringLiteral("sguid"), &SupplierOrder::sguid},
        {QStringLiteral("supplierguid"), &SupplierOrder::supplierGuid},
        {QStringLiteral("excl"), [](const SupplierOrder &o) { return sentAmount(o.excl); }},
        {QStringLiteral("incl"), [](const SupplierOrder &o) { return sentIncl(o); }},
        {QStringLiteral("taxtype"), &SupplierOrder::taxTypeGuid},
        {QStringLiteral("vat"), [](const SupplierOrder &o) { return sentAmount(o.vat); }},
        {QStringLiteral("status"), &SupplierOrder::status},
        {QStringLiteral("doc_number"), &SupplierOrder::docNumber},
        {QStringLiteral("note"), &SupplierOrder::note},
        {QStringLiteral("name"), &SupplierOrder::name},
        {QStringLiteral("address1"), &SupplierOrder::address1},
        {QStringLiteral("address2"), &SupplierOrder::address2},
        {QStringLiteral("address3"), &SupplierOrder::address3},
        {QStringLiteral("longitude"), &SupplierOrder::longitude},
        {QStringLiteral("latitude"), &SupplierOrder::latitude},
        {QStringLiteral("states"), &SupplierOrder::state},
        {QStringLiteral("zip"), &SupplierOrder::zip},
        {QStringLiteral("country_code"), &SupplierOrder::countryCode},
        {QStringLiteral("city"), &SupplierOrder::city},
        {QStringLiteral("delivery_date"), &SupplierOrder::deliveryDate},
        {QStringLiteral("type"), &SupplierOrder::type},
        {QStringLiteral("sending_location_guid"), &SupplierOrder::sendingLocationGuid},
        {QStringLiteral("receiving_location_guid"), &SupplierOrder::receivingLocationGuid},
    };
    return form;
}

const FormTable<SupplierOrderLine> &orderLineForm() {
    // Works as the order's table does: cost, discount and vat are rounded to the cent on their way
    // out while the line keeps them as they were worked out. The flags and deletedAt have no row,
    // as they are the till's own bookkeeping.
    static const FormTable<SupplierOrderLine> form{
        {QStringLiteral("guid"), &SupplierOrderLine::guid},
        {QStringLiteral("order_guid"), &SupplierOrderLine::orderGuid},
        {QStringLiteral("line_no"), &SupplierOrderLine::lineNumber},
        {QStringLiteral("status"), &SupplierOrderLine::status},
        {QStringLiteral("product_guid"), &SupplierOrderLine::productGuid},
        {QStringLiteral("qty"), &SupplierOrderLine::qty},
        {QStringLiteral("cost"), [](const SupplierOrderLine &l) { return sentAmount(l.cost); }},
        {QStringLiteral("sell"), &SupplierOrderLine::sell},
        {QStringLiteral("discount"), [](const SupplierOrderLine &l) { return sentAmount(l.discount); }},
        {QStringLiteral("discount_percentage"), &SupplierOrderLine::discountPercentage},
        {QStringLiteral("vat"), [](const SupplierOrderLine &l) { return sentAmount(l.vat); }},
        {QStringLiteral("movementguid"), &SupplierOrderLine::movementGuid},
        {QStringLiteral("note"), &SupplierOrderLine::note},
        {QStringLiteral("tax_type_id"), &SupplierOrderLine::taxTypeGuid},
    };
    return form;
}

FormFields guidForm(const std::optional<QString> &guid) {
    // The body of the delete and process requests, which name the record by its guid and carry
    // nothing else of it.
    return FormBuilder().add(QStringLiteral("guid"), guid);
}

} // namespace supplier_order_bloc_detail

SupplierOrderBloc::SupplierOrderBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_supplierOrderBox(lookUpBox<SupplierOrder>(QStringLiteral("supplierOrderBox")))
    , m_supplierOrderLineBox(lookUpBox<SupplierOrderLine>(QStringLiteral("supplierOrderLineBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_productBox(lookUpBox<Product>(QStringLiteral("productBox")))
    , m_lines(m_supplierOrderLineBox, {[](const SupplierOrderLine &l) { return l.orderGuid; }})
    , m_orders(m_supplierOrderBox, {[](const SupplierOrder &o) { return o.guid; }}) {
    notifyListeners();
}

// Includes the lines whose removal is still pending, so it is the one to use when a document is
// cleared out as a whole. An order without a guid has no lines, as there is no key to look them up
// by.
SupplierOrderBloc::Lines SupplierOrderBloc::allLinesOf(const SupplierOrder &order) const {
    if (!order.guid)
        return {};
    return m_lines.find(supplier_order_bloc_detail::byOrder, *order.guid);
}

// The lines as the till shows and counts them. Those marked as removed are left out at once,
// although they stay in the box until the back end has taken the removal.
SupplierOrderBloc::Lines SupplierOrderBloc::linesOf(const SupplierOrder &order) const {
    Lines lines = allLinesOf(order);
    std::erase_if(lines, [](const std::shared_ptr<SupplierOrderLine> &line) {
        return !line || isRemovalPending(*line);
    });
    return lines;
}

// ---- Removals the back end has not taken yet ----

bool SupplierOrderBloc::isRemovalPending(const SupplierOrder &order) {
    // deletedAt on a record that is still in its box means that the till has removed it and the
    // back end has not confirmed. There is no separate list of pending removals, so the mark
    // outlives a restart with the record.
    return order.deletedAt.has_value();
}

bool SupplierOrderBloc::isRemovalPending(const SupplierOrderLine &line) {
    return line.deletedAt.has_value();
}

// The other half of linesOf: a line that is not null falls in exactly one of the two lists.
SupplierOrderBloc::Lines SupplierOrderBloc::pendingLineRemovals(const SupplierOrder &order) const {
    Lines lines = allLinesOf(order);
    std::erase_if(lines, [](const std::shared_ptr<SupplierOrderLine> &line) {
        return !line || !isRemovalPending(*line);
    });
    return lines;
}

// The two references are the record's own fields, so that one routine serves orders and lines
// alike. They must belong to the record passed with them, because that is the one saved.
void SupplierOrderBloc::markRemoved(db::BoxObject &record, std::optional<QDateTime> &deletedAt,
                                    bool &isSynced) {
    // A second removal of the same record keeps the time of the first.
    if (!deletedAt)
        deletedAt = storeNow();
    isSynced = false;
    record.save();
}

// Marks the line on the till, then tries the back end. False means that the mark failed or that
// the removal still waits; in the second case the line is already hidden from linesOf and
// sendAllPendingRemovals will try it again.
QCoro::Task<bool> SupplierOrderBloc::removeOrderLine(std::shared_ptr<SupplierOrderLine> line) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        markRemoved(*line, line->deletedAt, line->isSynced);
        logEvent(QStringLiteral("supplierOrderLine_deleted"));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting supplierOrderLine: "), std::current_exception());
        co_return false;
    }
    co_return co_await sendLineRemoval(std::move(line));
}

// Only the document itself is marked, not its lines. They go with it in removeWithLines, once the
// back end has accepted the removal of the document.
QCoro::Task<bool> SupplierOrderBloc::removeOrder(std::shared_ptr<SupplierOrder> order) {
    try {
        if (!order)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        markRemoved(*order, order->deletedAt, order->isSynced);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting supplierOrder: "), std::current_exception());
        co_return false;
    }
    co_return co_await sendPendingRemovals(std::move(order));
}

// True when nothing of this document waits for removal any more, which includes a document that
// had nothing pending from the start.
QCoro::Task<bool> SupplierOrderBloc::sendPendingRemovals(std::shared_ptr<SupplierOrder> order) {
    if (!order)
        co_return false;
    // A removed document takes its lines with it.
    if (isRemovalPending(*order))
        co_return co_await sendOrderRemoval(std::move(order));
    // The loop runs over its own list, as each accepted removal takes a line out of the index. A
    // refused line does not stop the ones after it.
    for (std::shared_ptr<SupplierOrderLine> line : pendingLineRemovals(*order))
        co_await sendLineRemoval(std::move(line));
    // Looked up again instead of adding up the answers, so a line marked while the others were
    // being sent also makes the result false.
    co_return pendingLineRemovals(*order).empty();
}

// Works in two passes: documents that have something pending, then marked lines that belong to
// none of those documents. The documents are gathered before the first send, because the sends
// remove records from the box that is being read.
QCoro::Task<> SupplierOrderBloc::sendAllPendingRemovals() {
    std::vector<std::shared_ptr<SupplierOrder>> owners;
    QSet<QString> seen;
    for (const auto &order : m_supplierOrderBox.values())
        if (order && order->guid && (isRemovalPending(*order) || !pendingLineRemovals(*order).empty())) {
            // The second pass skips the lines of these documents, so a line refused in the first
            // pass is not sent twice in one run. A line without an order guid can never be in this
            // set and is always left to the second pass.
            seen.insert(*order->guid);
            owners.push_back(order);
        }
    for (std::shared_ptr<SupplierOrder> order : owners)
        co_await sendPendingRemovals(std::move(order));
    // Lines whose document is no longer on the till.
    for (std::shared_ptr<SupplierOrderLine> line : m_supplierOrderLineBox.values())
        if (line && isRemovalPending(*line) && line->isInBox() &&
            !(line->orderGuid && seen.contains(*line->orderGuid)))
            co_await sendLineRemoval(std::move(line));
}

// The line leaves the box only after a positive answer. On a refusal or an exception it keeps its
// mark and waits for a later run. The listeners are not called here, as linesOf has left the line
// out since it was marked.
QCoro::Task<bool> SupplierOrderBloc::sendLineRemoval(std::shared_ptr<SupplierOrderLine> line) {
    bool gone = false;
    try {
        gone = co_await deleteOrderLineTransporter(line);
        // Asked after the wait, because the line may have been taken out of the box by another
        // routine in the meantime.
        if (gone && line->isInBox())
            removeLine(line);
    } catch (...) {
        logFailure(QStringLiteral("Error deleting order line in cloud: "), std::current_exception());
    }
    if (!gone)
        debugLog(QStringLiteral("Order line removal waits for the back end: ") +
                 line->guid.value_or(QString()));
    co_return gone;
}

// Read the count first, then change the box, then tell the index: the other places that pass a
// change count to m_lines keep the same order. The shared pointer keeps the line alive after
// remove(), so its address is still good for the index.
void SupplierOrderBloc::removeLine(const std::shared_ptr<SupplierOrderLine> &line) {
    const quint64 before = m_lines.changeCount();
    line->remove();
    m_lines.noteRemoved(line.get(), before);
}

// Uses allLinesOf, not linesOf, so lines with a pending removal go too and none stay behind
// without a document. The header goes last: if removing a line throws, the document is still there
// to be tried again.
void SupplierOrderBloc::removeWithLines(SupplierOrder &order) {
    for (const auto &line : allLinesOf(order))
        removeLine(line);
    order.remove();
}

// Sends one request, for the document alone; no delete goes out for its lines. After a positive
// answer the document and its lines leave the boxes together, followed by a single notice to the
// listeners.
QCoro::Task<bool> SupplierOrderBloc::sendOrderRemoval(std::shared_ptr<SupplierOrder> order) {
    bool gone = false;
    try {
        gone = co_await deleteOrderTransporter(order);
        if (gone && order->isInBox()) {
            removeWithLines(*order);
            notifyListeners();
        }
    } catch (...) {
        logFailure(QStringLiteral("Error deleting on remote: "), std::current_exception());
    }
    if (!gone)
        debugLog(QStringLiteral("Document removal waits for the back end: ") +
                 order->guid.value_or(QString()));
    co_return gone;
}

// ---- Documents ----

QCoro::Task<std::shared_ptr<SupplierOrder>> SupplierOrderBloc::createDocument(qint64 type, QString kind,
                                                                              QString event, QString failure,
                                                                              DocNumberSource number) {
    // Stores a new, empty draft and returns it. A failure is logged and thrown on, unlike in the
    // update routines, since the caller waits for a document and there would be none to give.
    try {
        auto order = std::make_shared<SupplierOrder>();
        order->guid = newGuid();
        order->sguid = currentSiteGuid(m_siteBox);
        // Checked before the box is touched, so a call without numbering stores nothing.
        if (!number)
            throw Error(QStringLiteral("No document numbering was given."));
        // Taken before the document is stored, so the count does not include it.
        order->name = number(kind);
        order->status = kSupplierOrderDraft;
        order->type = type;
        order->updatedAt = storeNow();
        m_supplierOrderBox.add(order);
        logEvent(event);
        co_return order;
    } catch (...) {
        debugLog(failure);
        throw;
    }
}

QCoro::Task<std::shared_ptr<SupplierOrder>> SupplierOrderBloc::createSupplierOrder(DocNumberSource number) {
    // Not a coroutine itself: it only passes on the task of createDocument. That routine must keep
    // taking its parameters by value, as the strings made here are gone once this function returns
    // and the task may still be running.
    return createDocument(kSupplierOrder, QStringLiteral("Order"), QStringLiteral("supplierOrder_created"),
                          QStringLiteral("Error creating supplierOrder"), std::move(number));
}

QCoro::Task<std::shared_ptr<SupplierOrder>> SupplierOrderBloc::createSupplierInvoice(DocNumberSource number) {
    // The four kinds differ only in their type, the word handed to the numbering, and the texts
    // for analytics and the log. All of them start as drafts.
    return createDocument(kSupplierReceived, QStringLiteral("Received"),
                          QStringLiteral("supplierInvoice_created"),
                          QStringLiteral("Error creating supplierInvoice"), std::move(number));
}

QCoro::Task<std::shared_ptr<SupplierOrder>> SupplierOrderBloc::createSupplierReturn(DocNumberSource number) {
    return createDocument(kSupplierReturn, QStringLiteral("Return"), QStringLiteral("supplierReturn_created"),
                          QStringLiteral("Error creating supplierReturn"), std::move(number));
}

QCoro::Task<std::shared_ptr<SupplierOrder>> SupplierOrderBloc::createStockTransfer(DocNumberSource number) {
    return createDocument(kStockTransfer, QStringLiteral("Transfer"), QStringLiteral("stockTransfer_created"),
                          QStringLiteral("Error creating stockTransfer"), std::move(number));
}

QCoro::Task<> SupplierOrderBloc::updateSupplierOrder(std::shared_ptr<SupplierOrder> order,
                                                     SupplierOrderHeader header) {
    try {
        if (!order)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Each field is assigned without a test, so the header must carry the whole state of the
        // form: what it leaves empty replaces what the order had. updateSupplierOrderLine works
        // the other way and keeps what is not given.
        order->createdAt = std::move(header.date);
        order->docNumber = std::move(header.reference);
        order->supplierGuid = std::move(header.supplierGuid);
        order->note = std::move(header.note);
        order->deliveryDate = std::move(header.deliveryDate);
        order->address1 = std::move(header.address1);
        order->address2 = std::move(header.address2);
        order->address3 = std::move(header.address3);
        order->city = std::move(header.city);
        order->state = std::move(header.state);
        order->zip = std::move(header.zip);
        order->countryCode = std::move(header.country);
        order->excl = header.excl;
        order->vat = header.vat;
        // Worked out again from the new parts, so the total cannot lag behind them: excl 200 with
        // VAT 42 stores 242. A fetched or earlier total is replaced.
        order->incl = supplier_order_bloc_detail::inclOf(header.excl, header.vat);
        order->receivingLocationGuid = std::move(header.receivingLocationGuid);
        order->sendingLocationGuid = std::move(header.sendingLocationGuid);
        order->status = header.status;
        // Comes after the status is set, because isHeldDraft reads it: an uploaded order that
        // stays a draft becomes unsynced, while one that leaves draft with this update keeps its
        // flags. It also comes before startSave, which is then given the record with the flag in
        // place.
        noteDraftChanged(*order);
        startSave(order);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating supplierOrder: "), std::current_exception());
    }
    // The body awaits nothing, so this co_return is what makes the function a coroutine; the other
    // routines that end this way rely on it too.
    co_return;
}

QCoro::Task<> SupplierOrderBloc::updateStockTransfer(std::shared_ptr<SupplierOrder> order,
                                                     StockTransferHeader header) {
    try {
        if (!order)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // The supplier is not part of this header and stays as it is. The two sites take the place
        // of the address that is cleared below.
        order->sendingLocationGuid = std::move(header.sendingLocationGuid);
        order->receivingLocationGuid = std::move(header.receivingLocationGuid);
        order->createdAt = std::move(header.date);
        order->docNumber = std::move(header.reference);
        order->note = std::move(header.note);
        order->excl = header.excl;
        order->vat = header.vat;
        order->incl = supplier_order_bloc_detail::inclOf(header.excl, header.vat);
        order->status = header.status;
        // A transfer is delivered to a site, not to an address.
        order->deliveryDate.reset();
        order->address1.reset();
        order->address2.reset();
        order->address3.reset();
        order->city.reset();
        order->state.reset();
        order->zip.reset();
        order->countryCode.reset();
        // As in updateSupplierOrder, this needs the new status and must come before the save.
        noteDraftChanged(*order);
        startSave(order);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating supplierOrder: "), std::current_exception());
    }
    co_return;
}

// ---- Lines ----

QCoro::Task<> SupplierOrderBloc::createStockOrderLine(std::shared_ptr<SupplierOrder> order,
                                                      QString productGuid) {
    try {
        // Looked up when a line is made and not in the constructor, so building this store does
        // not create the product store. It stands inside the try, so a failed look-up is logged
        // like any other failure here.
        const auto product = store<ProductBloc>().productByGuid(productGuid);
        if (!product || !order)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Counted before the new line is added and without the lines marked as removed: with two
        // lines showing, the new one gets number 3.
        const qsizetype lines = qsizetype(linesOf(*order).size());
        auto line = std::make_shared<SupplierOrderLine>();
        line->guid = newGuid();
        line->orderGuid = order->guid;
        line->lineNumber = lines + 1;
        line->status = 0;
        line->productGuid = product->guid;
        line->qty = 1.0;
        // On a line, sell is the price per unit and cost the amount for the whole quantity, as
        // updateSupplierOrderLine works them out. With a quantity of 1 both equal the purchase
        // price of the product, which is why they start with the same value.
        line->cost = product->cost;
        line->sell = product->cost;
        line->discount = 0.0;
        line->discountPercentage = 0.0;
        // The product's vat is a percentage and the line's vat an amount: a cost of 50 at 15 gives
        // 7.5. A product without a cost or a rate gives 0.
        line->vat = product->cost.value_or(0.0) * (product->vat.value_or(0.0) / 100.0);
        line->taxTypeGuid = QStringLiteral("");
        const quint64 before = m_lines.changeCount();
        m_supplierOrderLineBox.add(line);
        m_lines.noteWritten(line, before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating supplierOrderLine: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SupplierOrderBloc::updateSupplierOrderLine(std::shared_ptr<SupplierOrderLine> line,
                                                         std::optional<QString> note,
                                                         std::optional<double> quantity,
                                                         std::optional<double> unitPrice,
                                                         std::shared_ptr<const Product> associatedProduct) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Arguments that are not set leave the line's own values alone. The price per unit is the
        // first one found of the new price, the line's earlier price and the product's selling
        // price, and 0 if there is none.
        const std::optional<double> previousSell = line->sell;
        if (quantity)
            line->qty = quantity;
        if (unitPrice)
            line->sell = unitPrice;
        double price = 0.0;
        if (unitPrice)
            price = *unitPrice;
        else if (previousSell)
            price = *previousSell;
        else if (associatedProduct && associatedProduct->sell)
            price = *associatedProduct->sell;
        // The amount for the whole line: an earlier price of 12.5 and a new quantity of 4 store a
        // cost of 50. A line without a quantity counts as one piece.
        line->cost = price * line->qty.value_or(1.0);
        if (note)
            line->note = std::move(note);
        // The rate is known only through the product, so without one the VAT is not worked out
        // again. The cost can be read here without a test because it was set just above: 50 at a
        // rate of 20 gives 10.
        if (associatedProduct)
            line->vat = (associatedProduct->vat.value_or(0.0) / 100.0) * *line->cost;
        // A line the back end holds has a change to be sent now.
        if (line->isUploaded)
            line->isSynced = false;
        const quint64 before = m_lines.changeCount();
        line->save();
        m_lines.noteWritten(line, before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating supplierOrderLine: "), std::current_exception());
    }
    co_return;
}

// Takes the line off the till only: it sets no mark and sends nothing to the back end. For a line
// whose removal the back end must hear of, removeOrderLine is the routine to call.
QCoro::Task<> SupplierOrderBloc::deleteSupplierOrderLine(std::shared_ptr<SupplierOrderLine> line) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        const quint64 before = m_lines.changeCount();
        line->remove();
        m_lines.noteRemoved(line.get(), before);
        logEvent(QStringLiteral("supplierOrderLine_deleted"));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting supplierOrderLine: "), std::current_exception());
    }
    co_return;
}

// The local counterpart of removeOrder: the document and all its lines leave the boxes at once,
// and no request is sent.
QCoro::Task<> SupplierOrderBloc::deleteSupplierOrder(std::shared_ptr<SupplierOrder> order) {
    try {
        if (!order)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        removeWithLines(*order);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting supplierOrder: "), std::current_exception());
    }
    co_return;
}

// ---- Drafts the back end holds ----

bool SupplierOrderBloc::isHeldDraft(const SupplierOrder &order) {
    // A document without a status counts as a draft. One that was never uploaded is not held, and
    // neither is one waiting for its removal, which has a send of its own.
    return order.status.value_or(kSupplierOrderDraft) == kSupplierOrderDraft && order.isUploaded &&
           !isRemovalPending(order);
}

// Looks at isSynced alone, as sendDraftChanges asks it only after isHeldDraft has established that
// the order is uploaded and not being removed.
bool SupplierOrderBloc::hasUnsentChange(const SupplierOrder &order) {
    return !order.isSynced;
}

// A line may be new inside a draft that the back end already holds, so one that was never uploaded
// counts as unsent whatever isSynced says. A marked line does not count, because it goes out as a
// removal and not as a change.
bool SupplierOrderBloc::hasUnsentChange(const SupplierOrderLine &line) {
    return !isRemovalPending(line) && (!line.isUploaded || !line.isSynced);
}

std::shared_ptr<SupplierOrder> SupplierOrderBloc::documentOf(const SupplierOrderLine &line) const {
    if (!line.orderGuid)
        return nullptr;
    // Key 0 is the only one m_orders has, the guid of the document. The result may be null, so
    // callers test it before use.
    return m_orders.first(0, *line.orderGuid);
}

// An order without a status compares unequal to completed and gives false. A completed order that
// is uploaded but not synced gives true; with both flags set it gives false.
bool SupplierOrderBloc::awaitsSendAgain(const SupplierOrder &order) {
    // Its header is marked sent only after all its lines went, so the header's flags tell.
    return order.status == kSupplierOrderCompleted && !isRemovalPending(order) &&
           (!order.isUploaded || !order.isSynced);
}

// Changes the flag in memory only; the caller has to save the order afterwards. A draft that was
// never uploaded needs no flag here, as isHeldDraft leaves it out.
void SupplierOrderBloc::noteDraftChanged(SupplierOrder &order) {
    if (isHeldDraft(order))
        order.isSynced = false;
}

// Marked only for a draft, whose flags say what the back end holds of it (a processed document's
// say whether it was processed), and only when the record is still as it was sent: a change made
// while the write was under way is still to be sent.
void SupplierOrderBloc::markDraftSent(const std::shared_ptr<SupplierOrder> &order,
                                      const SupplierOrderFields &sent) {
    // For example, if the note is edited while the request runs, the copy holds the old note, the
    // two differ, and isSynced stays false so that the next run sends the new note. The box is
    // asked as well, because the order may have been removed during the wait.
    if (static_cast<const SupplierOrderFields &>(*order) != sent || !order->isInBox() ||
        order->status.value_or(kSupplierOrderDraft) != kSupplierOrderDraft)
        return;
    order->isUploaded = true;
    order->isSynced = true;
    try {
        order->save();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating supplierOrder after cloud sync: "),
                   std::current_exception());
    }
}

void SupplierOrderBloc::markDraftSent(const std::shared_ptr<SupplierOrderLine> &line,
                                      const SupplierOrderLineFields &sent) {
    if (static_cast<const SupplierOrderLineFields &>(*line) != sent || !line->isInBox())
        return;
    // The document's status decides, not the line's own. A line whose document is no longer found
    // keeps its flags as they are.
    const std::shared_ptr<SupplierOrder> document = documentOf(*line);
    if (!document || document->status.value_or(kSupplierOrderDraft) != kSupplierOrderDraft)
        return;
    line->isUploaded = true;
    line->isSynced = true;
    try {
        // The line is written back with its flags, so the index is told in the same order as for
        // an edit.
        const quint64 before = m_lines.changeCount();
        line->save();
        m_lines.noteWritten(line, before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating supplierOrderLine after cloud sync: "),
                   std::current_exception());
    }
}

QCoro::Task<bool>
SupplierOrderBloc::sendDraftChanges(std::shared_ptr<SupplierOrder> draft,
                                    std::function<bool(const QString &, const QString &)> waits) {
    // Nothing to send counts as success, so a caller may pass any document without testing it
    // first.
    if (!draft || !isHeldDraft(*draft))
        co_return true;
    // The callback gets the path and the guid of a record and says whether that record is to be
    // left out of this run. Without a callback nothing is left out, and a record without a guid is
    // never asked about. The capture by reference holds because waits lives in this coroutine's
    // frame.
    const auto waiting = [&waits](const QString &path, const std::optional<QString> &guid) {
        return waits && guid && waits(path, *guid);
    };
    bool allSent = true;
    // Lines go before the header. The list is taken once, so a line added during the sends is left
    // for a later run, while the unsent test is made anew when each line's turn comes.
    for (const std::shared_ptr<SupplierOrderLine> &line : linesOf(*draft)) {
        if (!hasUnsentChange(*line) || waiting(supplier_order_bloc_detail::kOrderLinesPath, line->guid))
            continue;
        const bool accepted = co_await updateOrderLineTransporter(line);
        // The send stands on its own line so that an earlier refusal cannot skip it: after one
        // refused line the rest still go, and the result is false. Records left out because they
        // wait do not make it false.
        allSent = allSent && accepted;
    }
    // Asked only after the lines are through, so a change made to the header in the meantime goes
    // along with this send.
    if (hasUnsentChange(*draft) && !waiting(supplier_order_bloc_detail::kOrdersPath, draft->guid)) {
        const bool accepted = co_await updateOrderTransporter(draft);
        allSent = allSent && accepted;
    }
    co_return allSent;
}

// ---- Back-end writes ----

QCoro::Task<bool> SupplierOrderBloc::send(QByteArray method, QString path, FormFields form) {
    // Picks the helper by method; whatever is neither DELETE nor PATCH goes out as a create. Only
    // success or failure is returned, so a caller that needs the status, as sendRemoval does,
    // cannot use this routine.
    if (method == "DELETE") {
        const BackEndAnswer answer = co_await sendDelete(std::move(path), std::move(form),
                                                         DeleteSuccess::upTo299, DeleteClient::store);
        co_return answer.success;
    }
    if (method == "PATCH") {
        const BackEndAnswer answer = co_await sendUpdate(std::move(path), std::move(form));
        co_return answer.success;
    }
    const BackEndAnswer answer = co_await sendCreate(std::move(path), std::move(form));
    co_return answer.success;
}

QCoro::Task<bool> SupplierOrderBloc::insertOrderTransporter(std::shared_ptr<SupplierOrder> order) {
    const QByteArray method = QByteArrayLiteral("POST");
    // The form is filled before the request is awaited, so it shows the order as it was at the
    // call. The flags of the order are not touched by this insert.
    auto fields = supplier_order_bloc_detail::orderForm().fields(*order);
    co_return co_await send(method, supplier_order_bloc_detail::kOrdersPath, std::move(fields));
}

QCoro::Task<bool> SupplierOrderBloc::updateOrderTransporter(std::shared_ptr<SupplierOrder> order) {
    const QByteArray method = QByteArrayLiteral("PATCH");
    // The copy and the form are taken with no wait between them, so both describe the same state.
    // markDraftSent later compares the order with this copy to find out whether it changed under
    // way.
    const SupplierOrderFields sent = *order;
    auto fields = supplier_order_bloc_detail::orderForm().fields(*order);
    const bool accepted = co_await send(method, supplier_order_bloc_detail::kOrdersPath, std::move(fields));
    if (accepted)
        markDraftSent(order, sent);
    co_return accepted;
}

// A 404 counts as done: the back end does not have the record, which is what the removal was
// after. Taken as a failure, it would keep the record marked on the till and have it sent again in
// every run.
QCoro::Task<bool> SupplierOrderBloc::sendRemoval(QString path, FormFields form) {
    const BackEndAnswer answer =
        co_await sendDelete(std::move(path), std::move(form), DeleteSuccess::upTo299, DeleteClient::store);
    co_return answer.success || answer.status == 404;
}

QCoro::Task<bool> SupplierOrderBloc::deleteOrderTransporter(std::shared_ptr<SupplierOrder> order) {
    auto fields = supplier_order_bloc_detail::guidForm(order->guid);
    QString path = supplier_order_bloc_detail::kOrdersPath;
    co_return co_await sendRemoval(std::move(path), std::move(fields));
}

QCoro::Task<bool> SupplierOrderBloc::insertOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line) {
    const QByteArray method = QByteArrayLiteral("POST");
    auto fields = supplier_order_bloc_detail::orderLineForm().fields(*line);
    co_return co_await send(method, supplier_order_bloc_detail::kOrderLinesPath, std::move(fields));
}

QCoro::Task<bool> SupplierOrderBloc::updateOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line) {
    const QByteArray method = QByteArrayLiteral("PATCH");
    // Taken before the wait for the same reason as with the order: an edit made during the request
    // must leave the line unsent.
    const SupplierOrderLineFields sent = *line;
    auto fields = supplier_order_bloc_detail::orderLineForm().fields(*line);
    QString path = supplier_order_bloc_detail::kOrderLinesPath;
    const bool accepted = co_await send(method, std::move(path), std::move(fields));
    if (accepted)
        markDraftSent(line, sent);
    co_return accepted;
}

QCoro::Task<bool> SupplierOrderBloc::deleteOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line) {
    auto fields = supplier_order_bloc_detail::guidForm(line->guid);
    QString path = supplier_order_bloc_detail::kOrderLinesPath;
    co_return co_await sendRemoval(std::move(path), std::move(fields));
}

// Names the document by its guid only, so the back end works from what it already holds; the order
// and its lines must have been sent before. No flag is changed here.
QCoro::Task<bool> SupplierOrderBloc::processOrderTransporter(std::shared_ptr<SupplierOrder> order) {
    const QByteArray method = QByteArrayLiteral("POST");
    const QString path = QStringLiteral("/process-order");
    auto fields = supplier_order_bloc_detail::guidForm(order->guid);
    co_return co_await send(method, path, std::move(fields));
}

// ---- Fetched records ----

QCoro::Task<> SupplierOrderBloc::createOrderFromDB(std::shared_ptr<SupplierOrder> order) {
    try {
        // A fetched draft is something to take in: those watching the drafts hear of it at once.
        const bool draft = order && order->status.value_or(0) == 0;
        // The pointer is moved away in this call, which is why the draft test stands before it. A
        // document past draft is added without calling the listeners.
        m_supplierOrderBox.add(std::move(order));
        if (draft)
            notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating order from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SupplierOrderBloc::updateOrderFromDB(std::shared_ptr<SupplierOrder> order,
                                                   std::shared_ptr<const SupplierOrder> fetched) {
    try {
        if (!order || !fetched)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        if (isRemovalPending(*order))
            co_return; // removed on the till: the read brings nothing of it back
        // Copied field by field instead of as a whole, so what the till keeps for itself stays:
        // the flags, the creation date, the guids, the type and the two locations are not taken
        // from the fetched order.
        order->supplierGuid = fetched->supplierGuid;
        order->excl = fetched->excl;
        order->incl = fetched->incl;
        order->taxTypeGuid = fetched->taxTypeGuid;
        order->vat = fetched->vat;
        // Compared before the next line overwrites the old status. Only a change of status calls
        // the listeners; new amounts or addresses are saved without a notice.
        const bool statusChanged = order->status != fetched->status;
        order->status = fetched->status;
        order->docNumber = fetched->docNumber;
        order->note = fetched->note;
        order->name = fetched->name;
        order->address1 = fetched->address1;
        order->address2 = fetched->address2;
        order->address3 = fetched->address3;
        order->latitude = fetched->latitude;
        order->longitude = fetched->longitude;
        order->state = fetched->state;
        order->zip = fetched->zip;
        order->countryCode = fetched->countryCode;
        order->city = fetched->city;
        order->deliveryDate = fetched->deliveryDate;
        startSave(order);
        if (statusChanged)
            notifyListeners(); // a draft taken in, or one back in draft

    } catch (...) {
        logFailure(QStringLiteral("Error updating order from DB: "), std::current_exception());
    }
    co_return;
}

// Adds the line and tells the index, so allLinesOf can find it under its document. The listeners
// are not called for a fetched line.
QCoro::Task<> SupplierOrderBloc::createOrderLineFromDB(std::shared_ptr<SupplierOrderLine> line) {
    try {
        const quint64 before = m_lines.changeCount();
        m_supplierOrderLineBox.add(line);
        m_lines.noteWritten(line, before);
    } catch (...) {
        logFailure(QStringLiteral("Error creating order line from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SupplierOrderBloc::updateOrderLineFromDB(std::shared_ptr<SupplierOrderLine> line,
                                                       std::shared_ptr<const SupplierOrderLine> fetched) {
    try {
        if (!line || !fetched)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        if (isRemovalPending(*line))
            co_return; // removed on the till: the read brings nothing of it back
        // The order guid is not copied, so the line stays under the same key in m_lines. Its own
        // guid and its flags are kept too.
        line->lineNumber = fetched->lineNumber;
        line->status = fetched->status;
        line->productGuid = fetched->productGuid;
        line->qty = fetched->qty;
        line->cost = fetched->cost;
        line->sell = fetched->sell;
        line->discount = fetched->discount;
        line->discountPercentage = fetched->discountPercentage;
        line->vat = fetched->vat;
        line->movementGuid = fetched->movementGuid;
        line->note = fetched->note;
        line->taxTypeGuid = fetched->taxTypeGuid;
        startSave(line);
    } catch (...) {
        logFailure(QStringLiteral("Error updating order line from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
