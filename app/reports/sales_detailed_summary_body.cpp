/*
 * Checks a store's nested lists and builds the report's page from them, going from store to
 * cashier to category to product lines. checkStore() must have passed each store before
 * setReport() runs, as the building loops walk the values without testing their kinds again. The
 * page is built between start() and finish(), with the cashiers inside a card and the grand total
 * after it.
 */
#include "reports/sales_detailed_summary_body.h"

#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"
#include "reports/v_table_sales_detailed_summary.h"

namespace vantro {

namespace {

QString detailedName(const Json &object, const char *key, const char *absent) {
    return shownAsSent(reportMember(object, key), QString::fromLatin1(absent));
}

} // namespace

SalesDetailedSummaryBody::SalesDetailedSummaryBody(QWidget *parent)
    : ReportPage(parent) {
    setObjectName(QStringLiteral("salesDetailedSummaryBody"));
}

// Absent lists pass, because setReport() skips them as well. Products are an object whose values
// are the lines, and a value that is not itself an object is refused.
void SalesDetailedSummaryBody::checkStore(const Json &store) {
    if (!store.is_object())
        throw TypeError(QStringLiteral("A store of the report is not an object"));
    const Json *cashiers = reportListMember(store, "cashiers", "store's");
    if (!cashiers)
        return;
    for (const Json &cashier : *cashiers) {
        const Json *categories = reportListMember(cashier, "categories", "cashier's");
        if (!categories)
            continue;
        for (const Json &category : *categories) {
            reportObjectMember(category, "category_totals", "category's");
            if (const Json *products = reportObjectMember(category, "products", "category's"))
                for (const Json &line : *products)
                    if (!line.is_object())
                        throw TypeError(QStringLiteral("A product line of the report is not an object"));
        }
    }
}

void SalesDetailedSummaryBody::setReport(const Json &stores, const Json &totals) {
    // Stands in for a category without totals. It is static, so the reference handed to a table
    // does not point to a temporary.
    static const Json noTotals = Json::object();
    // A year of a busy shop is a hundred tables or more: those in sight are made whole at once,
    // the others as they come into sight.
    const ReportSplitTable::MadeOnSight onSight;
    start();
    bool firstStore = true;
    // Dividers go before each store but the first, before each category but a cashier's first, and
    // before each grand total. Two stores, each with one cashier of two categories, get five: one
    // between the stores, one inside each card and one after each card.
    for (const Json &store : stores) {
        if (!firstStore)
            addDivider();
        firstStore = false;
        addHeading(detailedName(store, "site_name", "Unknown Site"), QStringLiteral("site"), 18, true);
        beginCard();
        if (const Json *cashiers = reportMember(store, "cashiers")) {
            for (const Json &cashier : *cashiers) {
                addHeading(detailedName(cashier, "cashier_name", "Unknown Cashier"),
                           QStringLiteral("cashier"), 13, true);
                const Json *categories = reportMember(cashier, "categories");
                // A cashier without categories still shows the name added above.
                if (!categories)
                    continue;
                // Starts afresh for each cashier, so no divider stands between one cashier's last
                // table and the next cashier's name.
                bool firstCategory = true;
                for (const Json &category : *categories) {
                    if (!firstCategory)
                        addDivider();
                    firstCategory = false;
                    addHeading(detailedName(category, "category_name", "Unknown Category"),
                               QStringLiteral("category"), 12, false);
                    // Pointers into the caller's stores, not copies; a category without products
                    // gives an empty list and still gets its table.
                    std::vector<const Json *> lines;
                    if (const Json *products = reportMember(category, "products")) {
                        lines.reserve(products->size());
                        for (const Json &line : *products)
                            lines.push_back(&line);
                    }
                    const Json *categoryTotals = reportMember(category, "category_totals");
                    addTable(
                        new VTableSalesDetailedSummary(lines, categoryTotals ? *categoryTotals : noTotals));
                }
            }
        }
        endCard();
        addDivider();
        addTable(new VTableSalesDetailedSummaryTotals(totals));
    }
    finish();
}

} // namespace vantro
