/*
 * Holds the record code that needs no knowledge of the record type, so the templates of the header
 * can share it. On a box read StoredPairs gathers the pairs, and each field's load looks up its
 * number and unpacks the value with takeStored, or throws through throwWrongValue. storedTypeFits
 * judges by the type byte alone for vouchRecord.
 */
#include "models/record.h"

namespace vantro {

QString fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return QStringLiteral("text");
    case FieldKind::Integer:
        return QStringLiteral("integer");
    case FieldKind::Real:
        return QStringLiteral("real");
    case FieldKind::Flag:
        return QStringLiteral("flag");
    case FieldKind::DateTime:
        return QStringLiteral("date-time");
    case FieldKind::TextList:
        return QStringLiteral("text list");
    }
    return {};
}

namespace record_detail {

namespace {

QString storedKindName(const db::Value *value) {
    if (!value || value->isNull())
        return QStringLiteral("none");
    // Indexed by the position of the alternative that the value holds, so this order must follow
    // that of the variant; an alternative added there without a name here would read past the
    // array.
    static const char *const names[] = {"none",       "integer",   "real",         "flag",
                                        "text",       "byte list", "integer list", "real list",
                                        "flag list",  "text list", "mixed list",   "map",
                                        "references", "date-time", "big integer",  "record"};
    return QLatin1String(names[value->data.index()]);
}

} // namespace

// A text stored in integer field 3 gives "Stored field 3 must hold an integer, not text". An
// absent number and a stored null both read as "none".
void throwWrongValue(int number, FieldKind kind, const db::Value *value) {
    const QString article = kind == FieldKind::Integer ? QStringLiteral("an") : QStringLiteral("a");
    throw TypeError(QStringLiteral("Stored field %1 must hold %2 %3, not %4")
                        .arg(number)
                        .arg(article, fieldKindName(kind), storedKindName(value)));
}

void throwWrongRecord(int typeId) {
    throw TypeError(QStringLiteral("The encoder of type %1 was given a record of another kind").arg(typeId));
}

void rethrowWithKey(const char *key) {
    const QString prefix = key ? QStringLiteral("\"%1\": ").arg(QLatin1String(key)) : QString();
    try {
        // Throws the exception being handled again so that the handlers below can tell its class
        // and keep it; with none being handled this would end the program. Errors of other classes
        // pass on without the key.
        throw;
    } catch (const TypeError &e) {
        throw TypeError(prefix + e.message());
    } catch (const NumberFormatError &e) {
        throw NumberFormatError(prefix + e.message());
    } catch (const FormatError &e) {
        throw FormatError(prefix + e.message());
    }
}

// Must accept no type that takeStored refuses, or vouchRecord would pass a record that readRecord
// throws on. It may be stricter: a mixed list of texts fails here, yet takeStored takes it.
bool storedTypeFits(FieldKind kind, quint8 type) {
    using namespace db::format;
    switch (kind) {
    case FieldKind::Text:
        return type == TextType;
    case FieldKind::Integer:
        return type == WholeNumberType;
    case FieldKind::Real:
        return type == RealType;
    case FieldKind::Flag:
        return type == BoolType;
    case FieldKind::DateTime:
        return type == DateTimeType || type == ZonelessDateTimeType;
    case FieldKind::TextList:
        return type == TextListType;
    }
    return false;
}

bool takeStored(const db::Value &value, QString &out) {
    if (const auto *v = value.getIf<QString>()) {
        out = *v;
        return true;
    }
    return false;
}

bool takeStored(const db::Value &value, qint64 &out) {
    if (const auto *v = value.getIf<qint64>()) {
        out = *v;
        return true;
    }
    return false;
}

// Kinds are not converted: a stored whole number 5 is refused for a real field, and out keeps its
// value.
bool takeStored(const db::Value &value, double &out) {
    if (const auto *v = value.getIf<double>()) {
        out = *v;
        return true;
    }
    return false;
}

bool takeStored(const db::Value &value, bool &out) {
    if (const auto *v = value.getIf<bool>()) {
        out = *v;
        return true;
    }
    return false;
}

bool takeStored(const db::Value &value, QDateTime &out) {
    if (const auto *v = value.getIf<QDateTime>()) {
        out = *v;
        return true;
    }
    return false;
}

bool takeStored(const db::Value &value, QStringList &out) {
    if (const auto *v = value.getIf<QStringList>()) {
        out = *v;
        return true;
    }
    // A list is taken as a list of texts when every element is one (an empty list always is).
    if (const auto *mixed = value.getIf<db::MixedList>()) {
        // Filled aside, so out is untouched when a later element turns out to be no text.
        QStringList list;
        list.reserve(qsizetype(mixed->size()));
        for (const db::Value &element : *mixed) {
            const auto *text = element.getIf<QString>();
            if (!text)
                return false;
            list.append(*text);
        }
        out = std::move(list);
        return true;
    }
    // An empty list carries no element kind, whichever list kind it was stored as.
    const bool emptyList = (value.is<std::vector<qint64>>() && value.as<std::vector<qint64>>().empty()) ||
                           (value.is<std::vector<double>>() && value.as<std::vector<double>>().empty()) ||
                           (value.is<std::vector<bool>>() && value.as<std::vector<bool>>().empty());
    if (emptyList) {
        out.clear();
        return true;
    }
    return false;
}

Json jsonOf(const QStringList &v) {
    // Starting from an array makes an empty list [] and not null.
    Json out = Json::array();
    for (const QString &text : v)
        out.push_back(text);
    return out;
}

StoredPairs::StoredPairs(db::BinaryReader &reader) {
    // -1 marks a number with no pair; positions run from 0 to 254, as the count is one byte.
    m_index.fill(-1);
    const int count = reader.readByte();
    m_values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const quint8 number = reader.readByte();
        m_values.push_back(reader.read());
        // For a number given twice, at positions 0 and 1, the index ends at 1; the earlier value
        // stays in m_values but is no longer found.
        m_index[number] = qint16(i);
    }
}

// Gives nullptr for an absent number, but a pointer to a null value for a stored none. The pointer
// is good only while this object lives.
const db::Value *StoredPairs::find(int number) const {
    if (number < 0 || number > 255 || m_index[number] < 0)
        return nullptr;
    return &m_values[m_index[number]];
}

} // namespace record_detail

} // namespace vantro
