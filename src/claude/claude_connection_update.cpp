/*
 * Swaps the address and token in the selected settings.json, provided the file is still the one
 * the caller saw. A single read supplies the bytes for the revision check, the parse and the
 * `before` given to the writer, so all three speak of the same content. The writer is reached only
 * when the path, revision, address, key and document have all passed.
 */
#include "claude/claude_connection_update.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "rules/api_key_rule.h"
#include "claude/claude_settings.h"
#include "claude/claude_settings_path.h"
#include "store/file_store.h"
#include "rules/base_url.h"

namespace lumivane {
namespace {

// Compares piece by piece, so a doubled separator makes no difference: /a//b equals /a/b. Nothing
// is resolved, so /a/./b still differs from /a/b.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

Status update_claude_connection(const ClaudeCodePaths& paths, const SettingsUpdate& update,
                                const ClaudeWriteOptions& options) {
  auto path = resolve_claude_settings_path(paths.default_settings_path, paths.selected_settings_path);
  if (!path) return fail(path.error());
  auto before = read_config_file(*path, *options.ops);
  if (!before) return fail(before.error());
  // Only compared: the path the caller sends is never opened.
  if (!same_components(std::filesystem::path(update.file), *path) ||
      update.revision != fingerprint_contents(*before)) {
    return fail(std::string(kClaudeChangedDuringOperationMessage));
  }
  auto base_url = normalize_claude_base_url(update.base_url);
  if (!base_url) return fail(base_url.error());
  auto key = validate_api_key(update.api_key);
  if (!key) return fail(key.error());
  auto settings = parse_claude_settings(*before);
  if (!settings) return fail(settings.error());
  if (!settings->contains("env")) (*settings)["env"] = Json::object();
  set_claude_env_connection((*settings)["env"], std::move(*base_url), std::move(*key));
  auto rendered = render_claude_settings_json(*settings);
  if (!rendered) return fail(rendered.error());
  // An absent file equals no text and is therefore created. A file with the same values but other
  // spacing differs from the rendering and is rewritten.
  if (*before && *rendered == **before) return {};
  auto written = write_claude_settings_with_backup(paths, *path, *before, std::move(*rendered), "configure", options);
  if (!written) return fail(written.error());
  return {};
}

}  // namespace lumivane
