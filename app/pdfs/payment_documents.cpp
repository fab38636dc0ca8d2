/*
 * Turns prepared payment data into PDF bytes and hands them to a viewer. A body function lists the
 * blocks of a document from header to signature line, the generator wraps them in a run with a
 * footer and renders it, and the view function names the file, waits for the bytes and passes both
 * on. The account payment can gain further pages for card slips; the pay-out receipt is a single
 * run.
 */
#include "pdfs/payment_documents.h"

#include "models/tender.h"
#include "pdfs/card_slip_pages.h"
#include "pdfs/page_frame.h"
#include "pdfs/payment_document_data.h"
#include "pdfs/pdf_viewer.h"

namespace vantro {

namespace payment_documents_detail {

using namespace pdf;

// The label, a 10 pt gap and a line of dots to sign on.
void appendSignature(std::vector<BlockPtr> &body) {
    // Kept together, as a label is with its value.
    body.push_back(keepTogether(column({text(QStringLiteral("SIGNED"), styles::label), spacer(0, 10),
                                        text(QString(76, u'.'), styles::value)})));
}

// A rule between two gaps of the given height.
void appendSeparator(std::vector<BlockPtr> &body, qreal gap) {
    // The rule sits in a strip 16 points high by default, so a separator takes 46 points with a
    // gap of 15 and 56 with a gap of 20.
    body.push_back(spacer(0, gap));
    body.push_back(rule(colours::frameGrey));
    body.push_back(spacer(0, gap));
}

std::vector<BlockPtr> accountPaymentBody(const AccountPaymentDTO &data) {
    // The entries marked true disappear with their label when the site has no such value. Date,
    // cashier, company and address keep their labels even when empty.
    std::vector<BlockPtr> columns{
        infoColumn({{QStringLiteral("DATE"), documentDateTime(data.saleDate)},
                    {QStringLiteral("EMAIL"), data.siteEmail, true},
                    {QStringLiteral("PHONE NUMBER"), data.sitePhoneNumber, true},
                    {QStringLiteral("TAX NUMBER"), data.siteTaxNumber, true},
                    {QStringLiteral("CASHIER"), data.cashierName}}),
        infoColumn({{QStringLiteral("COMPANY"), data.companyName},
                    {QStringLiteral("REG. NUMBER"), data.siteRegistrationNumber, true},
                    {QStringLiteral("ADDRESS"), addressLines(data.siteAddress)}})};
    const QString title = QStringLiteral("Customer Account Payment (") + data.documentNumber + u')';
    // No table is passed, so the header ends with the info columns and has no head band.
    std::vector<BlockPtr> body{
        documentHeader({data.logoBytes, data.siteName, title, std::move(columns), std::nullopt})};
    appendSeparator(body, 15);
    // A plain column rather than infoColumn: every label is printed, and an empty reference leaves
    // a blank line under its label. The column is not kept together, so it may be split between
    // its items at the end of a page.
    body.push_back(column({
        text(QStringLiteral("CUSTOMER"), styles::label),
        text(data.customerName, styles::value),
        text(data.customerFullName, styles::value),
        spacer(0, 10),
        text(QStringLiteral("REFERENCE"), styles::label),
        text(data.reference, styles::value),
        spacer(0, 10),
        text(QStringLiteral("AMOUNT"), styles::label),
        text(documentAmount(data.amount), styles::value),
        spacer(0, 10),
        text(QStringLiteral("PAYMENT METHOD"), styles::label),
        text(data.paymentMethod, styles::value),
    }));
    appendSeparator(body, 15);
    appendSignature(body);
    return body;
}

std::vector<BlockPtr> payOutBody(const PayoutReceiptDTO &data) {
    const QString title = QStringLiteral("Petty Cash Receipt (") + data.documentNumber + u')';
    std::vector<BlockPtr> columns{infoColumn({{QStringLiteral("DATE"), documentDateTime(data.saleDate)},
                                              {QStringLiteral("CASHIER"), data.cashierName}})};
    std::vector<BlockPtr> body{
        documentHeader({data.logoBytes, data.siteName, title, std::move(columns), std::nullopt})};
    appendSeparator(body, 20);
    // Here the recipient and the reason go with their labels when empty, while the amount is
    // printed even when it is 0.00.
    body.push_back(infoColumn({{QStringLiteral("CASH PAID OUT TO"), data.paidOutTo, true},
                               {QStringLiteral("AMOUNT"), documentAmount(data.amount)},
                               {QStringLiteral("REASON"), data.reason, true}}));
    appendSeparator(body, 20);
    appendSignature(body);
    return body;
}

} // namespace payment_documents_detail

// The generators are coroutines from their first line, so that a layout failure completes the
// returned task instead of escaping the call.

QCoro::Task<QByteArray> generateAccountPaymentPdf(AccountPaymentDTO data) {
    using namespace payment_documents_detail;
    PdfDocument document;
    // The document number doubles as the barcode text; one that Code 128 cannot encode costs only
    // the barcode. The empty list leaves out the "ADDITIONAL" part of the footer.
    document.addRun(documentRun(accountPaymentBody(data),
                                {data.basketGuid, {}, data.documentNumber, FooterAlign::Centre}));
    // Slip runs are added after the payment's own run and therefore follow it. They belong to the
    // same document, so their pages count in the "Page 1 / 3" of its footer.
    if (hasCardTerminalTender(data.tenders))
        addPaymentSlipRuns(document, {data.documentNumber, data.saleDate, data.companyName, data.cashierName},
                           data.tenders);
    // The document is moved into the rendering task, which works on another thread and so shares
    // no document with this coroutine.
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewAccountPaymentPdf(PdfViewer &viewer, AccountPaymentDTO data) {
    // The name must be built before the next line moves data away, as the document number could be
    // gone afterwards.
    const QString fileName = numberedPdfName(QStringLiteral("account_payment"), data.documentNumber);
    QByteArray bytes = co_await generateAccountPaymentPdf(std::move(data));
    // Reached only when rendering succeeded; an error leaves through the returned task and nothing
    // is shown. The viewer is held by reference across the wait, so it must outlive the task.
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

QCoro::Task<QByteArray> generatePayOutReceiptPdf(PayoutReceiptDTO data) {
    using namespace payment_documents_detail;
    PdfDocument document;
    // Pay-out data carries no tenders, so there are no slip pages to add and the page count is
    // that of the receipt alone.
    document.addRun(
        documentRun(payOutBody(data), {data.basketGuid, {}, data.documentNumber, FooterAlign::Centre}));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewPayOutPdf(PdfViewer &viewer, PayoutReceiptDTO data) {
    // Taken before data is moved into the generator, as for the account payment.
    const QString fileName = numberedPdfName(QStringLiteral("payout_receipt"), data.documentNumber);
    QByteArray bytes = co_await generatePayOutReceiptPdf(std::move(data));
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

} // namespace vantro
