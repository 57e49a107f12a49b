/*
 * Reads configuration files under a size limit, replaces them through a temporary file and a
 * rename, and fingerprints their contents. Absence is a value here, not an error: it travels as
 * nullopt from read_config_file into fingerprint_contents, where it gets a fingerprint of its own.
 * A caller can therefore take a fingerprint, call ensure_file_unchanged just before writing, and
 * notice a file that appeared or vanished as well as one that was edited. TemporaryFile owns the
 * unfinished file, so an early return from write_file_atomically cleans up by itself.
 */
#include "store/file_store.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/safe_open.h"
#include "support/sha256.h"

namespace lumivane {

Result<FileContents> read_config_file(const std::filesystem::path& path, const FileOps& ops) {
  auto opened = open_regular_file(path, ops);
  if (!opened) {
    switch (opened.error()) {
      case OpenFailure::missing:
        return FileContents();
      case OpenFailure::not_regular:
        return fail(std::string(kNotRegularFileMessage));
      case OpenFailure::io_error:
        return fail(std::string(kFileAccessMessage));
    }
  }
  if (opened->status.st_size > static_cast<off_t>(kConfigFileLimit)) {
    return fail(std::string(kFileTooLargeMessage));
  }
  // One byte past the limit tells a file that grew after fstat.
  std::string bytes;
  auto size_hint = static_cast<std::size_t>(opened->status.st_size);
  if (!read_at_most(opened->fd.get(), kConfigFileLimit + 1, bytes, size_hint, ops)) {
    return fail(std::string(kFileAccessMessage));
  }
  // Exactly 2,097,152 bytes pass; the extra byte requested above makes a longer file show up here
  // instead of being cut short unnoticed.
  if (bytes.size() > kConfigFileLimit) return fail(std::string(kFileTooLargeMessage));
  return FileContents(std::move(bytes));
}

Result<std::vector<std::pair<std::filesystem::path, FileContents>>> read_config_files(
    const std::vector<std::filesystem::path>& paths, const FileOps& ops) {
  std::vector<std::pair<std::filesystem::path, FileContents>> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    auto contents = read_config_file(path, ops);
    // The files already read are dropped, so a caller never gets a partial list.
    if (!contents) return fail(std::move(contents.error()));
    out.emplace_back(path, std::move(*contents));
  }
  return out;
}

namespace {

// The temporary file of one write; removed unless committed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const FileOps& ops) : ops_(ops) {}
  ~TemporaryFile() {
    close();
    if (!path_.empty()) ops_.unlink(path_.c_str());
  }
  // A copy would close the same descriptor and unlink the same path a second time.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // false when the name is taken (errno EEXIST) or creation failed.
  bool create(const std::filesystem::path& path) {
    // Private until renamed: it may hold a key.
    int fd = ops_.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0) return false;
    fd_ = fd;
    // Set only once the exclusive open succeeded, so the destructor cannot unlink a file that
    // someone else created under that name.
    path_ = path;
    return true;
  }

  bool write_all(std::string_view bytes) { return lumivane::write_all(fd_, bytes, ops_); }

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Call this only after the rename: the temporary name is gone by then, and the cleared path
  // tells the destructor that nothing is left to remove.
  void committed() {
    close();
    path_.clear();
  }

 private:
  void close() {
    if (fd_ >= 0) ops_.close(fd_);
    // Resetting the descriptor lets the destructor run after committed() without closing a number
    // that may have been reused.
    fd_ = -1;
  }

  const FileOps& ops_;
  int fd_ = -1;
  std::filesystem::path path_;
};

