/*
 * Pins down which file may serve as the Codex configuration and where a selected path ends up. The
 * name rule is checked on bare strings first. The resolver then runs against a real scratch tree
 * with a folder link in it, because its answer depends on what exists on disk. Name, folder and
 * file type are refused with different messages, so the expected text also shows which check
 * stopped a path.
 */
#include "config/codex_config_path.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failed_with.h"
#include "common/temp_dir.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(CodexConfigName, ConfigTomlOrAProfileFile) {
  for (const char* good : {"config.toml", "work.config.toml", "a_b-9.config.toml", "X.config.toml"}) {
    EXPECT_TRUE(is_accepted_codex_config_name(good)) << good;
  }
  // Capitals are fine in the profile part (X.config.toml passes) but not in config.toml itself.
  // The part before the dot must be non-empty ASCII without a space or a further dot.
  for (const char* bad : {"Config.toml", "work.Config.toml", "my work.config.toml", ".config.toml", "config.TOML",
                          "w.k.config.toml", "config.toml.bak", "settings.json", "é.config.toml"}) {
    EXPECT_FALSE(is_accepted_codex_config_name(bad)) << bad;
  }
}

TEST(CodexConfigPath, ResolvesTheSelectedFile) {
  TempDir temp;
  // The scratch folder may itself lie behind a link; expected strings are built from this root, so
  // it has to be in resolved form already.
  const fs::path root = fs::canonical(temp.path());
  const fs::path default_path = root / ".codex/config.toml";
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "link");
  struct Case {
    fs::path selected;
    std::string result;
  } cases[] = {
      {default_path, default_path.string()},  // the Codex home does not exist yet
      {root / "link/work.config.toml", (root / "real/work.config.toml").string()},
      {root / "link/../real/config.toml", (root / "real/config.toml").string()},
      {root / "missing/config.toml", "选择的配置目录不存在。"},
      {root / "real/Config.toml", "请选择 config.toml 或 *.config.toml 文件。"},
      {root / "real/my work.config.toml", "请选择 config.toml 或 *.config.toml 文件。"},
      {root / "real/.config.toml", "请选择 config.toml 或 *.config.toml 文件。"},
      {"real/config.toml", "请选择 config.toml 或 *.config.toml 文件。"},
      {root / "real/", "配置路径无效。"},
      {root / "real/\xFF.config.toml", "配置路径无效。"},
  };
  for (const Case& c : cases) {
    Result<fs::path> resolved = resolve_codex_config_path(default_path, c.selected);
    // Path and error text share one column, so an unexpected success prints the path it resolved
    // to.
    EXPECT_EQ(resolved ? resolved->string() : resolved.error(), c.result) << c.selected;
  }
  // The default's missing folder hangs off a missing parent too.
  const fs::path deep_default = root / "no/such/config.toml";
  ASSERT_FAILED_WITH(resolve_codex_config_path(deep_default, deep_default), "无法读写文件，请检查目录和权限。");

  // Both names pass the name rule. The link even leads to a regular file, so it is refused for
  // being a link.
  fs::create_directories(root / "real/folder/config.toml");
  testing::write_bytes(root / "target", "");
  fs::create_symlink(root / "target", root / "real/config.toml");
  for (const fs::path& bad : {root / "real/folder/config.toml", root / "real/config.toml"}) {
    ASSERT_FAILED_WITH(resolve_codex_config_path(default_path, bad), "配置必须是普通文件，不支持符号链接。") << bad;
  }
}

}  // namespace
}  // namespace lumivane
