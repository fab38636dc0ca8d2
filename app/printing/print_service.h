// What printing code needs of the printer services: send one finished command stream to one
// stored printer. The printer facade (network, USB and built-in printers) implements it; a failed
// send reaches the caller as the task's error.
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ReceiptPrinter;

class PrintService {
public:
    virtual ~PrintService() = default;
    // The printer record is only read; it must live until the task ends.
    virtual QCoro::Task<> printReceipt(const ReceiptPrinter &printer, QByteArray commands) = 0;
};

} // namespace vantro
