// The JSON type by name only, for headers that pass Json values around without touching them.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vantro {
using Json = nlohmann::ordered_json;
}
