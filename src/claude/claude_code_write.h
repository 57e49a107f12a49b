// write_claude_settings_with_backup: the one way settings.json is changed.
// The caller has read the file (`before`) and computed `after`; this proves
// the file still holds `before`, keeps it in a new verified backup, writes
// `after` (or removes the file when `after` is absent), reads it back, and
// prunes old backups. The caller holds the Claude Code group mutex; an outside
// edit between the caller's read and the write is caught by the two
// fingerprint comparisons.
//
// Answer: {"file", "backupId"} and "warning" when pruning failed (the write
// still counts). A failure after the backup folder was made leaves it.
#pragma once

#include <filesystem>
#include <string_view>

#include "claude/claude_backups.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"
#include "support/time.h"

namespace lumivane {

inline constexpr std::string_view kConfigFolderChangedMessage = "配置目录已改变。";
inline constexpr std::string_view kBackupFailedMessage = "备份失败。";
inline constexpr std::string_view kCannotRestoreConfigMessage = "无法还原配置文件。";
inline constexpr std::string_view kVerifyAfterWriteMessage = "写入后校验失败，请检查备份。";
inline constexpr std::string_view kPruneWarningMessage = "配置已保存，但旧备份清理失败。";

// Where the Claude Code files live (the fields of the Claude Code group).
struct ClaudeCodePaths {
  std::filesystem::path backups_dir;
  std::filesystem::path default_settings_path;
  std::filesystem::path selected_settings_path;
};

struct ClaudeWriteOptions {
  const Clock* clock = &system_clock();
  TrashFunction trash = nullptr;  // the real Trash
  // The file calls of the reads and writes of settings.json and the backup;
  // tests inject faults here.
  const FileOps* ops = &posix_file_ops();
};

Result<Json> write_claude_settings_with_backup(const ClaudeCodePaths& paths,
                                               const std::filesystem::path& settings_path,
                                               const FileContents& before, const FileContents& after,
                                               std::string_view kind, const ClaudeWriteOptions& options = {});

}  // namespace lumivane
