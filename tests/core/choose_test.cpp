// Where `choose` starts the open-file dialog: the folder of the tool's
// selected file, else the tool's default folder, else nowhere in particular.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/temp_dir.h"
#include "core/commands/commands.h"
#include "core/fake_host.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// Checks which folder the file dialog is asked to open in, for Codex and Claude alike. A row says
// which of two folders exist, the selected file's and the tool's default; the test builds that
// layout, calls choose on a fresh state and compares the directory the fake host recorded. The
// selected folder wins whenever it exists, and the default counts only when it is gone.
enum class Start { selected_folder, default_folder, none };

struct StartCase {
  const char* name;
  bool selected_folder_exists;
  bool default_folder_exists;
  Start expected;
};

class ChooseStartFolder : public ::testing::TestWithParam<Tool> {};

TEST_P(ChooseStartFolder, IsTheSelectedFilesFolderElseTheDefaultFolder) {
  const Tool tool = GetParam();
  const bool claude = tool == Tool::claude;
  const std::string file = claude ? "settings.json" : "config.toml";
  const std::string default_folder = claude ? ".claude" : ".codex";
  const StartCase cases[] = {
      {"both there", true, true, Start::selected_folder},
      {"selected folder gone", false, true, Start::default_folder},
      {"only the selected folder", true, false, Start::selected_folder},
      {"neither there", false, false, Start::none},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for the row, so folders made for an earlier one cannot satisfy this one.
    testing::TempDir home;
    if (c.selected_folder_exists) fs::create_directories(home / "work");
    if (c.default_folder_exists) fs::create_directories(home / default_folder);
    // The file itself is not created; its folder alone decides the outcome.
    const fs::path selected = home / "work" / file;
    // Both tools start with the default path selected; only the tool under test is then moved to
    // the work folder.
    CodexState codex{home / "data", home / ".codex/config.toml", home / ".codex/config.toml", {}};
    ClaudeState claude_state{home / "claude-backups", home / ".claude/settings.json", home / ".claude/settings.json"};
    (claude ? claude_state.selected_settings_path : codex.selected_config_path) = selected;
    testing::FakeHost host;  // answers with a cancel
    AppState state(std::move(codex), std::move(claude_state), home / "claude-desktop", CodexRuntimeState{}, host,
                   host);

    // The answer (the selected file's inspection) is not what is looked at here.
    (void)commands::choose(state, tool);

    ASSERT_EQ(host.file_dialogs.size(), 1u);
    // Stays empty for Start::none: the dialog still opens, but without a directory.
    std::optional<std::string> expected;
    if (c.expected == Start::selected_folder) expected = (home / "work").string();
    if (c.expected == Start::default_folder) expected = (home / default_folder).string();
    EXPECT_EQ(host.file_dialogs[0].directory, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ChooseStartFolder, ::testing::Values(Tool::codex, Tool::claude),
                         [](const auto& info) { return std::string(tool_name(info.param)); });

}  // namespace
}  // namespace lumivane
