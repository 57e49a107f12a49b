// The file-system calls that guarded reads and atomic writes make, behind a
// small interface: production uses posix_file_ops(); tests derive from
// PosixFileOps and override one call to inject a failure (or a crash) at
// exactly that step. Each call has the POSIX contract (-1 and errno).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace lumivane {

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int open(const char* path, int flags, mode_t mode) const = 0;
  virtual int close(int fd) const = 0;
  virtual int lstat(const char* path, struct stat* st) const = 0;
  virtual int fstat(int fd, struct stat* st) const = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) const = 0;
  virtual ssize_t write(int fd, const void* buffer, std::size_t size) const = 0;
  virtual int fsync(int fd) const = 0;
  virtual int fchmod(int fd, mode_t mode) const = 0;
  virtual int rename(const char* from, const char* to) const = 0;
  virtual int unlink(const char* path) const = 0;
  virtual int fstatat(int dir_fd, const char* name, struct stat* st, int flags) const = 0;
  virtual int unlinkat(int dir_fd, const char* name, int flags) const = 0;
};

// Plain system calls; derive to override single steps in tests.
class PosixFileOps : public FileOps {
 public:
  int open(const char* path, int flags, mode_t mode) const override;
  int close(int fd) const override;
  int lstat(const char* path, struct stat* st) const override;
  int fstat(int fd, struct stat* st) const override;
  ssize_t read(int fd, void* buffer, std::size_t size) const override;
  ssize_t write(int fd, const void* buffer, std::size_t size) const override;
  int fsync(int fd) const override;
  int fchmod(int fd, mode_t mode) const override;
  int rename(const char* from, const char* to) const override;
  int unlink(const char* path) const override;
  int fstatat(int dir_fd, const char* name, struct stat* st, int flags) const override;
  int unlinkat(int dir_fd, const char* name, int flags) const override;
};

const FileOps& posix_file_ops();

// Writes all of `bytes` to `fd`, again after a short write or EINTR; false on
// an error (errno kept) or a write that makes no progress.
bool write_all(int fd, std::string_view bytes, const FileOps& ops = posix_file_ops());

}  // namespace lumivane
