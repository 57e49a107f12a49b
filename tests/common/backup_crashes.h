// Crash tests of the backup stores: a backup killed right after each of its
// file calls in turn, as a crash or a power cut would stop it, and what the
// next backups' pruning makes of the folders the kills left.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_age.h"
#include "common/file_faults.h"
#include "common/temp_dir.h"
#include "platform/file_ops.h"
#include "store/temporary_files.h"
#include "support/json.h"

namespace lumivane::testing {

// Kills its own process right after its n-th file call (close not counted).
class KillAfterCall : public PosixFileOps {
 public:
  explicit KillAfterCall(int n) : n_(n) {}
  int open(const char* p, int f, mode_t m) const override { return after(PosixFileOps::open(p, f, m)); }
  int lstat(const char* p, struct stat* st) const override { return after(PosixFileOps::lstat(p, st)); }
  int fstat(int fd, struct stat* st) const override { return after(PosixFileOps::fstat(fd, st)); }
  ssize_t read(int fd, void* b, std::size_t n) const override { return after(PosixFileOps::read(fd, b, n)); }
  ssize_t write(int fd, const void* b, std::size_t n) const override { return after(PosixFileOps::write(fd, b, n)); }
  int fsync(int fd) const override { return after(PosixFileOps::fsync(fd)); }
  int fchmod(int fd, mode_t m) const override { return after(PosixFileOps::fchmod(fd, m)); }
  int rename(const char* a, const char* b) const override { return after(PosixFileOps::rename(a, b)); }
  int unlink(const char* p) const override { return after(PosixFileOps::unlink(p)); }
  int fstatat(int fd, const char* p, struct stat* st, int f) const override {
    return after(PosixFileOps::fstatat(fd, p, st, f));
  }
  int unlinkat(int fd, const char* p, int f) const override { return after(PosixFileOps::unlinkat(fd, p, f)); }

 private:
  template <typename T>
  T after(T result) const {
    if (++calls_ == n_) {
      ::kill(::getpid(), SIGKILL);
      ::pause();
      ::_exit(99);
    }
    return result;
  }
  int n_;
  mutable int calls_ = 0;
};

// Runs `write_backup(ops)` in child processes, killed after its first file
// call, then after its second, and so on until one runs to its end.
template <typename Write>
void kill_after_each_call(Write write_backup) {
  for (int n = 1;; ++n) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const KillAfterCall ops(n);
      write_backup(static_cast<const FileOps&>(ops));
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status)) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "call " << n;
      return;
    }
    ASSERT_EQ(WTERMSIG(status), SIGKILL) << "call " << n;
    ASSERT_LT(n, 500) << "the write never ends";
  }
}

// The kills left folders that no listing shows, some with a temporary copy
// of the file. The next backup (`next_backup`, which prunes) leaves them
// while they are new; once they are old, it removes them, and every folder
// in `store` is a backup of the store's listing (`list_rows`, its rows).
template <typename Backup, typename List>
void expect_pruning_removes_what_kills_left(const std::filesystem::path& store, Backup next_backup, List list_rows) {
  auto listed_ids = [&] {
    std::vector<std::string> ids;
    for (const Json& row : list_rows()) ids.push_back(row["id"].template get<std::string>());
    return ids;
  };
  auto unlisted = [&] {
    std::vector<std::string> listed = listed_ids();
    std::vector<std::string> left = entries(store);
    std::erase_if(left, [&](const std::string& name) { return std::ranges::find(listed, name) != listed.end(); });
    return left;
  };
  const std::vector<std::string> cut_short = unlisted();
  ASSERT_FALSE(cut_short.empty());
  ASSERT_TRUE(has_temporary_files(store));

  next_backup();
  EXPECT_EQ(unlisted(), cut_short) << "a backup being written elsewhere is never touched";

  for (const std::string& name : entries(store)) {
    tree_last_changed_ago(store / name, kStaleTemporaryAge + std::chrono::seconds(1));
  }
  next_backup();
  EXPECT_EQ(unlisted(), std::vector<std::string>{});
  std::vector<std::string> listed = listed_ids();
  std::ranges::sort(listed);
  EXPECT_EQ(entries(store), listed);
}

}  // namespace lumivane::testing
