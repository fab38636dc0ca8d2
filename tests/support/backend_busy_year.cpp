#include "support/backend_busy_year.h"

#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cashup.h"
#include "models/community.h"
#include "models/company.h"
#include "models/product.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "support/backend_data.h"

#include <cmath>

namespace vantro::test {

namespace {

// Rounds to two decimals, halves away from zero: 5.478 becomes 547.8, then 548, then 5.48.
double busyYearCents(double amount) {
    return std::round(amount * 100) / 100;
}

std::string busyYearText(const std::optional<QString> &text) {
    return text ? toStd(*text) : std::string();
}

// An amount as the till's forms send it and the back end keeps it: a text.
std::string busyYearAmount(const std::optional<double> &amount) {
    // An unset amount becomes "0.00", not an empty text.
    return toStd(QString::number(amount.value_or(0), 'f', 2));
}

std::string busyYearDate(const std::optional<QDateTime> &at) {
    return at ? toStd(rfc1123Text(*at)) : std::string();
}

} // namespace

// The shape needs at least one site and one cashier when it asks for baskets, and one cashier when
// it asks for cash-ups, because their counts are used as divisors. Zero products gives baskets
// without lines, and zero customers gives baskets without a customer.
BusyShopYear makeBusyShopYear(const BusyShopShape &shape) {
    BusyShopYear year;
    year.start = shape.end.addDays(-365);
    // Kept in 64 bits because it is multiplied by a basket index below: 31,536,000 seconds times
    // 100 already exceeds a 32-bit int.
    const qint64 span = 365LL * 24 * 3600;

    year.company = std::make_shared<Company>();
    year.company->guid = QStringLiteral("c-1");
    year.company->name = QStringLiteral("Busy Shop");
    year.company->isSignedIn = true;
    for (int s = 0; s < shape.sites; ++s) {
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-%1").arg(s + 1);
        site->cguid = year.company->guid;
        site->name = QStringLiteral("Store %1").arg(s + 1);
        site->live = 1;
        // Just the first site is signed in, and likewise the first cashier below.
        site->isSignedIn = s == 0;
        year.sites.push_back(site);
    }
    for (int u = 0; u < shape.cashiers; ++u) {
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("user-%1").arg(u);
        user->cguid = year.company->guid;
        user->fname = QStringLiteral("Cashier");
        user->sname = QString::number(u);
        user->live = true;
        user->isSignedIn = u == 0;
        year.cashiers.push_back(user);
    }
    // The tenders below name "tt-Cash" and "tt-Card" as literals, so renaming an entry here breaks
    // that link. No tender uses Account.
    for (const char *name : {"Cash", "Card", "Account"}) {
        auto type = std::make_shared<TenderType>();
        type->guid = QStringLiteral("tt-") + QLatin1String(name);
        type->cguid = year.company->guid;
        type->name = QString::fromLatin1(name);
        type->category = 0;
        year.tenderTypes.push_back(type);
    }
    for (int p = 0; p < shape.products; ++p) {
        auto product = std::make_shared<Product>();
        product->guid = QStringLiteral("p-%1").arg(p);
        product->cguid = year.company->guid;
        product->name = QStringLiteral("Product %1").arg(p);
        product->sku = QStringLiteral("SKU-%1").arg(1000 + p);
        // Prices run from 10.50 to 49.50 and start again after 40 products. They include VAT, as
        // the division by 1.15 on the next line shows.
        product->sell = 10.5 + p % 40;
        // Cost is 60 percent of the price without VAT: 10.50 / 1.15 * 0.6 is 5.478, kept as 5.48.
        product->cost = busyYearCents(*product->sell / 1.15 * 0.6);
        product->vat = 15;
        product->live = QStringLiteral("1");
        product->type = 1;
        year.products.push_back(product);
    }
    for (int c = 0; c < shape.customers; ++c) {
        auto customer = std::make_shared<Community>();
        customer->guid = QStringLiteral("cu-%1").arg(c);
        customer->cguid = year.company->guid;
        customer->name = QStringLiteral("Customer %1").arg(c);
        customer->email = QStringLiteral("customer%1@example.com").arg(c);
        // The index is padded to four digits, so customer 7 gets "082 555 0007".
        customer->number = QStringLiteral("082 555 %1").arg(c, 4, 10, QLatin1Char('0'));
        customer->type = QStringLiteral("1");
        customer->live = QStringLiteral("1");
        year.customers.push_back(customer);
    }

    year.baskets.reserve(size_t(shape.baskets));
    // Baskets have 1, 2, 3 or 4 lines in turn, 2.5 on average, and one in five has a second
    // tender, hence 6/5 below. These are sizes to reserve, not limits.
    year.lines.reserve(size_t(shape.baskets) * 5 / 2);
    year.tenders.reserve(size_t(shape.baskets) * 6 / 5);
    for (int b = 0; b < shape.baskets; ++b) {
        // Spreads the baskets evenly in time order. The first falls on the start and the last
        // falls short of the full span, since b stays below the basket count.
        const QDateTime at = year.start.addSecs(span * b / shape.baskets);
        const auto &site = year.sites[size_t(b % shape.sites)];
        auto basket = std::make_shared<Basket>();
        basket->guid = QStringLiteral("basket-%1").arg(b);
        basket->sguid = site->guid;
        basket->status = 3;
        // Numbers run on without gaps within each site. With 3 sites, basket 7 belongs to s-2 and
        // is its third sale, so it is "S-s-2-3".
        basket->documentNumber = QStringLiteral("S-%1-%2").arg(*site->guid).arg(b / shape.sites + 1);
        basket->cashierGuid = year.cashiers[size_t(b % shape.cashiers)]->guid;
        // One basket in five has a customer, and dividing by 5 first makes these baskets take the
        // customers in turn: with 3 customers, basket 10 gets cu-2.
        if (b % 5 == 0 && shape.customers > 0)
            basket->communityGuid = year.customers[size_t(b / 5 % shape.customers)]->guid;
        if (b % 10 == 3)
            basket->note = QStringLiteral("Collect at 5pm");
        basket->createdAt = at;
        basket->updatedAt = at;
        double incl = 0;
        double excl = 0;
        double discount = 0;
        for (int i = 0; i < 1 + b % 4 && shape.products > 0; ++i) {
            // Steps of 13 and 7 scatter the products over baskets and lines: with 50 products,
            // basket 2 gets p-26, p-33 and p-40. A small range can repeat a product within a
            // basket; with 7 products a basket's lines share one.
            const auto &product = year.products[size_t((b * 13 + i * 7) % shape.products)];
            auto line = std::make_shared<BasketLine>();
            line->guid = QStringLiteral("line-%1-%2").arg(b).arg(i);
            line->basketGuid = basket->guid;
            line->lineNumber = i + 1;
            line->productGuid = product->guid;
            line->sku = product->sku;
            line->qty = i == 1 ? 2 : 1;
            // The second line is the one with a quantity of 2, and it is discounted by 1.00 a unit
            // in each third basket.
            line->discount = i == 1 && b % 3 == 0 ? 1.0 : 0.0;
            // The line's price is already net of the discount, so incl must not have it taken off
            // again. A 16.50 product discounted by 1.00 sells at 15.50; at qty 2 it adds 31.00 to
            // incl and 2.00 to the discount.
            line->sell = *product->sell - *line->discount;
            line->cost = product->cost;
            line->vat = product->vat;
            line->createdAt = at;
            line->updatedAt = at;
            incl += *line->sell * *line->qty;
            discount += *line->discount * *line->qty;
            excl += *line->sell * *line->qty / 1.15;
            year.lines.push_back(line);
        }
        // As the till completes a sale, its discount holds the lines' discounts.
        basket->discount = busyYearCents(discount);
        // The sums stay unrounded until here, so cents lost on single lines do not add up. An incl
        // of 31.00 gives an excl of 26.96 and a vat of 4.04.
        basket->incl = busyYearCents(incl);
        basket->excl = busyYearCents(excl);
        basket->vat = busyYearCents(incl - excl);
        double tendered = 0;
        for (int t = 0; t < (b % 5 == 0 ? 2 : 1); ++t) {
            auto tender = std::make_shared<Tender>();
            tender->guid = QStringLiteral("tender-%1-%2").arg(b).arg(t);
            tender->sguid = site->guid;
            tender->basketGuid = basket->guid;
            tender->tenderTypeGuid = t == 0 ? QStringLiteral("tt-Cash") : QStringLiteral("tt-Card");
            tender->title = t == 0 ? QStringLiteral("Cash") : QStringLiteral("Card");
            // The amount follows the basket's index, not its total, so a test must not expect the
            // tenders to equal incl.
            tender->amount = 10.0 + b % 90;
            tender->createdAt = at;
            tender->updatedAt = at;
            tendered += *tender->amount;
            year.tenders.push_back(tender);
        }
        basket->tenderTotal = tendered;
        // Basket 0 sells one p-0 at 10.50 and takes two tenders of 10.00, so its change is 9.50.
        // When the tenders come to less than incl, the change is 0.
        basket->tenderChange = tendered > incl ? busyYearCents(tendered - incl) : 0.0;
        year.baskets.push_back(basket);
    }
    for (int c = 0; c < shape.cashUps; ++c) {
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = QStringLiteral("cashup-%1").arg(c);
        // The cash-ups belong to the first site, with an empty guid when the shape has no sites,
        // while their cashiers rotate.
        cashUp->sguid = year.sites.empty() ? QString() : *year.sites.front()->guid;
        cashUp->cashupType = c % 3 == 0 ? 0 : 1;
        cashUp->userGuid = year.cashiers[size_t(c % shape.cashiers)]->guid;
        cashUp->step = 3;
        cashUp->createdAt = year.start.addSecs(span * c / shape.cashUps);
        year.cashUps.push_back(cashUp);
    }
    return year;
}

// Appends straight to the collections without looking for records already there, so a second call
// with the same year would double them. None of these sales goes through stock booking, so on-hand
// figures stay as they were. The cash-ups and signed-in flags are not stored and live just in the
// models.
void putBusyShopYear(BackendData &data, const BusyShopYear &year) {
    const Json companyId = busyYearText(year.company->guid);
    data.records(QStringLiteral("companies"))
        .push_back(Json{{"guid", companyId}, {"company", busyYearText(year.company->name)}});
    for (const auto &site : year.sites)
        data.records(QStringLiteral("sites"))
            .push_back(Json{{"guid", busyYearText(site->guid)},
                            {"cguid", companyId},
                            {"name", busyYearText(site->name)},
                            {"live", site->live.value_or(1)}});
    for (const auto &user : year.cashiers)
        data.records(QStringLiteral("users"))
            .push_back(Json{{"guid", busyYearText(user->guid)},
                            {"cguid", companyId},
                            {"fname", busyYearText(user->fname)},
                            {"sname", busyYearText(user->sname)},
                            {"live", 1}});
    for (const auto &type : year.tenderTypes)
        data.records(QStringLiteral("tender_types"))
            .push_back(Json{{"guid", busyYearText(type->guid)},
                            {"cguid", companyId},
                            {"name", busyYearText(type->name)},
                            {"category", type->category.value_or(0)}});
    // Amounts go in as text with two decimals, while live and type are numbers here although the
    // model holds live as text.
    for (const auto &product : year.products)
        data.records(QStringLiteral("products"))
            .push_back(Json{{"guid", busyYearText(product->guid)},
                            {"cguid", companyId},
                            {"name", busyYearText(product->name)},
                            {"sku", busyYearText(product->sku)},
                            {"cost", busyYearAmount(product->cost)},
                            {"sell", busyYearAmount(product->sell)},
                            {"vat", busyYearAmount(product->vat)},
                            {"live", 1},
                            {"type", 1}});
    for (const auto &customer : year.customers)
        data.records(QStringLiteral("communities"))
            .push_back(Json{{"guid", busyYearText(customer->guid)},
                            {"cguid", companyId},
                            {"name", busyYearText(customer->name)},
                            {"email", busyYearText(customer->email)},
                            {"number", busyYearText(customer->number)},
                            {"type", 1},
                            {"live", 1}});
    std::vector<Json> &baskets = data.records(QStringLiteral("baskets"));
    // Adds to the size already held, so the collection needs to grow at most once for the whole
    // year.
    baskets.reserve(baskets.size() + year.baskets.size());
    for (const auto &basket : year.baskets) {
        // Some keys differ from the model's names: cashier holds the cashier's guid, and in the
        // tenders tender_type_id holds the tender type's guid.
        Json record{{"guid", busyYearText(basket->guid)},
                    {"sguid", busyYearText(basket->sguid)},
                    {"document_number", busyYearText(basket->documentNumber)},
                    {"excl", busyYearAmount(basket->excl)},
                    {"vat", busyYearAmount(basket->vat)},
                    {"incl", busyYearAmount(basket->incl)},
                    {"discount", busyYearAmount(basket->discount)},
                    {"tender_total", busyYearAmount(basket->tenderTotal)},
                    {"tender_change", busyYearAmount(basket->tenderChange)},
                    {"cashier", busyYearText(basket->cashierGuid)},
                    {"status", basket->status.value_or(3)},
                    {"created_at", busyYearDate(basket->createdAt)},
                    {"updated_at", busyYearDate(basket->updatedAt)},
                    {"deleted_at", nullptr}};
        // Note and customer are left out when unset, so a reader meets a missing key here and not
        // an empty text.
        if (basket->note)
            record["note"] = busyYearText(basket->note);
        if (basket->communityGuid)
            record["community_guid"] = busyYearText(basket->communityGuid);
        baskets.push_back(std::move(record));
    }
    std::vector<Json> &lines = data.records(QStringLiteral("basketlines"));
    lines.reserve(lines.size() + year.lines.size());
    // Lines and tenders keep the order in which they were made, so those of one basket stand
    // together, in time order.
    for (const auto &line : year.lines)
        lines.push_back(Json{{"guid", busyYearText(line->guid)},
                             {"basket_guid", busyYearText(line->basketGuid)},
                             {"line_no", line->lineNumber.value_or(1)},
                             {"product_guid", busyYearText(line->productGuid)},
                             {"sku", busyYearText(line->sku)},
                             {"qty", busyYearAmount(line->qty)},
                             {"cost", busyYearAmount(line->cost)},
                             {"sell", busyYearAmount(line->sell)},
                             {"discount", busyYearAmount(line->discount)},
                             {"vat", busyYearAmount(line->vat)},
                             {"created_at", busyYearDate(line->createdAt)},
                             {"updated_at", busyYearDate(line->updatedAt)},
                             {"deleted_at", nullptr}});
    std::vector<Json> &tenders = data.records(QStringLiteral("tenders"));
    tenders.reserve(tenders.size() + year.tenders.size());
    for (const auto &tender : year.tenders)
        tenders.push_back(Json{{"guid", busyYearText(tender->guid)},
                               {"sguid", busyYearText(tender->sguid)},
                               {"basket_guid", busyYearText(tender->basketGuid)},
                               {"tender_type_id", busyYearText(tender->tenderTypeGuid)},
                               {"title", busyYearText(tender->title)},
                               {"amount", busyYearAmount(tender->amount)},
                               {"created_at", busyYearDate(tender->createdAt)},
                               {"updated_at", busyYearDate(tender->updatedAt)},
                               {"deleted_at", nullptr}});
}

} // namespace vantro::test
