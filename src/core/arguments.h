// The argument records that commands share and the reading of a command's
// JSON argument object by key. A failure is the complete answer text:
// "invalid args `<key>` for command `<command>`: <decoding error>".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/desktop_documents.h"
#include "config/codex_records.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

enum class Tool { codex, claude };
std::string_view tool_name(Tool tool);

struct ConnectionUpdate {
  std::string file;
  std::string revision;
  std::string base_url;
  std::string api_key;
};

// Models for Claude Code's three tiers; none means the main model.
struct Mapping {
  std::optional<std::string> opus;
  std::optional<std::string> sonnet;
  std::optional<std::string> haiku;
};

// Decoders of one JSON value; failures are the JSON reader's texts.
Result<Tool> decode_tool(const Json& value);
Result<Connection> decode_connection(const Json& value);
Result<ConnectionUpdate> decode_connection_update(const Json& value);
Result<Mapping> decode_mapping(const Json& value);
Result<ModelChannel> decode_model_channel(const Json& value);
Result<Speed> decode_speed(const Json& value);
Result<ClaudeDesktopOptions> decode_claude_desktop_options(const Json& value);
Result<std::string> decode_string(const Json& value);
Result<bool> decode_bool(const Json& value);

// One command's arguments. Keys a command does not ask for are never read;
// a payload that is not an object reads as having no keys.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args, std::string_view window = "main")
      : command_(command), args_(args), window_(window) {}

  std::string_view command() const { return command_; }
  // The label of the window that made the call.
  std::string_view window() const { return window_; }

  template <class T>
  Result<T> required(std::string_view key, Result<T> (*decoder)(const Json&)) const {
    const Json* value = find(key);
    if (value == nullptr) return fail(error_text(key, missing_key_text(key)));
    auto decoded = decoder(*value);
    if (!decoded) return fail(error_text(key, decoded.error()));
    return decoded;
  }

  // Absent or null: none.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key, Result<T> (*decoder)(const Json&)) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<T>();
    auto decoded = decoder(*value);
    if (!decoded) return fail(error_text(key, decoded.error()));
    return std::optional<T>(std::move(*decoded));
  }

  Result<std::string> string(std::string_view key) const { return required(key, decode_string); }
  Result<bool> boolean(std::string_view key) const { return required(key, decode_bool); }

  // "invalid args `key` for command `command`: detail"
  std::string error_text(std::string_view key, std::string_view detail) const;
  // "command <command> missing required key <key>"
  std::string missing_key_text(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;

  std::string_view command_;
  const Json& args_;
  std::string_view window_;
};

// The named readers the commands share.
Result<Tool> deserialize_tool_arg(const CommandArgs& args);  // absent or null: codex
Result<Connection> deserialize_connection_arg(const CommandArgs& args);
Result<std::optional<Mapping>> deserialize_mapping_arg(const CommandArgs& args);
Result<std::optional<ModelChannel>> deserialize_model_channel_arg(const CommandArgs& args);
Result<std::optional<Speed>> deserialize_speed_arg(const CommandArgs& args);

}  // namespace lumivane
