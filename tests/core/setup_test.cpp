// Set-up step by step in a temporary home: what it refuses, with which
// message, and which folders exist afterwards.
#include "core/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/fake_host.h"
#include "common/temp_dir.h"
#include "config/templates.h"
#include "network/http_client.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The member order matters: dir comes first because home and data are computed from dir.path(),
// and it is destroyed last. data is where set-up puts its folder when HOME alone is set.
struct Fixture {
  testing::TempDir dir;
  testing::FakeHost host;
  fs::path home = dir.path() / "home";
  fs::path data = dir.path() / "home/.local/share/Lumivane";

  // Creates home but not data, so a test can tell from the disk how far set-up got.
  Fixture() { fs::create_directories(home); }

  // Fills an environment object and leaves the process's own environment alone. tweak runs after
  // HOME is set, so a case can unset it again. Both pointers refer to this fixture's host, so the
  // fixture must outlive whatever is built from the inputs.
  SetupInputs inputs(std::function<void(Environment&)> tweak = {}) {
    SetupInputs in;
    in.environment.set("HOME", home.string());
    if (tweak) tweak(in.environment);
    in.app_identifier = "com.lumiv.lumivane";
    in.dialogs = &host;
    in.events = &host;
    return in;
  }
};

// One way for set-up to fail. arrange prepares the disk and the environment before set-up runs; a
// null identifier keeps the one from Fixture::inputs. The folders in neither list are not checked.
struct FailureCase {
  const char* name;
  std::function<void(Fixture&, Environment&)> arrange;
  const char* identifier;
  const char* message;
  std::vector<const char*> exist;   // under the data folder ("" = itself)
  std::vector<const char*> absent;
};

// The exist and absent lists together pin the order of the steps: an empty CLAUDE_CONFIG_DIR fails
// with cache already made and claude-backups not yet, so that check lies between the two. Moving a
// step in set-up changes these lists.
TEST(Setup, EachStepFailsWithItsMessageAndKeepsWhatEarlierStepsMade) {
  const FailureCase cases[] = {
      {"no local application data", [](Fixture&, Environment& env) { env.unset("HOME"); }, nullptr,
       "无法定位应用数据目录。", {}, {""}},
      {"no profile", [](Fixture& f, Environment& env) {
         // With HOME gone, LOCALAPPDATA still gives a place for the data, so the first step passes
         // and the missing user folder is what fails. The data would not go to f.data here, hence
         // two empty lists.
         env.unset("HOME");
         env.set("LOCALAPPDATA", (f.dir.path() / "local").string());
       }, nullptr, "无法定位用户目录。", {}, {}},
      {"empty CODEX_HOME", [](Fixture&, Environment& env) { env.set("CODEX_HOME", ""); }, nullptr,
       "CODEX_HOME 必须使用绝对路径。", {}, {""}},
      {"relative CODEX_HOME", [](Fixture&, Environment& env) { env.set("CODEX_HOME", "codex"); }, nullptr,
       "CODEX_HOME 必须使用绝对路径。", {}, {""}},
      {"test identifier", [](Fixture&, Environment&) {}, "com.lumiv.lumivane.test",
       "测试应用必须设置 LUMIVANE_TEST_ROOT 隔离目录。", {}, {""}},
      {"cache is a file", [](Fixture& f, Environment&) {
         // The parent folder has to be made first, since an ofstream does not create folders. The
         // plain file then holds the name that set-up wants for a folder.
         fs::create_directories(f.data);
         std::ofstream(f.data / "cache") << "x";
       }, nullptr, "无法读写文件，请检查目录和权限。", {}, {"claude-backups", "backups"}},
      {"cache is a link to a folder", [](Fixture& f, Environment&) {
         // The link leads to a real folder, so a check that follows links would accept it; the
         // refusal shows that the entry itself is examined.
         fs::create_directories(f.data);
         fs::create_directory(f.dir.path() / "elsewhere");
         fs::create_directory_symlink(f.dir.path() / "elsewhere", f.data / "cache");
       }, nullptr, "数据目录必须是普通目录。", {}, {"claude-backups", "backups"}},
      {"empty CLAUDE_CONFIG_DIR", [](Fixture&, Environment& env) { env.set("CLAUDE_CONFIG_DIR", ""); }, nullptr,
       "Claude 配置目录必须使用绝对路径。", {"", "cache"}, {"claude-backups", "backups"}},
      {"relative CLAUDE_CONFIG_DIR", [](Fixture&, Environment& env) { env.set("CLAUDE_CONFIG_DIR", "claude"); },
       nullptr, "Claude 配置目录必须使用绝对路径。", {"", "cache"}, {"claude-backups", "backups"}},
      {"claude-backups is a file", [](Fixture& f, Environment&) {
         fs::create_directories(f.data);
         std::ofstream(f.data / "claude-backups") << "x";
       }, nullptr, "无法读写文件，请检查目录和权限。", {"cache"}, {"backups"}},
      {"backups is a dangling link", [](Fixture& f, Environment&) {
         // The link's target is missing, so the name is taken although no folder can be found
         // behind it, and creating one under that name fails.
         fs::create_directories(f.data);
         fs::create_symlink(f.dir.path() / "gone", f.data / "backups");
       }, nullptr, "无法读写文件，请检查目录和权限。", {"cache", "claude-backups"}, {}},
  };
  for (const FailureCase& c : cases) {
    // A new fixture for each case, so that folders left by one failure cannot satisfy or spoil the
    // checks of the next.
    Fixture f;
    auto in = f.inputs([&](Environment& env) { c.arrange(f, env); });
    // Replaced after inputs() has run, because tweak reaches the environment only.
    if (c.identifier != nullptr) in.app_identifier = c.identifier;
    auto state = setup_app(std::move(in));
    // An unexpected success ends the whole test here, as there would be no error to read; the
    // checks below only record a failure and go on.
    ASSERT_FALSE(state) << c.name;
    EXPECT_EQ(state.error(), c.message) << c.name;
    for (const char* name : c.exist) EXPECT_TRUE(fs::is_directory(f.data / name)) << c.name << ": " << name;
    for (const char* name : c.absent) EXPECT_FALSE(fs::exists(f.data / name)) << c.name << ": " << name;
    // Set-up never creates the tools' own folders.
    EXPECT_FALSE(fs::exists(f.home / ".codex")) << c.name;
    EXPECT_FALSE(fs::exists(f.home / ".claude")) << c.name;
  }
}

