// The standard method codec of the named channels: how values, method calls and their answers
// are laid out as bytes between the App and the host. Each side decodes into values of its own, so
// nothing that crosses has to be freed by the other side.
//
// Value: one type byte, then the payload. Numbers are little-endian.
//   0 null | 1 true | 2 false
//   3 int32 (4 bytes) | 4 int64 (8 bytes): an integer is sent in int32 when it fits
//   6 double (8 bytes, IEEE 754)
//   7 string: size, then that many bytes of UTF-8
//   8 byte array: size, then the bytes
//   12 list: size, then that many values
//   13 map: size, then that many key/value pairs (keys are values too)
// Size: one byte below 254; 254 then a uint16; 255 then a uint32.
//
// Method call: the method name (a string value), then the one argument value.
// Answer: 0 then the value (success); 1 then the code (string), the message (string or null) and the
// details (error); no bytes at all (the method is not implemented).
//
// In process a value is a QVariant: invalid (null), bool, int, qlonglong (other integer types are
// sent by range), double, QString, QByteArray (the typed byte array; a list of numbers is a list),
// QVariantList (QStringList is sent as a list), QVariantMap. A map whose keys are not all strings
// decodes to AnyKeyMap, never to a QVariantMap, so a receiver that wants string keys can tell.
//
// Limits, so that a message from the other side cannot exhaust the stack or the memory: lists and
// maps nest at most maxNestingDepth deep (on both ways), and a message may decode to at most about
// maxDecodedBytes of values (an estimate that counts every value, list slot and map entry).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

namespace vantro {

inline constexpr int maxNestingDepth = 64;
inline constexpr qsizetype maxDecodedBytes = qsizetype(64) << 20;

struct AnyKeyMap {
    QList<QPair<QVariant, QVariant>> entries;
    friend bool operator==(const AnyKeyMap &a, const AnyKeyMap &b) { return a.entries == b.entries; }
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// A decoded answer. An error answer carries a code, a message (may be null) and details.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    static MethodResponse success(QVariant value);
    static MethodResponse error(QString code, QString message = {}, QVariant details = {});
    static MethodResponse notImplemented() { return {}; }
};

// Encoding throws TypeError for a value the codec cannot carry (also one nested too deeply);
// decoding throws FormatError for bytes that are not a well-formed message (truncated, unknown
// type, invalid UTF-8, left-over bytes, nested too deeply, decoding to more than the memory bound).
QByteArray encodeValue(const QVariant &value);
QVariant decodeValue(const QByteArray &bytes);

QByteArray encodeMethodCall(const MethodCall &call);
MethodCall decodeMethodCall(const QByteArray &bytes);

QByteArray encodeSuccess(const QVariant &value);
QByteArray encodeError(const QString &code, const QString &message, const QVariant &details);
// The not-implemented answer is the empty byte array.
MethodResponse decodeResponse(const QByteArray &bytes);

} // namespace vantro

Q_DECLARE_METATYPE(vantro::AnyKeyMap)
