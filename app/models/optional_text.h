// A text field that may hold none, in the room of one QString (std::optional<QString> takes a third
// more, its flag padded to eight bytes, in every one of a record's many text fields).
//
// None is the null QString. A text that is there is never null: an empty one is held as an empty
// QString that is not null, so that none and "" stay two values, as the box file (a field absent
// or a text) and JSON (null or "") tell them apart. It has the part of std::optional<QString>'s
// interface that the records' users need and converts to and from it; its text is read through *,
// -> and value() and changed only by assignment (a text changed in place could become null, and
// so none).
#pragma once

#include <QHashFunctions>
#include <QString>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantro {

class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(const QString &text)
        : m_text(text) {
        keepPresent();
    }
    OptionalText(QString &&text) noexcept
        : m_text(std::move(text)) {
        keepPresent();
    }
    // Anything a QString is made from implicitly (a literal, a QLatin1String, a QStringView).
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, QString> &&
                 !std::is_same_v<std::remove_cvref_t<T>, OptionalText> &&
                 !std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t> &&
                 !std::is_same_v<std::remove_cvref_t<T>, std::optional<QString>> &&
                 std::is_convertible_v<T &&, QString>)
    OptionalText(T &&text)
        : OptionalText(QString(std::forward<T>(text))) {}
    OptionalText(const std::optional<QString> &text) {
        if (text)
            *this = *text;
    }
    OptionalText(std::optional<QString> &&text) noexcept {
        if (text)
            *this = std::move(*text);
    }

    OptionalText(const OptionalText &) = default;
    OptionalText(OptionalText &&) noexcept = default;
    OptionalText &operator=(const OptionalText &) = default;
    OptionalText &operator=(OptionalText &&) noexcept = default;

    operator std::optional<QString>() const {
        return has_value() ? std::optional<QString>(m_text) : std::nullopt;
    }

    bool has_value() const noexcept { return !m_text.isNull(); }
    explicit operator bool() const noexcept { return has_value(); }

    // The text; only when there is one (as std::optional's *, nothing checks).
    const QString &operator*() const noexcept { return m_text; }
    const QString *operator->() const noexcept { return &m_text; }
    // The text; std::bad_optional_access when there is none.
    const QString &value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return m_text;
    }
    template <class U> QString value_or(U &&fallback) const {
        return has_value() ? m_text : QString(std::forward<U>(fallback));
    }

    void reset() noexcept { m_text = QString(); }
    template <class... A> const QString &emplace(A &&...arguments) {
        m_text = QString(std::forward<A>(arguments)...);
        keepPresent();
        return m_text;
    }
    void swap(OptionalText &other) noexcept { m_text.swap(other.m_text); }

    friend bool operator==(const OptionalText &a, const OptionalText &b) {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText &a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b) {
        return a.has_value() == b.has_value() && (!b || a.m_text == *b);
    }
    // A text compares equal to one that is there and equal to it (std::optional's rule).
    template <class U>
        requires(!std::is_same_v<U, OptionalText> && !std::is_same_v<U, std::optional<QString>> &&
                 !std::is_same_v<U, std::nullopt_t> && requires(const QString &s, const U &u) {
                     { s == u } -> std::convertible_to<bool>;
                 })
    friend bool operator==(const OptionalText &a, const U &b) {
        return a.has_value() && a.m_text == b;
    }
    // None orders before every text (std::optional's rule).
    friend bool operator<(const OptionalText &a, const OptionalText &b) {
        return b.has_value() && (!a.has_value() || a.m_text < b.m_text);
    }

private:
    // A text given as the null QString is there all the same: it becomes the empty text.
    void keepPresent() noexcept {
        if (m_text.isNull())
            m_text = emptyText();
    }
    static QString emptyText() noexcept { return QStringLiteral(""); }

    QString m_text;
};

static_assert(sizeof(OptionalText) == sizeof(QString));

inline size_t qHash(const OptionalText &text, size_t seed = 0) noexcept {
    return text ? qHash(*text, seed) : seed;
}

} // namespace vantro
