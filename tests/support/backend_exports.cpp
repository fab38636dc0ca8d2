/*
 * Lays a report's JSON out as an ExportDocument and turns such a document into the bytes of a PDF
 * or a workbook. reportDocument() chooses a layout function by the report's title; that function
 * appends sections made of headings, rows and lines above and below the table. A cell holds the
 * text to show and, for figures, the number behind it: the PDF prints the text, the workbook
 * writes the number where there is one. Cells are placed by position, so each row must list its
 * cells in the order of its section's columns. Both writers print a section's group as a title
 * only when it differs from the section before, so sections of one group must follow each other.
 */
#include "support/backend_exports.h"

#include "pdfs/page_frame.h"
#include "support/backend_data.h"
#include "support/backend_zip.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

namespace vantro::test {

namespace {

// ---- Cells --------------------------------------------------------------------------------------

double exportNumber(const Json &value) {
    if (value.is_number())
        return value.get<double>();
    return valueText(value).toDouble();
}

// Two decimals, as the report tables write their amounts.
ExportCell amountCell(const Json &value) {
    // The text is rounded but the number keeps its full value; exportXlsx() does its own rounding.
    // A missing amount shows as "0.00", not as an empty cell.
    const double number = exportNumber(value);
    return {QString::number(number, 'f', 2), number};
}

// The value is already in percent and is not multiplied: 12.5 becomes "12.50%". The number keeps
// the same scale, which the workbook's percent format counts on.
ExportCell percentCell(const Json &value) {
    const double number = exportNumber(value);
    return {QString::number(number, 'f', 2) + QLatin1Char('%'), number, ExportForm::percent};
}

// A value as the screen shows it "as sent" (a quantity of 2 shows as 2).
ExportCell plainNumberCell(const Json &value) {
    // The text is taken unrounded, so "2.5" stays "2.5". For a missing value the text is empty
    // while the number is 0, so the PDF shows nothing where the workbook shows 0.
    return {valueText(value), exportNumber(value), ExportForm::count};
}

// Having no number makes the workbook write a string, so an SKU such as "00123" keeps its leading
// zeros.
ExportCell textCell(const QString &text) {
    return {text, std::nullopt};
}

QString exportText(const Json &record, const char *key, const QString &fallback = QString()) {
    const auto it = record.find(key);
    // Null is treated like a missing key, which Json::value() would not do: its default stands in
    // for an absent key only. An empty text counts as present and does not get the fallback.
    if (it == record.end() || it->is_null())
        return fallback;
    return valueText(*it);
}

// A labelled figure of a line above or below a table: the amount's text as the line shows it, its
// number the value's.
ExportLine::Figure lineFigure(const QString &label, const Json &value, const QString &shown,
                              ExportForm form = ExportForm::money) {
    return {label, {shown, exportNumber(value), form}};
}

// For figures that are rounded for show whatever form they were sent in; a missing value reads
// "0.00".
ExportLine::Figure twoDecimalFigure(const QString &label, const Json &value) {
    return lineFigure(label, value, QString::number(exportNumber(value), 'f', 2));
}

// Marks a leading run of text columns and takes the rest as numeric: numericFrom(2, 4) gives
// false, false, true, true. The second test in the loop keeps a text count larger than the column
// count within the vector.
std::vector<bool> numericFrom(int textColumns, int count) {
    std::vector<bool> numeric(size_t(count), true);
    for (int i = 0; i < textColumns && i < count; ++i)
        numeric[size_t(i)] = false;
    return numeric;
}

// ---- The reports --------------------------------------------------------------------------------

// A section's closing "Total" row, when the report gives totals: "Total" and `blanks` empty text
// cells, then the figures.
template <class Figures>
void addTotalRow(ExportSection &section, const Json &totals, const Figures &figures, int blanks = 0) {
    // Callers pass an empty object when the report has no totals, so those tables end without a
    // total row instead of one full of zeros.
    if (totals.empty())
        return;
    // The true marks the row bold, which the PDF takes for a totals row. With one blank the
    // figures start in the third column, after SKU and product; with none they start in the
    // second.
    ExportRow row{{textCell(QStringLiteral("Total"))}, true};
    for (int i = 0; i < blanks; ++i)
        row.cells.push_back(textCell(QString()));
    figures(totals, row);
    section.rows.push_back(std::move(row));
}

// The closing "Grand Total" section of a report whose first two columns name the row: the totals'
// figures under the same headings.
template <class Figures>
ExportSection grandTotalSection(const QStringList &columns, const Json &totals, const Figures &figures) {
    // Writes to the first two headings, so `columns` must have at least two entries. They are
    // changed in the section's own copy, and the caller's list keeps its headings. Without totals
    // the section would be headings alone, which is why both callers test for them first.
    ExportSection grand;
    grand.columns = columns;
    grand.columns[0] = QStringLiteral("Grand Total");
    grand.columns[1] = QString();
    grand.numeric = numericFrom(2, int(columns.size()));
    addTotalRow(grand, totals, figures, 1);
    return grand;
}

// Makes one section for each category, then a grand total over them.
void inStockSections(const Json &report, std::vector<ExportSection> &sections) {
    const QStringList columns{
        QStringLiteral("SKU"),       QStringLiteral("Product"),   QStringLiteral("Unit Cost"),
        QStringLiteral("Unit Sell"), QStringLiteral("Onhand"),    QStringLiteral("Cost"),
        QStringLiteral("Sell"),      QStringLiteral("GP Amount"), QStringLiteral("GP %")};
    // Product rows, category totals and the grand total share this lambda, so their figures cannot
    // drift apart. It adds six amounts and a percentage, which with the two text cells before them
    // fill the nine columns; a change to the keys needs the same change in `columns`.
    auto figures = [](const Json &row, ExportRow &out) {
        for (const char *key : {"unit_cost", "unit_sell", "onhand", "cost", "sell", "gross_profit"})
            out.cells.push_back(amountCell(row.value(key, Json())));
        out.cells.push_back(percentCell(row.value("gross_profit_percent", Json())));
    };
    const Json categories = report.value("instock", Json::object()).value("categories", Json::array());
    for (const Json &category : categories) {
        ExportSection section;
        section.heading = exportText(category, "name", QStringLiteral("Uncategorized"));
        section.columns = columns;
        section.numeric = numericFrom(2, int(columns.size()));
        // Looping over a JSON object visits its values, so products may come as a list or as an
        // object keyed by anything.
        for (const Json &product : category.value("products", Json::object())) {
            ExportRow row;
            row.cells = {textCell(exportText(product, "sku")), textCell(exportText(product, "name"))};
            figures(product, row);
            section.rows.push_back(std::move(row));
        }
        addTotalRow(section, category.value("totals", Json::object()), figures, 1);
        sections.push_back(std::move(section));
    }
    const Json totals = report.value("totals", Json::object());
    // A report without categories gives an empty document, even when it brings totals.
    if (!categories.empty() && !totals.empty())
        sections.push_back(grandTotalSection(columns, totals, figures));
}

// Each product gets its own section, and the category's name is repeated as the group of each, so
// that it is printed once above the first of them.
void itemAuditSections(const Json &report, std::vector<ExportSection> &sections) {
    for (const Json &category : report.value("categories", Json::array())) {
        for (const Json &product : category.value("products", Json::array())) {
            ExportSection section;
            section.group = exportText(category, "category_name", QStringLiteral("Uncategorized"));
            section.heading = exportText(product, "product_name", QStringLiteral("Unknown Product"));
            // The stock figure shows the text as sent, with "0.00" for a missing one, while its
            // number goes to the workbook as a count and is therefore not rounded to the cent.
            section.before.push_back(ExportLine({lineFigure(
                QStringLiteral("Currently in-stock"), product.value("onhand", Json()),
                exportText(product, "onhand", QStringLiteral("0.00")), ExportForm::count)}));
            section.columns = {QStringLiteral("Date"), QStringLiteral("Movement"), QStringLiteral("Qty")};
            // The movement column is flagged numeric although its cells are texts. The flags reach
            // only the PDF's table columns; the workbook goes by whether a cell has a number, so
            // the movement type is still written as a string there.
            section.numeric = {false, true, true};
            // The opening and closing rows frame the movements even when there are none, and read
            // 0.00 when the report leaves the balance out. The movements keep the order they were
            // sent in.
            section.rows.push_back({{textCell(QStringLiteral("Opening Balance")), textCell(QString()),
                                     amountCell(product.value("opening_balance", Json()))}});
            for (const Json &movement : product.value("movements", Json::array()))
                section.rows.push_back(
                    {{textCell(exportText(movement, "date")), textCell(exportText(movement, "type")),
                      amountCell(movement.value("qty", Json()))}});
            section.rows.push_back({{textCell(QStringLiteral("Closing Balance")), textCell(QString()),
                                     amountCell(product.value("closing_balance", Json()))}});
            sections.push_back(std::move(section));
        }
    }
}

void statementSections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    section.heading = exportText(report, "customer", QStringLiteral("Unknown Customer"));
    section.columns = {QStringLiteral("Date"),     QStringLiteral("Store"),
                       QStringLiteral("Type"),     QStringLiteral("Payment Method"),
                       QStringLiteral("Doc. No."), QStringLiteral("Amount")};
    section.numeric = numericFrom(5, 6);
    // A balance row is the label, four empty cells and the amount, six in all, so that the amount
    // falls under the last heading beside those of the transactions.
    auto balance = [&](const QString &label, const char *key) {
        ExportRow row{{textCell(label)}};
        for (int i = 0; i < 4; ++i)
            row.cells.push_back(textCell(QString()));
        row.cells.push_back(amountCell(report.value(key, Json())));
        section.rows.push_back(std::move(row));
    };
    balance(QStringLiteral("Opening Balance"), "opening_balance");
    for (const Json &entry : report.value("transactions", Json::array()))
        section.rows.push_back(
            {{textCell(exportText(entry, "date")), textCell(exportText(entry, "site")),
              textCell(exportText(entry, "type")), textCell(exportText(entry, "tender")),
              textCell(exportText(entry, "doc_number")), amountCell(entry.value("amount", Json()))}});
    balance(QStringLiteral("Closing Balance"), "closing_balance");
    // The section is added even without transactions, so a customer with none still gets a
    // statement with both balances.
    sections.push_back(std::move(section));
}

void purchaseDetailedSections(const Json &report, std::vector<ExportSection> &sections) {
    const QStringList columns{QStringLiteral("SKU"),       QStringLiteral("Product"), QStringLiteral("Qty"),
                              QStringLiteral("Sell Excl"), QStringLiteral("VAT"),     QStringLiteral("Sell")};
    for (const Json &customer : report.value("customers", Json::array())) {
        // The total is part of the group's text, as in "Ann (Sales Total: 120.50)". It is built
        // once per customer because the sale sections and the closing one must carry exactly the
        // same text to stand under one title.
        const QString group = exportText(customer, "customer_name") + QStringLiteral(" (Sales Total: ") +
                              QString::number(exportNumber(customer.value("sales_total", Json())), 'f', 2) +
                              QLatin1Char(')');
        for (const Json &basket : customer.value("baskets", Json::array())) {
            ExportSection section;
            section.group = group;
            section.heading = exportText(basket, "document_number");
            section.before = {ExportLine(QStringLiteral("Sale Date: ") + exportText(basket, "created_at")),
                              ExportLine(QStringLiteral("Cashier: ") + exportText(basket, "cashier"))};
            section.columns = columns;
            section.numeric = numericFrom(2, 6);
            for (const Json &line : basket.value("basket_lines", Json::array())) {
                QString product = exportText(line, "product_name", QStringLiteral("Unknown Product"));
                // Compared as a number, so "0", "0.00" and a missing discount all add nothing. A
                // discount of "10" is appended as sent, giving "Tea (Disc. 10%)".
                if (exportNumber(line.value("discount", Json())) != 0)
                    product += QStringLiteral(" (Disc. ") + valueText(line.value("discount", Json())) +
                               QStringLiteral("%)");
                section.rows.push_back(
                    {{textCell(exportText(line, "sku")), textCell(product),
                      plainNumberCell(line.value("qty", Json())), amountCell(line.value("sell_excl", Json())),
                      amountCell(line.value("vat", Json())), amountCell(line.value("sell", Json()))}});
            }
            // Read once for two uses: the bold row, which is left out when there are no totals,
            // and the discount and VAT below the table, which are then shown as 0.00.
            const Json totals = basket.value("basket_line_totals", Json::object());
            if (!totals.empty())
                section.rows.push_back(
                    {{textCell(QStringLiteral("Total")), textCell(QString()),
                      plainNumberCell(totals.value("qty", Json())),
                      amountCell(totals.value("sell_excl", Json())), amountCell(totals.value("vat", Json())),
                      amountCell(totals.value("sell", Json()))},
                     true});
            // Discount and VAT come from the line totals, the total including VAT from the sale
            // itself. Each ExportLine is one printed line, so these three stand side by side while
            // every tender gets a line of its own.
            section.after.push_back(
                ExportLine({twoDecimalFigure(QStringLiteral("Discount"), totals.value("discount", Json())),
                            twoDecimalFigure(QStringLiteral("VAT"), totals.value("vat", Json())),
                            twoDecimalFigure(QStringLiteral("Total Incl."), basket.value("incl", Json()))}));
            for (const Json &tender : basket.value("tenders", Json::array()))
                section.after.push_back(ExportLine(
                    {twoDecimalFigure(exportText(tender, "title"), tender.value("amount", Json()))}));
            section.after.push_back(ExportLine(
                {twoDecimalFigure(QStringLiteral("Tendered Total"), basket.value("tender_total", Json()))}));
            section.after.push_back(ExportLine(
                {twoDecimalFigure(QStringLiteral("Change"), basket.value("tender_change", Json()))}));
            sections.push_back(std::move(section));
        }
        const Json totals = customer.value("totals", Json::object());
        ExportSection grand;
        grand.group = group;
        // The first two headings are blank because the label "Grand Total" stands in the row. The
        // section has the customer's group but no heading, and is added even without totals,
        // leaving just the column headings.
        grand.columns = {QString(),
                         QString(),
                         QStringLiteral("Qty"),
                         QStringLiteral("Sell Excl"),
                         QStringLiteral("VAT"),
                         QStringLiteral("Sell")};
        grand.numeric = numericFrom(2, 6);
        if (!totals.empty())
            grand.rows.push_back(
                {{textCell(QStringLiteral("Grand Total")), textCell(QString()),
                  plainNumberCell(totals.value("qty", Json())), amountCell(totals.value("sell_excl", Json())),
                  amountCell(totals.value("vat", Json())), amountCell(totals.value("sell", Json()))},
                 true});
        sections.push_back(std::move(grand));
    }
}

void lowStockSections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    section.columns = {QStringLiteral("SKU"), QStringLiteral("Product"), QStringLiteral("Threshold"),
                       QStringLiteral("Onhand")};
    section.numeric = numericFrom(2, 4);
    for (const Json &row : report.value("low_stock", Json::array()))
        section.rows.push_back({{textCell(exportText(row, "sku")), textCell(exportText(row, "name")),
                                 amountCell(row.value("low_stock_warning_amount", Json())),
                                 amountCell(row.value("onhand", Json()))}});
    // Added even when nothing is low, so that the export still shows the column headings.
    sections.push_back(std::move(section));
}

