// Form bodies of the back-end writes: ordered text fields, encoded as key=value pairs joined by
// "&". Keys and values are percent-encoded from UTF-8, keeping letters, digits and "-._~",
// writing a blank as "+" and every other byte as "%" and two upper-case hex digits. (QUrlQuery
// keeps more characters as they are, which the back end would read differently.)
//
// A store describes each of its forms once, as a table of keys in the order they are sent:
//
//     const FormTable<Barcode> &barcodeForm() {
//         static const FormTable<Barcode> form{WhenEmpty::leaveOut(), {
//             {"guid", &Barcode::guid},
//             {"pguid", &Barcode::productGuid},
//             {"created_at", &Barcode::createdAt},
//         }};
//         return form;
//     }
//     ... co_await sendCreate("/barcodes", barcodeForm().fields(*barcode));
//
// Each value takes its text form (sync/text_form.h); a value may also be a function of the record.
// What a key becomes when its value is empty is the key's WhenEmpty rule ({"cost", &Composite::cost,
// WhenEmpty::send("0.00")}), or else the table's, or else the frame's: "null". A value from outside
// the record (the signed-in site's guid) comes from a table made in the routine, whose lambda
// captures it.
#pragma once

#include "net/text_form.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace vantro {

using FormFields = QList<std::pair<QString, QString>>;

QByteArray formEncodeComponent(const QString &text);
QByteArray formEncode(const FormFields &fields);

// What a key becomes when its value is empty.
class WhenEmpty {
public:
    // The frame's rule: a missing value is sent as "null"; an empty text is sent as it is.
    static WhenEmpty sendNull() { return WhenEmpty(Kind::sendNull, {}); }
    // The key is left out when its value is missing, an empty text or an empty list.
    static WhenEmpty leaveOut() { return WhenEmpty(Kind::leaveOut, {}); }
    // The key is left out only when its value is missing; an empty text is sent as it is.
    static WhenEmpty leaveOutMissing() { return WhenEmpty(Kind::leaveOutMissing, {}); }
    // A missing value, an empty text or an empty list is sent as this text ("0.00", "0", "0000").
    static WhenEmpty send(QString text) { return WhenEmpty(Kind::send, std::move(text)); }

    enum class Kind { sendNull, leaveOut, leaveOutMissing, send };
    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }

private:
    WhenEmpty(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

namespace form_detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <> struct IsOptional<OptionalText> : std::true_type {};
template <class T> struct IsOptional<OptionalNumber<T>> : std::true_type {};

// Missing: none, or a date-time that holds none. Empty: also an empty text or list.
template <class T> bool isMissing(const T &value) {
    if constexpr (IsOptional<T>::value)
        return !value || isMissing(*value);
    else if constexpr (std::is_same_v<T, std::nullopt_t>)
        return true;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return !value.isValid();
    else
        return false;
}
template <class T> bool isEmpty(const T &value) {
    if constexpr (IsOptional<T>::value)
        return !value || isEmpty(*value);
    else if constexpr (requires { value.isEmpty(); })
        return value.isEmpty();
    else if constexpr (requires { value.empty(); })
        return value.empty();
    else
        return isMissing(value);
}
} // namespace form_detail

// Builds the fields of a form in order, each value in its text form.
class FormBuilder {
public:
    template <class T>
    FormBuilder &add(const QString &key, const T &value, const WhenEmpty &rule = WhenEmpty::sendNull()) {
        if (rule.kind() == WhenEmpty::Kind::sendNull)
            m_fields.append({key, form_detail::isMissing(value) ? QStringLiteral("null") : textForm(value)});
        else if (rule.kind() == WhenEmpty::Kind::leaveOutMissing) {
            if (!form_detail::isMissing(value))
                m_fields.append({key, textForm(value)});
        } else if (!form_detail::isEmpty(value))
            m_fields.append({key, textForm(value)});
        else if (rule.kind() == WhenEmpty::Kind::send)
            m_fields.append({key, rule.text()});
        return *this;
    }
    const FormFields &fields() const { return m_fields; }
    operator const FormFields &() const { return m_fields; }

private:
    FormFields m_fields;
};

// The form of one record kind, key by key in the order they are sent.
template <class R> class FormTable {
public:
    struct Key {
        // `value` is a member pointer (&Brand::name) or a function of the record.
        template <class F>
        requires std::invocable<const F &, const R &> Key(QString key, F value,
                                                          std::optional<WhenEmpty> rule = std::nullopt)
            : m_rule(std::move(rule)) {
            m_add = [key = std::move(key), value = std::move(value)](FormBuilder &form, const R &record,
                                                                     const WhenEmpty &rule) {
                form.add(key, std::invoke(value, record), rule);
            };
        }

    private:
        friend class FormTable;
        std::function<void(FormBuilder &, const R &, const WhenEmpty &)> m_add;
        std::optional<WhenEmpty> m_rule;
    };

    FormTable(std::initializer_list<Key> keys)
        : m_keys(keys) {}
    FormTable(WhenEmpty rule, std::initializer_list<Key> keys)
        : m_rule(std::move(rule))
        , m_keys(keys) {}

    FormFields fields(const R &record) const {
        FormBuilder form;
        for (const Key &key : m_keys)
            key.m_add(form, record, key.m_rule.value_or(m_rule));
        return form.fields();
    }

private:
    WhenEmpty m_rule = WhenEmpty::sendNull();
    std::vector<Key> m_keys;
};

} // namespace vantro
