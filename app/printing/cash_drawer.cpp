/*
 * Builds the short drawer command stream and sends it to a list of printers one at a time through
 * the print service.
 */
#include "printing/cash_drawer.h"

#include "models/receipt_printer.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/print_service.h"
#include "printing/receipt_command_generator.h"

namespace vantro {

QByteArray openCashDrawer() {
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    generator.openCashDrawer();
    return commands;
}

QCoro::Task<> openCashDrawerOnPrinters(PrintService &service,
                                       std::vector<std::shared_ptr<ReceiptPrinter>> printers) {
    // Built once and kept in the coroutine, so the same bytes serve each printer across the waits.
    const QByteArray commands = openCashDrawer();
    for (const auto &printer : printers) {
        if (!printer)
            continue;
        // The try sits inside the loop, so a failed send ends only its own turn.
        try {
            co_await service.printReceipt(*printer, commands);
        } catch (...) {
            debugLog(QStringLiteral("Error opening cash drawer: ") + errorText(std::current_exception()));
        }
    }
}

} // namespace vantro