// The rename is durable only once the folder's entry is on disk. A failure
// here comes after the target was replaced, so it cannot be reported as
// "file kept"; file systems that cannot sync folders answer EINVAL anyway.
void sync_folder(const std::filesystem::path& folder, const FileOps& ops) {
  int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  ops.fsync(fd);
  ops.close(fd);
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const AtomicWriteOptions& options) {
  const FileOps& ops = *options.ops;
  // With a trailing separator, parent_path() of "dir/name/" would be "dir/name" and not the folder
  // that holds the target.
  std::filesystem::path trimmed = without_trailing_separators(target);
  if (!trimmed.has_relative_path()) return fail(std::string(kInvalidConfigPathMessage));
  std::filesystem::path folder = trimmed.parent_path();
  std::error_code error;
  // A bare file name has no parent, so its folder is the current one. The temporary file must be
  // in the target's own folder because a rename cannot cross file systems.
  if (folder.empty()) {
    folder = std::filesystem::current_path(error);
  } else if (folder.is_relative()) {
    folder = std::filesystem::absolute(folder, error);
  }
  if (error) return fail(std::string(kCannotCreateTempMessage));

  // An existing regular file's bits take the place of this default, and a secret then loses the
  // group and other bits: 0644 becomes 0600, 0755 becomes 0700.
  mode_t mode = options.new_file_mode;
  bool read_only_target = false;
  struct stat existing {};
  // lstat does not follow a link, so a link at the target leaves the default mode in force instead
  // of passing on the bits of the file it leads to.
  if (ops.lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = permission_bits(existing);
    // A file its owner may not write is one the user froze: keep it.
    read_only_target = (mode & S_IWUSR) == 0 && !options.replace_read_only;
  }
  // A key must not stay readable by others because the file it went into was.
  if (options.holds_secret) mode &= S_IRWXU;

  remove_stale_temporary_files(folder, ops);
  TemporaryFile temporary(ops);
  bool created = false;
  for (std::size_t attempt = 0; attempt < options.max_name_attempts; ++attempt) {
    if (temporary.create(folder / temporary_file_name())) {
      created = true;
      break;
    }
    // Only a taken name is worth another try. errno still comes from the failed open, so no other
    // call may go in between.
    if (errno != EEXIST) break;
  }
  if (!created) return fail(std::string(kCannotCreateTempMessage));

  if (!temporary.write_all(bytes)) return fail(std::string(kFileAccessMessage));
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ops.fsync(temporary.fd()) != 0) return fail(std::string(kFileAccessMessage));
  // Unlike the mode given to open, fchmod is not reduced by the umask. Done before the rename, it
  // means the target never appears with the wrong bits.
  if (ops.fchmod(temporary.fd(), mode) != 0) return fail(std::string(kAtomicWriteFailedMessage));
  // A rename needs write permission on the folder, not on the file, so it would replace a
  // read-only target; hence the explicit test.
  if (read_only_target || ops.rename(temporary.path().c_str(), target.c_str()) != 0) {
    return fail(std::string(kAtomicWriteFailedMessage));
  }
  temporary.committed();
  sync_folder(folder, ops);
  return {};
}

Status write_secret_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                    AtomicWriteOptions options) {
  options.holds_secret = true;
  return write_file_atomically(target, bytes, options);
}

std::string fingerprint_contents(std::optional<std::string_view> contents) {
  Sha256 hash;
  if (contents) {
    // The prefix keeps a file whose text is "missing" apart from an absent one. Backup records
    // hold these hashes, so a changed prefix would make read_backup_content reject existing
    // backups.
    hash.update("file:").update(*contents);
  } else {
    hash.update("missing");
  }
  return to_lower_hex(hash.finish());
}

Result<std::string> fingerprint_file(const std::filesystem::path& path, const FileOps& ops) {
  auto contents = read_config_file(path, ops);
  if (!contents) return fail(std::move(contents.error()));
  return fingerprint_contents(*contents);
}

Status ensure_file_unchanged(const std::filesystem::path& path, std::string_view expected, const FileOps& ops) {
  Result<std::string> current = fingerprint_file(path, ops);
  // A file that cannot be read reports its own message, not that it changed.
  if (!current) return fail(std::move(current.error()));
  if (*current != expected) return fail(std::string(kConfigChangedMessage));
  return {};
}

}  // namespace lumivane
