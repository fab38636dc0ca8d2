// The frame that every record kind is built on: a field table per kind, and generic code that gives
// the kind its box encoder, its JSON writer and the body of its JSON reader from that table.
//
// How to declare a kind (product.h and product.cpp are the worked example):
//
// 1. The fields, in the kind's declared order, in a plain struct `<Kind>Fields`. Optional fields are
//    OptionalText (a text, models/optional_text.h), OptionalInteger or OptionalReal (a qint64 or a
//    double, models/optional_number.h) or std::optional<bool | QDateTime | QStringList>; required
//    ones (the sync flags, and the few fields a kind always holds) are plain QString, qint64, bool,
//    ... .
//    Every member gets an initialiser, the constructor's default: `{}` for none,
//    `bool isSynced = false;`, `qint64 step = 1;` (g++ 12 warns about designated initialisers that
//    skip a member without one). Give the struct a defaulted operator==: sameFields uses it.
//
// 2. The record class, deriving from db::BoxObject (or db::Record for the plain kinds that live in a
//    box without knowing it) and from the fields struct, which it names `Fields`. Records compare by
//    identity (db::Record); a kind whose records are equal on other terms overrides `equals`.
//    Designated initialisers of the fields struct are the constructor's named parameters:
//        auto p = std::make_shared<Product>(ProductFields{.guid = g, .name = n});
//    Declare `static std::span<const RecordField<Kind>> table();`, `static std::shared_ptr<Kind>
//    fromJson(const Json &)` (if the kind has a reader) and `Json toJson() const`.
//
// 3. The encoder, in the header: `class KindAdapter final : public RecordAdapter<Kind, N> {};`
//    with N the kind's type number, and its row in record_types.cpp.
//
// 4. The table, in the kind's .cpp, one row per stored field in declared order (which is the order
//    the encoder writes), using the names the kind's class uses:
//        using Self = Product;   // the kind the VANTRO_FIELD rows belong to
//        constexpr auto kFields = std::to_array<RecordField<Product>>({
//            VANTRO_FIELD(0, id).json<intFromNumber>("id"),
//            VANTRO_FIELD(26, imagePath).notRead(),
//            VANTRO_FIELD(28, isSynced).setTrue().assigned(),
//        });
//        static_assert(validTable(kFields) && kFields.size() == 31);
//    VANTRO_FIELD(number, member) is the field number in the box file and the member; the member's
//    C++ type fixes the field kind and whether it is required. Options, all chainable:
//      .json<conversion>("key")  fromJson reads "key" with one of the conversions of json_read.h
//                                (or a kind's own `T conversion(const Json &)`; its result type
//                                must be the member's type exactly)
//      .json<conversion, NumberKind::K>("key")
//                                the same for a number, checked against the bounds of kind K
//                                (models/number_bounds.h) both from JSON and from the box
//      .bounded<NumberKind::K>() a number the box reader checks against the bounds of kind K, for
//                                a real that fromJson does not read (or reads in the kind's own
//                                code)
//      .setTrue()                fromJson sets the flag true whatever the JSON holds
//      .notRead()                fromJson leaves the constructor's default (the default for rows
//                                without .json/.setTrue; write it where the kind's table says "—")
//      .notLoaded()              the box reader drops what the file holds (none is written back)
//      .assigned()               read from the box after the constructor's fields (declaration only:
//                                every field is set from the stored pairs either way)
//      .leftOut()                toJson leaves the field out
//      .writtenAs("key")         toJson writes the field under another key
//      .writeWith<fn>()          toJson writes fn(member) (Json fn(const MemberType &)) instead of
//                                the plain value
//
// 5. The JSON mapping, in the kind's .cpp:
//        std::span<const RecordField<Product>> Product::table() { return kFields; }
//        std::shared_ptr<Product> Product::fromJson(const Json &json)
//        {
//            return readRecordJson<Product>(json);
//        }
//        Json Product::toJson() const { return writeRecordJson(*this); }
//    A quirk the table cannot say (an extra toJson key, a reader that depends on two keys) goes
//    into these two functions after the generic call, one line each. A member that is not stored
//    simply has no row.
//
// Encoding of a record (the tagged values are the box database's; this adds no codec of its own):
// one byte with the number of stored fields, then per field, in declared order, one byte with its
// number and its value (none when the field holds none). Reading takes the pairs into a map (a
// number given twice keeps the later value, unknown numbers are ignored), then sets every field
// from its number: an absent number gives none, so constructor defaults never apply to a read.
// A value of the wrong kind, or none in a required field, throws TypeError; data that ends early
// throws RangeError("Not enough bytes available.") from the reader. Nothing is caught here.
#pragma once