// These headings and the keys in addMovementAmounts() must keep the same order and number; the
// movement and supplier summaries both append the two as a pair.
QStringList movementAmountColumns() {
    return {QStringLiteral("Excl."), QStringLiteral("VAT"), QStringLiteral("Incl.")};
}

void addMovementAmounts(const Json &row, ExportRow &out) {
    for (const char *key : {"excl", "vat", "incl"})
        out.cells.push_back(amountCell(row.value(key, Json())));
}

void movementSummarySections(const Json &report, std::vector<ExportSection> &sections) {
    for (const Json &entry : report.value("movements", Json::array())) {
        ExportSection section;
        section.heading = exportText(entry, "type", QStringLiteral("Unknown Movement"));
        // The store heading and the three amounts make the four columns numericFrom(1, 4)
        // describes. The total row needs no blanks, as its label takes the store's place.
        section.columns = QStringList{QStringLiteral("Store")} + movementAmountColumns();
        section.numeric = numericFrom(1, 4);
        for (const Json &site : entry.value("sites", Json::array())) {
            ExportRow row{{textCell(exportText(site, "site"))}};
            addMovementAmounts(site, row);
            section.rows.push_back(std::move(row));
        }
        addTotalRow(section, entry.value("totals", Json::object()), addMovementAmounts);
        sections.push_back(std::move(section));
    }
}

