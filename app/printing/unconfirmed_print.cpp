#include "printing/unconfirmed_print.h"

namespace vantro {

void UnconfirmedPrint::whenStopped(Stopped then) {
    m_then = std::move(then);
    if (m_stopped)
        stop(*m_stopped);
}

void UnconfirmedPrint::stop(const QString &shopText) {
    m_stopped = shopText;
    if (!m_then || m_told)
        return;
    m_told = true;
    // Taken out first: the call may drop the last hold on this print.
    const Stopped then = std::move(m_then);
    m_then = nullptr;
    then(shopText);
}

std::shared_ptr<UnconfirmedPrint> unconfirmedPrintOf(const std::exception_ptr &error) {
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const PrintUnconfirmedError &unconfirmed) {
        return unconfirmed.print();
    } catch (...) {
        return nullptr;
    }
}

} // namespace vantro
