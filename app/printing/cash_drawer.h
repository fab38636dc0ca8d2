// The stand-alone drawer kick: the drawer button, the kick after a completed sale and the start of
// a cash-up send it on its own, not as part of a slip.
#pragma once

#include <QByteArray>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct ReceiptPrinter;
class PrintService;

// A new stream: 27 64 27 112 0 50 50 (initialise, then pulse drawer pin 2).
QByteArray openCashDrawer();

// Sends the kick to every printer in turn, in the given order. A failure on one printer is logged
// ("Error opening cash drawer: " and the error) and the others are still tried; never fails.
// The service and the printers must live until the task ends.
QCoro::Task<> openCashDrawerOnPrinters(PrintService &service,
                                       std::vector<std::shared_ptr<ReceiptPrinter>> printers);

} // namespace vantro
