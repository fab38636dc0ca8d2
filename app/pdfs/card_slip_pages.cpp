/*
 * Adds card-terminal slips to a PdfDocument as page runs. Both kinds of slip take the same path:
 * fill a body with blocks, let appendSlipBlock add the heading and table for one tender, then pass
 * the body to slipRun, which supplies the page format, header and footer. The functions that add
 * both copies call the single-copy function twice. Nothing is kept between calls, so the order of
 * the calls is the order of the copies in the document.
 */
#include "pdfs/card_slip_pages.h"

#include "models/tender.h"
#include "pdfs/barcode.h"
#include "pdfs/page_frame.h"

#include <algorithm>
#include <cmath>

namespace vantro::pdf {

namespace card_slip_pages_detail {

const TextStyle kSlipGrey{9, true, colours::frameGrey};
const TextStyle kSlipBlack{9, true, colours::black};
constexpr qreal kLabelColumn = 100;

enum class SlipKind { Payment, Failure };

QString textOf(const std::optional<QString> &value) {
    return value.value_or(QString());
}

double failureAmount(const QString &amountInCents) {
    bool ok = false;
    const double cents = amountInCents.toDouble(&ok);
    return ok && std::isfinite(cents) ? cents / 100.0 : 0.0;
}

// The type is tested before the sign. Type 20 wins whatever the amount, so -50 with that type
// reads REFUND and not REVERSAL; with another type, -50 is a reversal, while 0 or a missing amount
// counts as a purchase.
QStringList paymentKindLines(const Tender &tender) {
    if (tender.transactionType == QStringLiteral("20"))
        return {QStringLiteral("REFUND")};
    if (!tender.amount || *tender.amount >= 0)
        return {QStringLiteral("PURCHASE")};
    return {QStringLiteral("REVERSAL"), QStringLiteral("Transaction was unsuccessful"),
            QStringLiteral("Reversal Transaction processed")};
}

// The heading lines and the slip table; the table moves whole to the next page when it does not
// fit (a row is never split).
void appendSlipBlock(std::vector<BlockPtr> &body, SlipKind kind, const QStringList &kindLines,
                     bool customerCopy, const SlipDocumentData &data, const Tender &tender,
                     const QString &total) {
    // The heading lines go to the next page with their table rather than stand alone.
    std::vector<BlockPtr> heading;
    for (const QString &line : kindLines)
        heading.push_back(text(line, kSlipGrey));
    heading.push_back(text(data.documentNumber, kSlipGrey));
    heading.push_back(
        text(customerCopy ? QStringLiteral("Customer Copy") : QStringLiteral("Merchant Copy"), kSlipGrey));
    heading.push_back(text(QString(20, u'-'), kSlipGrey));
    // The tie is to whatever block is pushed next, so the table must follow at once; a spacer
    // pushed in between would take its place.
    body.push_back(keepWithNext(keepTogether(column(std::move(heading)))));

    // One stamp serves both rows: from "2024-03-05 17:30:12", left(10) takes the date and mid(11,
    // 8) the time, skipping the space at index 10. A change of format must change these offsets
    // too. An invalid date gives an empty stamp and so two empty cells.
    const QString stamp = data.saleDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    struct Entry {
        const char *label;
        QString value;
        // True leaves the row out of the customer copy, which therefore has no signature line
        // either.
        bool merchantOnly;
    };
    // The rows print in this order. A value the tender lacks leaves its cell empty but keeps the
    // row. Status joins two values: "05" and "Declined" read "05 - Declined", and when both are
    // missing the dash still prints.
    const Entry entries[] = {
        {"Date", stamp.left(10), false},
        {"Time", stamp.mid(11, 8), false},
        {"Merchant ID", textOf(tender.mid), false},
        {"Terminal ID", textOf(tender.tid), false},
        {"Merchant Name.", data.companyName, false},
        {"Invoice Number", data.documentNumber, false},
        {"Operator ID", data.cashierName, false},
        {"Merchant Ref.", textOf(tender.rrn), false},
        {"Authorisation", textOf(tender.authId), false},
        {"Card Number", textOf(tender.cardMasked), false},
        {"UUID", textOf(tender.eftuuid), false},
        {"POS Entry Mode", textOf(tender.posEntryCode), false},
        {"Status", textOf(tender.resCode) + QStringLiteral(" - ") + textOf(tender.resDesc), false},
        {"PIN Statement", textOf(tender.cvr), false},
        {"EMV App ID", textOf(tender.identifier), false},
        {"EMV TVR", textOf(tender.tvr), false},
        {"EMV AID", textOf(tender.identifier), false},
        {"EMV TSI", textOf(tender.statusinfo), true},
        {"EMV TC", textOf(tender.certificate), true},
        {"CVM Results", textOf(tender.cvmresults), true},
        {"Budget Plan", textOf(tender.budgetperiod), false},
        {"TOTAL", total, false},
        {"Signature", kind == SlipKind::Payment ? QString(32, u'_') : QStringLiteral("No Signature Required"),
         true},
    };
    std::vector<BlockPtr> rows;
    for (const Entry &entry : entries) {
        if (entry.merchantOnly && customerCopy)
            continue;
        rows.push_back(slipRow(QString::fromLatin1(entry.label), entry.value));
    }
    body.push_back(row({flexible(column(std::move(rows), Align::Stretch))}, MainAxis::Start, Align::Start));
}

PageRun slipRun(std::vector<BlockPtr> body, std::optional<QString> barcodeText) {
    PageRun run;
    run.format = documentPageFormat();
    run.body = std::move(body);
    run.header = [](const PageContext &) {
        return column({text(QStringLiteral("Merchant Details"), {10, true, colours::black}),
                       rule(colours::frameGrey), spacer(0, 10)},
                      Align::Stretch);
    };
    // The run keeps this lambda after slipRun has returned, so it owns the barcode text instead of
    // referring to it. The text is read again on each call and must not be moved out.
    run.footer = [barcodeText = std::move(barcodeText)](const PageContext &page) {
        std::vector<BlockPtr> parts{
            flexible(text(QStringLiteral("Powered by Merrow Payments"), styles::footer))};
        if (barcodeText) {
            // When no symbol comes back, just the barcode is left out; the texts on either side
            // still print.
            if (auto symbol = tryEncodeBarcode(Symbology::Code128, *barcodeText))
                parts.push_back(barcode(std::move(*symbol), QSizeF(100, 20)));
        }
        parts.push_back(
            flexible(text(QStringLiteral("Page %1 / %2").arg(page.pageNumber).arg(page.pagesCount),
                          styles::footer, Qt::AlignRight)));
        return row(std::move(parts), MainAxis::SpaceBetween, Align::Center);
    };
    return run;
}

} // namespace card_slip_pages_detail

bool hasCardTerminalTender(const RecordList<const Tender> &tenders) {
    return std::any_of(tenders.begin(), tenders.end(),
                       [](const auto &tender) { return tender && tender->title == QStringLiteral("PAX"); });
}

BlockPtr slipRow(const QString &label, const QString &value) {
    using namespace card_slip_pages_detail;
    // The spacer is there for its width: it holds the label cell open to kLabelColumn, so that
    // values start at the same place beside shorter labels.
    BlockPtr labelCell = column({text(label + QStringLiteral(" :"), kSlipGrey), spacer(kLabelColumn, 2)});
    BlockPtr valueCell = flexible(column({text(value, kSlipBlack), spacer(0, 2)}));
    return row({std::move(labelCell), std::move(valueCell)}, MainAxis::Start, Align::Start);
}

void addPaymentSlipRun(PdfDocument &document, bool customerCopy, const SlipDocumentData &data,
                       const RecordList<const Tender> &tenders) {
    using namespace card_slip_pages_detail;
    std::vector<BlockPtr> body{text(QStringLiteral("Payment Methods:"), kSlipGrey), spacer(0, 4)};
    for (const auto &tender : tenders) {
        if (!tender)
            continue;
        // The same text goes into the summary line and the slip's TOTAL row, so the two cannot
        // differ. A missing amount shows as zero.
        const QString amount = documentAmount(tender->amount.value_or(0.0));
        body.push_back(spacer(0, 2));
        body.push_back(text(
            tender->title.value_or(QStringLiteral("Unknown")) + QStringLiteral(" : ") + amount, kSlipBlack));
        body.push_back(spacer(0, 5));
        // Other tenders end with their summary line. Two PAX tenders give two slip blocks in the
        // same run.
        if (tender->title == QStringLiteral("PAX")) {
            appendSlipBlock(body, SlipKind::Payment, paymentKindLines(*tender), customerCopy, data, *tender,
                            amount);
            body.push_back(spacer(0, 5));
        }
    }
    body.push_back(spacer(0, 10));
    body.push_back(rule(colours::frameGrey));
    document.addRun(slipRun(std::move(body), data.documentNumber));
}

void addFailureSlipRun(PdfDocument &document, const QString &amountInCents, bool customerCopy,
                       const SlipDocumentData &data, const Tender &reply) {
    using namespace card_slip_pages_detail;
    std::vector<BlockPtr> body;
    // The reply fills the terminal's rows, but the total comes from the requested amount;
    // reply.amount is not read.
    appendSlipBlock(body, SlipKind::Failure, {QStringLiteral("TRANSACTION UNSUCCESSFUL")}, customerCopy, data,
                    reply, documentAmount(failureAmount(amountInCents)));
    body.push_back(spacer(0, 10));
    body.push_back(rule(colours::frameGrey));
    document.addRun(slipRun(std::move(body), std::nullopt));
}

void addPaymentSlipRuns(PdfDocument &document, const SlipDocumentData &data,
                        const RecordList<const Tender> &tenders) {
    addPaymentSlipRun(document, false, data, tenders);
    addPaymentSlipRun(document, true, data, tenders);
}

void addFailureSlipRuns(PdfDocument &document, const QString &amountInCents, const SlipDocumentData &data,
                        const Tender &reply) {
    addFailureSlipRun(document, amountInCents, false, data, reply);
    addFailureSlipRun(document, amountInCents, true, data, reply);
}

} // namespace vantro::pdf
