#include <cstdint>

#include "claude/claude_models.h"
#include "claude/desktop_models.h"
#include "claude/desktop_status.h"
#include "claude/desktop_write.h"
#include "core/commands/claude_desktop_paths.h"
#include "core/commands/commands.h"
#include "core/deep_link_confirmation.h"

namespace lumivane::commands {
namespace {

constexpr std::string_view kDesktopLabel = "Claude 桌面版";

// Still the link this call started from: no newer link arrived and no other
// call has applied or dropped it.
bool still_pending(const IncomingState& incoming, std::uint64_t sequence) {
  return incoming.sequence == sequence && incoming.pending.has_value();
}

bool flag_or_true(const Json& status, const char* key) {
  auto found = status.find(key);
  return found == status.end() || !found->is_boolean() || found->get<bool>();
}

// The current status's switches, with the relay's complete Claude names.
ClaudeDesktopOptions link_options(const Json& status, const std::vector<std::string>& relay_models) {
  ClaudeDesktopOptions options;
  options.model_discovery = flag_or_true(status, "modelDiscovery");
  options.context1m = flag_or_true(status, "context1m");
  auto all = status.find("allowAllWebsites");
  options.allow_all_websites = all != status.end() && all->is_boolean() && all->get<bool>();
  options.models = filter_desktop_model_names(relay_models);
  return options;
}

// Under the intake mutex, then the desktop mutex: the write, and the link
// cleared once it is written.
Result<Json> write_link(AppState& state, const IncomingConnection& link, std::uint64_t sequence,
                        const std::vector<std::string>& relay_models) {
  auto incoming = lock_incoming_state(state.incoming);
  if (!incoming) return fail(incoming.error());
  if (!still_pending(**incoming, sequence)) return Json();
  auto files = lock_state(state.claude_desktop);
  if (!files) return fail(files.error());
  auto paths = locate_claude_desktop_paths(state);
  if (!paths) return fail(paths.error());
  auto current = read_claude_desktop_status(*paths);
  if (!current) return fail(current.error());
  const DesktopConnection connection{link.base_url, link.api_key, link.model};
  // The switches come from the status; its revision makes the plan refuse
  // files changed since, so they are the switches of the bytes written over.
  const std::string revision = (*current)["revision"].get<std::string>();
  if (Status applied = apply_claude_desktop_config(*paths, connection, link_options(*current, relay_models), revision);
      !applied) {
    return fail(applied.error());
  }
  (*incoming)->pending.reset();
  return read_claude_desktop_status(*paths);
}

}  // namespace

Result<Json> incoming_claude_desktop(AppState& state) {
  IncomingConnection link;
  std::uint64_t sequence = 0;
  {
    auto incoming = lock_incoming_state(state.incoming);
    if (!incoming) return fail(incoming.error());
    const std::optional<IncomingLink>& pending = (*incoming)->pending;
    if (!pending || !pending->connection || pending->target != "claude-desktop") return Json();
    link = *pending->connection;
    sequence = (*incoming)->sequence;
  }

  // Asked with no lock held and before the relay named by the link hears of
  // it; a declined link is dropped, a newer one that arrived meanwhile stays.
  std::optional<bool> answer = state.dialogs.confirm(deep_link_confirmation(kDesktopLabel, link));
  {
    auto incoming = lock_incoming_state(state.incoming);
    if (!incoming) return fail(incoming.error());
    if (!still_pending(**incoming, sequence)) return Json();
    if (answer != true) {
      (*incoming)->pending.reset();
      return Json();
    }
  }

  auto relay_models = fetch_claude_models(link.base_url, link.api_key);
  if (!relay_models) return fail(relay_models.error());
  return write_link(state, link, sequence, *relay_models);
}

}  // namespace lumivane::commands
