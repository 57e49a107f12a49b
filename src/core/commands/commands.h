// The bodies of the front end's commands, one file each (named after the
// command). The dispatcher has decoded the arguments already; a body answers
// its JSON result or one user-facing message. Bodies of task commands run on
// a task thread and may wait; the others run on the window's thread and
// never wait for the network, a child process, a dialog or the operation
// lock.
#pragma once

#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/arguments.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::commands {

struct PreviewArgs {
  Tool tool = Tool::codex;
  std::optional<Mapping> mapping;
  std::string base_url;
  std::string model;
  bool keep_official_login = false;
  std::optional<ModelChannel> model_channel;
  std::optional<Speed> speed;
};

struct ConfigureArgs {
  Tool tool = Tool::codex;
  std::optional<Mapping> mapping;
  Connection connection;
  // None (a link's write): the relay table's own value in the bytes written over.
  std::optional<bool> keep_official_login;
  std::optional<ModelChannel> model_channel;
  std::optional<Speed> speed;
  // The `revision` the page read; none writes without the check.
  std::optional<std::string> revision;
};

// At once.
Result<Json> inspect(AppState& state, Tool tool);
Result<Json> has_official_login(AppState& state);
Result<Json> cancel_official_login(AppState& state);
Result<Json> update_connection(AppState& state, Tool tool, const ConnectionUpdate& update);
Result<Json> switch_transport(AppState& state, Tool tool, bool supports_websockets);
Result<Json> switch_login_preference(AppState& state, Tool tool, bool enabled);
Result<Json> switch_speed(AppState& state, Tool tool, Speed speed);
Result<Json> incoming_tool(AppState& state);
Result<Json> backups(AppState& state, Tool tool);
Result<Json> backup_preview(AppState& state, const std::string& id, Tool tool);
Result<Json> open_claude_installer(AppState& state);
Result<Json> open_claude_desktop_installer(AppState& state);
Result<Json> open_claude_desktop_offline_installer(AppState& state);
Result<Json> claude_desktop_status(AppState& state);
Result<Json> configure_claude_desktop(AppState& state, const Connection& connection,
                                      const ClaudeDesktopOptions& options, const std::optional<std::string>& revision);
Result<Json> open_wallet(AppState& state);

// Tasks.
Result<Json> official_login_status(AppState& state);
Result<Json> login_official(AppState& state);
Result<Json> check(AppState& state, Tool tool, const std::optional<Selection>& selection, bool force);
// Stores a found update in the calling window's resource table.
Result<Json> check_github_update(AppState& state, const std::optional<std::string>& expected_version,
                                 std::string_view window);
Result<Json> update_template(AppState& state, Tool tool);
Result<Json> choose(AppState& state, Tool tool);
Result<Json> open_config_file(AppState& state, Tool tool);
Result<Json> preview(AppState& state, const PreviewArgs& args);
Result<Json> configure(AppState& state, const ConfigureArgs& args);
Result<Json> switch_channel(AppState& state, Tool tool, const std::string& channel);
// keep_official_login none: the Codex file's own value at the write.
Result<Json> incoming(AppState& state, Tool tool, std::optional<bool> keep_official_login);
Result<Json> incoming_claude_desktop(AppState& state);
// desktop (Claude only): an empty key is the Claude desktop profile's own.
Result<Json> models(AppState& state, Tool tool, const std::string& api_key, const std::string& base_url,
                    bool desktop = false);
Result<Json> quota(AppState& state, Tool tool, const std::string& channel);
Result<Json> restore(AppState& state, Tool tool, const std::string& id);
Result<Json> delete_backup(AppState& state, Tool tool, const std::string& id);
Result<Json> open_chatgpt_installer(AppState& state, std::optional<bool> direct_download);
Result<Json> claude_desktop_installation(AppState& state);
Result<Json> windows_diagnostics(AppState& state, const std::string& base_url);
Result<Json> measure_api_addresses(AppState& state);

}  // namespace lumivane::commands
