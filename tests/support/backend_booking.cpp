/*
 * Turns written or processed records into stock movements held in BackendData. bookWrittenRecord
 * picks a path by collection for sales and stock takes, bookProcessedDocument handles supplier
 * documents, and both end in moveStock, which writes the onhand row that heldOnhand reads back.
 * The shared state is the set of keys in stock_bookings: bookOnce claims a key before the stock
 * moves, and a claimed key ends later attempts. Completion is tested before a key is claimed, so a
 * record that is still open can be booked by a later write.
 */
#include "support/backend_booking.h"

#include "support/backend_data.h"

#include <QUuid>
#include <vector>

namespace vantro::test {

namespace {

// The bookings made, one record per booked line or document ("sale:<line guid>", ...); no read
// lists them.
const QString kBookings = QStringLiteral("stock_bookings");

QString bookingText(const Json &record, const char *key) {
    return valueText(record.value(key, Json()));
}

double bookingNumber(const Json &record, const char *key) {
    return bookingText(record, key).toDouble();
}

bool bookingDeleted(const Json &record) {
    return recordDate(record, "deleted_at").has_value();
}

// Books `key` once: false when it was booked before.
bool bookOnce(BackendData &data, const QString &key) {
    // The prefix in the key keeps the kinds apart: "sale:" and "count:" keys with the same guid do
    // not block each other.
    if (data.find(kBookings, key))
        return false;
    data.put(kBookings, Json{{"guid", toStd(key)}});
    return true;
}

// Null when the pair of site and product has no row yet; moveStock and heldOnhand both take that
// as a stock of 0.
const Json *onhandRow(const BackendData &data, const QString &site, const QString &product) {
    return data.findMatch(QStringLiteral("onhand"), Json{{"sguid", toStd(site)}, {"pguid", toStd(product)}});
}

// Whether the product's stock is kept: not a composite (its components are), not a product with
// variants (its variants are) and not one the business marked as no physical item, as a stock
// take counts them. An unknown product is booked all the same.
bool keepsStock(const BackendData &data, const QString &product) {
    const Json *record = data.find(QStringLiteral("products"), product);
    if (!record)
        return true;
    const QString type = bookingText(*record, "type");
    return type != QLatin1String("2") && type != QLatin1String("3") &&
           bookingText(*record, "is_physical") != QLatin1String("0");
}

// Moves the stock of the product at the site by `delta`, or sets it to `*count`. A product without
// a row gets one, with the product's prices (the till copies them onto the product).
void moveStock(BackendData &data, const QString &site, const QString &product, double delta,
               std::optional<double> count = std::nullopt) {
    // Without a count, a zero delta changes nothing and must not create a row. A count of 0 has to
    // pass, because a stock take can find nothing on the shelf and the row must then read 0.00.
    if (site.isEmpty() || product.isEmpty() || (!count && delta == 0))
        return;
    Json row = Json::object();
    const Json *held = onhandRow(data, site, product);
    // A row at "5.00" with a delta of -2 becomes "3.00"; with no row the same delta starts from 0
    // and gives "-2.00", so stock may go negative. A count replaces the held figure instead.
    const double now = count ? *count : (held ? bookingNumber(*held, "onhand") : 0.0) + delta;
    // Id, prices and flags are set just for a new row; for one already held, put receives the
    // site, the product and the new figure.
    if (!held) {
        const Json *record = data.find(QStringLiteral("products"), product);
        // The id follows the number of rows: with 7 held the new row gets 8, and it gets 1 while
        // the collection does not exist.
        row["id"] = qint64(data.findCollection(QStringLiteral("onhand"))
                               ? data.findCollection(QStringLiteral("onhand"))->size() + 1
                               : 1);
        row["checked"] = 0;
        row["sell"] = record ? toStd(bookingText(*record, "sell")) : std::string("0.00");
        row["cost"] = record ? toStd(bookingText(*record, "cost")) : std::string("0.00");
        row["deleted_at"] = nullptr;
    }
    row["sguid"] = toStd(site);
    row["pguid"] = toStd(product);
    row["onhand"] = toStd(QString::number(now, 'f', 2));
    data.put(QStringLiteral("onhand"), std::move(row));
}

// Returns copies, so callers can write to the store while they walk the result. Deleted lines are
// left out, and a collection that does not exist gives an empty list.
std::vector<Json> linesOf(const BackendData &data, const char *collection, const char *ownerKey,
                          const QString &owner) {
    std::vector<Json> lines;
    if (const std::vector<Json> *records = data.findCollection(QString::fromLatin1(collection)))
        for (const Json &line : *records)
            if (bookingText(line, ownerKey) == owner && !bookingDeleted(line))
                lines.push_back(line);
    return lines;
}

// ---- Sales --------------------------------------------------------------------------------------

bool isCompletedSale(const Json &basket) {
    return bookingText(basket, "status") == QLatin1String("3") && !bookingDeleted(basket);
}

void bookSaleLine(BackendData &data, const Json &basket, const Json &line) {
    const QString product = bookingText(line, "product_guid");
    // The stock check comes first, so a line whose product keeps no stock does not use up its key.
    if (!keepsStock(data, product) || !bookOnce(data, QStringLiteral("sale:") + bookingText(line, "guid")))
        return;
    moveStock(data, bookingText(basket, "sguid"), product, -bookingNumber(line, "qty"));
}

// The lines held when the sale completes; a line that arrives later is booked as it comes.
void bookBasket(BackendData &data, const Json &basket) {
    // The order of the two tests matters: an open basket must leave here without claiming its key,
    // or its completion would find the key taken and book no lines.
    if (!isCompletedSale(basket) || !bookOnce(data, QStringLiteral("basket:") + bookingText(basket, "guid")))
        return;
    for (const Json &line : linesOf(data, "basketlines", "basket_guid", bookingText(basket, "guid")))
        bookSaleLine(data, basket, line);
}

void bookBasketLine(BackendData &data, const Json &line) {
    const Json *basket = data.find(QStringLiteral("baskets"), bookingText(line, "basket_guid"));
    if (basket && isCompletedSale(*basket)) {
        // Booking the line writes to the store, so the basket is copied first and does not depend
        // on the found pointer staying valid.
        const Json held = *basket;
        bookSaleLine(data, held, line);
    }
}

// ---- Stock takes --------------------------------------------------------------------------------

bool isCompletedStockTake(const Json &stockTake) {
    const QString status = bookingText(stockTake, "status");
    return (status == QLatin1String("1") || status == QLatin1String("3")) && !bookingDeleted(stockTake);
}

void bookCount(BackendData &data, const Json &stockTake, const Json &line) {
    // An uncounted line returns before bookOnce, so it can still be booked when it is written
    // again as counted.
    if (bookingText(line, "counted") == QLatin1String("0") ||
        !bookOnce(data, QStringLiteral("count:") + bookingText(line, "guid")))
        return;
    // The delta of 0 is unused here, as the count decides the figure: an actual of 12 gives
    // "12.00" whatever the row held before.
    moveStock(data, bookingText(stockTake, "sguid"), bookingText(line, "pguid"), 0,
              bookingNumber(line, "actual"));
}

void bookStockTake(BackendData &data, const Json &stockTake) {
    // The key covers just the walk over the lines held now; a line written after completion
    // reaches bookCount through bookStockTakeLine, under its own key.
    if (!isCompletedStockTake(stockTake) ||
        !bookOnce(data, QStringLiteral("stocktake:") + bookingText(stockTake, "guid")))
        return;
    for (const Json &line : linesOf(data, "stocktakelines", "stocktakeguid", bookingText(stockTake, "guid")))
        bookCount(data, stockTake, line);
}

void bookStockTakeLine(BackendData &data, const Json &line) {
    const Json *stockTake = data.find(QStringLiteral("stocktake"), bookingText(line, "stocktakeguid"));
    if (stockTake && isCompletedStockTake(*stockTake)) {
        const Json held = *stockTake;
        bookCount(data, held, line);
    }
}

// ---- Supplier documents -------------------------------------------------------------------------

QString locationOr(const Json &document, const char *key) {
    // Falls back to the document's own site when the location is empty or is the text "null".
    const QString location = bookingText(document, key);
    return location.isEmpty() || location == QLatin1String("null") ? bookingText(document, "sguid")
                                                                   : location;
}

// The number of a document made here for stock arriving at `site`: the transfer's number with the
// received prefix ("TR-AB3" arrives as "IN-AB3"), or the count of the site's received documents.
QString arrivalNumber(const BackendData &data, const Json &transfer, const QString &site) {
    const QString name = bookingText(transfer, "name");
    if (name.startsWith(QLatin1String("TR-")))
        return QStringLiteral("IN-") + name.mid(3);
    int count = 0;
    if (const std::vector<Json> *documents = data.findCollection(QStringLiteral("supplierorder")))
        for (const Json &document : *documents)
            if (bookingText(document, "sguid") == site && bookingText(document, "type") == QLatin1String("5"))
                ++count;
    // Padded to four digits: with two type 5 documents at the site, the next is "IN-0003". Deleted
    // ones are counted too.
    return QStringLiteral("IN-%1").arg(count + 1, 4, 10, QLatin1Char('0'));
}

// The incoming document of a transfer at its receiving location: a draft of type 5 with copies of
// the transfer's lines, for that location's staff to receive.
void makeArrival(BackendData &data, const Json &transfer, const std::vector<Json> &lines) {
    const QString site = bookingText(transfer, "receiving_location_guid");
    if (site.isEmpty() || site == QLatin1String("null"))
        return;
    const std::string guid = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    Json arrival = transfer;
    // The copy must not inherit the transfer's identity or dates; the guid, id and deleted_at are
    // set anew below.
    for (const char *key : {"id", "created_at", "updated_at", "deleted_at", "supplierguid"})
        arrival.erase(key);
    arrival["guid"] = guid;
    arrival["sguid"] = toStd(site);
    arrival["type"] = 5;
    // As a draft it adds no stock yet. The receiving location is kept from the transfer, so when
    // the draft is later processed with status 1, bookProcessedDocument adds the lines there.
    arrival["status"] = 0;
    arrival["parent_guid"] = transfer.value("guid", Json());
    arrival["name"] = toStd(arrivalNumber(data, transfer, site));
    arrival["id"] = qint64(data.findCollection(QStringLiteral("supplierorder"))->size() + 1);
    arrival["deleted_at"] = nullptr;
    for (const Json &line : lines) {
        Json copy = line;
        for (const char *key : {"id", "created_at", "updated_at", "deleted_at"})
            copy.erase(key);
        copy["guid"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
        copy["order_guid"] = guid;
        // Each copied line points back to the transfer line it came from, as the document does to
        // the transfer.
        copy["parent_guid"] = line.value("guid", Json());
        copy["status"] = 0;
        copy["deleted_at"] = nullptr;
        data.put(QStringLiteral("supplierorderlines"), std::move(copy));
    }
    data.put(QStringLiteral("supplierorder"), std::move(arrival));
}

} // namespace

double heldOnhand(const BackendData &data, const QString &site, const QString &product) {
    const Json *row = onhandRow(data, site, product);
    return row ? bookingNumber(*row, "onhand") : 0.0;
}

// Other collections pass through without effect; supplier documents among them, since those are
// booked when processed, not when written.
void bookWrittenRecord(BackendData &data, const QString &collection, const Json &stored) {
    if (collection == QLatin1String("baskets"))
        bookBasket(data, stored);
    else if (collection == QLatin1String("basketlines"))
        bookBasketLine(data, stored);
    else if (collection == QLatin1String("stocktake"))
        bookStockTake(data, stored);
    else if (collection == QLatin1String("stocktakelines"))
        bookStockTakeLine(data, stored);
}

// The caller must have set the status to 1 before the call, otherwise nothing is booked and no key
// is claimed.
void bookProcessedDocument(BackendData &data, const Json &document) {
    const QString guid = bookingText(document, "guid");
    const QString type = bookingText(document, "type");
    if (bookingDeleted(document) || bookingText(document, "status") != QLatin1String("1"))
        return;
    double sign = 0;
    QString site;
    if (type == QLatin1String("2") || type == QLatin1String("5")) {
        sign = 1;
        site = locationOr(document, "receiving_location_guid");
    } else if (type == QLatin1String("3") || type == QLatin1String("4")) {
        sign = -1;
        site = locationOr(document, "sending_location_guid");
    } else {
        return; // an order books nothing
    }
    // This one key guards the whole document, so processing a transfer twice neither moves its
    // stock again nor makes a second arrival.
    if (!bookOnce(data, QStringLiteral("document:") + guid))
        return;
    const std::vector<Json> lines = linesOf(data, "supplierorderlines", "order_guid", guid);
    for (const Json &line : lines) {
        const QString product = bookingText(line, "product_guid");
        if (keepsStock(data, product))
            moveStock(data, site, product, sign * bookingNumber(line, "qty"));
    }
    // A transfer line of qty 4 has taken 4 off the sending site by now; the receiving site gains
    // them when the arrival is processed. The arrival gets the lines of products without stock as
    // well.
    if (type == QLatin1String("4"))
        makeArrival(data, document, lines);
}

} // namespace vantro::test
