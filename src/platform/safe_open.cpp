/*
 * Checks a path's type before and after opening it, then reads from the descriptor up to a cap.
 * System calls go through FileOps, which a caller can replace. The status returned with the
 * descriptor describes the opened file itself, so its size can serve as the hint for read_at_most.
 */
#include "platform/safe_open.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace lumivane {

namespace {

// ENOTDIR means that a name used as a folder on the way is something else, so nothing can exist
// below it.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

std::expected<OpenedFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                         const FileOps& ops) {
  struct stat link_status {};
  if (ops.lstat(path.c_str(), &link_status) != 0) {
    return std::unexpected(is_missing(errno) ? OpenFailure::missing : OpenFailure::io_error);
  }
  // Never open anything else: opening a device can have side effects.
  if (!S_ISREG(link_status.st_mode)) return std::unexpected(OpenFailure::not_regular);

  int fd = ops.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    if (is_missing(errno)) return std::unexpected(OpenFailure::missing);
    // O_NOFOLLOW reports ELOOP when a link took the file's place after lstat; the answer is the
    // same as for a link seen by lstat.
    if (errno == ELOOP) return std::unexpected(OpenFailure::not_regular);
    return std::unexpected(OpenFailure::io_error);
  }
  // Ownership is taken before fstat, so the early returns below close the descriptor.
  OpenedFile opened{UniqueFd(fd), {}};
  if (ops.fstat(fd, &opened.status) != 0) return std::unexpected(OpenFailure::io_error);
  if (!S_ISREG(opened.status.st_mode)) return std::unexpected(OpenFailure::not_regular);
  return opened;
}

bool read_at_most(int fd, std::size_t max_bytes, std::string& out, std::size_t size_hint, const FileOps& ops) {
  // One byte past the hint shows the end of file (or growth) in one call.
  std::size_t capacity = std::min(max_bytes, std::max<std::size_t>(size_hint + 1, 4096));
  out.assign(capacity, '\0');
  std::size_t filled = 0;
  while (filled < max_bytes) {
    // Doubles the buffer but never past the cap: with no hint and a cap of 10000 the sizes are
    // 4096, 8192 and 10000.
    if (filled == out.size()) out.resize(std::min(max_bytes, out.size() * 2));
    ssize_t got = ops.read(fd, out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  out.resize(filled);
  return true;
}

}  // namespace lumivane
