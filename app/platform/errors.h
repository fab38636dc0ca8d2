// The error kinds that cross module borders. Each carries its message as the user-facing or
// log-facing text; what() gives it in UTF-8.
#pragma once

#include <QString>
#include <stdexcept>

namespace vantro {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A value of the wrong kind (a JSON value, a stored field, an object given to the wrong encoder).
class TypeError : public Error {
public:
    using Error::Error;
};

// A text that should hold a number or a date and does not.
class FormatError : public Error {
public:
    using Error::Error;
};

// A text that should hold a finite number and does not ("NaN", "1e400", "Infinity", "12abc").
class NumberFormatError : public FormatError {
public:
    using FormatError::FormatError;
};

// Reading past the end of the available bytes, or a position out of range.
class RangeError : public Error {
public:
    using Error::Error;
};

// A number refused because an amount derived from it (a line's amount, a basket's total) would
// pass what money holds; the message is the rule's, for the cashier.
class BoundError : public Error {
public:
    using Error::Error;
};

// A look-up that found nothing (no signed-in company, no open box of that name).
class NoElementError : public Error {
public:
    using Error::Error;
};

// An argument outside the values that a routine takes (an unknown tender kind text or number).
class ArgumentError : public Error {
public:
    using Error::Error;
};

// A failure of the local database (closed box, bad frame, failed write).
class DbError : public Error {
public:
    using Error::Error;
};

// A back-end request that got no usable answer (no connection, dropped, timed out).
class NetworkError : public Error {
public:
    using Error::Error;
};

// An operation that this platform or this kind of device does not offer (a printer kind without a
// transport here, a device service that is absent).
class UnsupportedError : public Error {
public:
    using Error::Error;
};

} // namespace vantro
