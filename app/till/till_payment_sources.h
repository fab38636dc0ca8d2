// What the till's receipts and documents read, taken from the stores' boxes at one moment. The
// printouts of a sale read a snapshot, so that a record changed while a job runs cannot change a
// receipt half-way.
#pragma once

#include <memory>

namespace vantro {

class DocumentListSources;
class StoreRegistry;

// Every site, user, customer, product, tender, receipt line, setting, category, company, tender
// type and basket as the boxes hold them now.
std::unique_ptr<DocumentListSources> saleDocumentSources(StoreRegistry &registry);

} // namespace vantro

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct PrinterEnvironment;
struct ReceiptPrinter;
class ToastPresenter;

// The stream of one printer.
using PrinterStreamBuilder = std::function<QByteArray(const ReceiptPrinter &printer)>;

// One stream that did not reach its printer, and why.
struct PrintFailure {
    std::shared_ptr<ReceiptPrinter> printer;
    QString error;
};

// Who is told of a printout that did not print, and what it is called ("receipt", "kitchen
// order"). Without toasts only the log hears of it.
struct PrintFailureNotice {
    ToastPresenter *toasts = nullptr;
    QString what;
};

// The kit's warning toast for a printout that did not print: titled by what it is ("Receipt Not
// Printed"), naming the printer and the reason.
void reportPrintFailure(ToastPresenter &toasts, const QString &what, const ReceiptPrinter &printer,
                        const QString &error);

// Tells, when the job of an unconfirmed print (a failed send's error, unconfirmedPrintOf) is later
// stopped without printing, the log (errorPrefix and the reason) and the notice's toasts, as for
// any printout that did not print. Nothing for any other error. The toasts may go first.
void reportWhenStopped(const std::exception_ptr &error, const QString &errorPrefix,
                       const PrintFailureNotice &notice, const std::shared_ptr<ReceiptPrinter> &printer);

// Builds and sends one stream to each printer, one after the other. A failure of building or
// sending is logged as errorPrefix and the error, the notice's toasts are told (and told again if
// a job that was not confirmed is stopped later), and the next printer follows; never fails.
// Without a printer environment nothing can be sent: that is logged once and every printer counts
// as failed. Gives the printers that did not print, in order.
QCoro::Task<std::vector<PrintFailure>>
printOnEachPrinter(PrinterEnvironment *environment, std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                   PrinterStreamBuilder build, QString errorPrefix, PrintFailureNotice notice = {});

} // namespace vantro
