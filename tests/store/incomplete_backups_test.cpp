/*
 * Lays out a store of backup folders in many states, runs the cleanup once over it and compares
 * the whole remaining tree with the expected one. Tables of cases pair a function that builds an
 * entry with an age. Expected paths are collected while the entries are laid down, before the
 * cleanup runs, so anything wrongly removed or wrongly kept shows as a difference. Further tests
 * make single file calls fail, or let a record appear in the middle of a removal, through
 * subclasses of PosixFileOps.
 */
#include "store/incomplete_backups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/file_age.h"
#include "common/temp_dir.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::tree_last_changed_ago;
using testing::write_bytes;
namespace fs = std::filesystem;
using std::chrono::minutes;
using std::chrono::seconds;

// This file marks a backup as complete. The cleanup receives the name as an argument, and a folder
// holding it must be left alone.
constexpr std::string_view kRecord = "metadata.json";
constexpr std::string_view kKeyText = "api_key = \"sk-left-behind\"\n";

// Every path below `root`, relative to it, links not followed.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(entry.path().lexically_relative(root).string());
  }
  // Directory iteration has no fixed order, so both sides of a comparison are sorted.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// One entry of a store: made by `make` at `store/name`, then aged as a whole.
struct Case {
  std::string_view what;
  std::string name;
  // The second folder lies beside the store and holds what links point to, so the test can check
  // that nothing is removed through a link.
  void (*make)(const fs::path& entry, const fs::path& outside);
  seconds age;
  bool theirs = false;            // owned by another user
  std::string_view touched = {};  // a file in it changed just now, after the aging
};

void empty_folder(const fs::path& entry, const fs::path&) { fs::create_directory(entry); }
void temporary_copy(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  // The name has the form of a temporary file, as left by a copy that was cut off before its
  // rename.
  write_bytes(entry / ".lumivane-Ab12Cd", kKeyText);
}
void codex_copy(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  write_bytes(entry / "config.toml", kKeyText);
}
void claude_copy_and_record_being_written(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  write_bytes(entry / "settings.json", R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-left"}})");
  // The record is cut off and still has its temporary name. Without a file called metadata.json
  // the backup counts as incomplete.
  write_bytes(entry / ".lumivane-Zz09aA", R"({"id":)");
}

// Backups a crash cut short: removed once old enough, kept while a writer
// might still be at work on them.
const Case kIncomplete[] = {
    {"empty", new_uuid_v4(), empty_folder, minutes(30)},
    {"only a temporary copy", new_uuid_v4(), temporary_copy, minutes(30)},
    {"a copy but no record", new_uuid_v4(), codex_copy, minutes(30)},
    {"a copy and a record never renamed", new_uuid_v4(), claude_copy_and_record_being_written, minutes(30)},
    {"just past the stale age", new_uuid_v4(), temporary_copy, minutes(6)},
};
// Together with the 6-minute case above, the 4-minute case places the age limit between the two.
// In the last row the folder is 30 minutes old but its file has just changed, so the age of the
// folder alone must not decide.
const Case kFresh[] = {
    {"empty, new", new_uuid_v4(), empty_folder, seconds(0)},
    {"only a temporary copy, new", new_uuid_v4(), temporary_copy, seconds(0)},
    {"a copy, 4 minutes old", new_uuid_v4(), codex_copy, minutes(4)},
    {"a copy being written", new_uuid_v4(), claude_copy_and_record_being_written, seconds(0)},
    {"an old folder, its copy just changed", new_uuid_v4(), codex_copy, minutes(30), false, "config.toml"},
};

