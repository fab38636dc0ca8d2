/*
 * Lays out the document of a declined account payment and hands it to the viewer. The view routine
 * awaits the generator, which builds the payment page from the prepared data, appends the failure
 * slips and renders everything as one PDF. The amounts come from two sources: the payment page
 * prints those of the stored tenders, while the slips get amountInCents and the terminal's reply.
 */
#include "pdfs/unsuccessful_account_payment_pdf.h"

#include "models/tender.h"
#include "pdfs/card_slip_pages.h"
#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/unsuccessful_account_payment_data.h"
#include "platform/uncaught.h"

namespace vantro {

namespace unsuccessful_account_payment_detail {

using namespace pdf;

// One block per stored tender, centred across the page and left-aligned within itself.
BlockPtr paymentBlock(const UnsuccessfulAccountPaymentDTO &data, const Tender &tender) {
    // Customer and reference belong to the payment as a whole and repeat in each block; the amount
    // and the payment method come from the tender. A tender without an amount is shown as zero.
    BlockPtr block = column({
        text(QStringLiteral("CUSTOMER"), styles::label),
        text(data.customerName, styles::value),
        text(data.customerFullName, styles::value),
        spacer(0, 10),
        text(QStringLiteral("REFERENCE"), styles::label),
        text(data.reference, styles::value),
        spacer(0, 10),
        text(QStringLiteral("AMOUNT"), styles::label),
        text(documentAmount(tender.amount.value_or(0.0)), styles::value),
        spacer(0, 10),
        text(QStringLiteral("PAYMENT METHOD"), styles::label),
        text(tender.title.value_or(QStringLiteral("Unknown Payment Method")), styles::value),
    });
    // The two flexible spacers share the width left over on either side, which is what centres the
    // block while its texts stay left-aligned.
    return row({flexible(spacer(0, 0)), std::move(block), flexible(spacer(0, 0))}, MainAxis::Start,
               Align::Start);
}

std::vector<BlockPtr> paymentBody(const UnsuccessfulAccountPaymentDTO &data) {
    std::vector<BlockPtr> columns{
        infoColumn({{QStringLiteral("DATE"), documentDateTime(data.saleDate)},
                    {QStringLiteral("EMAIL"), data.siteEmail, true},
                    {QStringLiteral("PHONE NUMBER"), data.sitePhoneNumber, true},
                    {QStringLiteral("TAX NUMBER"), data.siteTaxNumber, true},
                    {QStringLiteral("CASHIER"), data.cashierName}}),
        infoColumn({{QStringLiteral("COMPANY"), data.companyName},
                    {QStringLiteral("REG. NUMBER"), data.siteRegistrationNumber, true},
                    {QStringLiteral("ADDRESS"), addressLines(data.siteAddress)}})};
    const QString title = QStringLiteral("Unsuccessful Account Payment (") + data.documentNumber + u')';
    std::vector<BlockPtr> body{
        documentHeader({data.logoBytes, data.siteName, title, std::move(columns), std::nullopt}),
        spacer(0, 15), rule(colours::frameGrey), spacer(0, 15)};
    // The blocks are stacked without a gap between them.
    for (const auto &tender : data.tenders) {
        // The preparer passes the store's list on unfiltered, so null entries are dropped here.
        if (tender)
            body.push_back(paymentBlock(data, *tender));
    }
    // Closes the payment section whether or not it holds a block; with no tenders the two rules
    // stand 30 apart, 15 from each spacer.
    body.push_back(spacer(0, 15));
    body.push_back(rule(colours::frameGrey));
    body.push_back(spacer(0, 15));
    // The line to sign on is plain text, a row of 76 full stops, so its length follows from the
    // font of the value style.
    body.push_back(keepTogether(column({text(QStringLiteral("SIGNED"), styles::label), spacer(0, 10),
                                        text(QString(76, u'.'), styles::value)})));
    return body;
}

} // namespace unsuccessful_account_payment_detail

QCoro::Task<QByteArray> generateUnsuccessfulAccountPaymentPdf(UnsuccessfulAccountPaymentDTO data,
                                                              Tender reply, QString amountInCents) {
    using namespace unsuccessful_account_payment_detail;
    PdfDocument document;
    // Runs are added in reading order: the payment page has to go in before the slips.
    document.addRun(documentRun(paymentBody(data), {data.basketGuid, {}, std::nullopt, FooterAlign::Centre}));
    addFailureSlipRuns(document, amountInCents,
                       {data.documentNumber, data.saleDate, data.companyName, data.cashierName}, reply);
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewUnsuccessfulAccountPaymentPdf(PdfViewer &viewer, UnsuccessfulAccountPaymentDTO data,
                                                Tender reply, QString amountInCents) {
    // The name is built first because the next statement moves data away, and its document number
    // with it.
    QString fileName = numberedPdfName(QStringLiteral("unsuccessful_account_payment"), data.documentNumber);
    // An error while generating leaves through this await, so the viewer is not called for a
    // document that failed.
    QByteArray bytes = co_await generateUnsuccessfulAccountPaymentPdf(std::move(data), std::move(reply),
                                                                      std::move(amountInCents));
    // The viewer is held by reference across the rendering, so it must still exist when this call
    // is made.
    fireAndForget(viewer.platformSpecificViewPdf(std::move(bytes), std::move(fileName)));
}

} // namespace vantro
