/*
 * Turns the JSON arguments of a command into typed values, or into a failure text that says what
 * was wrong. Each deserialize function picks one argument by key through CommandArgs and hands
 * over the matching decode function. The record decoders give read_record a table of field names,
 * and it calls back with a field's position and value. They fill a local value and return it only
 * when the whole record was read, so a half-filled one never gets out.
 */
#include "core/arguments.h"

#include <cstddef>
#include <functional>
#include <initializer_list>

#include "support/decode_errors.h"

namespace lumivane {
namespace {

// A string variant, or the one-key object form that names the variant.
// Returns the variant's index in `names`.
Result<std::size_t> decode_unit_enum(const Json& value, std::initializer_list<std::string_view> names) {
  // Both pointers look into `value`, so no text is copied; `content` stays null for the plain
  // string form.
  const std::string* name = nullptr;
  const Json* content = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    if (value.size() != 1) return fail("invalid value: map, expected map with a single key");
    name = &value.begin().key();
    content = &value.begin().value();
  } else {
    return fail(decode::invalid_type(value, "string or map"));
  }
  std::size_t index = 0;
  for (std::string_view candidate : names) {
    if (*name == candidate) {
      // The name is matched before the content is judged: {"codex": null} counts as "codex",
      // {"codex": 1} fails on its content, and {"other": 1} is reported as an unknown name.
      if (content != nullptr && !content->is_null()) return fail(decode::invalid_type(*content, "unit variant"));
      return index;
    }
    ++index;
  }
  return fail(decode::unknown_variant(*name, names));
}

// A record read from an object by key (unknown keys refused, missing
// required keys reported in declaration order) or from an array holding the
// fields in declaration order.
struct RecordShape {
  std::string_view name;  // "struct Connection"
  // Initializer lists do not own their elements, so a shape should live no longer than the
  // read_record call it is written in.
  std::initializer_list<std::string_view> fields;
  // Runs parallel to `fields` and must be as long: a shorter list leaves the last fields
  // unchecked, a longer one reads past `seen`. The array form does not use it.
  std::initializer_list<bool> required;
};

using FieldReader = std::function<Status(std::size_t field, const Json& value)>;

// Stops at the first failure, when `read_field` may already have stored earlier fields, so the
// caller must then drop its target.
Status read_record(const Json& value, const RecordShape& shape, const FieldReader& read_field) {
  const std::size_t count = shape.fields.size();
  if (value.is_object()) {
    std::vector<bool> seen(count, false);
    for (const auto& [key, member] : value.items()) {
      std::size_t index = 0;
      for (std::string_view field : shape.fields) {
        if (key == field) break;
        ++index;
      }
      if (index == count) return fail(decode::unknown_field(key, shape.fields));
      if (seen[index]) return fail(decode::duplicate_field(key));
      seen[index] = true;
      if (auto status = read_field(index, member); !status) return status;
    }
    // Missing keys are looked for only after every member was read, so an unknown key or a wrong
    // value is reported ahead of a missing one.
    std::size_t index = 0;
    for (bool needed : shape.required) {
      if (needed && !seen[index]) return fail(decode::missing_field(*(shape.fields.begin() + index)));
      ++index;
    }
    return {};
  }
  if (value.is_array()) {
    const std::size_t length = value.size();
    // Elements are read before the length is judged: for a Connection, ["u", 5] fails on the 5,
    // not on having two elements instead of three.
    for (std::size_t index = 0; index < count && index < length; ++index) {
      if (auto status = read_field(index, value[index]); !status) return status;
    }
    if (length < count) {
      return fail(decode::invalid_length(length, std::string(shape.name) + " with " + std::to_string(count) +
                                                     " elements"));
    }
    if (length > count) return fail(decode::invalid_length(length, "fewer elements in array"));
    return {};
  }
  return fail(decode::invalid_type(value, shape.name));
}

Status read_string_into(const Json& value, std::string& out) {
  auto text = decode_string(value);
  if (!text) return fail(text.error());
  out = std::move(*text);
  return {};
}

// A null empties the target, which for a Mapping equals leaving the key out; "" is kept as a
// present, empty string.
Status read_optional_string_into(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  auto text = decode_string(value);
  if (!text) return fail(text.error());
  out = std::move(*text);
  return {};
}

Status read_bool_into(const Json& value, bool& out) {
  auto flag = decode_bool(value);
  if (!flag) return fail(flag.error());
  out = *flag;
  return {};
}

// An empty array is accepted. When an item fails, `out` is left with the items before it.
Status read_string_list_into(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return fail(decode::invalid_type(value, "a sequence"));
  out.clear();
  for (const Json& item : value) {
    auto text = decode_string(item);
    if (!text) return fail(text.error());
    out.push_back(std::move(*text));
  }
  return {};
}

}  // namespace

std::string_view tool_name(Tool tool) { return tool == Tool::claude ? "claude" : "codex"; }

