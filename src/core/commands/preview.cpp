/*
 * Previews a configuration change. For Claude the current settings are read, changed in memory and
 * rendered as a summary, all under the Claude mutex and with no write back to the file; Codex
 * requests go to preview_codex.
 */
#include "claude/claude_settings.h"
#include "claude/claude_settings_path.h"
#include "core/commands/claude_code_paths.h"
#include "core/commands/commands.h"
#include "core/commands/configure_codex.h"
#include "store/file_store.h"
#include "store/redact.h"
#include "support/json_reader.h"

namespace lumivane::commands {
namespace {

constexpr std::string_view kClaudePreviewInvalidMessage = "预览无效。";

Result<Json> preview_claude(AppState& state, const PreviewArgs& args) {
  auto claude = lock_state(state.claude);
  if (!claude) return fail(claude.error());
  auto path = resolve_claude_settings_path((*claude)->default_settings_path, (*claude)->selected_settings_path);
  if (!path) return fail(path.error());
  auto content = read_config_file(*path);
  if (!content) return fail(content.error());
  auto settings = parse_claude_settings(*content);
  if (!settings) return fail(settings.error());
  // The mask text is applied in place of an API key, so the change being previewed brings no real
  // key into the output.
  auto applied = apply_claude_env(std::move(*settings),
                                  {args.base_url, std::string(kMaskText), args.model},
                                  claude_tier_models(args.mapping));
  if (!applied) return fail(applied.error());
  auto rendered = render_claude_settings_json(summarize_claude_env(*applied));
  if (!rendered) return fail(rendered.error());
  // A trial run whose text is dropped: it turns a summary that cannot be serialized into an error
  // here. It works on a copy, so the original can still be moved out below.
  if (!dump_json(Json(*rendered))) return fail(std::string(kClaudePreviewInvalidMessage));
  return Json(std::move(*rendered));
}

}  // namespace

Result<Json> preview(AppState& state, const PreviewArgs& args) {
  if (args.tool == Tool::claude) return preview_claude(state, args);
  return preview_codex(state, args);
}

}  // namespace lumivane::commands
