/*
 * Resolves the path, reads the file there and parses those same bytes, stopping at the first step
 * that fails, so document and bytes in the result stem from one read.
 */
#include "config/selected_config.h"

#include <utility>

#include "config/codex_config_path.h"
#include "config/codex_document.h"

namespace lumivane {

Result<SelectedConfig> read_selected_config(const CodexState& codex) {
  auto path = resolve_codex_config_path(codex.default_config_path, codex.selected_config_path);
  if (!path) return fail(path.error());
  auto bytes = read_config_file(*path);
  if (!bytes) return fail(bytes.error());
  auto doc = parse_config_toml(*bytes);
  if (!doc) return fail(doc.error());
  return SelectedConfig{std::move(*path), std::move(*bytes), std::move(*doc)};
}

}  // namespace lumivane
