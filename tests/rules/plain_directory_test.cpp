#include "rules/plain_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(EnsurePlainDirectory, CreatesMissingChainPrivately) {
  TempDir dir;
  fs::path target = dir / "a/b/c";
  ASSERT_TRUE(ensure_plain_directory(target).has_value());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(target), 0700u);
}

TEST(EnsurePlainDirectory, LeavesAnExistingPlainFolderAlone) {
  TempDir dir;
  fs::create_directory(dir / "d");
  ::chmod((dir / "d").c_str(), 0755);
  testing::write_bytes(dir / "d/keep", "x");
  ASSERT_TRUE(ensure_plain_directory(dir / "d").has_value());
  ASSERT_TRUE(ensure_plain_directory(dir / "d/").has_value());
  EXPECT_EQ(mode_of(dir / "d"), 0755u);
  EXPECT_EQ(testing::read_bytes(dir / "d/keep"), "x");
}

TEST(EnsurePlainDirectory, RefusesLinksFilesAndBrokenChains) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  testing::write_bytes(dir / "file", "x");

  struct Case {
    fs::path path;
    const char* message;
  };
  const Case cases[] = {
      {dir / "link", "数据目录必须是普通目录。"},
      {dir / "link/", "数据目录必须是普通目录。"},
      {dir / "file", "无法读写文件，请检查目录和权限。"},
      {dir / "file/sub", "无法读写文件，请检查目录和权限。"},
      {dir / "dangling", "无法读写文件，请检查目录和权限。"},
  };
  for (const Case& c : cases) {
    auto result = ensure_plain_directory(c.path);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.message) << c.path;
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere")) << "a dangling link is not followed";
  // A link higher up the path is not the folder itself.
  EXPECT_TRUE(ensure_plain_directory(dir / "link/inside").has_value());
  EXPECT_TRUE(fs::is_directory(dir / "real/inside"));
}

}  // namespace
}  // namespace lumivane