Result<std::string> decode_string(const Json& value) {
  if (!value.is_string()) return fail(decode::invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Nothing is converted: 1 and "true" are refused.
Result<bool> decode_bool(const Json& value) {
  if (!value.is_boolean()) return fail(decode::invalid_type(value, "a boolean"));
  return value.get<bool>();
}

// The index follows the order of the names passed in, so that list and the choice below must
// change together. A third name would otherwise come out as claude.
Result<Tool> decode_tool(const Json& value) {
  auto index = decode_unit_enum(value, {"codex", "claude"});
  if (!index) return fail(index.error());
  return *index == 0 ? Tool::codex : Tool::claude;
}

Result<ModelChannel> decode_model_channel(const Json& value) {
  auto index = decode_unit_enum(value, {"api", "official"});
  if (!index) return fail(index.error());
  return *index == 0 ? ModelChannel::api : ModelChannel::official;
}

Result<Speed> decode_speed(const Json& value) {
  auto index = decode_unit_enum(value, {"standard", "fast"});
  if (!index) return fail(index.error());
  return *index == 0 ? Speed::standard : Speed::fast;
}

Result<Connection> decode_connection(const Json& value) {
  Connection out;
  auto status = read_record(value, {"struct Connection", {"baseUrl", "apiKey", "model"}, {true, true, true}},
                            [&](std::size_t field, const Json& member) {
                              // Must follow the order of the field names above. All three are
                              // strings, so the compiler would not notice a swap, and the API key
                              // could land in `model`.
                              std::string* targets[] = {&out.base_url, &out.api_key, &out.model};
                              return read_string_into(member, *targets[field]);
                            });
  if (!status) return fail(status.error());
  return out;
}

Result<ConnectionUpdate> decode_connection_update(const Json& value) {
  ConnectionUpdate out;
  auto status = read_record(
      value, {"struct ConnectionUpdate", {"file", "revision", "baseUrl", "apiKey"}, {true, true, true, true}},
      [&](std::size_t field, const Json& member) {
        std::string* targets[] = {&out.file, &out.revision, &out.base_url, &out.api_key};
        return read_string_into(member, *targets[field]);
      });
  if (!status) return fail(status.error());
  return out;
}

// No key is required, so {} gives three empty names. The array form needs all three places, with
// null for a name left out, as in ["a", null, null].
Result<Mapping> decode_mapping(const Json& value) {
  Mapping out;
  auto status = read_record(value, {"struct Mapping", {"opus", "sonnet", "haiku"}, {false, false, false}},
                            [&](std::size_t field, const Json& member) {
                              std::optional<std::string>* targets[] = {&out.opus, &out.sonnet, &out.haiku};
                              return read_optional_string_into(member, *targets[field]);
                            });
  if (!status) return fail(status.error());
  return out;
}

Result<ClaudeDesktopOptions> decode_claude_desktop_options(const Json& value) {
  ClaudeDesktopOptions out;
  // The array form lists allowAllWebsites third; the object form reports the
  // missing keys in the order modelDiscovery, context1m, models.
  auto status = read_record(
      value,
      {"struct Options", {"modelDiscovery", "context1m", "allowAllWebsites", "models"}, {true, true, false, true}},
      [&](std::size_t field, const Json& member) -> Status {
        switch (field) {
          case 0: return read_bool_into(member, out.model_discovery);
          case 1: return read_bool_into(member, out.context1m);
          // An object may leave this key out, and the member then keeps its initial value; a null
          // is refused because decode_bool takes only booleans.
          case 2: return read_bool_into(member, out.allow_all_websites);
          default: return read_string_list_into(member, out.models);
        }
      });
  if (!status) return fail(status.error());
  return out;
}

// A null pointer means that the key is absent or the arguments are not an object; a key holding
// JSON null still gives a pointer. The result points into `args_` and must not outlive it.
const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string CommandArgs::error_text(std::string_view key, std::string_view detail) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += detail;
  return text;
}

std::string CommandArgs::missing_key_text(std::string_view key) const {
  return "command " + std::string(command_) + " missing required key " + std::string(key);
}

// Codex stands in only for an empty result; a failure is passed on.
Result<Tool> deserialize_tool_arg(const CommandArgs& args) {
  auto tool = args.optional("tool", decode_tool);
  if (!tool) return fail(tool.error());
  return tool->value_or(Tool::codex);
}

Result<Connection> deserialize_connection_arg(const CommandArgs& args) {
  return args.required("connection", decode_connection);
}

// An empty optional differs from a Mapping with three empty names, which is what decode_mapping
// makes of {}.
Result<std::optional<Mapping>> deserialize_mapping_arg(const CommandArgs& args) {
  return args.optional("mapping", decode_mapping);
}

// Sets no default, unlike the tool argument, so the caller can tell that no channel was given.
Result<std::optional<ModelChannel>> deserialize_model_channel_arg(const CommandArgs& args) {
  return args.optional("modelChannel", decode_model_channel);
}

Result<std::optional<Speed>> deserialize_speed_arg(const CommandArgs& args) {
  return args.optional("speed", decode_speed);
}

}  // namespace lumivane
