// Finding the elements of a list answer without building its document.
//
// A list answer of the back end is one object whose list key holds an array of records. Built as
// one document, a large answer takes several times its own size in memory and a single parse;
// found here, each element can be parsed on its own (and on any thread) and dropped once read.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vantro {

// Where one element stands in the text.
struct JsonSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The elements of the array under `listKey`, in order, for a text of the plain shape
// {"key": value, ..., "listKey": [element, ...], ...}: an object whose keys hold no escapes and
// name the list once. Every part of the text outside the elements is checked to be valid JSON;
// each element is only delimited, and is valid JSON if and only if its own parse succeeds. None
// for any other text (another shape, a missing or repeated list key, a list that is no array, a
// fault outside the elements): it is to be read as a whole document, which gives its error.
std::optional<std::vector<JsonSpan>> findJsonListElements(std::string_view text, std::string_view listKey);

} // namespace vantro
