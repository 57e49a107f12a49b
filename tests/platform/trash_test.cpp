#include "platform/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

TEST(MoveToTrash, FailuresKeepTheFile) {
  TempDir home;
  use_home(home.path());
  ASSERT_FAILED_WITH(move_to_trash(home / "missing"), "无法读写文件，请检查目录和权限。");
  fs::create_directories(home / ".local/share");
  testing::write_bytes(home / ".local/share/Trash", "not a folder");
  testing::write_bytes(home / "keep", "k");
  ASSERT_FAILED_WITH(move_to_trash(home / "keep"), "无法读写文件，请检查目录和权限。");
  EXPECT_EQ(testing::read_bytes(home / "keep"), "k");
}

}  // namespace
}  // namespace lumivane
