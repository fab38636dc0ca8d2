// The one copy of the JSON type's code that json.h declares (see there), and the list finder of
// json_list.h, which calls into it.
#include "platform/json.h"
#include "platform/json_list.h"

namespace nlohmann {
// These definitions pair with the extern template lines in json.h. Those keep the including
// sources from making the code themselves, so a type declared there and left out here ends in
// unresolved symbols at link time.
template class basic_json<ordered_map>;
template struct ordered_map<std::string, ordered_json>;
namespace detail {
template class iter_impl<const ordered_json>;
template class serializer<ordered_json>;
template class json_sax_dom_parser<ordered_json>;
template class json_sax_dom_callback_parser<ordered_json>;
// The pointer pair is the input of parseJson for a QByteArray and of the Json::accept calls below;
// the std::string iterator pair further down is that of parseJson for a QString.
template class lexer<ordered_json, iterator_input_adapter<const char *>>;
template class parser<ordered_json, iterator_input_adapter<const char *>>;
template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
} // namespace detail
} // namespace nlohmann

namespace vantro {

namespace {

// Just the four blanks of the JSON grammar. std::isspace would also take a form feed or vertical
// tab and let malformed text through.
bool isJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char *skipJsonBlanks(const char *p, const char *end) {
    while (p < end && isJsonBlank(*p))
        ++p;
    return p;
}

// Past the closing quote of the string that opens at p; nullptr when it does not close.
const char *skipJsonString(const char *p, const char *end) {
    ++p;
    while (p < end) {
        const char c = *p;
        if (c == '"')
            return p + 1;
        // A backslash takes the next character with it, so the escaped quote in "a\"b" does not
        // close the string.
        p += c == '\\' ? 2 : 1;
    }
    return nullptr;
}

// Past the value that starts at p, delimited only (brackets counted, strings skipped); nullptr
// when it does not end within the text.
const char *skipJsonValue(const char *p, const char *end) {
    if (p >= end)
        return nullptr;
    if (*p == '"')
        return skipJsonString(p, end);
    if (*p == '{' || *p == '[') {
        std::size_t depth = 0;
        while (p < end) {
            const char c = *p;
            // Strings are passed over whole, so a bracket inside one, as in {"a":"]"}, does not
            // change the depth.
            if (c == '"') {
                p = skipJsonString(p, end);
                if (!p)
                    return nullptr;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // The kinds of bracket are not matched: [1} counts as closed here and is turned
                // down only by a real parse of the span. The first character is an opening
                // bracket, so depth is at least 1 before it is lowered.
                if (--depth == 0)
                    return p + 1;
            }
            ++p;
        }
        return nullptr;
    }
    // A number, true, false or null: up to the next delimiter.
    const char *start = p;
    while (p < end && !isJsonBlank(*p) && *p != ',' && *p != '}' && *p != ']')
        ++p;
    // An empty value is refused, which is how the trailing comma in [1,] is caught.
    return p == start ? nullptr : p;
}

} // namespace

// Walks the top-level object once and gives up at the first departure from the plain shape. With
// the key list, {"n":1,"list":[{"a":2},3]} gives the spans (15, 7) and (23, 1). The spans are
// offsets into text, so the caller must keep that text to use them.
std::optional<std::vector<JsonSpan>> findJsonListElements(std::string_view text, std::string_view listKey) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = skipJsonBlanks(begin, end);
    if (p == end || *p != '{')
        return std::nullopt;
    p = skipJsonBlanks(p + 1, end);
    std::optional<std::vector<JsonSpan>> elements;
    if (p < end && *p == '}')
        return std::nullopt; // no list key
    while (true) {
        if (p == end || *p != '"')
            return std::nullopt;
        const char *keyEnd = skipJsonString(p, end);
        if (!keyEnd)
            return std::nullopt;
        // keyEnd is past the closing quote, so the span holds two quotes more than the key: "ab"
        // spans 4 characters and gives a length of 2.
        const std::string_view key(p + 1, std::size_t(keyEnd - p - 2));
        // The key is compared with listKey byte for byte, so a key spelled with escapes could name
        // the list unnoticed; such text is left to the full parse.
        for (const char c : key)
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
        if (!Json::accept(p, keyEnd)) // the key's own UTF-8
            return std::nullopt;
        p = skipJsonBlanks(keyEnd, end);
        if (p == end || *p != ':')
            return std::nullopt;
        p = skipJsonBlanks(p + 1, end);
        if (key == listKey) {
            // elements is already set when the list key comes a second time.
            if (elements || p == end || *p != '[')
                return std::nullopt;
            elements.emplace();
            p = skipJsonBlanks(p + 1, end);
            // An empty list gives an empty vector, which is a found list and not the same as none.
            if (p < end && *p == ']') {
                ++p;
            } else {
                while (true) {
                    const char *valueEnd = skipJsonValue(p, end);
                    if (!valueEnd)
                        return std::nullopt;
                    elements->push_back(JsonSpan{std::size_t(p - begin), std::size_t(valueEnd - p)});
                    p = skipJsonBlanks(valueEnd, end);
                    if (p == end)
                        return std::nullopt;
                    if (*p == ']') {
                        ++p;
                        break;
                    }
                    if (*p != ',')
                        return std::nullopt;
                    p = skipJsonBlanks(p + 1, end);
                }
            }
        } else {
            const char *valueEnd = skipJsonValue(p, end);
            // skipJsonValue only finds where the value ends; accept checks that it is valid JSON.
            if (!valueEnd || !Json::accept(p, valueEnd))
                return std::nullopt;
            p = valueEnd;
        }
        p = skipJsonBlanks(p, end);
        if (p == end)
            return std::nullopt;
        if (*p == '}')
            break;
        if (*p != ',')
            return std::nullopt;
        p = skipJsonBlanks(p + 1, end);
    }
    // p stands on the closing brace; after it only blanks may follow.
    if (skipJsonBlanks(p + 1, end) != end)
        return std::nullopt;
    // Still none when the object was well formed but the list key never came.
    return elements;
}

} // namespace vantro
