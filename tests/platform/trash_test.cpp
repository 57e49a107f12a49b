#include "platform/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "common/failed_with.h"
#include "common/temp_dir.h"
#include "common/use_home.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::use_home;
namespace fs = std::filesystem;

TEST(MoveToTrash, MovesFilesFoldersAndLinksIntoTheUsersTrash) {
  TempDir home;
  use_home(home.path());
  fs::create_directories(home / "data/backup/inner");
  testing::write_bytes(home / "data/backup/inner/settings.json", "{}");
  testing::write_bytes(home / "data/target", "t");
  fs::create_symlink(home / "data/target", home / "data/link");

  ASSERT_TRUE(move_to_trash(home / "data/backup").has_value());
  ASSERT_TRUE(move_to_trash(home / "data/link").has_value());
  EXPECT_FALSE(fs::exists(home / "data/backup"));
  EXPECT_FALSE(fs::is_symlink(home / "data/link"));
  EXPECT_EQ(testing::read_bytes(home / "data/target"), "t") << "a link's target stays";
  fs::path trash = home / ".local/share/Trash";
  EXPECT_EQ(testing::read_bytes(trash / "files/backup/inner/settings.json"), "{}");
  EXPECT_TRUE(fs::exists(trash / "info/backup.trashinfo"));
}

std::string info_of(const fs::path& trash, std::string_view name) {
  return testing::read_bytes(trash / "info" / (std::string(name) + ".trashinfo"));
}

TEST(MoveToTrash, RecordsEachItemUnderANameOfItsOwn) {
  TempDir home;
  use_home(home.path());
  fs::create_directories(home / "a b/备份");
  fs::create_directories(home / "c");
  testing::write_bytes(home / "a b/备份/settings.json", "1");
  testing::write_bytes(home / "c/settings.json", "2");
  testing::write_bytes(home / "c/backup", "3");
  fs::create_directories(home / "d/backup");

  ASSERT_TRUE(move_to_trash(home / "a b/备份/settings.json").has_value());
  ASSERT_TRUE(move_to_trash(home / "c/settings.json").has_value());
  ASSERT_TRUE(move_to_trash(home / "c/backup").has_value());
  ASSERT_TRUE(move_to_trash(home / "d/backup/").has_value());
  fs::path trash = home / ".local/share/Trash";
  EXPECT_EQ(testing::read_bytes(trash / "files/settings.json"), "1");
  EXPECT_EQ(testing::read_bytes(trash / "files/settings.2.json"), "2");
  EXPECT_EQ(testing::read_bytes(trash / "files/backup"), "3");
  EXPECT_TRUE(fs::is_directory(trash / "files/backup.2"));

  // Path is the item's absolute path, URI-escaped; the date is local time.
  const std::string info = info_of(trash, "settings.json");
  // The scratch folder's own path holds only bytes written as they are.
  ASSERT_EQ(home.path().native().find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./"),
            std::string::npos);
  const std::string head = "[Trash Info]\nPath=" + home.path().native() +
                           "/a%20b/%E5%A4%87%E4%BB%BD/settings.json\nDeletionDate=";
  ASSERT_EQ(info.substr(0, head.size()), head);
  const std::string date = info.substr(head.size());
  ASSERT_EQ(date.size(), 20u) << date;
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[10], 'T');
  EXPECT_EQ(date[16], ':');
  EXPECT_EQ(date.back(), '\n');
  EXPECT_NE(info_of(trash, "settings.2.json").find("\nPath=" + home.path().native() + "/c/settings.json\n"),
            std::string::npos);
  EXPECT_NE(info_of(trash, "backup.2").find("/d/backup\n"), std::string::npos);
  for (const char* folder : {"", "/files", "/info"}) {
    struct stat status {};
    ASSERT_EQ(::stat((trash.native() + folder).c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
  }
}

// A test binary runs many tests in one process, each with a HOME of its
// own; the program reads its folders from the environment of the moment.
TEST(MoveToTrash, FollowsTheEnvironmentOfEachCall) {
  TempDir first;
  TempDir second;
  TempDir data;
  for (const TempDir* home : {&first, &second}) {
    use_home(home->path());
    testing::write_bytes(*home / "item", "i");
    ASSERT_TRUE(move_to_trash(*home / "item").has_value());
    EXPECT_TRUE(fs::exists(*home / ".local/share/Trash/files/item")) << home->path();
  }
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  testing::write_bytes(second / "other", "o");
  ASSERT_TRUE(move_to_trash(second / "other").has_value());
  EXPECT_TRUE(fs::exists(data / "Trash/files/other"));
  // A relative XDG_DATA_HOME is not usable: the home's data folder is.
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  testing::write_bytes(second / "third", "t");
  ASSERT_TRUE(move_to_trash(second / "third").has_value());
  EXPECT_TRUE(fs::exists(second / ".local/share/Trash/files/third"));
  ::unsetenv("XDG_DATA_HOME");
  testing::write_bytes(second / "fourth", "f");
  ASSERT_TRUE(move_to_trash(second / "fourth").has_value());
  EXPECT_TRUE(fs::exists(second / ".local/share/Trash/files/fourth"));
}

TEST(MoveToTrash, FailuresKeepTheFile) {
  TempDir home;
  use_home(home.path());
  ASSERT_FAILED_WITH(move_to_trash(home / "missing"), "无法读写文件，请检查目录和权限。");
  fs::create_directories(home / ".local/share");
  testing::write_bytes(home / ".local/share/Trash", "not a folder");
  testing::write_bytes(home / "keep", "k");
  ASSERT_FAILED_WITH(move_to_trash(home / "keep"), "无法读写文件，请检查目录和权限。");
  EXPECT_EQ(testing::read_bytes(home / "keep"), "k");

  // The move itself fails (a folder cannot go into itself): the name it
  // claimed in the Trash is given back.
  TempDir other;
  use_home(other.path());
  fs::create_directories(other / ".local/share");
  ASSERT_FAILED_WITH(move_to_trash(other / ".local"), "无法读写文件，请检查目录和权限。");
  EXPECT_TRUE(fs::is_directory(other / ".local/share/Trash/files"));
  EXPECT_TRUE(fs::is_empty(other / ".local/share/Trash/info"));

  // No folder to hold a Trash.
  testing::write_bytes(other / "keep", "k");
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_FAILED_WITH(move_to_trash(other / "keep"), "无法读写文件，请检查目录和权限。");
  use_home(other.path());
  EXPECT_EQ(testing::read_bytes(other / "keep"), "k");
}

}  // namespace
}  // namespace lumivane
