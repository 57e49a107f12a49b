/*
 * Forwards each file operation straight to the system call of the same name, leaving results and
 * errno untouched. Above that sits a write loop that goes through the interface, so an override of
 * write also takes effect there.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lumivane {

int PosixFileOps::open(const char* path, int flags, mode_t mode) const { return ::open(path, flags, mode); }
int PosixFileOps::close(int fd) const { return ::close(fd); }
int PosixFileOps::lstat(const char* path, struct stat* st) const { return ::lstat(path, st); }
int PosixFileOps::fstat(int fd, struct stat* st) const { return ::fstat(fd, st); }
ssize_t PosixFileOps::read(int fd, void* buffer, std::size_t size) const { return ::read(fd, buffer, size); }
ssize_t PosixFileOps::write(int fd, const void* buffer, std::size_t size) const {
  return ::write(fd, buffer, size);
}
int PosixFileOps::fsync(int fd) const { return ::fsync(fd); }
int PosixFileOps::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
int PosixFileOps::rename(const char* from, const char* to) const { return ::rename(from, to); }
int PosixFileOps::unlink(const char* path) const { return ::unlink(path); }
int PosixFileOps::fstatat(int dir_fd, const char* name, struct stat* st, int flags) const {
  return ::fstatat(dir_fd, name, st, flags);
}
int PosixFileOps::unlinkat(int dir_fd, const char* name, int flags) const {
  return ::unlinkat(dir_fd, name, flags);
}

// One stateless instance, built on first use, serves every caller; the reference stays usable
// until static objects are destroyed at exit.
const FileOps& posix_file_ops() {
  static const PosixFileOps ops;
  return ops;
}

// Empty input succeeds without a call to write. On failure, part of the bytes may already be in
// the file.
bool write_all(int fd, std::string_view bytes, const FileOps& ops) {
  while (!bytes.empty()) {
    ssize_t wrote = ops.write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since repeating a write without progress could loop forever.
    if (wrote <= 0) return false;
    // Of 10 bytes with 4 written, the next round starts at the fifth and offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace lumivane