void supplierSummarySections(const Json &report, std::vector<ExportSection> &sections) {
    // Here "movements" lists stores, each with its movement types, whereas the movement summary
    // finds types with their stores under the same key. Each pair of store and type becomes a
    // section, grouped by store.
    for (const Json &store : report.value("movements", Json::array()))
        for (const Json &group : store.value("types", Json::array())) {
            ExportSection section;
            section.group = exportText(store, "site", QStringLiteral("Unknown Site"));
            section.heading = exportText(group, "type", QStringLiteral("Unknown Movement"));
            section.columns = QStringList{QStringLiteral("Date"), QStringLiteral("Supplier"),
                                          QStringLiteral("Reference"), QStringLiteral("Lines")} +
                              movementAmountColumns();
            section.numeric = numericFrom(3, 7);
            // A count of lines is shown without decimals, "3" rather than "3.00", and marked as a
            // count so that the workbook does not give it the money format. It serves the order
            // rows and the total row alike.
            auto lines = [](const Json &row) {
                const double number = exportNumber(row.value("lines", Json()));
                return ExportCell{QString::number(number, 'f', 0), number, ExportForm::count};
            };
            for (const Json &order : group.value("orders", Json::array())) {
                ExportRow row{{textCell(exportText(order, "created_at")),
                               textCell(exportText(order, "supplier")),
                               textCell(exportText(order, "reference")), lines(order)}};
                addMovementAmounts(order, row);
                section.rows.push_back(std::move(row));
            }
            const Json totals = group.value("totals", Json::object());
            if (!totals.empty()) {
                // The label and two empty cells cover date, supplier and reference, so that the
                // number of lines lands in the fourth column and the amounts in the last three.
                ExportRow row{{textCell(QStringLiteral("Total")), textCell(QString()), textCell(QString()),
                               lines(totals)},
                              true};
                addMovementAmounts(totals, row);
                section.rows.push_back(std::move(row));
            }
            sections.push_back(std::move(section));
        }
}