#include "db/binary_io.h"
#include "db/box_object.h"
#include "db/type_adapter.h"
#include "models/date_text.h"
#include "models/json_read.h"
#include "models/number_bounds.h"
#include "models/optional_number.h"
#include "models/optional_text.h"
#include "platform/errors.h"
#include "platform/json.h"

#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vantro {

enum class FieldKind { Text, Integer, Real, Flag, DateTime, TextList };
enum class FieldInit { Constructor, Assigned };

QString fieldKindName(FieldKind kind);

// One stored field of kind R. The function pointers come from field<R, Member>() below.
template <class R> struct RecordField {
    int number;
    const char *name; // the member's name; also the default toJson key
    FieldKind kind;
    bool required;
    FieldInit init;
    const char *jsonKey; // key that fromJson reads, nullptr if none
    // Sets the field from the value under the key; true when it refused the value (the field then
    // holds none). nullptr: fromJson leaves the field as constructed.
    bool (*readJson)(R &, const Json &);
    const char *jsonName;                // key that toJson writes, nullptr: left out
    Json (*writeJson)(const R &);
    db::Value (*store)(const R &);
    void (*load)(R &, int number, const db::Value *value); // value nullptr: number absent
    bool dropped = false;                                  // see notLoaded()
    // The bounds a real is checked against as fromJson reads it and as the box reader reads it;
    // none where it is taken as it comes.
    std::optional<NumberKind> jsonBound = std::nullopt;
    std::optional<NumberKind> boxBound = std::nullopt;
    // Copies the member from another record of the kind (see keepRefusedFields).
    void (*keep)(R &to, const R &from) = nullptr;
};