void link_to_incomplete(const fs::path& entry, const fs::path& outside) {
  fs::create_directory(outside / "unfinished");
  write_bytes(outside / "unfinished" / "config.toml", kKeyText);
  // The linked folder is aged here by itself, so it looks removable in each respect and only the
  // link in the store can save it.
  tree_last_changed_ago(outside / "unfinished", minutes(30));
  fs::create_directory_symlink(outside / "unfinished", entry);
}
void with_subfolder(const fs::path& entry, const fs::path&) {
  // Creates the entry and its subfolder in one go. An unfinished backup holds plain files only, so
  // a folder inside marks it as something else.
  fs::create_directories(entry / "inner");
  write_bytes(entry / "config.toml", kKeyText);
}
void with_link(const fs::path& entry, const fs::path& outside) {
  fs::create_directory(entry);
  write_bytes(outside / "mine.toml", kKeyText);
  fs::create_symlink(outside / "mine.toml", entry / "config.toml");
}
void with_fifo(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  ASSERT_EQ(::mkfifo((entry / "pipe").c_str(), 0600), 0);
}
void file_named_by_id(const fs::path& entry, const fs::path&) { write_bytes(entry, kKeyText); }
void complete(const fs::path& entry, const fs::path&) {
  codex_copy(entry, {});
  // The id in the record does not match the folder name, yet the folder must stay: the presence of
  // the record counts, not what it says.
  write_bytes(entry / kRecord, R"({"id":"x"})");
}
void record_only(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  // Even an empty record protects the folder.
  write_bytes(entry / kRecord, "");
}
void holding_an_unfinished_folder(const fs::path& entry, const fs::path&) {
  fs::create_directory(entry);
  // The inner folder would qualify if it lay directly in the store. It must survive because the
  // cleanup does not search below the entries there.
  temporary_copy(entry / new_uuid_v4(), {});
}

std::string upper(std::string text) {
  // The lambda takes unsigned char because toupper is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}
std::string without_hyphens(std::string text) {
  std::erase(text, '-');
  return text;
}

// Old, and not a backup that never completed: left where it is.
const Case kLookAlikes[] = {
    {"a link to an unfinished folder", new_uuid_v4(), link_to_incomplete, minutes(30)},
    {"another user's folder", new_uuid_v4(), temporary_copy, minutes(30), true},
    {"a folder inside", new_uuid_v4(), with_subfolder, minutes(30)},
    {"a link inside", new_uuid_v4(), with_link, minutes(30)},
    {"a pipe inside", new_uuid_v4(), with_fifo, minutes(30)},
    {"a file named by an id", new_uuid_v4(), file_named_by_id, minutes(30)},
    {"upper-case id", upper(new_uuid_v4()), temporary_copy, minutes(30)},
    {"id in braces", "{" + new_uuid_v4() + "}", temporary_copy, minutes(30)},
    {"id without hyphens", without_hyphens(new_uuid_v4()), temporary_copy, minutes(30)},
    {"another name", "notes", empty_folder, minutes(30)},
    {"a temporary name", ".lumivane-Ab12Cd", empty_folder, minutes(30)},
    {"deeper than the store", "older", holding_an_unfinished_folder, minutes(30)},
    {"a complete backup that no longer verifies", new_uuid_v4(), complete, minutes(30)},
    {"a complete backup without content", new_uuid_v4(), record_only, minutes(30)},
    {"a complete backup, new", new_uuid_v4(), complete, seconds(0)},
};

// Reports another owner for one folder, for a run without the right to give
// it away.
class OtherOwnerOps : public PosixFileOps {
 public:
  // Empty by default, and an empty optional equals no inode number, so fstat then reports the real
  // owners.
  std::optional<ino_t> theirs;
  int fstat(int fd, struct stat* st) const override {
    int result = PosixFileOps::fstat(fd, st);
    // Adding one to the caller's own id gives an owner that is certain to differ from it.
    if (result == 0 && theirs == st->st_ino) st->st_uid = ::geteuid() + 1;
    return result;
  }
};

TEST(IncompleteBackups, OnlyOldFoldersOfBackupsCutShortAreRemoved) {
  TempDir dir;
  const fs::path store = dir / "backups";
  const fs::path outside = dir / "outside";
  fs::create_directories(store);
  fs::create_directories(outside);
  OtherOwnerOps ops;
  std::vector<std::string> expected;
  // Builds one entry and notes which paths must remain. The order matters: build, change the
  // owner, age, then touch, because creating files stamps them with the present time and aging
  // would undo an earlier touch.
  auto lay = [&](const Case& row, bool removed) {
    const fs::path entry = store / row.name;
    row.make(entry, outside);
    if (row.theirs) {
      // Root can really give the folder away. Other users cannot, so the inode is remembered and
      // OtherOwnerOps reports a different owner for it.
      if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(entry.c_str(), 4242, 4242), 0);
      } else {
        struct stat status {};
        ASSERT_EQ(::lstat(entry.c_str(), &status), 0);
        ops.theirs = status.st_ino;
      }
    }
    tree_last_changed_ago(entry, row.age);
    if (!row.touched.empty()) testing::last_changed_ago(entry / row.touched, seconds(0));
    // An entry due for removal adds nothing to the expected list, so any remains of it would make
    // the comparison fail.
    if (removed) return;
    expected.push_back("backups/" + row.name);
    // symlink_status looks at the link itself, so a link to a folder is listed as one path and not
    // descended into.
    if (fs::is_directory(fs::symlink_status(entry))) {
      for (const std::string& below : tree(entry)) expected.push_back("backups/" + row.name + "/" + below);
    }
  };
  // All rows share one store and one cleanup run, so an entry that stopped the run early would
  // leave incomplete folders behind.
  for (const Case& row : kIncomplete) lay(row, true);
  for (const Case& row : kFresh) lay(row, false);
  for (const Case& row : kLookAlikes) lay(row, false);
  // Recorded before the cleanup, so the link targets must all still be there afterwards.
  for (const std::string& below : tree(outside)) expected.push_back("outside/" + below);
  expected.push_back("backups");
  expected.push_back("outside");
  std::sort(expected.begin(), expected.end());

  remove_incomplete_backup_folders(store, kRecord, ops);
  EXPECT_EQ(tree(dir.path()), expected);
  // The tree comparison already covers this; the repeated check names the row that was not
  // removed.
  for (const Case& row : kIncomplete) EXPECT_FALSE(fs::exists(fs::symlink_status(store / row.name))) << row.what;
}

