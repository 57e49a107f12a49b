/*
 * Writes a Claude Code connection and its model tiers, refusing early if either mutex cannot be
 * had.
 */
#include "core/commands/configure_claude.h"

#include "claude/claude_code.h"
#include "core/commands/claude_code_paths.h"

namespace lumivane::commands {

Result<Json> configure_claude(AppState& state, const ConfigureArgs& args) {
  auto incoming = lock_incoming_state(state.incoming);
  // This guard lives through the nested call below, so the link sequence cannot move while the
  // settings are being written.
  if (!incoming) return fail(incoming.error());
  const Connection& connection = args.connection;
  // Without a mapping the tiers passed on are empty; the revision goes through unchanged for the
  // write to check.
  return write_claude_connection(state, {connection.base_url, connection.api_key, connection.model},
                                 claude_tier_models(args.mapping), args.revision);
}

Result<Json> write_claude_connection(AppState& state, const ClaudeEnvConnection& connection,
                                     const ClaudeTierModels& tiers, const std::optional<std::string>& revision) {
  auto claude = lock_state(state.claude);
  if (!claude) return fail(claude.error());
  return configure_claude_code(claude_code_paths(**claude), connection, tiers, revision);
}

}  // namespace lumivane::commands