namespace record_detail {

template <class T> struct KindOf;
template <> struct KindOf<QString> { static constexpr FieldKind kind = FieldKind::Text; };
template <> struct KindOf<qint64> { static constexpr FieldKind kind = FieldKind::Integer; };
template <> struct KindOf<double> { static constexpr FieldKind kind = FieldKind::Real; };
template <> struct KindOf<bool> { static constexpr FieldKind kind = FieldKind::Flag; };
template <> struct KindOf<QDateTime> { static constexpr FieldKind kind = FieldKind::DateTime; };
template <> struct KindOf<QStringList> { static constexpr FieldKind kind = FieldKind::TextList; };

template <class M> struct MemberInfo {
    using Value = M;
    static constexpr bool required = true;
};
template <class T> struct MemberInfo<std::optional<T>> {
    using Value = T;
    static constexpr bool required = false;
};
template <> struct MemberInfo<OptionalText> {
    using Value = QString;
    static constexpr bool required = false;
};
template <class T> struct MemberInfo<OptionalNumber<T>> {
    using Value = T;
    static constexpr bool required = false;
};

template <class C, class M> M memberTypeOf(M C::*);
template <auto Member> using MemberType = decltype(memberTypeOf(Member));

[[noreturn]] void throwWrongValue(int number, FieldKind kind, const db::Value *value);

// Takes a stored value of kind T; false when it holds another kind.
bool takeStored(const db::Value &value, QString &out);
bool takeStored(const db::Value &value, qint64 &out);
bool takeStored(const db::Value &value, double &out);
bool takeStored(const db::Value &value, bool &out);
bool takeStored(const db::Value &value, QDateTime &out);
bool takeStored(const db::Value &value, QStringList &out);

inline Json jsonOf(const QString &v) {
    return v;
}
inline Json jsonOf(qint64 v) {
    return v;
}
inline Json jsonOf(double v) {
    return v;
}
inline Json jsonOf(bool v) {
    return v;
}
inline Json jsonOf(const QDateTime &v) {
    return isoDateText(v);
}
Json jsonOf(const QStringList &v);

template <class R, auto Member> db::Value store(const R &record) {
    using Info = MemberInfo<MemberType<Member>>;
    using T = typename Info::Value;
    db::Value out;
    if constexpr (Info::required) {
        out.data.template emplace<T>(record.*Member);
    } else {
        if (const auto &v = record.*Member)
            out.data.template emplace<T>(*v);
    }
    return out;
}

template <class R, auto Member> void load(R &record, int number, const db::Value *value) {
    using Info = MemberInfo<MemberType<Member>>;
    using T = typename Info::Value;
    if (!value || value->isNull()) {
        if constexpr (Info::required)
            throwWrongValue(number, KindOf<T>::kind, value);
        else
            record.*Member = std::nullopt;
        return;
    }
    T taken{};
    if (!takeStored(*value, taken))
        throwWrongValue(number, KindOf<T>::kind, value);
    record.*Member = std::move(taken);
}

// load, then the number checked as a number field of kind K checks it: a stored value outside the
// kind (1e300, NaN, a discount of 150 %) is refused and logged, and the field reads as none.
template <class R, auto Member, NumberKind K>
void loadBounded(R &record, int number, const db::Value *value) {
    static_assert(std::is_same_v<MemberType<Member>, OptionalReal>, "a bound is for an optional real");
    load<R, Member>(record, number, value);
    record.*Member = checkedNumber(record.*Member, K, QStringLiteral("number read from a box"));
}

template <class R, auto Member> void dropStored(R &record, int, const db::Value *) {
    record.*Member = std::nullopt;
}

template <class R, auto Member> Json writeJson(const R &record) {
    if constexpr (MemberInfo<MemberType<Member>>::required) {
        return jsonOf(record.*Member);
    } else {
        const auto &v = record.*Member;
        return v ? jsonOf(*v) : Json(nullptr);
    }
}

template <class R, auto Member, auto Write> Json writeJsonWith(const R &record) {
    return Write(record.*Member);
}

// The type a conversion gives a field: the member's own, or for an optional number the
// std::optional of its number.
template <class M, class Given>
inline constexpr bool givesMember =
    std::is_same_v<Given, M> ||
    (!MemberInfo<M>::required && std::is_same_v<Given, std::optional<typename MemberInfo<M>::Value>>);

template <class R, auto Member, auto Convert> bool readJson(R &record, const Json &value) {
    static_assert(givesMember<MemberType<Member>, decltype(Convert(value))>,
                  "the conversion must give the member's type exactly");
    record.*Member = Convert(value);
    return false;
}

template <class R, auto Member, auto Convert, NumberKind K>
bool readJsonBounded(R &record, const Json &value) {
    static_assert(std::is_same_v<MemberType<Member>, OptionalReal>, "a bound is for an optional real");
    const std::optional<double> read = Convert(value);
    record.*Member = checkedNumber(read, K, QStringLiteral("number read from the back end"));
    return read.has_value() && !(record.*Member).has_value();
}

template <class R, auto Member> bool setTrue(R &record, const Json &) {
    static_assert(std::is_same_v<MemberType<Member>, bool>, "setTrue is for required flags");
    record.*Member = true;
    return false;
}

template <class R, auto Member> void keepMember(R &to, const R &from) {
    to.*Member = from.*Member;
}

// The stored (number, value) pairs of one record, a later pair of a number replacing an earlier.
class StoredPairs {
public:
    explicit StoredPairs(db::BinaryReader &reader);
    const db::Value *find(int number) const;

private:
    std::vector<db::Value> m_values;
    std::array<qint16, 256> m_index;
};

[[noreturn]] void throwWrongRecord(int typeId);
void rethrowWithKey(const char *key); // call from a catch block only

} // namespace record_detail

