// The one JSON type of the program. ordered_json keeps the key order of objects and keeps an
// integer literal apart from a real one, which the record readers and the reports rely on.
// A guard, not #pragma once: the precompiled header includes this file, and a precompiled header
// that the compiler cache made in another checkout names this file by that checkout's path.
#ifndef VANTRO_PLATFORM_JSON_H
#define VANTRO_PLATFORM_JSON_H

#include <QString>
#include <nlohmann/json.hpp>

// The JSON type's code is compiled once, in json.cpp, instead of in every source that uses it:
// the class, its object map, iterator, writer and the parsers of the inputs we give it (text in a
// std::string or between two char pointers). A template member (get<T>, a constructor from a
// value) is still made where it is used.
namespace nlohmann {
extern template class basic_json<ordered_map>;
extern template struct ordered_map<std::string, ordered_json>;
namespace detail {
extern template class iter_impl<const ordered_json>;
extern template class serializer<ordered_json>;
extern template class json_sax_dom_parser<ordered_json>;
extern template class json_sax_dom_callback_parser<ordered_json>;
extern template class lexer<ordered_json, iterator_input_adapter<const char *>>;
extern template class parser<ordered_json, iterator_input_adapter<const char *>>;
extern template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
extern template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
} // namespace detail
} // namespace nlohmann

namespace vantro {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text) {
    return text.toStdString();
}
inline QString fromStd(const std::string &text) {
    return QString::fromStdString(text);
}

// Compact JSON text of a value (UTF-8 kept as is).
inline QString jsonText(const Json &value) {
    return fromStd(value.dump());
}

// Parses JSON text; throws Json::parse_error on malformed input.
inline Json parseJson(const QString &text) {
    return Json::parse(text.toStdString());
}
inline Json parseJson(const QByteArray &utf8) {
    return Json::parse(utf8.constBegin(), utf8.constEnd());
}

} // namespace vantro

// Lets a QString be assigned to and read from a Json value directly.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
    static void to_json(json &j, const QString &s) { j = s.toStdString(); }
    template <class J> static void from_json(const J &j, QString &s) {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
} // namespace nlohmann

#endif // VANTRO_PLATFORM_JSON_H
