// The selected Codex configuration read once for an edit: where it resolved
// to, the bytes as read (for the conflict check before the write) and the
// document parsed from them.
#pragma once

#include <filesystem>

#include "config/codex_records.h"
#include "store/file_store.h"
#include "support/result.h"
#include "support/toml/document.h"

namespace lumivane {

struct SelectedConfig {
  std::filesystem::path path;  // resolved
  FileContents bytes;
  toml::Document doc;
};

// The path rule's, the guarded read's or the TOML reader's message on failure.
Result<SelectedConfig> read_selected_config(const CodexState& codex);

}  // namespace lumivane
