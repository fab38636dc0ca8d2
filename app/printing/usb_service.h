// USB receipt printers: the host lists the system's print queues and sends raw streams to them over
// the channel "vantro.usb".
#pragma once

#include <QByteArray>
#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ReceiptPrinter;
class BinaryMessenger;

class UsbService {
public:
    // The messenger must outlive the service.
    explicit UsbService(BinaryMessenger &messenger)
        : m_messenger(messenger) {}

    // "printReceipt" with the printer's description (its print queue) and the commands as bytes;
    // completes once the host's print system has taken the job. Throws Error in the shop's words
    // when the host refuses; PrintUnconfirmedError when the print system had not taken the job
    // within the host's wait, whose print then hears, once, if the job is stopped at the host's
    // limit ("printOutcome", asked at once and answered when the job has ended).
    QCoro::Task<> printReceipt(QByteArray commands, const ReceiptPrinter &printer) const;

    // "getPrinters": one unsaved record per print queue, read from the host's maps. Throws Error for
    // an error answer (in the shop's words for a listing the print system held past its limit,
    // "LISTING_TIMED_OUT", whose channel words go to the log) and TypeError for an answer that is
    // not a list of printer maps.
    QCoro::Task<QList<std::shared_ptr<ReceiptPrinter>>> getPrinters() const;

private:
    BinaryMessenger &m_messenger;
};

} // namespace vantro
