// Where the desktop app's two data folders are found, and the four files.
#include "claude/desktop_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

// Builds small application-data trees in a temporary folder and checks which folders the finder
// picks, which file paths follow from them, and which environment variables name the tree's root.
// Each fixture test starts with an empty tree, but folders pile up within a test, so an
// expectation depends on the ones made above it.
constexpr char kSeveral[] = "检测到多个 Claude 桌面版数据目录，请先在 Claude 中确认当前使用的安装版本。";

class DesktopFolders : public ::testing::Test {
 protected:
  // A data folder holding claude_desktop_config.json (or a folder of that name).
  void data_folder(const std::string& name, bool config_file = true) {
    fs::create_directories(root() / name);
    if (config_file) {
      write_bytes(root() / name / "claude_desktop_config.json", "{}");
    } else {
      fs::create_directories(root() / name / "claude_desktop_config.json");
    }
  }
  // Folds both outcomes into one string, so a single comparison covers them: the folder relative
  // to the root, or "!" and the error message.
  std::string found(bool third_party) {
    auto folder = find_claude_desktop_data_dir(root(), third_party);
    if (!folder) return "!" + folder.error();
    return folder->lexically_relative(root()).string();
  }
  fs::path root() const { return temp.path(); }
  TempDir temp;
};

TEST_F(DesktopFolders, DefaultsWinThenTheOneCandidateOfEachKind) {
  // The tree is still empty: with no candidate, the default names are returned although neither
  // folder exists.
  EXPECT_EQ(found(false), "Claude");
  EXPECT_EQ(found(true), "Claude-3p");
  // Only folders holding the app configuration as a file count, by case.
  data_folder("Claude Beta");
  data_folder("Claude Beta-3p");
  // From here each decoy fails one condition: "ClaudeX" and "Claude-3p Other" hold a directory
  // where the configuration file belongs, "claude Other" starts in lower case, and "Claude Notes"
  // is itself a file. If one counted, its kind would have two candidates and be refused.
  data_folder("ClaudeX", false);
  data_folder("claude Other");
  data_folder("Claude-3p Other", false);
  write_bytes(root() / "Claude Notes", "a file");
  EXPECT_EQ(found(false), "Claude Beta");
  EXPECT_EQ(found(true), "Claude Beta-3p");
  // "Claude-3p" is the 3p default and never the main folder.
  data_folder("Claude-3p");
  EXPECT_EQ(found(false), "Claude Beta");
  EXPECT_EQ(found(true), "Claude-3p");
  // The default folder wins even without its own configuration.
  fs::create_directories(root() / "Claude");
  EXPECT_EQ(found(false), "Claude");
}

TEST_F(DesktopFolders, TwoCandidatesOfOneKindAreRefused) {
  data_folder("Claude Beta");
  data_folder("Claude Canary");
  data_folder("Claude Beta-3p");
  EXPECT_EQ(found(false), std::string("!") + kSeveral);
  EXPECT_EQ(found(true), "Claude Beta-3p");
  // The kinds are counted apart: two main folders left the 3p answer intact until this second 3p
  // candidate.
  data_folder("Claude Canary-3p");
  EXPECT_EQ(found(true), std::string("!") + kSeveral);
  auto located = locate_claude_desktop_dirs(root(), root() / "data/claude-desktop");
  ASSERT_FALSE(located.has_value());
  EXPECT_EQ(located.error(), kSeveral);
}

TEST_F(DesktopFolders, AMissingApplicationDataFolderGivesTheDefaults) {
  auto located = locate_claude_desktop_dirs(root() / "absent", root() / "data/claude-desktop");
  ASSERT_TRUE(located.has_value()) << located.error();
  const auto files = list_claude_desktop_config_paths(*located);
  const fs::path library = root() / "absent/Claude-3p/configLibrary";
  // The order of the four paths is part of the contract, since they are read by index.
  EXPECT_EQ(files[0], library / (std::string(kLibraryEntryId) + ".json"));
  EXPECT_EQ(files[1], library / "_meta.json");
  EXPECT_EQ(files[2], root() / "absent/Claude-3p/claude_desktop_config.json");
  EXPECT_EQ(files[3], root() / "absent/Claude/claude_desktop_config.json");
  EXPECT_EQ(located->records_dir, root() / "data/claude-desktop/backups");
  // Locating and listing only compute paths; neither the data folders nor the records folder is
  // created.
  EXPECT_FALSE(fs::exists(root() / "absent"));
  EXPECT_FALSE(fs::exists(root() / "data"));
}

TEST(DesktopAppDataFolder, LocalAppDataWhenSetElseTheXdgConfigurationFolder) {
  Environment env;
  env.set("HOME", "/home/u");
  env.set("APPDATA", "/roaming");
  // APPDATA is set but has no effect; without XDG_CONFIG_HOME the answer is .config under HOME.
  EXPECT_EQ(claude_desktop_app_data_folder(env), fs::path("/home/u/.config"));
  env.set("XDG_CONFIG_HOME", "/xdg");
  EXPECT_EQ(claude_desktop_app_data_folder(env), fs::path("/xdg"));
  env.set("LOCALAPPDATA", "/local");
  EXPECT_EQ(claude_desktop_app_data_folder(env), fs::path("/local"));
  // A relative LOCALAPPDATA gives no folder at all, even though XDG_CONFIG_HOME and HOME are still
  // set and could have served.
  env.set("LOCALAPPDATA", "relative");
  EXPECT_EQ(claude_desktop_app_data_folder(env), std::nullopt);
  Environment bare;
  EXPECT_EQ(claude_desktop_app_data_folder(bare), std::nullopt);
  auto located = locate_claude_desktop_dirs(std::nullopt, "/data/claude-desktop");
  ASSERT_FALSE(located.has_value());
  EXPECT_EQ(located.error(), "无法定位 LOCALAPPDATA。");
}

}  // namespace
}  // namespace lumivane
