// A print that the printer's system had not taken when the print call ended: the call failed with
// PrintUnconfirmedError, telling the shop that it may not print, and the job goes on without the
// till. Whoever told the shop can hear later, once, that the job was stopped without printing.
#pragma once

#include "platform/errors.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class UnconfirmedPrint {
public:
    using Stopped = std::function<void(const QString &shopText)>;

    // Runs `then` once with the shop's words if the job is stopped without printing: when that
    // becomes known, or at once when it is known already. A later call replaces an earlier one.
    void whenStopped(Stopped then);
    // The printer service's side: the job was stopped and will not print.
    void stop(const QString &shopText);

private:
    Stopped m_then;
    std::optional<QString> m_stopped;
    bool m_told = false;
};

// The error of a print call whose job had not been taken yet; its message is the shop's words.
class PrintUnconfirmedError : public Error {
public:
    PrintUnconfirmedError(const QString &message, std::shared_ptr<UnconfirmedPrint> print)
        : Error(message)
        , m_print(std::move(print)) {}
    const std::shared_ptr<UnconfirmedPrint> &print() const { return m_print; }

private:
    std::shared_ptr<UnconfirmedPrint> m_print;
};

// The unconfirmed print behind a failed print call's error; none for any other error.
std::shared_ptr<UnconfirmedPrint> unconfirmedPrintOf(const std::exception_ptr &error);

} // namespace vantro
