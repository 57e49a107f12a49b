/*
 * Resolves the folder of a file that may not exist yet, and splits paths into last name and
 * parent. The resolving cases run against a temporary tree with a real folder and a link to it,
 * and creating anything there counts as a failure.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "common/failed_with.h"
#include "common/temp_dir.h"

namespace lumivane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(ResolveThroughExistingAncestor, AppendsMissingNamesToTheCanonicalAncestor) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so expected paths start from its canonical
  // form.
  fs::path real = fs::canonical(dir.path());
  fs::create_directories(dir / "work");
  fs::create_directory_symlink(dir / "work", dir / "link");

  struct Case {
    fs::path file;
    fs::path expected_folder;
  };
  // For work/home/sub/config.toml only work exists: it is made canonical and home/sub is appended.
  // With a trailing separator, as in work/home/, home counts as the file and work is the answer.
  const Case cases[] = {
      {dir / "work/config.toml", real / "work"},
      {dir / "work/home/sub/config.toml", real / "work/home/sub"},
      {dir / "link/home/config.toml", real / "work/home"},  // names the link's target
      {dir / "work//home/config.toml", real / "work/home"},
      {dir / "work/home/", real / "work"},
      {"/lumivane-no-such-root/a/config.toml", "/lumivane-no-such-root/a"},
  };
  for (const Case& c : cases) {
    auto folder = resolve_through_existing_ancestor(c.file, "canon failed");
    ASSERT_TRUE(folder.has_value()) << c.file << ": " << folder.error();
    EXPECT_EQ(*folder, c.expected_folder) << c.file;
  }
  EXPECT_FALSE(fs::exists(dir / "work/home")) << "nothing may be created";
}

TEST(ResolveThroughExistingAncestor, RefusesPathsWithoutParentOrNames) {
  // These fail with the function's own message, not the caller's "canon failed". The last one has
  // ".." among names that do not exist, where it cannot be resolved.
  for (const char* bad : {"/", "", "config.toml", "no-such-rel/dir/config.toml", "/no-such-lumivane/../x/config.toml"}) {
    auto folder = resolve_through_existing_ancestor(bad, "canon failed");
    ASSERT_FALSE(folder.has_value()) << bad;
    EXPECT_EQ(folder.error(), "配置路径无效。") << bad;
  }
}

TEST(PathNames, TrailingSeparatorsAndDotNames) {
  EXPECT_EQ(last_name("/a/b/"), "b");
  // ".." names no entry of its own, so the answer is empty, as for the root.
  EXPECT_EQ(last_name("/a/.."), "");
  EXPECT_EQ(last_name("/"), "");
  EXPECT_EQ(parent_folder("/a/b//"), "/a");
  EXPECT_EQ(parent_folder("/a"), "/");
  EXPECT_EQ(parent_folder("/"), "");
  EXPECT_EQ(parent_folder("a"), "");
  ASSERT_FAILED_WITH(canonical_path("/lumivane-no-such-root"), "无法读写文件，请检查目录和权限。");
}

}  // namespace
}  // namespace lumivane
