// Form bodies of the back-end writes: ordered text fields, encoded as key=value pairs joined by
// "&". Keys and values are percent-encoded from UTF-8, keeping letters, digits and "-._~",
// writing a blank as "+" and every other byte as "%" and two upper-case hex digits. (QUrlQuery
// keeps more characters as they are, which the back end would read differently.)
#pragma once

#include "sync/text_form.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace vantro {

using FormFields = QList<std::pair<QString, QString>>;

QByteArray formEncodeComponent(const QString &text);
QByteArray formEncode(const FormFields &fields);

// Builds the fields of a form in order, each value in its text form.
class FormBuilder {
public:
    template <class T> FormBuilder &add(const QString &key, const T &value) {
        m_fields.append({key, textForm(value)});
        return *this;
    }
    const FormFields &fields() const { return m_fields; }
    operator const FormFields &() const { return m_fields; }

private:
    FormFields m_fields;
};

} // namespace vantro