void customerBalanceSections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    section.columns = {QStringLiteral("Customer"),      QStringLiteral("Customer Name"),
                       QStringLiteral("Email"),         QStringLiteral("Number"),
                       QStringLiteral("Tax Reference"), QStringLiteral("Balance")};
    // The number and tax reference are text columns too, so only the balance, the sixth, is
    // numeric.
    section.numeric = numericFrom(5, 6);
    for (const Json &row : report.value("customers", Json::array()))
        section.rows.push_back(
            {{textCell(exportText(row, "customer")), textCell(exportText(row, "customer_name")),
              textCell(exportText(row, "email")), textCell(exportText(row, "number")),
              textCell(exportText(row, "tax_ref")), amountCell(row.value("balance", Json()))}});
    sections.push_back(std::move(section));
}

void purchaseSummarySections(const Json &report, std::vector<ExportSection> &sections) {
    for (const Json &customer : report.value("customers", Json::array())) {
        ExportSection section;
        section.heading = exportText(customer, "customer_name", QStringLiteral("Unknown Customer"));
        section.before.push_back(
            ExportLine({lineFigure(QStringLiteral("Total Sales"), customer.value("sales_total", Json()),
                                   exportText(customer, "sales_total", QStringLiteral("0.00")))}));
        section.columns = {QStringLiteral("Date"), QStringLiteral("Doc No."), QStringLiteral("Sell Excl"),
                           QStringLiteral("VAT"),  QStringLiteral("Sell"),    QStringLiteral("Tenders")};
        // Written out because numericFrom() can only mark text columns at the start, and here the
        // tenders follow the amounts as text.
        section.numeric = {false, false, true, true, true, false};
        for (const Json &basket : customer.value("baskets", Json::array())) {
            // A sale paid in two ways lists both in one cell, as in "Cash, Card"; a sale without
            // tenders gets an empty cell.
            QStringList titles;
            for (const Json &tender : basket.value("tenders", Json::array()))
                titles << exportText(tender, "title");
            section.rows.push_back(
                {{textCell(exportText(basket, "created_at")), textCell(exportText(basket, "document_number")),
                  amountCell(basket.value("excl", Json())), amountCell(basket.value("vat", Json())),
                  amountCell(basket.value("incl", Json())), textCell(titles.join(QStringLiteral(", ")))}});
        }
        const Json totals = customer.value("totals", Json::object());
        if (!totals.empty())
            section.rows.push_back(
                {{textCell(QStringLiteral("Total")), textCell(QString()),
                  amountCell(totals.value("excl", Json())), amountCell(totals.value("vat", Json())),
                  amountCell(totals.value("incl", Json())), textCell(QString())},
                 true});
        sections.push_back(std::move(section));
    }
}

