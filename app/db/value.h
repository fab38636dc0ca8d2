// Values of the box database: keys, the tagged values that frames carry, and the base class of
// every record kind that a registered encoder writes.
//
// A Value holds exactly one of the kinds of the tagged value encoding. The kind decides the type
// byte when it is written:
//   null 0, whole number 1 (qint64, stored as a double), real 2, truth value 3, text 4,
//   byte list 5, list of whole numbers 6, of reals 7, of truth values 8, of texts 9,
//   mixed list 10 (a list that holds a null is always written as one), map 11,
//   references to stored records 12, date-time 18 (also read from 16, the zone-less form),
//   big integer 17, and a record of a registered kind 32 + its type number.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace vantro::db {

// A key: an integer from 0 to 4,294,967,295 or a text of at most 255 UTF-8 bytes. Integer keys
// order before text keys; text keys order by their UTF-16 code units.
using Key = std::variant<quint32, QString>;

class BoxObject;

// Base of every value that a record encoder writes. Records that live in a box derive from
// BoxObject (box_object.h), which adds the link to their box and key.
// A record holds no reference to itself (no enable_shared_from_this): a stored record's shared
// reference is the one its box holds, and a catalogue of a million records would carry two more
// pointers in each of them for nothing else.
class Record {
public:
    Record() = default;
    Record(const Record &) {}
    Record &operator=(const Record &) { return *this; }
    virtual ~Record() = default;

    // The record as a stored object, or nullptr when its kind never lives in a box on its own.
    virtual BoxObject *asBoxObject() { return nullptr; }

    // A record is equal only to itself, unless its kind says otherwise; records of two kinds with
    // the same fields are never equal. Field-by-field comparison has its own name (sameFields in
    // models/record.h).
    virtual bool equals(const Record &other) const { return this == &other; }

    // The fields a reader of the back end's answer refused (a number outside what its field takes,
    // read as none), one bit per row of the kind's field table (models/record.h). A fetched record
    // that replaces a stored one keeps the stored value there. Never stored, never copied: 0 for
    // every record that was not just read from an answer.
    quint64 refusedFields = 0;

    // Preferred over any comparison that a record's field structs bring along.
    template <class A, class B>
    requires std::is_base_of_v<Record, A> && std::is_base_of_v<Record, B>
    friend bool operator==(const A &a, const B &b) { return static_cast<const Record &>(a).equals(b); }
};

using RecordPtr = std::shared_ptr<Record>;

// Decimal text of an integer beyond 64 bits, with a leading "-" when negative.
struct BigInt {
    QString digits;
    bool operator==(const BigInt &) const = default;
};

// Keys of records stored in another box.
struct RecordRefs {
    QString boxName;
    std::vector<Key> keys;
    bool operator==(const RecordRefs &) const = default;
};

// The kinds larger than a text (references, a list of truth values), as a value holds them: apart,
// so that every value (and every entry of a box's index) takes the room of a text and its kind.
template <class T> class HeldApart {
public:
    HeldApart(T value)
        : m_value(std::make_shared<const T>(std::move(value))) {}
    const T &get() const { return *m_value; }
    bool operator==(const HeldApart &other) const { return *m_value == *other.m_value; }

private:
    std::shared_ptr<const T> m_value;
};

struct Value;
struct MapEntry;
using MixedList = std::vector<Value>;
using Map = std::vector<MapEntry>;

struct Value {
    using Storage = std::variant<std::monostate, qint64, double, bool, QString, QByteArray,
                                 std::vector<qint64>, std::vector<double>, HeldApart<std::vector<bool>>,
                                 QStringList, MixedList, Map, HeldApart<RecordRefs>, QDateTime, BigInt,
                                 RecordPtr>;
    Storage data;

    Value() = default;
    // clang-format off
    template <class T>
        requires std::is_constructible_v<Storage, T &&> && (!std::is_same_v<std::decay_t<T>, Value>)
    Value(T &&v) : data(std::forward<T>(v)) {}
    // clang-format on
    Value(int v);
    Value(const char *) = delete;

    bool isNull() const { return std::holds_alternative<std::monostate>(data); }
    // The kinds held apart are asked for as themselves.
    template <class T> bool is() const { return std::holds_alternative<Held<T>>(data); }
    template <class T> const T &as() const {
        if constexpr (isHeldApart<T>)
            return std::get<Held<T>>(data).get();
        else
            return std::get<T>(data);
    }
    template <class T> const T *getIf() const {
        if constexpr (isHeldApart<T>) {
            const Held<T> *held = std::get_if<Held<T>>(&data);
            return held ? &held->get() : nullptr;
        } else {
            return std::get_if<T>(&data);
        }
    }

    // Deep equality; records compare by identity, date-times by instant.
    bool operator==(const Value &other) const;

private:
    template <class T>
    static constexpr bool isHeldApart = std::is_same_v<T, RecordRefs> || std::is_same_v<T, std::vector<bool>>;
    template <class T> using Held = std::conditional_t<isHeldApart<T>, HeldApart<T>, T>;
};
static_assert(sizeof(Value) == sizeof(QString) + sizeof(void *));

struct MapEntry {
    Value key;
    Value value;
    bool operator==(const MapEntry &) const = default;
};

// Defined here, where every alternative is complete: clang instantiates the variant eagerly.
inline Value::Value(int v)
    : data(qint64(v)) {}

inline bool Value::operator==(const Value &other) const {
    return data == other.data;
}

// The order of keys in a box: integer keys first, ascending, then text keys by UTF-16 code units.
inline int compareKeys(const Key &a, const Key &b) {
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const quint32 *x = std::get_if<quint32>(&a)) {
        const quint32 y = *std::get_if<quint32>(&b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    return QString::compare(*std::get_if<QString>(&a), *std::get_if<QString>(&b), Qt::CaseSensitive);
}

struct KeyLess {
    bool operator()(const Key &a, const Key &b) const { return compareKeys(a, b) < 0; }
};

} // namespace vantro::db
