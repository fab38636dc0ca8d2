// The card terminal's slip as extra page runs at the end of a document: first the merchant copy,
// then the customer copy. Payment slips list every tender of the document and give one slip block
// per card-terminal ("PAX") tender; failure slips give one block for the declined request, built
// from the terminal's reply.
#pragma once

#include "pdfs/layout.h"
#include "printing/receipt_sources.h"

#include <QDateTime>
#include <QString>

namespace vantro::pdf {

// What a slip takes from its document's data.
struct SlipDocumentData {
    QString documentNumber;
    QDateTime saleDate;
    QString companyName;
    QString cashierName;
};

// True when some tender is titled "PAX", the card-terminal tender.
bool hasCardTerminalTender(const RecordList<const Tender> &tenders);

// One row of the slip table: the label with " :" in grey, the value in black.
BlockPtr slipRow(const QString &label, const QString &value);

// Appends one payment-slip run (customerCopy false: the merchant copy).
void addPaymentSlipRun(PdfDocument &document, bool customerCopy, const SlipDocumentData &data,
                       const RecordList<const Tender> &tenders);

// Appends one failure-slip run for the declined request. amountInCents is the amount as the
// request carried it (1250 for 12.50, "-" first for a refund); a text that is not a number shows
// 0.00.
void addFailureSlipRun(PdfDocument &document, const QString &amountInCents, bool customerCopy,
                       const SlipDocumentData &data, const Tender &reply);

// Both copies of each kind, merchant first.
void addPaymentSlipRuns(PdfDocument &document, const SlipDocumentData &data,
                        const RecordList<const Tender> &tenders);
void addFailureSlipRuns(PdfDocument &document, const QString &amountInCents, const SlipDocumentData &data,
                        const Tender &reply);

} // namespace vantro::pdf
