// A number field that may hold none, in the room of the number alone (std::optional<double> and
// std::optional<qint64> take twice that, their flag padded to eight bytes, in every one of a
// record's number fields).
//
// None is one value of the number that no field holds: for a whole number the lowest qint64, for
// a real one NaN of its own bit pattern. Given as a value, that one is taken as its neighbour that
// the box file writes alike: the lowest qint64 as the one above it (the file keeps whole numbers
// as reals, in which the two are one number), the pattern as the plain quiet NaN. It has the part
// of std::optional's interface that the records' users need and converts to and from it; its
// number is read through * and value() and changed only by assignment.
#pragma once

#include <QtGlobal>
#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace vantro {

template <class T> class OptionalNumber {
    static_assert(std::is_same_v<T, qint64> || std::is_same_v<T, double>, "a whole or a real number");

public:
    constexpr OptionalNumber() noexcept = default;
    constexpr OptionalNumber(std::nullopt_t) noexcept {}
    constexpr OptionalNumber(T number) noexcept
        : m_number(present(number)) {}
    constexpr OptionalNumber(const std::optional<T> &number) noexcept
        : m_number(number ? present(*number) : none()) {}

    constexpr operator std::optional<T>() const noexcept {
        return has_value() ? std::optional<T>(m_number) : std::nullopt;
    }

    constexpr bool has_value() const noexcept { return !isNone(m_number); }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // The number; only when there is one (as std::optional's *, nothing checks).
    constexpr const T &operator*() const noexcept { return m_number; }
    // The number; std::bad_optional_access when there is none.
    constexpr const T &value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return m_number;
    }
    template <class U> constexpr T value_or(U &&fallback) const {
        return has_value() ? m_number : static_cast<T>(std::forward<U>(fallback));
    }

    constexpr void reset() noexcept { m_number = none(); }
    constexpr const T &emplace(T number) noexcept {
        m_number = present(number);
        return m_number;
    }

    friend constexpr bool operator==(const OptionalNumber &a, const OptionalNumber &b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_number == b.m_number);
    }
    friend constexpr bool operator==(const OptionalNumber &a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend constexpr bool operator==(const OptionalNumber &a, const std::optional<T> &b) noexcept {
        return a.has_value() == b.has_value() && (!b || a.m_number == *b);
    }
    // A number compares equal to one that is there and equal to it (std::optional's rule); so does
    // an enumerator of a kind's numbers.
    template <class U>
        requires(!std::is_same_v<U, OptionalNumber> && !std::is_same_v<U, std::optional<T>> &&
                 !std::is_same_v<U, std::nullopt_t> && requires(const T &n, const U &u) {
                     { n == u } -> std::convertible_to<bool>;
                 })
    friend constexpr bool operator==(const OptionalNumber &a, const U &b) noexcept {
        return a.has_value() && a.m_number == b;
    }

private:
    static constexpr quint64 kNoneReal = 0x7ff4'0f1e'1d00'0000ULL; // a signalling NaN

    static constexpr T none() noexcept {
        if constexpr (std::is_same_v<T, qint64>)
            return std::numeric_limits<qint64>::min();
        else
            return std::bit_cast<double>(kNoneReal);
    }
    static constexpr bool isNone(T number) noexcept {
        if constexpr (std::is_same_v<T, qint64>)
            return number == std::numeric_limits<qint64>::min();
        else
            return std::bit_cast<quint64>(number) == kNoneReal;
    }
    static constexpr T present(T number) noexcept {
        if (!isNone(number))
            return number;
        if constexpr (std::is_same_v<T, qint64>)
            return std::numeric_limits<qint64>::min() + 1;
        else
            return std::numeric_limits<double>::quiet_NaN();
    }

    T m_number = none();
};

using OptionalInteger = OptionalNumber<qint64>;
using OptionalReal = OptionalNumber<double>;

static_assert(sizeof(OptionalInteger) == sizeof(qint64) && sizeof(OptionalReal) == sizeof(double));

} // namespace vantro
