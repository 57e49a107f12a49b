// Putting a Codex backup back over the configuration file it came from.
// `restore` makes a plan, asks the user (no lock held), then restores with
// the fingerprint the user confirmed against; any change of the file in
// between refuses the restore. The current file is first kept as a backup of
// kind "restore", so a restore can itself be undone. Callers hold the Codex
// group mutex during each call; pruning and clearing the pending change plans
// are the caller's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "config/codex_backups.h"
#include "config/codex_connection.h"
#include "store/restore_plan.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kRestoreVerifyFailedMessage = "还原后校验失败，请检查备份。";

// Verifies the backup; its `target` must still resolve to itself
// ("备份对应目录已改变，已停止还原。" otherwise).
Result<RestorePlan> prepare_codex_restore(const std::filesystem::path& data_dir, const CodexConfigPaths& paths,
                                          std::string_view id);

// {file, backupId}: `backupId` names the backup of the replaced file. The
// file must still have `confirmed_fingerprint` before and after that backup
// is written; afterwards it must hold the backup's content exactly (a backup
// of a missing file removes it).
Result<Json> restore_codex_backup(const std::filesystem::path& data_dir, const CodexConfigPaths& paths,
                                  std::string_view id, std::string_view confirmed_fingerprint,
                                  const CodexBackupOptions& options = {});

}  // namespace lumivane
