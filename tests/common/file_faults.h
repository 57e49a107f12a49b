// Fault injection for the file calls of writes, and the check that a failed
// write left no temporary file behind.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_ops.h"

namespace lumivane::testing {

// Fails the n-th file call (of any kind but close, or with `writes_only` of
// the mutating kinds: open for writing, write, fsync, fchmod, rename, unlink)
// with EIO; every other call passes through.
class FaultAt : public PosixFileOps {
 public:
  enum class Calls { all, writes_only };
  explicit FaultAt(int n, Calls counted = Calls::all) : n_(n), counted_(counted) {}
  // How many calls were made; fewer than n means the fault never fired.
  int calls() const { return calls_; }
  bool fired() const { return calls_ >= n_; }
  int open(const char* p, int f, mode_t m) const override {
    const bool writing = (f & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
    return (writing ? hit() : read_hit()) ? -1 : PosixFileOps::open(p, f, m);
  }
  int lstat(const char* p, struct stat* st) const override { return read_hit() ? -1 : PosixFileOps::lstat(p, st); }
  int fstat(int fd, struct stat* st) const override { return read_hit() ? -1 : PosixFileOps::fstat(fd, st); }
  ssize_t read(int fd, void* b, std::size_t n) const override {
    return read_hit() ? -1 : PosixFileOps::read(fd, b, n);
  }
  ssize_t write(int fd, const void* b, std::size_t n) const override {
    return hit() ? -1 : PosixFileOps::write(fd, b, n);
  }
  int fsync(int fd) const override { return hit() ? -1 : PosixFileOps::fsync(fd); }
  int fchmod(int fd, mode_t m) const override { return hit() ? -1 : PosixFileOps::fchmod(fd, m); }
  int rename(const char* a, const char* b) const override { return hit() ? -1 : PosixFileOps::rename(a, b); }
  int unlink(const char* p) const override { return hit() ? -1 : PosixFileOps::unlink(p); }

 private:
  bool hit() const {
    if (++calls_ != n_) return false;
    errno = EIO;
    return true;
  }
  bool read_hit() const { return counted_ == Calls::all && hit(); }
  int n_;
  Calls counted_;
  mutable int calls_ = 0;
};

// Whether a temporary file of ours (".lumivane-…") is anywhere below `folder`.
inline bool has_temporary_files(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder)) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".lumivane-")) return true;
  }
  return false;
}

}  // namespace lumivane::testing
