#include "store/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include "common/file_age.h"
#include "common/temp_dir.h"
#include "store/file_store.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::entries;
using testing::last_changed_ago;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;
using std::chrono::minutes;

void stale_file(const fs::path& path, std::string_view bytes = "api_key = \"sk-left-behind\"\n") {
  write_bytes(path, bytes);
  last_changed_ago(path, minutes(30));
}

TEST(TemporaryFileName, MadeNamesAreRecognisedAndLookAlikesAreNot) {
  std::set<std::string> made;
  for (int i = 0; i < 200; ++i) {
    std::string name = temporary_file_name();
    EXPECT_EQ(name.size(), 16u) << name;
    EXPECT_TRUE(is_temporary_file_name(name)) << name;
    made.insert(name);
  }
  EXPECT_GT(made.size(), 190u) << "the names are random";

  for (std::string_view name : {".lumivane-abcXYZ", ".lumivane-000000", ".lumivane-Zz09aA"}) {
    EXPECT_TRUE(is_temporary_file_name(name)) << name;
  }
  const std::string_view look_alikes[] = {
      ".lumivane-abcde",        // random part too short
      ".lumivane-abcdefg",      // too long
      ".lumivane-abc-ef",       // outside the alphabet
      ".lumivane-abc.ef",       //
      ".lumivane-abc ef",       //
      ".lumivane-abcd\xc3\xa9",  // right length in bytes, not ASCII
      "lumivane-abcdef",        // other prefixes
      "xlumivane-abcdef",       //
      ".Lumivane-abcdef",       //
      ".lumivane_abcdef",       //
      ".lumivane-abcdef.toml",  //
      ".lumivane-",             //
      "",
  };
  for (std::string_view name : look_alikes) {
    EXPECT_FALSE(is_temporary_file_name(name)) << name;
  }
  EXPECT_FALSE(is_temporary_file_name(std::string_view(".lumivane-ab\0def", 16))) << "a NUL inside";
}

TEST(StaleTemporaryFiles, TheNextWriteIntoTheFolderRemovesOnlyOursLeftBehind) {
  TempDir dir;
  fs::path target = dir / "config.toml";
  write_bytes(target, "model = \"old\"\n");
  // Left behind by writes that were cut short: removed.
  const std::string removed[] = {".lumivane-AbC123", ".lumivane-zzzzzz", ".lumivane-000000", ".lumivane-Old6mn"};
  for (const auto& name : removed) stale_file(dir / name);
  last_changed_ago(dir / ".lumivane-Old6mn", minutes(6));

  // Everything else stays.
  write_bytes(dir / ".lumivane-fresh1", "being written");  // a write in progress elsewhere
  write_bytes(dir / ".lumivane-Rec4mn", "x");
  last_changed_ago(dir / ".lumivane-Rec4mn", minutes(4));
  write_bytes(dir / "outside.toml", "secret");
  last_changed_ago(dir / "outside.toml", minutes(30));
  fs::create_symlink(dir / "outside.toml", dir / ".lumivane-Link01");
  last_changed_ago(dir / ".lumivane-Link01", minutes(30));
  fs::create_symlink(dir / "nowhere", dir / ".lumivane-Link02");
  last_changed_ago(dir / ".lumivane-Link02", minutes(30));
  fs::create_directory(dir / ".lumivane-Folder");
  stale_file(dir / ".lumivane-Folder/inner");
  last_changed_ago(dir / ".lumivane-Folder", minutes(30));
  ASSERT_EQ(::mkfifo((dir / ".lumivane-Fifo01").c_str(), 0600), 0);
  last_changed_ago(dir / ".lumivane-Fifo01", minutes(30));
  const std::string look_alikes[] = {".lumivane-abcde",  ".lumivane-abcdefg", ".lumivane-abc-ef",
                                     ".lumivane-abcd\xc3\xa9", "lumivane-abcdef", ".lumivane_abcdef",
                                     ".lumivane-abcdef.toml", ".lumivane-"};
  for (const auto& name : look_alikes) stale_file(dir / name);
  fs::create_directory(dir / "sub");
  stale_file(dir / "sub/.lumivane-InSub1");  // another folder: not swept

  std::vector<std::string> kept = entries(dir.path());
  for (const auto& name : removed) std::erase(kept, name);
  ASSERT_TRUE(write_secret_file_atomically(target, "model = \"new\"\n").has_value());
  EXPECT_EQ(read_bytes(target), "model = \"new\"\n");
  EXPECT_EQ(entries(dir.path()), kept);
  EXPECT_EQ(read_bytes(dir / "outside.toml"), "secret") << "a link's target is never touched";
  EXPECT_TRUE(fs::exists(dir / ".lumivane-Folder/inner"));
  EXPECT_TRUE(fs::exists(dir / "sub/.lumivane-InSub1"));
}

TEST(StaleTemporaryFiles, AnotherUsersFileStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  stale_file(dir / ".lumivane-Theirs");
  stale_file(dir / ".lumivane-Mine01");
  ASSERT_EQ(::lchown((dir / ".lumivane-Theirs").c_str(), 4242, 4242), 0);
  last_changed_ago(dir / ".lumivane-Theirs", minutes(30));
  ASSERT_TRUE(write_file_atomically(dir / "settings.json", "{}").has_value());
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".lumivane-Theirs", "settings.json"}));
}

// One step of the sweep fails: the write goes on as if there were nothing
// to sweep.
class SweepFailsOps : public PosixFileOps {
 public:
  enum class Step { open_folder, fstatat, unlinkat };
  SweepFailsOps(Step step, int error) : step_(step), error_(error) {}
  int open(const char* path, int flags, mode_t mode) const override {
    if (step_ == Step::open_folder && (flags & O_DIRECTORY) != 0) return fail();
    return PosixFileOps::open(path, flags, mode);
  }
  int fstatat(int dir_fd, const char* name, struct stat* st, int flags) const override {
    if (step_ == Step::fstatat) return fail();
    return PosixFileOps::fstatat(dir_fd, name, st, flags);
  }
  int unlinkat(int dir_fd, const char* name, int flags) const override {
    ++removals;
    if (step_ == Step::unlinkat) return fail();
    return PosixFileOps::unlinkat(dir_fd, name, flags);
  }
  mutable int removals = 0;

 private:
  int fail() const {
    errno = error_;
    return -1;
  }
  Step step_;
  int error_;
};

TEST(StaleTemporaryFiles, AFailedSweepChangesNothingAboutTheWrite) {
  using Step = SweepFailsOps::Step;
  const std::pair<Step, int> failures[] = {
      {Step::open_folder, EACCES}, {Step::fstatat, EIO}, {Step::unlinkat, EPERM}, {Step::unlinkat, EBUSY}};
  for (auto [step, error] : failures) {
    TempDir dir;
    fs::path target = dir / "config.toml";
    write_bytes(target, "old");
    ::chmod(target.c_str(), 0640);
    stale_file(dir / ".lumivane-Stuck1");
    SweepFailsOps ops(step, error);
    AtomicWriteOptions options;
    options.ops = &ops;
    ASSERT_TRUE(write_file_atomically(target, "new", options).has_value()) << static_cast<int>(step);
    EXPECT_EQ(read_bytes(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".lumivane-Stuck1", "config.toml"}))
        << static_cast<int>(step);
    EXPECT_EQ(ops.removals, step == Step::unlinkat ? 1 : 0) << static_cast<int>(step);
  }
}

}  // namespace
}  // namespace lumivane
