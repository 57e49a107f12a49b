#include <cstdint>

#include "core/commands/commands.h"
#include "core/commands/configure_claude.h"
#include "core/commands/configure_codex.h"
#include "core/deep_link_confirmation.h"

namespace lumivane::commands {
namespace {

bool link_is_for(const IncomingLink& link, Tool tool) { return link.target == tool_name(tool); }

std::string_view tool_label(Tool tool) { return tool == Tool::claude ? "Claude Code" : "Codex"; }

// Lock order: intake, then the Claude Code group; a newer link writes nothing.
Result<Json> apply_claude_link(AppState& state, const IncomingConnection& connection, std::uint64_t sequence) {
  auto incoming = lock_incoming_state(state.incoming);
  if (!incoming) return fail(incoming.error());
  if ((*incoming)->sequence != sequence) return Json();
  return write_claude_connection(state, {connection.base_url, connection.api_key, connection.model}, {},
                                 std::nullopt);
}

// configure's own Codex road, with the link's connection on the relay
// channel, no speed change, and null when a newer link arrives.
Result<Json> apply_codex_link(AppState& state, const IncomingConnection& connection,
                              std::optional<bool> keep_official_login, std::uint64_t sequence) {
  ConfigureArgs args;
  args.tool = Tool::codex;
  args.connection = Connection{connection.base_url, connection.api_key, connection.model};
  args.keep_official_login = keep_official_login;
  args.model_channel = ModelChannel::api;
  return configure_codex_from(state, args, CodexConfigureRun{sequence, /*from_link=*/true, Json()});
}

}  // namespace

Result<Json> incoming(AppState& state, Tool tool, std::optional<bool> keep_official_login) {
  IncomingLink link;
  std::uint64_t sequence = 0;
  {
    auto incoming = lock_incoming_state(state.incoming);
    if (!incoming) return fail(incoming.error());
    std::optional<IncomingLink>& pending = (*incoming)->pending;
    if (!pending) return Json();
    // Another page's link stays for that page.
    if (pending->connection && !link_is_for(*pending, tool)) return Json();
    link = std::move(*pending);
    pending.reset();
    sequence = (*incoming)->sequence;
  }
  if (!link.connection) return fail(link.connection.error());
  const IncomingConnection& connection = *link.connection;

  // Asked with no lock held; a link arriving meanwhile moves the sequence.
  std::optional<bool> answer = state.dialogs.confirm(deep_link_confirmation(tool_label(tool), connection));
  if (answer != true) return Json();

  if (tool == Tool::codex) return apply_codex_link(state, connection, keep_official_login, sequence);
  return apply_claude_link(state, connection, sequence);
}

}  // namespace lumivane::commands
