// The configuration file store: guarded reads, atomic writes and
// fingerprints. Every configuration file the program reads or
// writes goes through here. Stateless; callable from any thread.
//
// - read_config_file: absent (missing file or folder), the raw bytes, or a
//   message; only regular files up to 2,097,152 bytes (never a link, folder,
//   FIFO or device), and never more than the limit plus one byte is read.
// - write_file_atomically: temporary ".lumivane-XXXXXX" in the target's
//   folder, write, fsync, rename over the target, fsync the folder. First it
//   removes that folder's temporary files of ours that a crash left behind
//   (store/temporary_files.h). The new file keeps the replaced file's
//   permission bits (0600 for a new file); a target its owner may not write
//   (read-only) is not replaced unless asked (the updater replaces its
//   program whatever its mode). On failure the target is untouched and the
//   temporary file removed. It does not read the file back: callers compare
//   fingerprint_file() with the fingerprint of what they wrote and use their
//   own message.
// - write_secret_file_atomically: the same for bytes that hold a key (API
//   key, token, a backup of such a file): the new file ends at most
//   owner-only, the replaced file's group and other bits dropped.
// - fingerprint_contents: SHA-256 of "file:" + bytes, or of "missing".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_modes.h"
#include "platform/file_ops.h"
#include "store/temporary_files.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::size_t kConfigFileLimit = 2'097'152;

inline constexpr std::string_view kNotRegularFileMessage = "配置必须是普通文件，不支持符号链接。";
inline constexpr std::string_view kFileTooLargeMessage = "配置文件超过 2 MB，请手动检查。";
inline constexpr std::string_view kCannotCreateTempMessage = "无法创建临时配置文件。";
inline constexpr std::string_view kAtomicWriteFailedMessage = "无法原子写入配置文件，已保留原文件。";
// The file no longer has the fingerprint the operation was planned on.
inline constexpr std::string_view kConfigChangedMessage = "配置文件已发生变化，请重新操作。";
// kFileAccessMessage ("无法读写文件，请检查目录和权限。") is in platform/file_access.h;
// "配置路径无效。" is kInvalidConfigPathMessage in platform/paths.h.

// A file's contents: nullopt when it does not exist, else its raw bytes.
using FileContents = std::optional<std::string>;

Result<FileContents> read_config_file(const std::filesystem::path& path, const FileOps& ops = posix_file_ops());

// Reads the paths in order; the first failure ends the list with its message.
Result<std::vector<std::pair<std::filesystem::path, FileContents>>> read_config_files(
    const std::vector<std::filesystem::path>& paths, const FileOps& ops = posix_file_ops());

struct AtomicWriteOptions {
  // Permission bits of a file that did not exist; an existing target's bits
  // are kept.
  mode_t new_file_mode = kPrivateFileMode;
  const FileOps* ops = &posix_file_ops();
  // How many temporary names are tried before giving up.
  std::size_t max_name_attempts = 65'536;
  // The bytes hold a key: only the owner's permission bits are kept.
  bool holds_secret = false;
  // Replace a target its owner may not write instead of refusing it.
  bool replace_read_only = false;
};

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const AtomicWriteOptions& options = {});
// write_file_atomically with holds_secret set: every write of a key goes here.
Status write_secret_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                    AtomicWriteOptions options = {});

// 64 lower-case hex digits; nullopt is the missing file.
std::string fingerprint_contents(std::optional<std::string_view> contents);

// The guarded read followed by the fingerprint (of "missing" when absent).
Result<std::string> fingerprint_file(const std::filesystem::path& path, const FileOps& ops = posix_file_ops());

// The conflict check before a write: fails with kConfigChangedMessage when
// the file's fingerprint is no longer `expected`.
Status ensure_file_unchanged(const std::filesystem::path& path, std::string_view expected,
                             const FileOps& ops = posix_file_ops());

}  // namespace lumivane
