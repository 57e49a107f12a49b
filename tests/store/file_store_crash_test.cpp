// A process killed at any moment of an atomic write leaves the target with
// its old or its new bytes, never a mixture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <random>
#include <thread>

#include "common/temp_dir.h"
#include "store/file_store.h"

namespace lumivane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The steps stand in the order a write goes through them. Up to after_fchmod the new bytes are
// only in the temporary file, so the target must still read as old; after_rename is the one point
// where it must read as new.
enum class KillPoint { after_create, mid_write, after_write, after_fsync, after_fchmod, after_rename };

// Kills its own process at one step of the write.
class KillingOps : public PosixFileOps {
 public:
  explicit KillingOps(KillPoint point) : point_(point) {}
  int open(const char* path, int flags, mode_t mode) const override {
    int fd = PosixFileOps::open(path, flags, mode);
    // O_CREAT marks the open that makes the temporary file. The kill comes after the real call, so
    // the file already exists on disk when the process dies.
    if ((flags & O_CREAT) != 0 && point_ == KillPoint::after_create) die();
    return fd;
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) const override {
    if (point_ == KillPoint::mid_write) {
      // Half the requested bytes reach the temporary file before the kill: a request for 20 bytes
      // leaves 10.
      PosixFileOps::write(fd, buffer, size / 2);
      die();
    }
    ssize_t wrote = PosixFileOps::write(fd, buffer, size);
    if (point_ == KillPoint::after_write) die();
    return wrote;
  }
  int fsync(int fd) const override {
    int result = PosixFileOps::fsync(fd);
    if (point_ == KillPoint::after_fsync) die();
    return result;
  }
  int fchmod(int fd, mode_t mode) const override {
    int result = PosixFileOps::fchmod(fd, mode);
    if (point_ == KillPoint::after_fchmod) die();
    return result;
  }
  int rename(const char* from, const char* to) const override {
    int result = PosixFileOps::rename(from, to);
    if (point_ == KillPoint::after_rename) die();
    return result;
  }

 private:
  // SIGKILL cannot be caught, so no destructor or cleanup runs and the temporary file stays
  // behind. Should the process ever reach the exit with 99, it counts as a normal exit and
  // write_killed_at returns false.
  [[noreturn]] static void die() {
    ::kill(::getpid(), SIGKILL);
    ::pause();
    ::_exit(99);
  }
  KillPoint point_;
};

int wait_for(pid_t child) {
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. On another error status stays 0,
  // which reads as a normal exit and not as a kill.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Writes `bytes` to `target` in a child process that KillingOps kills at
// `point`; whether the child died of that kill.
bool write_killed_at(KillPoint point, const fs::path& target, std::string_view bytes) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The ops object lives in the child alone, so the parent keeps working with the ordinary file
    // calls. Reaching the child's exit with 0 means the kill point was never hit; _exit also skips
    // the exit handlers and stdio buffers inherited from the test runner.
    KillingOps ops(point);
    AtomicWriteOptions options;
    options.ops = &ops;
    (void)write_file_atomically(target, bytes, options);
    ::_exit(0);
  }
  int status = wait_for(child);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(AtomicWriteCrash, KilledAtEachStepLeavesOldOrNewBytes) {
  // The two contents differ in length as well as in letters, 500006 against 700006 bytes, so a
  // truncated or mixed file equals neither.
  const std::string old_bytes = "# old\n" + std::string(500000, 'o');
  const std::string new_bytes = "# new\n" + std::string(700000, 'n');
  const std::pair<KillPoint, bool> points[] = {
      {KillPoint::after_create, false}, {KillPoint::mid_write, false},   {KillPoint::after_write, false},
      {KillPoint::after_fsync, false},  {KillPoint::after_fchmod, false}, {KillPoint::after_rename, true},
  };
  for (auto [point, expect_new] : points) {
    TempDir dir;
    fs::path target = dir / "config.toml";
    testing::write_bytes(target, old_bytes);
    ASSERT_TRUE(write_killed_at(point, target, new_bytes)) << static_cast<int>(point);
    EXPECT_EQ(testing::read_bytes(target), expect_new ? new_bytes : old_bytes) << static_cast<int>(point);
  }
}

// What the killed writes left behind: their temporary files, each a whole
// or partial copy. Once old enough they go with the next write.
TEST(AtomicWriteCrash, TheNextWriteRemovesWhatKilledWritesLeftBehind) {
  TempDir dir;
  fs::path target = dir / "config.toml";
  testing::write_bytes(target, "old");
  // after_rename is absent because a finished rename leaves no temporary file behind.
  const KillPoint points[] = {KillPoint::after_create, KillPoint::mid_write, KillPoint::after_write,
                              KillPoint::after_fsync, KillPoint::after_fchmod};
  for (KillPoint point : points) {
    ASSERT_TRUE(write_killed_at(point, target, "api_key = \"sk-new\"\n")) << static_cast<int>(point);
  }
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path() != target) left.push_back(entry.path());
  }
  // Five kills must leave five files. This also shows that a later write neither reuses nor
  // removes the fresh leftovers of an earlier one.
  ASSERT_EQ(left.size(), std::size(points));

  // Still fresh: a writer might be at work on them.
  ASSERT_TRUE(write_file_atomically(target, "fresh").has_value());
  for (const auto& path : left) EXPECT_TRUE(fs::exists(path)) << path;

  // One second beyond the limit keeps the check off the exact boundary.
  const auto old = fs::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::seconds(1);
  for (const auto& path : left) fs::last_write_time(path, old);
  ASSERT_TRUE(write_file_atomically(target, "new").has_value());
  EXPECT_EQ(testing::read_bytes(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicWriteCrash, KilledAtRandomMomentsLeavesAWholeFile) {
  TempDir dir;
  fs::path target = dir / "config.toml";
  const std::string a = "a\n" + std::string(1 << 20, 'a');
  const std::string b = "b\n" + std::string(1 << 19, 'b');
  testing::write_bytes(target, a);
  std::mt19937 random(12345);  // fixed seed: the same delays each run
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so only the parent's kill stops the child. Round i = 0 writes b,
      // which differs from the a laid down before the first fork.
      for (int i = 0;; ++i) (void)write_file_atomically(target, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 30000)(random)));
    ::kill(child, SIGKILL);
    // The child must be gone before the file is read, or another rename could slip in between the
    // kill and the check.
    wait_for(child);
    std::string seen = testing::read_bytes(target);
    EXPECT_TRUE(seen == a || seen == b) << "round " << round << ": " << seen.size() << " bytes";
  }
}

}  // namespace
}  // namespace lumivane
