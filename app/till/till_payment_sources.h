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
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct PrinterEnvironment;
struct ReceiptPrinter;

// The stream of one printer.
using PrinterStreamBuilder = std::function<QByteArray(const ReceiptPrinter &printer)>;

// Builds and sends one stream to each printer, one after the other. A failure of building or
// sending is logged as errorPrefix and the error, and the next printer follows; never fails.
// Without a printer environment nothing can be sent: that is logged once.
QCoro::Task<> printOnEachPrinter(PrinterEnvironment *environment,
                                 std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                                 PrinterStreamBuilder build, QString errorPrefix);

} // namespace vantro
