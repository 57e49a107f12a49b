// The one JSON type of the program: objects keep their insertion order.
#pragma once

#include <nlohmann/json.hpp>

namespace lumivane {

using Json = nlohmann::ordered_json;

}  // namespace lumivane