// Builds one table row; see the comment at the top. Every option returns a copy.
template <class R, auto Member> class FieldBuilder {
    using Info = record_detail::MemberInfo<record_detail::MemberType<Member>>;

public:
    constexpr FieldBuilder(int number, const char *name)
        : m_field{number,
                  name,
                  record_detail::KindOf<typename Info::Value>::kind,
                  Info::required,
                  FieldInit::Constructor,
                  nullptr,
                  nullptr,
                  name,
                  &record_detail::writeJson<R, Member>,
                  &record_detail::store<R, Member>,
                  &record_detail::load<R, Member>,
                  false} {
        m_field.keep = &record_detail::keepMember<R, Member>;
    }

    template <auto Convert> constexpr FieldBuilder json(const char *key) const {
        FieldBuilder b = *this;
        b.m_field.jsonKey = key;
        b.m_field.readJson = &record_detail::readJson<R, Member, Convert>;
        b.m_field.jsonBound = std::nullopt;
        return b;
    }
    // The same, and the number checked against the bounds of a number field of kind K both as
    // fromJson reads it and as the box reader reads it: a value outside them is refused and
    // logged ("Refused number read from a box ..."), and the field reads as none, so the record
    // works on without it.
    template <auto Convert, NumberKind K> constexpr FieldBuilder json(const char *key) const {
        FieldBuilder b = *this;
        b.m_field.jsonKey = key;
        b.m_field.readJson = &record_detail::readJsonBounded<R, Member, Convert, K>;
        b.m_field.load = &record_detail::loadBounded<R, Member, K>;
        b.m_field.jsonBound = K;
        b.m_field.boxBound = K;
        b.m_field.dropped = false;
        return b;
    }
    // The number checked against the bounds of kind K as the box reader reads it (see above).
    template <NumberKind K> constexpr FieldBuilder bounded() const {
        FieldBuilder b = *this;
        b.m_field.load = &record_detail::loadBounded<R, Member, K>;
        b.m_field.boxBound = K;
        b.m_field.dropped = false;
        return b;
    }
    constexpr FieldBuilder setTrue() const {
        FieldBuilder b = *this;
        b.m_field.jsonKey = nullptr;
        b.m_field.readJson = &record_detail::setTrue<R, Member>;
        return b;
    }
    constexpr FieldBuilder notRead() const {
        FieldBuilder b = *this;
        b.m_field.jsonKey = nullptr;
        b.m_field.readJson = nullptr;
        b.m_field.jsonBound = std::nullopt;
        return b;
    }
    // The box reader sets the field to none, whatever the stored pair holds: a value that older
    // files carry and the till no longer keeps. The writer then writes none.
    constexpr FieldBuilder notLoaded() const {
        static_assert(!Info::required, "only an optional field can be dropped");
        FieldBuilder b = *this;
        b.m_field.load = &record_detail::dropStored<R, Member>;
        b.m_field.dropped = true;
        b.m_field.boxBound = std::nullopt;
        return b;
    }
    constexpr FieldBuilder assigned() const {
        FieldBuilder b = *this;
        b.m_field.init = FieldInit::Assigned;
        return b;
    }
    constexpr FieldBuilder leftOut() const {
        FieldBuilder b = *this;
        b.m_field.jsonName = nullptr;
        return b;
    }
    constexpr FieldBuilder writtenAs(const char *key) const {
        FieldBuilder b = *this;
        b.m_field.jsonName = key;
        return b;
    }
    template <auto Write> constexpr FieldBuilder writeWith() const {
        FieldBuilder b = *this;
        b.m_field.writeJson = &record_detail::writeJsonWith<R, Member, Write>;
        return b;
    }

    constexpr operator RecordField<R>() const { return m_field; }

private:
    RecordField<R> m_field;
};

template <class R, auto Member> constexpr FieldBuilder<R, Member> field(int number, const char *name) {
    return FieldBuilder<R, Member>(number, name);
}

#define VANTRO_FIELD(number, member) ::vantro::field<Self, &Self::member>((number), #member)

