/*
 * Loads one backup through the store's checks and answers its list row, extended with the model
 * and the masked text.
 */
#include "config/codex_backup_preview.h"

#include "config/codex_backups.h"
#include "config/codex_summary.h"
#include "store/redact.h"

namespace lumivane {

Result<Json> preview_codex_backup(const std::filesystem::path& data_dir, std::string_view id) {
  Result<LoadedCodexBackup> backup = load_codex_backup(data_dir, id);
  if (!backup) return fail(backup.error());
  CodexBackupSummary summary = summarize_codex_config_text(backup->content);
  Json content = nullptr;
  if (backup->content) {
    Result<std::string> masked = redact_toml_text(*backup->content);
    // Failing here keeps unmasked text out of the answer; the summary above reads the original,
    // since masking could alter its values.
    if (!masked) return fail(masked.error());
    content = std::move(*masked);
  }
  Json answer = codex_backup_row(*backup, summary);
  answer["model"] = summary.model ? Json(*summary.model) : Json(nullptr);
  answer["content"] = std::move(content);
  return answer;
}

}  // namespace lumivane
