// The A4 documents of a sale, all rendered from its TaxInvoiceDTO: the tax invoice (or return),
// the pro-forma invoice, the quote, the delivery note and the unsuccessful transaction. They share
// one layout; what tells them apart (title, order of the information blocks, table columns,
// totals, tenders, footer barcode, card-slip pages) is a row of data each.
//
// Each generator returns the finished PDF's bytes (for the e-mail dialog too); each view routine
// generates and shows the file under the document's fixed name. Layout, save and viewer failures
// (logo bytes that are no image among them) reach the caller.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;
struct Tender;
struct TaxInvoiceDTO;

// "Tax Invoice (n)", or "Return (n)" when the excl total is below 0; followed by the merchant and
// customer card-slip pages when a tender is titled "PAX".
QCoro::Task<QByteArray> generateTaxInvoicePdf(TaxInvoiceDTO data);
// Shows "tax_invoice.pdf"; completes once the file has been handed to the viewer.
QCoro::Task<> viewTaxInvoicePdf(PdfViewer &viewer, TaxInvoiceDTO data);

QCoro::Task<QByteArray> generatePdfProForma(TaxInvoiceDTO data);
QCoro::Task<> viewProFormaInvoicePdf(PdfViewer &viewer, TaxInvoiceDTO data); // "proforma_invoice.pdf"

// The quote is only ever shown, never e-mailed; its generator is public for the tests.
QCoro::Task<QByteArray> generateQuotePdf(TaxInvoiceDTO data);
QCoro::Task<> viewQuotePdf(PdfViewer &viewer, TaxInvoiceDTO data); // "quote.pdf"

// Products, SKUs and quantities only: no amount anywhere.
QCoro::Task<QByteArray> generateDeliveryNotePdf(TaxInvoiceDTO data);
QCoro::Task<> viewDeliveryNotePdf(PdfViewer &viewer, TaxInvoiceDTO data); // "delivery_note.pdf"

// The open sale as it stood when the card terminal did not approve its payment, then the two
// failure slips from the terminal's reply. amountInCents: the amount sent to the terminal.
QCoro::Task<QByteArray> generateUnsuccessfulTransactionPdf(TaxInvoiceDTO data, Tender reply,
                                                           QString amountInCents);
// Generates, then shows "unsuccessful_transaction.pdf"; a failure of the showing fails the task.
// Callers that must not wait start it on its own (the failed-payment receipt does).
QCoro::Task<> viewUnsuccessfulTransactionPdf(PdfViewer &viewer, TaxInvoiceDTO data, Tender reply,
                                             QString amountInCents);

} // namespace vantro