// Compile-time check of a table: field numbers fit a byte and occur once, and so do member names
// and toJson keys; the rows fit the bits of Record::refusedFields.
template <class R, std::size_t N> consteval bool validTable(const std::array<RecordField<R>, N> &table) {
    if (N > 64)
        return false;
    const auto same = [](const char *a, const char *b) {
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    };
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].number < 0 || table[i].number > 255)
            return false;
        for (std::size_t j = i + 1; j < N; ++j) {
            if (table[i].number == table[j].number || same(table[i].name, table[j].name))
                return false;
            if (table[i].jsonName && table[j].jsonName && same(table[i].jsonName, table[j].jsonName))
                return false;
        }
    }
    return true;
}

// The generic encoding of a record of kind R by its table (see the comment at the top).
template <class R> void writeRecord(db::BinaryWriter &writer, const R &record) {
    const auto table = R::table();
    writer.writeByte(quint8(table.size()));
    for (const RecordField<R> &f : table) {
        writer.writeByte(quint8(f.number));
        writer.write(f.store(record));
    }
}

namespace record_detail {
// Whether a stored value of the given type byte is what takeStored takes for a field of kind.
bool storedTypeFits(FieldKind kind, quint8 type);
} // namespace record_detail

// Whether readRecord<R> would read the record at the reader without an error; it moves past the
// record. False also for values it does not check (see BinaryReader::skipPlain).
template <class R> bool vouchRecord(db::BinaryReader &reader) {
    std::array<quint8, 256> types;
    if (!reader.skipPlainFields(types))
        return false;
    for (const RecordField<R> &f : R::table()) {
        if (f.dropped)
            continue;
        const quint8 type = types[size_t(f.number)];
        if (type == db::BinaryReader::kNoField || type == db::format::NullType) {
            if (f.required)
                return false;
        } else if (!record_detail::storedTypeFits(f.kind, type)) {
            return false;
        }
    }
    return true;
}

template <class R> std::shared_ptr<R> readRecord(db::BinaryReader &reader) {
    const record_detail::StoredPairs pairs(reader);
    auto record = std::make_shared<R>();
    const auto table = R::table();
    for (const FieldInit pass : {FieldInit::Constructor, FieldInit::Assigned}) {
        for (const RecordField<R> &f : table) {
            if (f.init == pass)
                f.load(*record, f.number, pairs.find(f.number));
        }
    }
    return record;
}

// Fills a record from one JSON object of the back end by the table's JSON rows, in table order.
// Throws TypeError for a value that is no object, and whatever a row's conversion throws.
template <class R> void fillFromJson(R &record, const Json &json) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("Expected a JSON object"));
    static const Json null;
    // The back end sends the keys mostly in the table's order: each key is looked for from just
    // after the last one found, round to the start. Keys of an object are unique, so this finds
    // what a search from the start finds.
    const Json::object_t &object = json.get_ref<const Json::object_t &>();
    const std::size_t count = object.size();
    std::size_t cursor = 0;
    const auto table = R::table();
    for (std::size_t row = 0; row < table.size(); ++row) {
        const RecordField<R> &f = table[row];
        if (!f.readJson)
            continue;
        const Json *value = &null;
        if (f.jsonKey) {
            for (std::size_t step = 0; step < count; ++step) {
                const std::size_t at = cursor + step < count ? cursor + step : cursor + step - count;
                const auto &entry = *(object.begin() + std::ptrdiff_t(at));
                if (entry.first == f.jsonKey) {
                    value = &entry.second;
                    cursor = at + 1;
                    break;
                }
            }
        }
        try {
            if (f.readJson(record, *value))
                record.refusedFields |= quint64(1) << row;
        } catch (const Error &) {
            record_detail::rethrowWithKey(f.jsonKey);
        }
    }
}