void salesSummarySections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    section.columns = {QStringLiteral("Store"), QStringLiteral("Total Sales"), QStringLiteral("Discount"),
                       QStringLiteral("Cost"),  QStringLiteral("Sell Excl"),   QStringLiteral("VAT"),
                       QStringLiteral("Sell"),  QStringLiteral("GP Amount"),   QStringLiteral("GP %")};
    section.numeric = numericFrom(1, 9);
    // Adds a count, six amounts and a percentage, eight cells that follow the store's name to fill
    // the nine columns. The count keeps the form it was sent in; the amounts get two decimals.
    auto figures = [](const Json &row, ExportRow &out) {
        out.cells.push_back(plainNumberCell(row.value("total_sales", Json())));
        for (const char *key : {"discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
            out.cells.push_back(amountCell(row.value(key, Json())));
        out.cells.push_back(percentCell(row.value("gp_percent", Json())));
    };
    for (const Json &site : report.value("sites", Json::array())) {
        ExportRow row{{textCell(exportText(site, "site_name"))}};
        figures(site, row);
        section.rows.push_back(std::move(row));
    }
    // For this report the section is added whether or not there are stores, and the totals follow
    // even if the list is empty.
    addTotalRow(section, report.value("totals", Json::object()), figures);
    sections.push_back(std::move(section));
}

// A sale as the audit and the per-customer report show it: its number, date and cashier, its lines
// with their totals, then its discount, VAT, total and tenders.
ExportSection saleSection(const QString &group, const Json &basket) {
    ExportSection section;
    section.group = group;
    section.heading = exportText(basket, "document_number");
    section.before = {ExportLine(QStringLiteral("Sale Date: ") + exportText(basket, "created_at")),
                      ExportLine(QStringLiteral("Cashier: ") + exportText(basket, "cashier"))};
    section.columns = {QStringLiteral("SKU"),  QStringLiteral("Product"),   QStringLiteral("Qty"),
                       QStringLiteral("Cost"), QStringLiteral("Sell Excl"), QStringLiteral("VAT"),
                       QStringLiteral("Sell"), QStringLiteral("GP Amount"), QStringLiteral("GP %")};
    section.numeric = numericFrom(2, 9);
    // Used for the lines and their total, so both must have the same keys in the report. Seven
    // figures follow the SKU and product name.
    auto figures = [](const Json &row, ExportRow &out) {
        out.cells.push_back(plainNumberCell(row.value("qty", Json())));
        for (const char *key : {"cost", "sell_excl", "vat", "sell", "gp_amount"})
            out.cells.push_back(amountCell(row.value(key, Json())));
        out.cells.push_back(percentCell(row.value("gp_percent", Json())));
    };
    for (const Json &line : basket.value("basket_lines", Json::array())) {
        QString product = exportText(line, "product_name", QStringLiteral("Unknown Product"));
        if (exportNumber(line.value("discount", Json())) != 0)
            product +=
                QStringLiteral(" (Disc. ") + valueText(line.value("discount", Json())) + QStringLiteral("%)");
        const QString note = exportText(line, "line_note");
        // Some notes hold the word "null" as text, which exportText() does not treat as missing,
        // so it is left out here by name. A real note follows the discount: "Tea (Disc. 10%) Note:
        // gift".
        if (!note.isEmpty() && note != QLatin1String("null"))
            product += QStringLiteral(" Note: ") + note;
        ExportRow row{{textCell(exportText(line, "sku")), textCell(product)}};
        figures(line, row);
        section.rows.push_back(std::move(row));
    }
    const Json totals = basket.value("basket_line_totals", Json::object());
    addTotalRow(section, totals, figures, 1);
    // The amounts as the screen shows them (as sent), numbers in a workbook.
    const auto asSent = [](const QString &label, const Json &record, const char *key,
                           const QString &fallback) {
        return lineFigure(label, record.value(key, Json()), exportText(record, key, fallback));
    };
    // Only the discount is rounded for show. The others keep their sent text, so an `incl` of
    // "99.5" prints as 99.5 in the PDF, while the workbook takes the number and shows 99.50.
    section.after.push_back(ExportLine(
        {twoDecimalFigure(QStringLiteral("Discount"), totals.value("discount", Json())),
         asSent(QStringLiteral("VAT"), totals, "vat", QStringLiteral("0.00")),
         asSent(QStringLiteral("Total Incl."), basket, "incl", QStringLiteral("0.00"))}));
    // A tender without an amount shows an empty text in the PDF, not "0.00" like the sums around
    // it; its number is still 0.
    for (const Json &tender : basket.value("tenders", Json::array()))
        section.after.push_back(
            ExportLine({asSent(exportText(tender, "title"), tender, "amount", QString())}));
    section.after.push_back(ExportLine(
        {asSent(QStringLiteral("Tendered Total"), basket, "tender_total", QStringLiteral("0.00"))}));
    section.after.push_back(
        ExportLine({asSent(QStringLiteral("Change"), basket, "tender_change", QStringLiteral("0.00"))}));
    return section;
}

void salesAuditSections(const Json &report, std::vector<ExportSection> &sections) {
    for (const Json &site : report.value("sites", Json::array())) {
        const QString name = exportText(site, "site_name");
        for (const Json &basket : site.value("baskets", Json::array()))
            sections.push_back(saleSection(name, basket));
        const Json totals = site.value("site_totals", Json::object());
        // The store's total has a discount column that the sale tables lack, so it needs its own
        // ten headings and cannot reuse theirs.
        ExportSection grand;
        grand.group = name;
        grand.columns = {QStringLiteral("Grand Total"), QString(),
                         QStringLiteral("Qty"),         QStringLiteral("Discount"),
                         QStringLiteral("Cost"),        QStringLiteral("Sell Excl"),
                         QStringLiteral("VAT"),         QStringLiteral("Sell"),
                         QStringLiteral("GP Amount"),   QStringLiteral("GP %")};
        grand.numeric = numericFrom(2, 10);
        // The row is labelled with the store's name, as "Grand Total" is already the heading above
        // it. Unlike the tables that go through addTotalRow(), it is added even when the totals
        // are missing, with an empty quantity and zeros.
        ExportRow row{{textCell(name), textCell(QString()), plainNumberCell(totals.value("qty", Json()))},
                      true};
        for (const char *key : {"discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
            row.cells.push_back(amountCell(totals.value(key, Json())));
        row.cells.push_back(percentCell(totals.value("gp_percent", Json())));
        grand.rows.push_back(std::move(row));
        sections.push_back(std::move(grand));
    }
}

void salesPerCustomerSections(const Json &report, std::vector<ExportSection> &sections) {
    for (const Json &customer : report.value("customers", Json::array())) {
        // The account total is joined to the name as the group's title, with two decimals. A
        // customer without sales adds no section, so neither name nor total appears.
        const QString name =
            exportText(customer, "customer_name", QStringLiteral("Unknown Customer")) +
            QStringLiteral(" (Account Sale Total: ") +
            QString::number(exportNumber(customer.value("account_sale_total", Json())), 'f', 2) +
            QLatin1Char(')');
        for (const Json &basket : customer.value("baskets", Json::array()))
            sections.push_back(saleSection(name, basket));
    }
}

void salesDailySections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    QStringList tenders;
    const Json days = report.value("days", Json::object());
    // A first pass collects the tender names, since the columns must be known before any row is
    // built. With Card and Cash on one day and Account and Cash on the next, the columns become
    // Card, Cash, Account: each name once, where it was first seen.
    for (const Json &day : days) {
        const Json amounts = day.value("tenders", Json::object());
        for (auto it = amounts.begin(); it != amounts.end(); ++it)
            if (!tenders.contains(fromStd(it.key())))
                tenders << fromStd(it.key());
    }
    section.columns = QStringList{QStringLiteral("Date"), QStringLiteral("Sales")} + tenders +
                      QStringList{QStringLiteral("Discount"), QStringLiteral("Total"),
                                  QStringLiteral("GP Amount"), QStringLiteral("GP %")};
    // The number of columns depends on the tenders: three of them give 2 + 3 + 4 = 9, so the flags
    // are sized from the finished list.
    section.numeric = numericFrom(1, int(section.columns.size()));
    auto figures = [&tenders](const Json &day, ExportRow &row) {
        row.cells.push_back(plainNumberCell(day.value("sales", Json())));
        const Json amounts = day.value("tenders", Json::object());
        // Goes by the collected names, not by the day's own tenders, so a day without card sales
        // gets 0.00 under Card and its later cells stay in their columns. A tender found only in
        // the report's totals has no column and is not shown.
        for (const QString &tender : tenders)
            row.cells.push_back(amountCell(amounts.value(toStd(tender), Json(0.0))));
        for (const char *key : {"discount", "total", "gp_amount"})
            row.cells.push_back(amountCell(day.value(key, Json())));
        row.cells.push_back(percentCell(day.value("gp_percent", Json())));
    };
    // Uses iterators because the date is the key of each entry, which a plain loop over the values
    // would not give.
    for (auto it = days.begin(); it != days.end(); ++it) {
        ExportRow row{{textCell(fromStd(it.key()))}};
        figures(it.value(), row);
        section.rows.push_back(std::move(row));
    }
    addTotalRow(section, report.value("totals", Json::object()), figures);
    sections.push_back(std::move(section));
}

void salesDetailedSections(const Json &report, std::vector<ExportSection> &sections) {
    const QStringList columns{QStringLiteral("SKU"),       QStringLiteral("Product"),  QStringLiteral("Qty"),
                              QStringLiteral("On Hand"),   QStringLiteral("Discount"), QStringLiteral("Cost"),
                              QStringLiteral("Sell Excl"), QStringLiteral("VAT"),      QStringLiteral("Sell"),
                              QStringLiteral("GP Amount"), QStringLiteral("GP %")};
    // Eight amounts and a percentage follow the SKU and name, making eleven cells. The quantity
    // and stock are given two decimals here, unlike in the sale tables.
    auto figures = [](const Json &row, ExportRow &out) {
        for (const char *key : {"qty", "onhand", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
            out.cells.push_back(amountCell(row.value(key, Json())));
        out.cells.push_back(percentCell(row.value("gp_percent", Json())));
    };
    for (const Json &site : report.value("sites", Json::array()))
        for (const Json &cashier : site.value("cashiers", Json::array()))
            for (const Json &category : cashier.value("categories", Json::array())) {
                ExportSection section;
                // Store and cashier together form the group, as in "Main - Ann", so a cashier who
                // worked in two stores appears under each.
                section.group = exportText(site, "site_name") + QStringLiteral(" - ") +
                                exportText(cashier, "cashier_name");
                section.heading = exportText(category, "category_name", QStringLiteral("Uncategorized"));
                section.columns = columns;
                section.numeric = numericFrom(2, int(columns.size()));
                for (const Json &product : category.value("products", Json::object())) {
                    ExportRow row{{textCell(exportText(product, "sku")),
                                   textCell(exportText(product, "product_name"))}};
                    figures(product, row);
                    section.rows.push_back(std::move(row));
                }
                addTotalRow(section, category.value("category_totals", Json::object()), figures, 1);
                sections.push_back(std::move(section));
            }
    // These are the report's own totals, over all stores and cashiers; they are taken as sent and
    // not added up here.
    const Json totals = report.value("totals", Json::object());
    if (!totals.empty())
        sections.push_back(grandTotalSection(columns, totals, figures));
}

void topProductsSections(const Json &report, std::vector<ExportSection> &sections) {
    // The list lies two levels down, under "categories" twice. The defaults cover either key being
    // absent, which leaves the document without sections.
    const Json categories = report.value("categories", Json::object()).value("categories", Json::array());
    for (const Json &category : categories) {
        ExportSection section;
        section.heading = exportText(category, "name", QStringLiteral("Uncategorized"));
        section.columns = {QStringLiteral("Rank"),       QStringLiteral("SKU"),
                           QStringLiteral("Product"),    QStringLiteral("Onhand"),
                           QStringLiteral("Total Sold"), QStringLiteral("GP Amount"),
                           QStringLiteral("GP %")};
        section.numeric = {false, false, false, true, true, true, true};
        // The products are copied into a vector because a JSON object is ordered by its keys, not
        // by rank, and cannot be sorted in place.
        std::vector<Json> products;
        for (const Json &product : category.value("products", Json::object()))
            products.push_back(product);
        // Ranks are compared as numbers, so that 10 comes after 9 even when they are sent as
        // texts. A missing rank counts as 0 and comes first; equal ranks keep their order, which
        // is why the sort is stable.
        std::stable_sort(products.begin(), products.end(), [](const Json &a, const Json &b) {
            return exportNumber(a.value("rank", Json())) < exportNumber(b.value("rank", Json()));
        });
        for (const Json &product : products) {
            const Json onhand = product.value("onhand", Json());
            section.rows.push_back(
                {{plainNumberCell(product.value("rank", Json())), textCell(exportText(product, "sku")),
                  textCell(exportText(product, "name")),
                  onhand.is_null() ? textCell(QString()) : plainNumberCell(onhand),
                  amountCell(product.value("total_sold", Json())),
                  amountCell(product.value("gp_amount", Json())),
                  amountCell(product.value("gp_percent", Json()))}});
        }
        sections.push_back(std::move(section));
    }
}

void topCustomersSections(const Json &report, std::vector<ExportSection> &sections) {
    ExportSection section;
    section.columns = {QStringLiteral("Rank"), QStringLiteral("Customer"), QStringLiteral("Sale Count"),
                       QStringLiteral("Total Value"), QStringLiteral("Average Value")};
    section.numeric = {false, false, true, true, true};
    // The customers are listed in the order sent, without sorting by rank as the products are.
    for (const Json &customer : report.value("customers", Json::array()))
        section.rows.push_back(
            {{plainNumberCell(customer.value("rank", Json())), textCell(exportText(customer, "name")),
              amountCell(customer.value("sale_count", Json())),
              amountCell(customer.value("total_value", Json())),
              amountCell(customer.value("avg_value", Json()))}});
    sections.push_back(std::move(section));
}

// ---- PDF ----------------------------------------------------------------------------------------

QByteArray documentPdf(const ExportDocument &document) {
    using namespace vantro::pdf;
    std::vector<BlockPtr> body;
    body.push_back(
        documentHeader(DocumentHeader{std::nullopt,
                                      document.location,
                                      document.title,
                                      {infoColumn({{QStringLiteral("PERIOD"), document.period},
                                                   {QStringLiteral("LOCATION"), document.location}})},
                                      std::nullopt}));
    QString group;
    for (const ExportSection &section : document.sections) {
        // The last group is remembered even when it is empty, so a section without a group between
        // two of the same group makes the title appear again after it.
        if (!section.group.isEmpty() && section.group != group) {
            body.push_back(spacer(1, 14));
            body.push_back(keepWithNext(text(section.group, styles::title)));
        }
        group = section.group;
        body.push_back(spacer(1, 10));
        if (!section.heading.isEmpty())
            body.push_back(keepWithNext(text(section.heading, styles::total)));
        for (const ExportLine &line : section.before)
            body.push_back(keepWithNext(text(line.shown(), styles::value)));
        // A section without headings ends here: its rows and the lines below them are not printed.
        if (section.columns.isEmpty())
            continue;
        std::vector<TableColumn> columns;
        // The second column, which holds the product name in the stock and sale tables, gets 2
        // where the others get 1. Flags missing at the end of `numeric` count as text, so a short
        // list is not read past its end.
        for (qsizetype i = 0; i < section.columns.size(); ++i)
            columns.push_back({section.columns[i], i == 1 ? 2 : 1,
                               size_t(i) < section.numeric.size() && section.numeric[size_t(i)]});
        body.push_back(keepWithNext(tableHeadBand(columns)));
        for (const ExportRow &row : section.rows) {
            QStringList cells;
            for (const ExportCell &cell : row.cells)
                cells << cell.text;
            // Fits each row to the headings: four cells under six columns gain two empty ones, and
            // cells beyond the last heading are cut off.
            while (cells.size() < section.columns.size())
                cells << QString();
            cells = cells.mid(0, section.columns.size());
            body.push_back(tableTextRow(columns, cells, row.bold ? RowKind::Totals : RowKind::Ordinary));
        }
        for (const ExportLine &line : section.after)
            body.push_back(text(line.shown(), styles::value));
    }
    PdfDocument pdf;
    pdf.addRun(documentRun(std::move(body), DocumentFooter{}));
    return pdf.toBytes();
}

} // namespace

ExportDocument reportDocument(const QString &type, const Json &report) {
    ExportDocument document;
    document.title = type;
    // Set before the choice, so that only the final else, for a title no layout knows, takes it
    // back. Titles must match exactly, including their capitals, and an unknown one leaves a
    // document with its title and no sections.
    document.laidOut = true;
    if (type == QLatin1String("In Stock"))
        inStockSections(report, document.sections);
    else if (type == QLatin1String("Item Audit"))
        itemAuditSections(report, document.sections);
    else if (type == QLatin1String("Customer Statement"))
        statementSections(report, document.sections);
    else if (type == QLatin1String("Purchase Detailed"))
        purchaseDetailedSections(report, document.sections);
    else if (type == QLatin1String("Low Stock"))
        lowStockSections(report, document.sections);
    else if (type == QLatin1String("Movement Summary"))
        movementSummarySections(report, document.sections);
    else if (type == QLatin1String("Supplier Summary"))
        supplierSummarySections(report, document.sections);
    else if (type == QLatin1String("Customer Balances"))
        customerBalanceSections(report, document.sections);
    else if (type == QLatin1String("Purchase Summary"))
        purchaseSummarySections(report, document.sections);
    else if (type == QLatin1String("Sales Summary"))
        salesSummarySections(report, document.sections);
    else if (type == QLatin1String("Sales Audit"))
        salesAuditSections(report, document.sections);
    else if (type == QLatin1String("Sales Per Customer"))
        salesPerCustomerSections(report, document.sections);
    else if (type == QLatin1String("Sales Daily Summary"))
        salesDailySections(report, document.sections);
    else if (type == QLatin1String("Sales Detailed Summary"))
        salesDetailedSections(report, document.sections);
    else if (type == QLatin1String("Top Products"))
        topProductsSections(report, document.sections);
    else if (type == QLatin1String("Top Customers"))
        topCustomersSections(report, document.sections);
    else
        document.laidOut = false;
    return document;
}

QString ExportLine::shown() const {
    // A line is either plain text or figures, and its text is ignored once it has figures. Two
    // figures read "VAT: 1.50  Total Incl.: 11.50", parted by two spaces. The workbook does not
    // use this, as it gives each label and amount a cell of its own.
    if (figures.empty())
        return text;
    QStringList parts;
    for (const Figure &figure : figures)
        parts << figure.label + QStringLiteral(": ") + figure.amount.text;
    return parts.join(QStringLiteral("  "));
}

QByteArray exportPdf(const ExportDocument &document) {
    return documentPdf(document);
}

namespace {

// The writer prints a number cell's value with 16 significant digits, so that 96.82 reads
// "96.81999999999999" in the sheet: each number is written again in the shortest form that reads
// back as the same value. The archive is sent with stored entries.
QByteArray withShortestNumbers(const QByteArray &workbook) {
    ZipEntries entries = zipEntries(workbook);
    // Bytes that yield no entries are handed back as they came.
    if (entries.isEmpty())
        return workbook;
    // Matches only cells whose tag has a reference and perhaps a style, directly followed by the
    // value. String cells also carry a type attribute, and their value is an index into the shared
    // strings; they fail to match and so stay untouched.
    static const QRegularExpression numberCell(
        QStringLiteral(R"re((<c r="[A-Z]+[0-9]+"(?: s="[0-9]+")?><v>)([^<]*)(</v>))re"));
    for (auto &[name, content] : entries) {
        if (!name.startsWith("xl/worksheets/"))
            continue;
        const QString sheet = QString::fromUtf8(content);
        QString out;
        // The end of the last number copied. Each round appends the sheet's text from there up to
        // the next number and then the number in its new form; the tail after the loop adds the
        // rest, so all but the numbers is kept as it was.
        qsizetype last = 0;
        for (const QRegularExpressionMatch &match : numberCell.globalMatch(sheet)) {
            bool ok = false;
            const double value = match.captured(2).toDouble(&ok);
            out += QStringView(sheet).mid(last, match.capturedStart(2) - last);
            // A value that cannot be read as a number is copied as it stands.
            out += ok ? QString::number(value, 'g', QLocale::FloatingPointShortest) : match.captured(2);
            last = match.capturedEnd(2);
        }
        out += QStringView(sheet).mid(last);
        // `content` refers to the entry itself, so this replaces the sheet in `entries` before
        // they are packed again.
        content = out.toUtf8();
    }
    return storedZip(entries);
}

} // namespace

QByteArray exportXlsx(const ExportDocument &document) {
    // The workbook library writes to a path, so the file is made in a temporary folder and read
    // back. The folder goes when the function returns, by which time the bytes are in memory. An
    // empty result means that some step failed.
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return {};
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format *title = workbook_add_format(workbook);
    format_set_bold(title);
    format_set_font_size(title, 14);
    // Money and percentages are numbers rounded to the cent (a sum of doubles such as
    // 96.81999999999999 is written as 96.82) in a two-decimal format; counts and quantities keep
    // the form they were sent in, as the screen shows them.
    const auto numberFormat = [workbook](const char *form, bool isBold) {
        // Each call makes a new format in the workbook, so the six that are needed are made once,
        // in the table below, and not for each cell. The workbook owns them.
        lxw_format *format = workbook_add_format(workbook);
        if (form)
            format_set_num_format(format, form);
        if (isBold)
            format_set_bold(format);
        return format;
    };
    const auto formOf = [&](ExportForm form, bool isBold) {
        // The part after the semicolon is for negative amounts: 1234.5 shows as 1,234.50 and -5 as
        // -5.00.
        static const char *const money = "#,##0.00;-#,##0.00";
        // The percent sign is quoted to make it plain text. Unquoted, it would have the
        // spreadsheet multiply by 100 and show 12.5 as 1250.00%.
        static const char *const percent = "0.00\"%\"";
        switch (form) {
        case ExportForm::money:
            return numberFormat(money, isBold);
        case ExportForm::percent:
            return numberFormat(percent, isBold);
        case ExportForm::count:
            break;
        }
        return numberFormat("General", isBold);
    };
    // Indexed by int(form) and then by bold, so the rows must stand in the order of the enum's
    // values: a form added or moved there needs the same change here.
    lxw_format *const forms[3][2] = {{formOf(ExportForm::money, false), formOf(ExportForm::money, true)},
                                     {formOf(ExportForm::percent, false), formOf(ExportForm::percent, true)},
                                     {formOf(ExportForm::count, false), formOf(ExportForm::count, true)}};
    // The cell must have a number, as the optional is read without a check; both callers test it
    // first.
    const auto cellNumber = [](const ExportCell &cell) {
        if (cell.form == ExportForm::count)
            return *cell.number;
        // For 96.81999999999999 the product rounds to 9682 and gives 96.82. For -0.004 it rounds
        // to minus zero, which equals 0.0 and is replaced by a plain zero.
        const double cents = std::round(*cell.number * 100.0);
        return cents == 0.0 ? 0.0 : cents / 100.0; // no "-0.00"
    };
    lxw_row_t row = 0;
    auto write = [&](lxw_row_t at, lxw_col_t column, const QString &text, lxw_format *format) {
        worksheet_write_string(sheet, at, column, text.toUtf8().constData(), format);
    };
    // A line of text in the first cell; labelled figures as a label cell ("Cash:") and its amount's
    // number cell beside it, in the table cells' form, one pair after another.
    auto writeLine = [&](lxw_row_t at, const ExportLine &line) {
        if (line.figures.empty()) {
            write(at, 0, line.text, nullptr);
            return;
        }
        // Takes two columns for each figure: "VAT:" in A with its amount in B, "Total Incl.:" in C
        // with its amount in D. The column moves on after the amount whether it was a number or a
        // text, so the pairs stay aligned.
        lxw_col_t column = 0;
        for (const ExportLine::Figure &figure : line.figures) {
            write(at, column++, figure.label + QLatin1Char(':'), nullptr);
            if (figure.amount.number)
                worksheet_write_number(sheet, at, column, cellNumber(figure.amount),
                                       forms[int(figure.amount.form)][0]);
            else
                write(at, column, figure.amount.text, nullptr);
            ++column;
        }
    };
    write(row++, 0, document.title, title);
    write(row++, 0, QStringLiteral("Period: ") + document.period, nullptr);
    write(row++, 0, QStringLiteral("Location: ") + document.location, nullptr);
    QString group;
    for (const ExportSection &section : document.sections) {
        // Leaves an empty row before each section, the first one included, where it parts the
        // section from the title lines.
        ++row;
        if (!section.group.isEmpty() && section.group != group)
            write(row++, 0, section.group, title);
        group = section.group;
        if (!section.heading.isEmpty())
            write(row++, 0, section.heading, bold);
        for (const ExportLine &line : section.before)
            writeLine(row++, line);
        for (qsizetype column = 0; column < section.columns.size(); ++column)
            write(row, lxw_col_t(column), section.columns[column], bold);
        // `row` stays put while the headings are written side by side and moves on here, even for
        // a section without headings, so that its rows start one row lower.
        ++row;
        for (const ExportRow &each : section.rows) {
            // Writes as many cells as the row has; unlike the PDF, nothing is filled up or cut to
            // the number of headings.
            for (size_t column = 0; column < each.cells.size(); ++column) {
                const ExportCell &cell = each.cells[column];
                // The number decides, not the section's flags: a cell with a number gets the
                // format of its form, bold in total rows, and its text is not used.
                if (cell.number)
                    worksheet_write_number(sheet, row, lxw_col_t(column), cellNumber(cell),
                                           forms[int(cell.form)][each.bold ? 1 : 0]);
                else
                    write(row, lxw_col_t(column), cell.text, each.bold ? bold : nullptr);
            }
            ++row;
        }
        for (const ExportLine &line : section.after)
            writeLine(row++, line);
    }
    // Columns count from 0: A gets 22, B, where product names often stand, 30, and C to J get 14.
    worksheet_set_column(sheet, 0, 0, 22, nullptr);
    worksheet_set_column(sheet, 1, 1, 30, nullptr);
    worksheet_set_column(sheet, 2, 9, 14, nullptr);
    // Closing is what writes the file, so it must come before the file is read. It also frees the
    // workbook with its sheet and formats, none of which may be used after it.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return withShortestNumbers(file.readAll());
}

} // namespace vantro::test
