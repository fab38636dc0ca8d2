// The document of a declined card-terminal account payment: one payment page titled
// "Unsuccessful Account Payment (n)" with a block per stored tender, then the merchant and
// customer failure slips built from the terminal's reply.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;
struct Tender;
struct UnsuccessfulAccountPaymentDTO;

// amountInCents: the payment amount as sent to the terminal (12550 for 125.50). Layout and save
// failures (logo bytes that are no image among them) complete the task with the error.
QCoro::Task<QByteArray> generateUnsuccessfulAccountPaymentPdf(UnsuccessfulAccountPaymentDTO data,
                                                              Tender reply, QString amountInCents);
// Generates, then shows "unsuccessful_account_payment.pdf" without waiting for the viewer (which
// need not outlive it); a failure of the showing goes to the uncaught-error handler.
QCoro::Task<> viewUnsuccessfulAccountPaymentPdf(PdfViewer &viewer, UnsuccessfulAccountPaymentDTO data,
                                                Tender reply, QString amountInCents);

} // namespace vantro