// A record read from the back end that replaces the stored one: each field whose value the reading
// refused (Record::refusedFields) takes the stored record's value, so a refused number leaves the
// field as the till held it; a field the back end sent as null clears as it came. Gives the names
// of the fields kept, and costs one test when the reading refused nothing.
template <class R> QStringList keepRefusedFields(R &fetched, const R &stored) {
    quint64 refused = std::exchange(fetched.refusedFields, 0);
    QStringList kept;
    if (!refused)
        return kept;
    const auto table = R::table();
    for (std::size_t row = 0; refused && row < table.size(); ++row, refused >>= 1) {
        if (refused & 1) {
            table[row].keep(fetched, stored);
            kept.append(QString::fromLatin1(table[row].name));
        }
    }
    return kept;
}

template <class R> std::shared_ptr<R> readRecordJson(const Json &json) {
    auto record = std::make_shared<R>();
    fillFromJson(*record, json);
    return record;
}

// The record as a JSON object: one entry per field that is not left out, in table order, none as
// null.
template <class R> Json writeRecordJson(const R &record) {
    Json out = Json::object();
    for (const RecordField<R> &f : R::table()) {
        if (f.jsonName)
            out[f.jsonName] = f.writeJson(record);
    }
    return out;
}

// Whether two records of one kind hold the same fields, whatever their identity.
template <class R> bool sameFields(const R &a, const R &b) {
    return static_cast<const typename R::Fields &>(a) == static_cast<const typename R::Fields &>(b);
}

// One stored field as code sees it that knows the kind only by its encoder (the checks that run
// over every kind).
struct FieldInfo {
    int number;
    const char *name;
    FieldKind kind;
    bool required;
    bool dropped;                        // read as none, whatever the file holds
    bool readsJson;                      // fromJson sets it from the back end's record
    std::optional<NumberKind> jsonBound; // a real's bounds as fromJson reads it, see RecordField
    std::optional<NumberKind> boxBound;  // and as the box reader reads it
};

// Base of every kind's encoder. An encoder holds nothing but its type number; two encoders are
// equal when they are of the same class, and hash by their type number.
class RecordAdapterBase : public db::TypeAdapter {
public:
    explicit RecordAdapterBase(int typeId)
        : m_typeId(typeId) {}

    int typeId() const final { return m_typeId; }
    // The kind's stored fields in the order the encoder writes them.
    virtual std::vector<FieldInfo> fields() const = 0;
    std::size_t hashCode() const { return std::hash<int>{}(m_typeId); }
    // False for null and for any encoder of another class.
    bool equals(const db::TypeAdapter *other) const { return other && typeid(*this) == typeid(*other); }
    friend bool operator==(const RecordAdapterBase &a, const RecordAdapterBase &b) { return a.equals(&b); }

private:
    int m_typeId;
};

template <class R, int TypeId> class RecordAdapter : public RecordAdapterBase {
    static_assert(TypeId >= 0 && TypeId <= 223);

public:
    static constexpr int kTypeId = TypeId;

    RecordAdapter()
        : RecordAdapterBase(TypeId) {}

    std::type_index recordType() const override { return typeid(R); }
    bool accepts(const db::Record &record) const override {
        return dynamic_cast<const R *>(&record) != nullptr;
    }

    void write(db::BinaryWriter &writer, const db::Record &record) const override {
        const R *typed = dynamic_cast<const R *>(&record);
        if (!typed)
            record_detail::throwWrongRecord(TypeId);
        writeRecord(writer, *typed);
    }

    db::RecordPtr read(db::BinaryReader &reader) const override { return readRecord<R>(reader); }
    bool vouch(db::BinaryReader &reader) const override { return vouchRecord<R>(reader); }
    bool restore(db::Record &target, const db::Record &stored) const override {
        if constexpr (std::is_copy_assignable_v<R>) {
            R *to = dynamic_cast<R *>(&target);
            const R *from = dynamic_cast<const R *>(&stored);
            if (!to || !from)
                return false;
            // A box object's assignment leaves its box and key as they are.
            *to = *from;
            return true;
        } else {
            return false;
        }
    }

    std::vector<FieldInfo> fields() const override {
        std::vector<FieldInfo> out;
        for (const RecordField<R> &f : R::table())
            out.push_back({f.number, f.name, f.kind, f.required, f.dropped, f.readJson != nullptr,
                           f.jsonBound, f.boxBound});
        return out;
    }
};

} // namespace vantro
