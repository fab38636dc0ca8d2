/*
 * Builds the tables for customer balances, customer statements and purchases. Each constructor
 * hands its columns to the base class, turns the JSON into rows of text and passes them to
 * setRows, so the cells of a row must follow the order of the columns. Balances and statement
 * amounts go through formatNumberTwoDecimals, while the purchase summary shows its amounts as
 * sent. The balances table also hides columns, according to its content and the window's width.
 */
#include "reports/v_table_purchases.h"

#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"
#include "reports/report_values.h"

#include <QTableView>

namespace vantro {

namespace {
// Position of "Tax Reference" in the balances table, counted from 0. It has to change with the
// column list and the key order there.
constexpr int kTaxReferenceColumn = 4;
} // namespace

VTableCustomerBalances::VTableCustomerBalances(const Json &customers, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Customer"), false, 120, true},
                                             {QStringLiteral("Customer Name"), false, 120, true},
                                             {QStringLiteral("Email"), false, 120, true},
                                             {QStringLiteral("Number"), false, 120},
                                             {QStringLiteral("Tax Reference"), false, 120},
                                             {QStringLiteral("Balance"), true, 120}}),
                       0, parent) {
    setObjectName(QStringLiteral("customerBalancesTable"));
    // The other tables here don't make this call; it is made before any rows are set.
    setSizedToRows(false);
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(customers.size());
    bool anyTaxReference = false;
    for (const Json &customer : customers) {
        QStringList cells;
        for (const char *key : {"customer", "customer_name", "email", "number", "tax_ref"})
            cells << shownAsSent(reportMember(customer, key));
        // Reads the last cell while that is still the tax reference, so it must stay ahead of the
        // line that appends the balance. Text made only of spaces counts as none.
        anyTaxReference = anyTaxReference || !cells.back().trimmed().isEmpty();
        cells << formatNumberTwoDecimals(reportMember(customer, "balance"));
        rows.push_back({cells, false});
    }
    // A tax reference column with none in it gives its width to the names and e-mails.
    figuresView().setColumnHidden(kTaxReferenceColumn, !rows.empty() && !anyTaxReference);
    setRows(std::move(rows), 1);
}

void VTableCustomerBalances::placeColumns(int windowWidth) {
    // Sets the state both ways, so a window that grows again gets the column back. The comparison
    // is strict: at exactly kCompactWidth the column shows.
    figuresView().setColumnHidden(kCustomerNameColumn, windowWidth < ReportScreen::kCompactWidth);
}

VTableCustomerStatement::VTableCustomerStatement(const Json &transactions, const Json *openingBalance,
                                                 const Json *closingBalance, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Date"), false, 150},
                                             {QStringLiteral("Store"), false, 120, true},
                                             {QStringLiteral("Type"), false, 100},
                                             {QStringLiteral("Payment Method"), false, 120},
                                             {QStringLiteral("Doc. No."), false, 120},
                                             {QStringLiteral("Amount"), true, 110}}),
                       0, parent) {
    setObjectName(QStringLiteral("customerStatementTable"));
    std::vector<ReportTableModel::Row> rows;
    // Two more than the transactions, for the opening and closing balance: ten transactions make
    // twelve rows.
    rows.reserve(transactions.size() + 2);
    const QString none;
    // Added whether or not there are transactions, so a statement without them still shows both
    // balances. The four empty texts keep the balance under "Amount", the sixth column.
    rows.push_back(
        {{QStringLiteral("Opening Balance"), none, none, none, none, formatNumberTwoDecimals(openingBalance)},
         false,
         true});
    for (const Json &transaction : transactions) {
        QStringList cells;
        // Five keys for the first five columns, in their order; the amount follows separately
        // because it is formatted as a number.
        for (const char *key : {"date", "site", "type", "tender", "doc_number"})
            cells << shownAsSent(reportMember(transaction, key));
        cells << formatNumberTwoDecimals(reportMember(transaction, "amount"));
        rows.push_back({cells, false});
    }
    rows.push_back(
        {{QStringLiteral("Closing Balance"), none, none, none, none, formatNumberTwoDecimals(closingBalance)},
         false,
         true});
    setRows(std::move(rows), -1);
}

