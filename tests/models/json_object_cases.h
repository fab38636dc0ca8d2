// Table-driven checks of a record kind's JSON reader and writer.
#pragma once

#include "platform/errors.h"
#include "platform/json.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace vantro::test {

enum class ReadOutcome { Reads, TypeError, FormatError };

// The object the back end sends and what must come of it: for Reads, the entries that toJson of
// the record then holds (keys not named are not checked); otherwise the error the reader throws.
struct JsonObjectCase {
    const char *name;
    const char *input;
    const char *expected = "{}";
    ReadOutcome outcome = ReadOutcome::Reads;
};

template <class R> void checkJsonObjectCases(std::initializer_list<JsonObjectCase> cases) {
    for (const JsonObjectCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Json input = Json::parse(c.input);
        switch (c.outcome) {
        case ReadOutcome::TypeError:
            EXPECT_THROW(R::fromJson(input), TypeError);
            break;
        case ReadOutcome::FormatError:
            EXPECT_THROW(R::fromJson(input), FormatError);
            break;
        case ReadOutcome::Reads: {
            std::shared_ptr<R> record;
            ASSERT_NO_THROW(record = R::fromJson(input));
            const Json out = record->toJson();
            const Json expected = Json::parse(c.expected);
            for (const auto &[key, value] : expected.items()) {
                ASSERT_TRUE(out.contains(key)) << key;
                EXPECT_EQ(out[key], value) << key << " is " << out[key].dump();
            }
            break;
        }
        }
    }
}

// The keys of toJson, in order.
inline std::vector<std::string> jsonKeys(const Json &object) {
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace vantro::test
