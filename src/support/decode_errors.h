// The texts of argument decoding failures: the JSON reader's own wording for
// a wrong type, an unknown variant or field, a missing field or a wrong
// array length, which the dispatcher puts after "invalid args ...".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/json.h"

namespace lumivane::decode {

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"text\"", "sequence", "map".
std::string describe(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> expected);
std::string unknown_field(std::string_view name, std::initializer_list<std::string_view> expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

}  // namespace lumivane::decode