// Removes the files of one folder, and at the first removal another writer
// finishes that backup: its record comes in.
class RecordArrivesOps : public PosixFileOps {
 public:
  int unlinkat(int dir_fd, const char* name, int flags) const override {
    // Flags of 0 mean a file is being unlinked; removing a folder passes AT_REMOVEDIR. The arrived
    // flag limits this to the first removal.
    if (flags == 0 && !arrived) {
      arrived = true;
      // The record is created relative to the open folder, so it lands in the very folder being
      // emptied. After that the folder is no longer empty and cannot be removed.
      int fd = ::openat(dir_fd, std::string(kRecord).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    return PosixFileOps::unlinkat(dir_fd, name, flags);
  }
  mutable bool arrived = false;
};

class FailingOps : public PosixFileOps {
 public:
  // Each step breaks one stage: opening the store, looking at an open folder, looking at an entry
  // by name, and removing.
  enum class Step { open_store, fstat, fstatat, unlinkat };
  explicit FailingOps(Step step) : step_(step) {}
  int open(const char* path, int flags, mode_t mode) const override {
    return step_ == Step::open_store ? fail() : PosixFileOps::open(path, flags, mode);
  }
  int fstat(int fd, struct stat* st) const override {
    return step_ == Step::fstat ? fail() : PosixFileOps::fstat(fd, st);
  }
  int fstatat(int dir_fd, const char* name, struct stat* st, int flags) const override {
    return step_ == Step::fstatat ? fail() : PosixFileOps::fstatat(dir_fd, name, st, flags);
  }
  int unlinkat(int dir_fd, const char* name, int flags) const override {
    // Hits the removal of files and of folders alike, as both go through unlinkat.
    return step_ == Step::unlinkat ? fail() : PosixFileOps::unlinkat(dir_fd, name, flags);
  }

 private:
  static int fail() {
    errno = EIO;
    return -1;
  }
  Step step_;
};

TEST(IncompleteBackups, WhatCannotBeCheckedOrRemovedStays) {
  using Step = FailingOps::Step;
  // The folder is old and incomplete, so it would be removed if the calls worked. With any one of
  // them failing, folder and file must both stay.
  for (Step step : {Step::open_store, Step::fstat, Step::fstatat, Step::unlinkat}) {
    TempDir dir;
    const std::string id = new_uuid_v4();
    temporary_copy(dir / id, {});
    tree_last_changed_ago(dir / id, minutes(30));
    // The temporary FailingOps lives until the end of this statement and so covers the whole call.
    remove_incomplete_backup_folders(dir.path(), kRecord, FailingOps(step));
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{id, id + "/.lumivane-Ab12Cd"})) << static_cast<int>(step);
  }

  // A backup that completes while it is being removed keeps its record.
  TempDir dir;
  const std::string id = new_uuid_v4();
  codex_copy(dir / id, {});
  tree_last_changed_ago(dir / id, minutes(30));
  RecordArrivesOps ops;
  remove_incomplete_backup_folders(dir.path(), kRecord, ops);
  // Without this check the test could pass for the wrong reason, with no removal ever tried.
  ASSERT_TRUE(ops.arrived);
  // The copy was already being removed and is gone, but the new record and its folder remain.
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{id, id + "/metadata.json"}));
}

}  // namespace
}  // namespace lumivane