VTablePurchaseSummary::VTablePurchaseSummary(const Json &baskets, const Json &totals, QWidget *parent)
    : ReportSplitTable(new ReportTableModel({{QStringLiteral("Date"), false, 150},
                                             {QStringLiteral("Doc No."), false, 130},
                                             {QStringLiteral("Sell Excl"), true, 100},
                                             {QStringLiteral("VAT"), true, 100},
                                             {QStringLiteral("Sell"), true, 100},
                                             {QStringLiteral("Tenders"), false, 150, true}}),
                       0, parent) {
    setObjectName(QStringLiteral("purchaseSummaryTable"));
    const QString zero = QStringLiteral("0.0");
    // Shared by the basket rows and the total row, so both treat the amounts alike and pass "0.0"
    // as the fallback text. It captures zero by reference, so it must not outlive this
    // constructor.
    auto amounts = [&zero](const Json &row) {
        return QStringList{shownAsSent(reportMember(row, "excl"), zero),
                           shownAsSent(reportMember(row, "vat"), zero),
                           shownAsSent(reportMember(row, "incl"), zero)};
    };
    std::vector<ReportTableModel::Row> rows;
    rows.reserve(baskets.size() + 1);
    for (const Json &basket : baskets) {
        QStringList titles;
        // A basket paid in several ways lists the titles in one cell, in the order sent: "Cash"
        // and "Card" become "Cash, Card". If tenders is absent or not a list, the cell stays
        // empty.
        if (const Json *tenders = reportMember(basket, "tenders"); tenders && tenders->is_array())
            for (const Json &tender : *tenders)
                titles << shownAsSent(reportMember(tender, "title"));
        rows.push_back({QStringList{shownAsSent(reportMember(basket, "created_at")),
                                    shownAsSent(reportMember(basket, "document_number"))} +
                            amounts(basket) + QStringList{titles.join(QStringLiteral(", "))},
                        false});
    }
    // Null or empty totals add no row. The label and one empty text, three amounts and an empty
    // text for "Tenders" fill the six columns.
    if (totals.is_object() && !totals.empty())
        rows.push_back(
            {QStringList{QStringLiteral("Total"), QString()} + amounts(totals) + QStringList{QString()},
             true});
    setRows(std::move(rows), -1);
}

VTablePurchaseDetailedTotal::VTablePurchaseDetailedTotal(const Json &totals, QWidget *parent)
    // One label column as wide as the two of the rows above it, so the figures line up and no
    // empty column stands between.
    : ReportSplitTable(new ReportTableModel({{QString(), false, 240},
                                             {QStringLiteral("Qty"), true, 90},
                                             {QStringLiteral("Sell Excl"), true, 90},
                                             {QStringLiteral("VAT"), true, 90},
                                             {QStringLiteral("Sell"), true, 90}}),
                       0, parent) {
    setObjectName(QStringLiteral("purchaseDetailedTotal"));
    std::vector<ReportTableModel::Row> rows;
    // Without totals the table is left with no rows at all, since the grand total is the only one
    // it can have. The quantity is shown as sent, with "0.0" as its fallback, while the three
    // amounts go through formatToTwoDecimals.
    if (totals.is_object() && !totals.empty())
        rows.push_back({{QStringLiteral("Grand Total"),
                         shownAsSent(reportMember(totals, "qty"), QStringLiteral("0.0")),
                         formatToTwoDecimals(reportMember(totals, "sell_excl")),
                         formatToTwoDecimals(reportMember(totals, "vat")),
                         formatToTwoDecimals(reportMember(totals, "sell"))},
                        true});
    setRows(std::move(rows), -1);
}

} // namespace vantro
