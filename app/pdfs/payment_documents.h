// The customer account payment and the petty-cash receipt as A4 documents in the page frame, each
// closed by a signature line and carrying its document number as the footer barcode. The account
// payment is followed by the merchant and customer card slips when it was paid on the card
// terminal. Layout, save and viewer failures (logo bytes that are no image among them) reach the
// caller.
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;
struct AccountPaymentDTO;
struct PayoutReceiptDTO;

// "Customer Account Payment (n)"; card-slip pages when a tender is titled "PAX".
QCoro::Task<QByteArray> generateAccountPaymentPdf(AccountPaymentDTO data);
// Shows "account_payment.pdf"; completes once the file has been handed to the viewer.
QCoro::Task<> viewAccountPaymentPdf(PdfViewer &viewer, AccountPaymentDTO data);

// "Petty Cash Receipt (n)", one section, no card slips.
QCoro::Task<QByteArray> generatePayOutReceiptPdf(PayoutReceiptDTO data);
// Shows "payout_receipt.pdf"; completes once the file has been handed to the viewer.
QCoro::Task<> viewPayOutPdf(PdfViewer &viewer, PayoutReceiptDTO data);

} // namespace vantro
