/*
 * Maps command names to functions that turn a JSON argument object into typed values and pass them
 * to the command bodies. A lookup by name yields an entry whose function pointer does the decoding
 * and the call, and whose mode tells the caller how to run it; the mode is data and is not
 * consulted here. Decoded values live in the reader's locals, so a body that takes them by
 * reference must not keep those references after it returns. The tables are constant, so lookups
 * need no lock.
 */
#include "core/command_table.h"

#include <array>
#include <optional>

#include "core/commands/commands.h"

// Each reader decodes the command's arguments in the documented order and
// returns at the first failure, before its body runs. Without a state it
// stops after decoding and answers null.
#define LUMIVANE_DECODE(var, expr) \
  auto var = (expr);               \
  if (!var) return fail(std::move(var).error())

namespace lumivane {
namespace {

using namespace commands;

// An absent tool reads as Codex, so an empty object inspects Codex. A tool that is present but
// malformed fails instead of falling back to that default.
Result<Json> run_inspect(AppState* state, const CommandArgs& args) {
  // The macro leaves a Result named tool in scope. Dereferencing it further down is valid because
  // a failed decode has already returned.
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  // This test follows the decoding so that a call without a state still reports a bad argument.
  // Placed first, it would answer null for a malformed payload too.
  if (state == nullptr) return Json(nullptr);
  return inspect(*state, *tool);
}

// The argument parameter is unnamed because nothing is read from it, so a payload of any shape
// reaches the body. The other readers with an unnamed parameter behave the same way.
Result<Json> run_has_official_login(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return has_official_login(*state);
}
Result<Json> run_official_login_status(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return official_login_status(*state);
}
Result<Json> run_login_official(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return login_official(*state);
}
Result<Json> run_cancel_official_login(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return cancel_official_login(*state);
}

Result<Json> run_check(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(selection, args.optional("selection", decode_selection));
  // There is no default for force: an empty object passes the two decodes above and then fails
  // with "invalid args `force` for command `check`: command check missing required key force".
  // This holds for Claude Code as well, although its branch of the body uses neither selection nor
  // force.
  LUMIVANE_DECODE(force, args.boolean("force"));
  if (state == nullptr) return Json(nullptr);
  return check(*state, *tool, *selection, *force);
}

Result<Json> run_check_github_update(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(expected_version, args.optional("expectedVersion", decode_string));
  if (state == nullptr) return Json(nullptr);
  // The dereferenced value is itself an optional, so the body can tell "no expected version" from
  // a given one. The window label is a view, and its text must outlive this call.
  return check_github_update(*state, *expected_version, args.window());
}

Result<Json> run_update_template(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  if (state == nullptr) return Json(nullptr);
  return update_template(*state, *tool);
}

Result<Json> run_choose(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  if (state == nullptr) return Json(nullptr);
  return choose(*state, *tool);
}

Result<Json> run_open_config_file(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  if (state == nullptr) return Json(nullptr);
  return open_config_file(*state, *tool);
}

// The decode order is visible to callers: when baseUrl and model are both missing, the answer
// names baseUrl. Reordering these lines changes which error is reported.
Result<Json> run_preview(AppState* state, const CommandArgs& args) {
  PreviewArgs decoded;
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(mapping, deserialize_mapping_arg(args));
  LUMIVANE_DECODE(base_url, args.string("baseUrl"));
  LUMIVANE_DECODE(model, args.string("model"));
  LUMIVANE_DECODE(keep_official_login, args.boolean("keepOfficialLogin"));
  LUMIVANE_DECODE(model_channel, deserialize_model_channel_arg(args));
  LUMIVANE_DECODE(speed, deserialize_speed_arg(args));
  // The record is filled after the last decode, so a failure cannot pass a partly filled one to
  // the body. The mapping and the strings are moved out of their Results, which should not be read
  // again below.
  decoded.tool = *tool;
  decoded.mapping = std::move(*mapping);
  decoded.base_url = std::move(*base_url);
  decoded.model = std::move(*model);
  decoded.keep_official_login = *keep_official_login;
  decoded.model_channel = *model_channel;
  decoded.speed = *speed;
  if (state == nullptr) return Json(nullptr);
  return preview(*state, decoded);
}

Result<Json> run_configure(AppState* state, const CommandArgs& args) {
  ConfigureArgs decoded;
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(mapping, deserialize_mapping_arg(args));
  // The connection is one required object here, where run_preview reads baseUrl and model as
  // separate strings.
  LUMIVANE_DECODE(connection, deserialize_connection_arg(args));
  LUMIVANE_DECODE(keep_official_login, args.boolean("keepOfficialLogin"));
  LUMIVANE_DECODE(model_channel, deserialize_model_channel_arg(args));
  LUMIVANE_DECODE(speed, deserialize_speed_arg(args));
  // Without a revision the body receives none, which stays distinct from an empty string sent by
  // the caller.
  LUMIVANE_DECODE(revision, args.optional("revision", decode_string));
  decoded.tool = *tool;
  decoded.mapping = std::move(*mapping);
  decoded.connection = std::move(*connection);
  decoded.keep_official_login = *keep_official_login;
  decoded.model_channel = *model_channel;
  decoded.speed = *speed;
  decoded.revision = std::move(*revision);
  if (state == nullptr) return Json(nullptr);
  return configure(*state, decoded);
}

Result<Json> run_update_connection(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  // A fault inside the object is reported under the outer key update; the decoder's own text
  // supplies the detail after it.
  LUMIVANE_DECODE(update, args.required("update", decode_connection_update));
  if (state == nullptr) return Json(nullptr);
  return update_connection(*state, *tool, *update);
}

Result<Json> run_switch_channel(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  // No check of the channel name is made at this point; the decoded text goes to the body as it
  // is.
  LUMIVANE_DECODE(channel, args.string("channel"));
  if (state == nullptr) return Json(nullptr);
  return switch_channel(*state, *tool, *channel);
}

Result<Json> run_switch_transport(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(supports_websockets, args.boolean("supportsWebsockets"));
  if (state == nullptr) return Json(nullptr);
  return switch_transport(*state, *tool, *supports_websockets);
}

Result<Json> run_switch_login_preference(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(enabled, args.boolean("enabled"));
  if (state == nullptr) return Json(nullptr);
  return switch_login_preference(*state, *tool, *enabled);
}

Result<Json> run_switch_speed(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  // Required here, whereas preview and configure accept a missing speed. A null is therefore
  // handed to decode_speed rather than being treated as absent.
  LUMIVANE_DECODE(speed, args.required("speed", decode_speed));
  if (state == nullptr) return Json(nullptr);
  return switch_speed(*state, *tool, *speed);
}

Result<Json> run_incoming(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  // Three cases are kept apart: true, false and none. Collapsing none to false here would hide
  // from the body that the caller left the choice open.
  LUMIVANE_DECODE(keep_official_login, args.optional("keepOfficialLogin", decode_bool));
  if (state == nullptr) return Json(nullptr);
  return incoming(*state, *tool, *keep_official_login);
}

Result<Json> run_incoming_tool(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return incoming_tool(*state);
}
Result<Json> run_incoming_claude_desktop(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return incoming_claude_desktop(*state);
}

Result<Json> run_models(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(api_key, args.string("apiKey"));
  LUMIVANE_DECODE(base_url, args.string("baseUrl"));
  LUMIVANE_DECODE(desktop, args.optional("desktop", decode_bool));
  if (state == nullptr) return Json(nullptr);
  // The arrow reaches through the Result to the optional inside it, so an absent or null desktop
  // becomes false before the body runs. In run_incoming the comparable flag is passed on as none.
  return models(*state, *tool, *api_key, *base_url, desktop->value_or(false));
}

Result<Json> run_quota(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(channel, args.string("channel"));
  if (state == nullptr) return Json(nullptr);
  return quota(*state, *tool, *channel);
}

Result<Json> run_backups(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  if (state == nullptr) return Json(nullptr);
  return backups(*state, *tool);
}

// The id is decoded before the tool, the reverse of run_restore and run_delete_backup. With a
// missing id and a malformed tool, this answer names id while those two name tool.
Result<Json> run_backup_preview(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(id, args.string("id"));
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  if (state == nullptr) return Json(nullptr);
  return backup_preview(*state, *id, *tool);
}

Result<Json> run_restore(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(id, args.string("id"));
  if (state == nullptr) return Json(nullptr);
  return restore(*state, *tool, *id);
}

Result<Json> run_delete_backup(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(tool, deserialize_tool_arg(args));
  LUMIVANE_DECODE(id, args.string("id"));
  if (state == nullptr) return Json(nullptr);
  return delete_backup(*state, *tool, *id);
}

Result<Json> run_open_chatgpt_installer(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(direct_download, args.optional("directDownload", decode_bool));
  if (state == nullptr) return Json(nullptr);
  // The optional is forwarded unresolved, so what an absent directDownload means is decided in the
  // body.
  return open_chatgpt_installer(*state, *direct_download);
}

Result<Json> run_open_claude_installer(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return open_claude_installer(*state);
}
Result<Json> run_open_claude_desktop_installer(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return open_claude_desktop_installer(*state);
}
Result<Json> run_open_claude_desktop_offline_installer(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return open_claude_desktop_offline_installer(*state);
}
Result<Json> run_claude_desktop_installation(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return claude_desktop_installation(*state);
}
Result<Json> run_claude_desktop_status(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return claude_desktop_status(*state);
}

Result<Json> run_configure_claude_desktop(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(connection, deserialize_connection_arg(args));
  LUMIVANE_DECODE(options, args.optional("options", decode_claude_desktop_options));
  LUMIVANE_DECODE(revision, args.optional("revision", decode_string));
  if (state == nullptr) return Json(nullptr);
  // Absent options become a default-constructed ClaudeDesktopOptions, while an absent revision
  // stays none. No tool key is read, so one sent along has no effect.
  return configure_claude_desktop(*state, *connection, options->value_or(ClaudeDesktopOptions{}), *revision);
}

Result<Json> run_open_wallet(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return open_wallet(*state);
}

Result<Json> run_windows_diagnostics(AppState* state, const CommandArgs& args) {
  LUMIVANE_DECODE(base_url, args.string("baseUrl"));
  if (state == nullptr) return Json(nullptr);
  return windows_diagnostics(*state, *base_url);
}

Result<Json> run_measure_api_addresses(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return measure_api_addresses(*state);
}

// Modes matter for bodies that wait: choose blocks on a file dialog and runs as a task. Cancelling
// a sign-in just sets a signal, so it can be answered at once while the sign-in task is still
// waiting.
constexpr CommandMode kAtOnce = CommandMode::at_once;
constexpr CommandMode kTask = CommandMode::task;

// The size must equal the number of rows. An extra row does not compile, but a missing one leaves
// a final entry with an empty name and a null run pointer, which a lookup of the empty name would
// return.
constexpr std::array<CommandEntry, 36> kCommands = {{
    {"inspect", kAtOnce, run_inspect},
    {"has_official_login", kAtOnce, run_has_official_login},
    {"official_login_status", kTask, run_official_login_status},
    {"login_official", kTask, run_login_official},
    {"cancel_official_login", kAtOnce, run_cancel_official_login},
    {"check", kTask, run_check},
    {"check_github_update", kTask, run_check_github_update},
    {"update_template", kTask, run_update_template},
    {"choose", kTask, run_choose},
    {"open_config_file", kTask, run_open_config_file},
    {"preview", kTask, run_preview},
    {"configure", kTask, run_configure},
    {"update_connection", kAtOnce, run_update_connection},
    {"switch_channel", kTask, run_switch_channel},
    {"switch_transport", kAtOnce, run_switch_transport},
    {"switch_login_preference", kAtOnce, run_switch_login_preference},
    {"switch_speed", kAtOnce, run_switch_speed},
    {"incoming", kTask, run_incoming},
    {"incoming_tool", kAtOnce, run_incoming_tool},
    {"incoming_claude_desktop", kTask, run_incoming_claude_desktop},
    {"models", kTask, run_models},
    {"quota", kTask, run_quota},
    {"backups", kAtOnce, run_backups},
    {"backup_preview", kAtOnce, run_backup_preview},
    {"restore", kTask, run_restore},
    {"delete_backup", kTask, run_delete_backup},
    {"open_chatgpt_installer", kTask, run_open_chatgpt_installer},
    {"open_claude_installer", kAtOnce, run_open_claude_installer},
    {"open_claude_desktop_installer", kAtOnce, run_open_claude_desktop_installer},
    {"open_claude_desktop_offline_installer", kAtOnce, run_open_claude_desktop_offline_installer},
    {"claude_desktop_installation", kTask, run_claude_desktop_installation},
    {"claude_desktop_status", kAtOnce, run_claude_desktop_status},
    {"configure_claude_desktop", kAtOnce, run_configure_claude_desktop},
    {"open_wallet", kAtOnce, run_open_wallet},
    {"windows_diagnostics", kTask, run_windows_diagnostics},
    {"measure_api_addresses", kTask, run_measure_api_addresses},
}};

#ifdef LUMIVANE_TEST_HOOKS
// Test build only: bodies that end by an exception from a JSON access while
// they hold a group mutex (Codex for the task, Claude Code at once), so the
// tests reach the error boundary through the dispatcher.
Result<Json> throw_holding(StateMutex<CodexState>* codex, StateMutex<ClaudeState>* claude) {
  // A null pointer skips that lock. The guards are named locals, so a lock taken here lasts until
  // the function is left.
  auto codex_guard = codex != nullptr ? std::optional(lock_state(*codex)) : std::nullopt;
  auto claude_guard = claude != nullptr ? std::optional(lock_state(*claude)) : std::nullopt;
  const Json nothing;
  // The value is null and has no such key, so the access throws while the guard is alive;
  // unwinding then releases the lock.
  return Json(nothing.at("missing"));
}
Result<Json> run_test_throw(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return throw_holding(nullptr, &state->claude);
}
Result<Json> run_test_throw_task(AppState* state, const CommandArgs&) {
  if (state == nullptr) return Json(nullptr);
  return throw_holding(&state->codex, nullptr);
}
// Kept out of kCommands so that command_table() lists the same 36 rows in a test build.
constexpr std::array<CommandEntry, 2> kTestCommands = {{
    {"test_throw", kAtOnce, run_test_throw},
    {"test_throw_task", kTask, run_test_throw_task},
}};
#endif

}  // namespace

// The span refers to an array with static storage, so callers may keep it for the life of the
// program.
std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    // The loop variable is a reference, so this is the address of the table row itself. With a
    // copy, the returned pointer would dangle.
    if (entry.name == name) return &entry;
  }
#ifdef LUMIVANE_TEST_HOOKS
  // Searched second, so a name found in both tables would resolve to the regular command.
  for (const CommandEntry& entry : kTestCommands) {
    if (entry.name == name) return &entry;
  }
#endif
  return nullptr;
}

}  // namespace lumivane