TEST(Setup, BuildsTheStateFromTheEnvironment) {
  Fixture f;
  auto state = setup_app(f.inputs());
  ASSERT_TRUE(state) << state.error();
  {
    // The block releases the codex guard before the claude mutex is taken: two group mutexes may
    // not be held together.
    auto codex = lock_state((*state)->codex);
    ASSERT_TRUE(codex);
    EXPECT_EQ((*codex)->data_dir, f.data);
    EXPECT_EQ((*codex)->default_config_path, f.home / ".codex/config.toml");
    EXPECT_EQ((*codex)->selected_config_path, (*codex)->default_config_path);
    EXPECT_TRUE((*codex)->plans.empty());
  }
  auto claude = lock_state((*state)->claude);
  ASSERT_TRUE(claude);
  EXPECT_EQ((*claude)->backups_dir, f.data / "claude-backups");
  EXPECT_EQ((*claude)->default_settings_path, f.home / ".claude/settings.json");
  EXPECT_EQ((*claude)->selected_settings_path, (*claude)->default_settings_path);
  EXPECT_EQ((*state)->claude_desktop_dir, f.data / "claude-desktop");
  for (const char* name : {"cache", "backups", "claude-backups"}) EXPECT_TRUE(fs::is_directory(f.data / name));
  // Neither the tools' folders nor the Claude desktop folder are created.
  EXPECT_FALSE(fs::exists(f.data / "claude-desktop"));
  EXPECT_FALSE(fs::exists(f.home / ".codex"));
  EXPECT_FALSE(fs::exists(f.home / ".claude"));

  // Overwriting the result destroys the guard inside it and so unlocks the claude mutex. The
  // operation lock taken next comes before the group mutexes in the lock order, so it must not be
  // requested while one is held.
  claude = fail("released");
  {
    auto runtime = (*state)->runtime.lock();
    EXPECT_TRUE(std::holds_alternative<SelectionAuto>(runtime->selection));
    // Set-up does not look for installations: the flag is still false and the list empty.
    EXPECT_FALSE(runtime->installations_detected);
    EXPECT_TRUE(runtime->installations.empty());
    ASSERT_NE(runtime->templates, nullptr);
    EXPECT_EQ(runtime->templates->cache_dir, f.data / "cache");
    ASSERT_NE(runtime->http_client, nullptr);
    EXPECT_TRUE(runtime->http_client->https_only());
  }
  // Taken only after the block above has let go of the operation lock.
  auto incoming = lock_incoming_state((*state)->incoming);
  ASSERT_TRUE(incoming);
  EXPECT_EQ((*incoming)->sequence, 0u);
  EXPECT_FALSE((*incoming)->pending.has_value());
}

