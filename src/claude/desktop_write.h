// A Claude desktop gateway configuration written as one change: a change
// record with every file's text before and after comes first (in the
// program's own folder, 0700, the record 0600: it holds the key), then the
// four files in their order, each only while it still holds what was read
// and each read back after its write; when one fails, the files already
// written are put back newest first, never over another program's change.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "claude/desktop_documents.h"
#include "claude/desktop_paths.h"
#include "store/file_store.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kDesktopRecordFailedMessage = "无法生成桌面配置备份。";
inline constexpr std::string_view kDesktopConfigChangedMessage = "Claude 配置已被其他程序修改，请关闭 Claude 后重试。";
inline constexpr std::string_view kDesktopFolderFailedMessage = "无法创建 Claude 配置目录。";
inline constexpr std::string_view kDesktopPartialRollbackMessage = "配置未完成，部分文件无法自动还原；原始备份已保留。";

struct DesktopWriteOptions {
  const FileOps* ops = &posix_file_ops();
  // Called with a file's index right before that file is checked and
  // written; tests change files here to play another program.
  std::function<void(std::size_t index)> before_write;
};

// Compact JSON {"paths":[...],"before":[text or null,...],"after":[...]}.
Result<std::string> serialize_desktop_change_record(const DesktopChange& change);

// Writes the record into `records_dir`, then the four files. Gives the
// record's path on success; on failure the files are as described above.
Result<std::filesystem::path> write_desktop_change(const DesktopChange& change,
                                                   const std::filesystem::path& records_dir,
                                                   const DesktopWriteOptions& options = {});

// The edit phase and the write: the one way the four files are changed. A
// given revision is checked by the plan against the bytes it plans over.
Status apply_claude_desktop_config(const ClaudeDesktopPaths& paths, const DesktopConnection& connection,
                                   const ClaudeDesktopOptions& options,
                                   const std::optional<std::string>& revision = std::nullopt,
                                   const DesktopWriteOptions& write = {});

}  // namespace lumivane
