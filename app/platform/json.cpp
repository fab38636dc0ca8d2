// The one copy of the JSON type's code that json.h declares; see there.
#include "platform/json.h"

namespace nlohmann {
template class basic_json<ordered_map>;
template struct ordered_map<std::string, ordered_json>;
namespace detail {
template class iter_impl<const ordered_json>;
template class serializer<ordered_json>;
template class json_sax_dom_parser<ordered_json>;
template class json_sax_dom_callback_parser<ordered_json>;
template class lexer<ordered_json, iterator_input_adapter<const char *>>;
template class parser<ordered_json, iterator_input_adapter<const char *>>;
template class lexer<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
template class parser<ordered_json, iterator_input_adapter<std::string::const_iterator>>;
} // namespace detail
} // namespace nlohmann