// The part of a path that exists is resolved through its links, and the missing rest is appended
// as it stands: link/missing/deeper/ becomes real/missing/deeper. The comparisons rely on TempDir
// giving a canonical path itself.
TEST(Setup, ConfigurationPathsAreCanonicalThroughTheNearestExistingFolder) {
  Fixture f;
  const fs::path real = f.dir.path() / "real";
  fs::create_directories(real / "claude");
  fs::create_directory_symlink(real, f.dir.path() / "link");
  auto state = setup_app(f.inputs([&](Environment& env) {
    // A missing Codex home below a link; a Claude folder reached through it.
    env.set("CODEX_HOME", (f.dir.path() / "link/missing/deeper/").string());
    env.set("CLAUDE_CONFIG_DIR", (f.dir.path() / "link/./claude").string());
    // LOCALAPPDATA takes precedence over the folder below HOME, and Lumivane comes directly under
    // it, without .local/share.
    env.set("LOCALAPPDATA", (f.dir.path() / "link/appdata").string());
  }));
  ASSERT_TRUE(state) << state.error();
  {
    auto codex = lock_state((*state)->codex);
    ASSERT_TRUE(codex);
    EXPECT_EQ((*codex)->default_config_path, real / "missing/deeper/config.toml");
    EXPECT_EQ((*codex)->data_dir, real / "appdata/Lumivane");
  }
  // Resolving a path must not create its missing part.
  EXPECT_FALSE(fs::exists(real / "missing"));
  auto claude = lock_state((*state)->claude);
  ASSERT_TRUE(claude);
  EXPECT_EQ((*claude)->default_settings_path, real / "claude/settings.json");
  EXPECT_EQ((*claude)->backups_dir, real / "appdata/Lumivane/claude-backups");
  // The Claude desktop folder keeps the form it was first built in.
  EXPECT_EQ((*state)->claude_desktop_dir, f.dir.path() / "link/appdata/Lumivane/claude-desktop");
}

// gone does not exist, so the ".." after it cannot be resolved on disk, and ".." is no name that
// could be appended to an existing folder.
TEST(Setup, AConfigurationPathWithoutAUsableNameIsRefused) {
  Fixture f;
  auto state = setup_app(f.inputs([&](Environment& env) {
    env.set("CODEX_HOME", (f.dir.path() / "gone/..").string());
  }));
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "配置路径无效。");
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

// The cache file is cut off after its first characters. Set-up has to succeed with an empty cached
// list, since an error here would keep the application from starting over a file it can do
// without.
TEST(Setup, ADamagedTemplateCacheIsNoFailure) {
  Fixture f;
  std::filesystem::create_directories(f.data / "cache");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // set-up reads them.
  std::ofstream(f.data / "cache/templates-v2.json") << "{not json";
  auto state = setup_app(f.inputs());
  ASSERT_TRUE(state) << state.error();
  auto runtime = (*state)->runtime.lock();
  ASSERT_NE(runtime->templates, nullptr);
  EXPECT_TRUE(runtime->templates->cached.empty());
}

}  // namespace
}  // namespace lumivane
