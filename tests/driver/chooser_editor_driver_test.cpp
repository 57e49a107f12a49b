// choose and open_config_file through the headless driver: scripted answers
// of the file dialog, the tool's file rule, and the editor started without
// waiting for it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/driver_session.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::read_bytes;
using testing::write_bytes;

// Plays scripted sessions in a temporary home and checks the answers by command id. A line that
// scripts a dialog answer takes no id, so it stands just before the choose it serves, and the
// recorded dialogs are counted on their own from zero. The first test keeps a single session
// going, because a selection changes what later commands see. The second uses two separate runs,
// with a shell script in the editor's place that leaves its arguments in a file.
Json choose_line(Json answer) { return Json{{"chooseFile", std::move(answer)}}; }

TEST(ChooserDriver, TheDialogsAnswersDecideTheSelectedFile) {
  testing::DriverHome home;
  // The name fits the *.config.toml half of the Codex rule, so answer 6 shows that a file other
  // than config.toml itself is accepted.
  const fs::path profile = home.home / ".codex/work.config.toml";
  fs::create_directories(profile.parent_path());
  fs::create_directories(home.settings.parent_path());
  fs::create_directories(home.root / "elsewhere");
  write_bytes(profile, "model = \"o3\"\n");
  write_bytes(home.settings, "{}\n");
  const fs::path other_settings = home.root / "elsewhere/settings.json";
  write_bytes(other_settings, "{}\n");
  auto run = home.run_lines({
      cmd("inspect"),                                                  // 1
      choose_line(nullptr), cmd("choose"),                             // 2: cancelled
      choose_line(home.settings.string()), cmd("choose"),              // 3: breaks the Codex rule
      choose_line(Json{{"location", "sftp://host/config.toml"}}), cmd("choose"),  // 4
      choose_line(Json{{"ended", true}}), cmd("choose"),               // 5
      choose_line(profile.string()), cmd("choose"),                    // 6
      cmd("inspect"),                                                  // 7
      choose_line(other_settings.string()), cmd("choose", {{"tool", "claude"}}),  // 8
      choose_line(nullptr), cmd("choose", {{"tool", "claude"}}),       // 9: cancelled
  });
  ASSERT_EQ(run.answers[1]["ok"], true) << run.answers[1].dump();
  // Cancelling is no error: choose then answers with the current state, the same value inspect
  // gave as answer 1.
  EXPECT_EQ(run.answers[2], (Json{{"id", 2}, {"ok", true}, {"value", run.answers[1]["value"]}}));
  EXPECT_EQ(run.answers[3]["error"], "请选择 config.toml 或 *.config.toml 文件。");
  EXPECT_EQ(run.answers[4]["error"], "请选择本地配置文件。");
  EXPECT_EQ(run.answers[5]["error"], "文件选择未完成。");
  ASSERT_EQ(run.answers[6]["ok"], true) << run.answers[6].dump();
  EXPECT_EQ(run.answers[6]["value"]["file"], profile.string());
  // The selection outlives its own command, so a later inspect in the session reports it.
  EXPECT_EQ(run.answers[7]["value"]["file"], profile.string());
  ASSERT_EQ(run.answers[8]["ok"], true) << run.answers[8].dump();
  EXPECT_EQ(run.answers[8]["value"]["file"], other_settings.string());

  // Refused and cancelled choices open a dialog too, but inspect opens none. Answers 2 to 6
  // therefore match dialogs 0 to 4, and answers 8 and 9 match dialogs 5 and 6.
  ASSERT_EQ(run.dialogs.size(), 7u);
  EXPECT_EQ(run.dialogs[0]["title"], "");
  EXPECT_EQ(run.dialogs[0]["filters"], (Json::array({Json{{"name", "Codex 配置"}, {"extensions", {"toml"}}}})));
  EXPECT_EQ(run.dialogs[5]["filters"], (Json::array({Json{{"name", "Claude 配置"}, {"extensions", {"json"}}}})));
  // Each starts in the folder of the tool's file selected when it was asked.
  EXPECT_EQ(run.dialogs[0]["directory"], home.codex_config.parent_path().string());
  EXPECT_EQ(run.dialogs[5]["directory"], home.settings.parent_path().string());
  // Choice 8 moved the Claude selection to the other folder, so the dialog of choice 9 starts
  // there and no longer beside home.settings.
  EXPECT_EQ(run.dialogs[6]["directory"], other_settings.parent_path().string());
}

TEST(EditorDriver, OpensAnExistingFileAndAnswersAtOnce) {
  testing::DriverHome home;
  const fs::path system_root = home.root / "Windows";
  fs::create_directories(system_root / "System32");
  const fs::path notepad = system_root / "System32/notepad.exe";
  const fs::path seen = home.root / "notepad-args";
  // The arguments go to a .tmp file that is then renamed, so the polling below cannot read a
  // half-written one. The temporary stream closes at the end of this statement, before the script
  // is made executable and run.
  std::ofstream(notepad) << "#!/bin/sh\nprintf '%s' \"$*\" > '" << seen.string() << ".tmp'; mv '" << seen.string()
                         << ".tmp' '" << seen.string() << "'\nsleep 30\n";
  ::chmod(notepad.c_str(), 0755);

  // Nothing in this test has written the Codex file yet, so the command must refuse and leave the
  // editor unstarted.
  auto missing = testing::run_driver(home.root, home.home, {cmd("open_config_file")},
                                     {"SystemRoot=" + system_root.string()});
  EXPECT_EQ(missing.answers[1]["error"], "配置文件尚未创建，请先完成配置。");
  EXPECT_FALSE(fs::exists(seen));

  fs::create_directories(home.codex_config.parent_path());
  write_bytes(home.codex_config, "model = \"o3\"\n");
  const auto started = std::chrono::steady_clock::now();
  auto opened = testing::run_driver(home.root, home.home, {cmd("open_config_file")},
                                    {"SystemRoot=" + system_root.string()});
  // The driver ended long before the editor would (it sleeps 30 s).
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(opened.answers[1], (Json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
  // The editor runs on its own after the answer, so its file may appear late. The wait is at most
  // 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_bytes(seen), home.codex_config.string());
}

}  // namespace
}  // namespace lumivane
