/*
 * Judges a model list by running each entry through small yes-or-no tests on the presence, type
 * and range of its members. The public function checks the outer object and its array,
 * is_loadable_entry joins the tests for one entry, and a single failing entry refuses the whole
 * list. The tests share no state and only read the JSON.
 */
#include "config/model_catalog_check.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace lumivane {
namespace {

bool is_string_member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string();
}

bool is_bool_member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found != object.end() && found->is_boolean();
}

bool is_one_of(const Json& object, std::string_view key, std::initializer_list<std::string_view> names) {
  if (!is_string_member(object, key)) return false;
  // The string test above guarantees that this lookup finds a string. The comparison is exact, so
  // `List` does not match `list`.
  const std::string& value = object.find(key)->get_ref<const std::string&>();
  for (std::string_view name : names) {
    if (value == name) return true;
  }
  return false;
}

bool is_integer_within(const Json& value, std::int64_t low, std::int64_t high) {
  // Unsigned values go first because one above the signed range would turn negative when read as
  // signed: 2 to the power of 63 is refused even for the full 64-bit range. `low` is not looked at
  // here, so callers must pass a `low` of at most zero and a `high` that is not negative.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high);
  if (!value.is_number_integer()) return false;
  const std::int64_t number = value.get<std::int64_t>();
  return number >= low && number <= high;
}

// An empty array passes, since no element fails; a missing key does not.
bool is_array_of(const Json& object, std::string_view key, bool (*each)(const Json&)) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return false;
  for (const Json& element : *found) {
    if (!each(element)) return false;
  }
  return true;
}

bool has_instructions(const Json& entry) {
  // Either source is enough, so a `base_instructions` of the wrong type still leaves the second
  // one to be tried.
  if (is_string_member(entry, "base_instructions")) return true;
  auto messages = entry.find("model_messages");
  return messages != entry.end() && messages->is_object() && is_string_member(*messages, "instructions_template");
}

bool is_reasoning_level(const Json& level) {
  return level.is_object() && is_string_member(level, "effort") && is_string_member(level, "description");
}

bool is_truncation_policy(const Json& entry) {
  auto policy = entry.find("truncation_policy");
  if (policy == entry.end() || !policy->is_object()) return false;
  auto limit = policy->find("limit");
  // The range is all of signed 64 bits, so negative limits pass and fractions do not.
  return is_one_of(*policy, "mode", {"bytes", "tokens"}) && limit != policy->end() &&
         is_integer_within(*limit, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

bool is_loadable_entry(const Json& entry) {
  if (!entry.is_object()) return false;
  // The iterator may be the end, so the comparison with end() in the chain must stay before its
  // use.
  auto priority = entry.find("priority");
  return is_string_member(entry, "slug") && is_string_member(entry, "display_name") &&
         is_one_of(entry, "visibility", {"list", "hide", "none"}) && is_bool_member(entry, "supported_in_api") &&
         is_bool_member(entry, "support_verbosity") && has_instructions(entry) &&
         is_array_of(entry, "supported_reasoning_levels", is_reasoning_level) &&
         is_one_of(entry, "shell_type", {"default", "local", "shell_command", "unified_exec", "disabled"}) &&
         priority != entry.end() &&
         is_integer_within(*priority, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()) &&
         is_truncation_policy(entry) &&
         is_array_of(entry, "experimental_supported_tools", [](const Json& tool) { return tool.is_string(); });
}

}  // namespace

bool is_loadable_codex_catalog(const Json& model_list) {
  if (!model_list.is_object()) return false;
  auto models = model_list.find("models");
  if (models == model_list.end() || !models->is_array() || models->empty()) return false;
  for (const Json& entry : *models) {
    if (!is_loadable_entry(entry)) return false;
  }
  return true;
}

}  // namespace lumivane
