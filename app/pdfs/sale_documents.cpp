/*
 * Builds five kinds of sale document from one TaxInvoiceDTO. Each kind is a constant SaleLayout,
 * whose flags and column lists tell the shared layout code what to print. A generator picks the
 * layout and title, saleDocument assembles the body, the footer and any card-slip runs, and
 * renderPdf turns them into bytes. A viewing function copies the document number, awaits its
 * generator and then awaits show, which names the file and passes it to the viewer.
 */
#include "pdfs/sale_documents.h"

#include "models/tender.h"
#include "pdfs/card_slip_pages.h"
#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/tax_invoice_data.h"
#include "platform/uncaught.h"

namespace vantro {

namespace sale_documents_detail {

using namespace pdf;

// The label/value blocks of the store and company columns.
enum class Info {
    PrintedDate,
    SaleDate,
    Email,
    PhoneNumber,
    TaxNumber,
    Note,
    Cashier,
    Company,
    RegNumber,
    Address
};

// Details is added to the row even when its conditions leave it blank; Contact is left out
// altogether without a name.
enum class CustomerColumn {
    Details, // "CUSTOMER DETAILS" with name lines, VAT number and address groups, each on its condition
    Contact, // "CUSTOMER NAME", "CUSTOMER EMAIL", "CUSTOMER PHONE NUMBER", only with a customer name
};

// WhenPaxTender adds payment slips if the sale's tenders include one from the card terminal.
// Failure adds slips only when a reply is passed to saleDocument.
enum class Cards { None, WhenPaxTender, Failure };

// Everything one sale document differs in; the layout below reads nothing else.
struct SaleLayout {
    // Plain Latin-1 text, as show converts it with fromLatin1.
    const char *fileName; // its stem: the document's number follows
    std::vector<Info> storeColumn;
    std::vector<Info> companyColumn;
    CustomerColumn customer;
    bool accountBalance; // the two balance blocks close the customer column when they apply
    bool closingGap;     // a 50 pt gap after the customer column
    // Also a precondition for tenders: saleBody returns before the tender rows when this is false,
    // and those rows fill six cells, which only the table with amounts has.
    bool amounts;        // EXCL., VAT and INCL. columns, discount lines and the totals row
    qreal discountSize;  // of the "Discount: " line above the incl total
    bool tenders;        // a row per tender, then "Tendered Total" and "Change"
    bool footerBarcode;  // the document number as a barcode in the footer
    Cards cards;
    // Last and with a default, so a layout may omit it. The layouts are filled by position, so a
    // field inserted further up would shift the values of each of them.
    bool closingRule = true; // a grey rule after the totals row
};

// clang-format off
const SaleLayout kTaxInvoice{
    "tax_invoice",
    {Info::PrintedDate, Info::SaleDate, Info::Email, Info::PhoneNumber, Info::TaxNumber, Info::Note},
    {Info::Company, Info::RegNumber, Info::Address, Info::Cashier},
    CustomerColumn::Details, true, true, true, 8, true, true, Cards::WhenPaxTender};
// Differs from the tax invoice in that the cashier stands in the store column and the note in the
// company column, and it carries no balances, tenders, barcode or card slips.
const SaleLayout kProForma{
    "proforma_invoice",
    {Info::PrintedDate, Info::SaleDate, Info::Email, Info::PhoneNumber, Info::TaxNumber, Info::Cashier},
    {Info::Company, Info::RegNumber, Info::Address, Info::Note},
    CustomerColumn::Details, false, false, true, 8, false, false, Cards::None};
// The columns are those of the tax invoice, but the discount line is set at 10 instead of 8 and
// nothing about payment is printed.
const SaleLayout kQuote{
    "quote",
    {Info::PrintedDate, Info::SaleDate, Info::Email, Info::PhoneNumber, Info::TaxNumber, Info::Note},
    {Info::Company, Info::RegNumber, Info::Address, Info::Cashier},
    CustomerColumn::Details, false, false, true, 10, false, false, Cards::None};
// With amounts off the table has three columns and ends after the lines, so the discount size
// given here is never read. The tax number comes before the phone number.
const SaleLayout kDeliveryNote{
    "delivery_note",
    {Info::PrintedDate, Info::SaleDate, Info::Email, Info::TaxNumber, Info::PhoneNumber, Info::Note},
    {Info::Company, Info::RegNumber, Info::Address, Info::Cashier},
    CustomerColumn::Details, false, false, false, 8, false, false, Cards::None};
// The one layout with the Contact column and failure slips, and the one that drops the rule after
// the totals.
const SaleLayout kUnsuccessfulTransaction{
    "unsuccessful_transaction",
    {Info::PrintedDate, Info::SaleDate, Info::Email, Info::PhoneNumber, Info::TaxNumber, Info::Note},
    {Info::Company, Info::RegNumber, Info::Address, Info::Cashier},
    CustomerColumn::Contact, false, false, true, 8, false, false, Cards::Failure, false};
// clang-format on

bool isBlankNote(const QString &note) {
    // The text "null" counts as no note, so that the word itself is not printed.
    return note.isEmpty() || note == QLatin1String("null");
}

// The printed date is the clock at the time of layout, while the other blocks come from the DTO. A
// new Info value needs a case here and a place in a layout's column list before it shows.
LabelValue infoBlock(Info info, const TaxInvoiceDTO &data) {
    switch (info) {
    case Info::PrintedDate:
        return {QStringLiteral("PRINTED DATE"), documentDateTime(QDateTime::currentDateTime())};
    case Info::SaleDate:
        return {QStringLiteral("SALE DATE"), documentDateTime(data.saleDate)};
    case Info::Email:
        return {QStringLiteral("EMAIL"), data.siteEmail, true};
    case Info::PhoneNumber:
        return {QStringLiteral("PHONE NUMBER"), data.sitePhoneNumber, true};
    case Info::TaxNumber:
        return {QStringLiteral("TAX NUMBER"), data.siteTaxNumber, true};
    case Info::Note:
        return {QStringLiteral("NOTE"), isBlankNote(data.note) ? QStringLiteral("N/A") : data.note};
    case Info::Cashier:
        return {QStringLiteral("CASHIER"), data.cashierName};
    case Info::Company:
        return {QStringLiteral("COMPANY"), data.companyName};
    case Info::RegNumber:
        return {QStringLiteral("REG. NUMBER"), data.siteRegistrationNumber, true};
    case Info::Address:
        return {QStringLiteral("ADDRESS"), addressLines(data.siteAddress)};
    }
    // Reached only by a value that has no case above; it gives an empty block.
    return {};
}

// The blocks stand in the order of the layout's list, so reordering that list is enough to
// rearrange a column.
BlockPtr infoColumnOf(const std::vector<Info> &infos, const TaxInvoiceDTO &data) {
    std::vector<LabelValue> blocks;
    for (Info info : infos)
        blocks.push_back(infoBlock(info, data));
    return infoColumn(blocks);
}

// A label with its lines under it, without gaps; "null" prints as an empty line.
BlockPtr additionalColumn(const QStringList &lines) {
    std::vector<BlockPtr> items{text(QStringLiteral("ADDITIONAL"), styles::label)};
    for (const QString &line : lines)
        items.push_back(text(line == QLatin1String("null") ? QString() : line, styles::value));
    return column(std::move(items));
}

// Each group has its own condition, so a VAT number or an address can appear without a customer
// name, and the column may come out empty.
BlockPtr customerDetailsColumn(const SaleLayout &layout, const TaxInvoiceDTO &data) {
    std::vector<BlockPtr> items;
    // The gap goes in front of the label whatever precedes it, so a column that begins with the
    // VAT number starts 10 pt lower than its neighbours.
    const auto labelled = [&items](const QString &label, const QString &value) {
        items.push_back(spacer(0, 10));
        items.push_back(text(label, styles::label));
        items.push_back(text(value, styles::value));
    };
    // The name and full-name lines are printed together once there is a customer name; email and
    // number are each skipped when empty, so that they leave no blank line.
    if (!data.customerName.isEmpty()) {
        items.push_back(text(QStringLiteral("CUSTOMER DETAILS"), styles::label));
        items.push_back(text(data.customerName, styles::value));
        items.push_back(text(data.customerFullName, styles::value));
        if (!data.customerEmail.isEmpty())
            items.push_back(text(data.customerEmail, styles::value));
        if (!data.customerNumber.isEmpty())
            items.push_back(text(data.customerNumber, styles::value));
    }
    if (!data.customerTaxReference.isEmpty())
        labelled(QStringLiteral("CUSTOMER VAT NUMBER"), data.customerTaxReference);
    if (!data.customerAddress.isEmpty())
        labelled(QStringLiteral("CUSTOMER ADDRESS"), addressLines(data.customerAddress));
    // Three conditions must hold: the layout prints balances, the sale is to a customer and the
    // balance is meant to be shown. The balances arrive as finished text and are printed
    // unchanged.
    if (layout.accountBalance && data.isCustomer && data.showAccountBalance) {
        labelled(QStringLiteral("ACCOUNT BALANCE BEFORE"), data.balanceBefore);
        labelled(QStringLiteral("ACCOUNT BALANCE AFTER"), data.balanceAfter);
    }
    return column(std::move(items));
}

// Runs from left to right: store, company, the additional lines if there are any, then the
// customer. Each optional column brings the gap in front of it, so leaving one out leaves no
// double gap.
std::vector<BlockPtr> infoColumns(const SaleLayout &layout, const TaxInvoiceDTO &data) {
    // The columns are sized from their content and share the free width; 50 pt gaps stand
    // between them.
    std::vector<BlockPtr> parts{flexible(infoColumnOf(layout.storeColumn, data)), spacer(50, 0),
                                flexible(infoColumnOf(layout.companyColumn, data))};
    if (!data.headerLines.isEmpty()) {
        parts.push_back(spacer(50, 0));
        parts.push_back(flexible(additionalColumn(data.headerLines)));
    }
    // A full name of exactly one space stands for no customer name.
    const bool named = data.customerFullName != QLatin1String(" ");
    if (layout.customer == CustomerColumn::Details) {
        if (named)
            parts.push_back(spacer(50, 0));
        // Added with or without a name, because the VAT number, address and balances inside do not
        // depend on one; only the gap before it does.
        parts.push_back(flexible(customerDetailsColumn(layout, data)));
    } else if (named) {
        parts.push_back(spacer(50, 0));
        parts.push_back(
            flexible(infoColumn({{QStringLiteral("CUSTOMER NAME"), data.customerFullName},
                                 {QStringLiteral("CUSTOMER EMAIL"), data.customerEmail},
                                 {QStringLiteral("CUSTOMER PHONE NUMBER"), data.customerNumber}})));
    }
    if (layout.closingGap)
        parts.push_back(spacer(50, 0));
    return {contentRow(std::move(parts), Align::Start)};
}

// The one source of the table's shape: three columns, or six with amounts. lineRow, totalsRow and
// tenderRow build their cells by position to match, so a column added here needs a cell in each of
// them.
std::vector<TableColumn> tableColumns(const SaleLayout &layout) {
    std::vector<TableColumn> columns{
        {QStringLiteral("PRODUCT"), 2}, {QStringLiteral("SKU"), 1}, {QStringLiteral("QTY"), 1}};
    if (layout.amounts) {
        columns.push_back({QStringLiteral("EXCL."), 1, true});
        columns.push_back({QStringLiteral("VAT"), 1, true});
        columns.push_back({QStringLiteral("INCL."), 1, true});
    }
    return columns;
}

BlockPtr amountText(double amount, const TextStyle &style = styles::value) {
    return text(documentAmount(amount), style, Qt::AlignRight);
}

// The product cell stacks the name, the discount and the note, so these extra lines take no column
// of their own. A layout without amounts leaves out the discount but keeps the note.
BlockPtr lineRow(const SaleLayout &layout, const std::vector<TableColumn> &columns,
                 const TaxInvoiceLineDTO &line) {
    std::vector<BlockPtr> product{text(line.productName, styles::value)};
    if (layout.amounts && line.discountPercentage != 0)
        product.push_back(
            text(QStringLiteral("Disc. -") + documentAmount(line.discountPercentage) + u'%', styles::small));
    // A line note of a single space is treated as blank too, which isBlankNote alone would not do.
    if (!isBlankNote(line.note) && line.note != QLatin1String(" "))
        product.push_back(text(QStringLiteral("Note: ") + line.note, styles::small));
    std::vector<BlockPtr> cells{column(std::move(product)), text(line.sku, styles::value),
                                text(documentAmount(line.qty), styles::value)};
    if (layout.amounts) {
        // The line's amounts are per unit and are multiplied out only here: excl 100, vat 15 and
        // incl 115 with a quantity of 3 print as 300, 45 and 345.
        cells.push_back(amountText(line.excl * line.qty));
        cells.push_back(amountText(line.vat * line.qty));
        cells.push_back(amountText(line.incl * line.qty));
    }
    return tableRow(columns, std::move(cells));
}

// Takes the totals from the DTO instead of adding up the lines. It needs the six columns of a
// layout with amounts; the two empty spacers hold the places of SKU and QTY.
BlockPtr totalsRow(const SaleLayout &layout, const std::vector<TableColumn> &columns,
                   const TaxInvoiceDTO &data) {
    std::vector<BlockPtr> incl;
    // The discount shares the last cell with the incl total and sits above it, so it needs no row
    // of its own. A discount of 0 prints nothing.
    if (data.discount != 0) {
        incl.push_back(text(QStringLiteral("Discount: ") + documentAmount(data.discount),
                            TextStyle{layout.discountSize, false, colours::black}, Qt::AlignRight));
        incl.push_back(spacer(0, 5));
    }
    incl.push_back(amountText(data.incl, styles::total));
    return tableRow(columns,
                    {text(QStringLiteral("TOTAL"), styles::total), spacer(0, 0), spacer(0, 0),
                     amountText(data.excl, styles::total), amountText(data.vat, styles::total),
                     column(std::move(incl), Align::End)},
                    RowKind::Totals);
}

// The label, four empty cells and the amount fill the six columns, which puts the amount under the
// incl total.
BlockPtr tenderRow(const std::vector<TableColumn> &columns, const QString &label, double amount) {
    return tableRow(columns,
                    {text(label, styles::value), spacer(0, 0), spacer(0, 0), spacer(0, 0), spacer(0, 0),
                     amountText(amount)},
                    RowKind::Totals);
}

// A tender titled "Cash" gives "Cash Tendered" and one without a title "Unknown Tendered". An
// account tender also names the customer whose account was charged.
QString tenderLabel(const Tender &tender, const TaxInvoiceDTO &data) {
    if (tender.title == QStringLiteral("Account"))
        return QStringLiteral("Account (") + data.customerFullName + QStringLiteral(") Tendered");
    return tender.title.value_or(QStringLiteral("Unknown")) + QStringLiteral(" Tendered");
}

std::vector<BlockPtr> saleBody(const SaleLayout &layout, const TaxInvoiceDTO &data, const QString &title) {
    // Made once and given to both the header and the rows, so that the head band and the cells
    // under it share the same widths.
    const std::vector<TableColumn> columns = tableColumns(layout);
    std::vector<BlockPtr> body{
        documentHeader({data.logoBytes, data.siteName, title, infoColumns(layout, data), columns})};
    for (const TaxInvoiceLineDTO &line : data.lines)
        body.push_back(lineRow(layout, columns, line));
    body.push_back(rule(colours::frameGrey));
    // The delivery note ends here, with the rule under its lines.
    if (!layout.amounts)
        return body;
    body.push_back(totalsRow(layout, columns, data));
    if (layout.closingRule)
        body.push_back(rule(colours::frameGrey));
    if (!layout.tenders)
        return body;
    // Null entries are skipped and a missing amount counts as 0. The two closing rows come from
    // the DTO and are printed even when there are no tenders.
    for (const auto &tender : data.tenders) {
        if (tender)
            body.push_back(tenderRow(columns, tenderLabel(*tender, data), tender->amount.value_or(0.0)));
    }
    body.push_back(tenderRow(columns, QStringLiteral("Tendered Total"), data.tenderTotal));
    body.push_back(tenderRow(columns, QStringLiteral("Change"), data.tenderChange));
    return body;
}

SlipDocumentData slipData(const TaxInvoiceDTO &data) {
    return {data.documentNumber, data.saleDate, data.companyName, data.cashierName};
}

// The heading form shared by the documents: "Quote" and "12" give "Quote (12)".
QString titled(const char *name, const QString &number) {
    return QString::fromLatin1(name) + QStringLiteral(" (") + number + u')';
}

// The document's own run with the sale footer, then its card-slip runs. The reply and amount
// are only read for failure slips.
PdfDocument saleDocument(const SaleLayout &layout, const TaxInvoiceDTO &data, const QString &title,
                         const Tender *reply = nullptr, const QString &amountInCents = {}) {
    PdfDocument document;
    // The barcode starts out absent and is set only for a layout that asks for it, which here is
    // the tax invoice. The basket's guid goes into the footer of each document.
    DocumentFooter footer{data.basketGuid, data.footerLines, std::nullopt, FooterAlign::Bottom};
    if (layout.footerBarcode)
        footer.barcode = data.documentNumber;
    document.addRun(documentRun(saleBody(layout, data, title), std::move(footer)));
    // The slips are added after the document's own run, so they follow it in the file. The null
    // test on reply lets the other generators leave that argument out.
    if (layout.cards == Cards::WhenPaxTender && hasCardTerminalTender(data.tenders))
        addPaymentSlipRuns(document, slipData(data), data.tenders);
    else if (layout.cards == Cards::Failure && reply)
        addFailureSlipRuns(document, amountInCents, slipData(data), *reply);
    return document;
}

// The layout may be held by reference across the wait because the callers pass namespace-level
// constants; the bytes and the number are the task's own.
QCoro::Task<> show(PdfViewer &viewer, QByteArray bytes, const SaleLayout &layout, QString number) {
    const QString fileName = numberedPdfName(QString::fromLatin1(layout.fileName), number);
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

} // namespace sale_documents_detail

// The generators are coroutines from their first line, so that a layout failure (an undecodable
// logo among them) completes the returned task instead of escaping the call.

QCoro::Task<QByteArray> generateTaxInvoicePdf(TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    // The sign of the total without VAT picks the heading: -100 gives "Return", while 0 and above
    // give "Tax Invoice". The layout stays the same, so a return is also saved under the
    // "tax_invoice" stem.
    const char *name = data.excl < 0 ? "Return" : "Tax Invoice";
    PdfDocument document = saleDocument(kTaxInvoice, data, titled(name, data.documentNumber));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewTaxInvoicePdf(PdfViewer &viewer, TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    // Copied first, because the next line moves data into the generator and the number is still
    // needed for the file name. The other viewing functions keep the same order.
    QString number = data.documentNumber;
    QByteArray bytes = co_await generateTaxInvoicePdf(std::move(data));
    // The viewer is held by reference and first used here, so the caller must keep it alive until
    // generation has finished.
    co_await show(viewer, std::move(bytes), kTaxInvoice, std::move(number));
}

QCoro::Task<QByteArray> generatePdfProForma(TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    // The heading is fixed whatever the sign of the totals, unlike that of the tax invoice.
    PdfDocument document = saleDocument(kProForma, data, titled("Pro Forma Invoice", data.documentNumber));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewProFormaInvoicePdf(PdfViewer &viewer, TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    QString number = data.documentNumber;
    QByteArray bytes = co_await generatePdfProForma(std::move(data));
    co_await show(viewer, std::move(bytes), kProForma, std::move(number));
}

QCoro::Task<QByteArray> generateQuotePdf(TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    // Tenders in the data have no effect on a quote: its layout turns off both the tender rows and
    // the card slips.
    PdfDocument document = saleDocument(kQuote, data, titled("Quote", data.documentNumber));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewQuotePdf(PdfViewer &viewer, TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    QString number = data.documentNumber;
    QByteArray bytes = co_await generateQuotePdf(std::move(data));
    co_await show(viewer, std::move(bytes), kQuote, std::move(number));
}

QCoro::Task<QByteArray> generateDeliveryNotePdf(TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    // Prices in the data are ignored by this layout; product, SKU, quantity and notes are what its
    // lines show.
    PdfDocument document = saleDocument(kDeliveryNote, data, titled("Delivery Note", data.documentNumber));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewDeliveryNotePdf(PdfViewer &viewer, TaxInvoiceDTO data) {
    using namespace sale_documents_detail;
    QString number = data.documentNumber;
    QByteArray bytes = co_await generateDeliveryNotePdf(std::move(data));
    co_await show(viewer, std::move(bytes), kDeliveryNote, std::move(number));
}

QCoro::Task<QByteArray> generateUnsuccessfulTransactionPdf(TaxInvoiceDTO data, Tender reply,
                                                           QString amountInCents) {
    using namespace sale_documents_detail;
    // saleDocument gets a pointer to this coroutine's own parameter, which lives in the coroutine
    // frame and so stays valid until rendering is done.
    PdfDocument document =
        saleDocument(kUnsuccessfulTransaction, data, titled("Unsuccessful Transaction", data.documentNumber),
                     &reply, amountInCents);
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewUnsuccessfulTransactionPdf(PdfViewer &viewer, TaxInvoiceDTO data, Tender reply,
                                             QString amountInCents) {
    using namespace sale_documents_detail;
    QString number = data.documentNumber;
    // The reply and the amount are needed only for the slips, so both are moved on; the number
    // copied above is all that the showing still needs.
    QByteArray bytes = co_await generateUnsuccessfulTransactionPdf(std::move(data), std::move(reply),
                                                                   std::move(amountInCents));
    // Awaited, so that a document that cannot be written reaches the caller, who tells the cashier.
    co_await show(viewer, std::move(bytes), kUnsuccessfulTransaction, std::move(number));
}

} // namespace vantro
