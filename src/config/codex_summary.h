// The summary of a stored Codex configuration text, shown for backups (rows
// and the preview): the relay address, the model and the official-login
// choice, never a key.
//
// summarize_codex_config_text never fails: text that is absent, not UTF-8 or
// not TOML summarizes as {null, null, false}. The provider followed is the
// top-level `model_provider` when it is a string (any id, "openai" too), else
// "custom"; `baseUrl` is its `base_url` when it passes the base-URL rule
// (normalized), `model` the top-level `model` when it passes the model-id
// rule, `keepOfficialLogin` the provider's `requires_openai_auth` boolean.
#pragma once

#include <optional>
#include <string>

#include "store/file_store.h"

namespace lumivane {

struct CodexBackupSummary {
  std::optional<std::string> base_url;
  std::optional<std::string> model;
  bool keep_official_login = false;
};

CodexBackupSummary summarize_codex_config_text(const FileContents& text);

}  // namespace lumivane
