// Detection of the Claude desktop app over a temporary tree: program
// folders, a fake Windows PowerShell under SystemRoot run for real, hosted
// runtime folders and the app's logs.
#include "claude/desktop_installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "common/temp_dir.h"
#include "platform/hidden_command.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_bytes;

constexpr char kFailed[] = "无法检测 Claude 桌面版安装状态，请点击重新检测。";

// A local time as the app writes it.
std::string stamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

class DesktopDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = default_desktop_detection_host();
    host_.getenv = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env_.find(std::string(name));
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    host_.run = [this](const std::string& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds limit) {
      limits_.push_back(limit);
      arguments_ = arguments;
      // The real runner, with a short deadline so a hang costs little.
      return run_hidden_command(program, arguments, std::min(limit, 600ms));
    };
    host_.now = [this] { return now_; };
  }

  fs::path path(const std::string& relative) const { return temp_.path() / relative; }
  void file(const std::string& relative, const std::string& text = "x") {
    fs::create_directories(path(relative).parent_path());
    write_bytes(path(relative), text);
  }
  // PowerShell under SystemRoot that runs this shell text.
  void powershell(const std::string& body) {
    env_["SystemRoot"] = path("Windows").string();
    const fs::path program = path("Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
    fs::create_directories(program.parent_path());
    write_bytes(program, "#!/bin/sh\n" + body + "\n");
    ::chmod(program.c_str(), 0755);
  }
  std::string detect() {
    auto found = detect_claude_desktop(host_);
    if (!found) return "!" + found.error();
    return desktop_installation_to_json(*found, "linux").dump();
  }

  TempDir temp_;
  DesktopDetectionHost host_;
  std::map<std::string, std::string> env_;
  std::vector<std::chrono::milliseconds> limits_;
  std::vector<std::string> arguments_;
  std::time_t now_ = std::time(nullptr);
};

constexpr char kNotInstalled[] = R"({"installed":false,"platform":"linux","runtimeMissing":false})";
constexpr char kInstalled[] = R"({"installed":true,"platform":"linux","runtimeMissing":false})";
constexpr char kRuntimeMissing[] = R"({"installed":true,"platform":"linux","runtimeMissing":true})";

TEST_F(DesktopDetection, ProgramFoldersInTheirOrder) {
  // Nothing set at all: no folders, no Store to ask.
  EXPECT_EQ(detect(), kNotInstalled);
  EXPECT_TRUE(limits_.empty());

  env_["LOCALAPPDATA"] = path("local").string();
  env_["ProgramFiles(x86)"] = path("pf86").string();
  file("local/AnthropicClaude/App-1.0/Claude.exe");  // the prefix is compared with case
  file("local/AnthropicClaude/app-1.0/notes.txt");
  EXPECT_EQ(detect(), kNotInstalled);
  file("local/AnthropicClaude/app-1.2.0/claude.exe");
  EXPECT_EQ(detect(), kInstalled);
  fs::remove_all(path("local"));
  file("pf86/Claude/Claude.exe");
  EXPECT_EQ(detect(), kInstalled);
  fs::remove_all(path("pf86"));
  // Any kind of entry counts, links followed.
  fs::create_directories(path("local/Programs/Claude/claude.exe"));
  EXPECT_EQ(detect(), kInstalled);
  fs::remove_all(path("local"));
  fs::create_directories(path("local/Claude"));
  fs::create_symlink(path("nowhere"), path("local/Claude/Claude.exe"));
  EXPECT_EQ(detect(), kNotInstalled);
  EXPECT_TRUE(limits_.empty());

  // A Linux build's launcher on PATH.
  file("bin/claude-desktop");
  ::chmod(path("bin/claude-desktop").c_str(), 0755);
  env_["PATH"] = "relative:" + path("bin").string();
  EXPECT_EQ(detect(), kInstalled);
}

TEST_F(DesktopDetection, StoreQueryThroughPowerShell) {
  powershell("printf 'missing\\r\\n'");
  EXPECT_EQ(detect(), kNotInstalled);
  ASSERT_EQ(limits_.size(), 1u);
  EXPECT_EQ(limits_[0], 4000ms);
  ASSERT_EQ(arguments_.size(), 4u);
  EXPECT_EQ(arguments_[0] + arguments_[1] + arguments_[2], "-NoProfile-NonInteractive-Command");
  EXPECT_EQ(arguments_[3], kDesktopPackageScript);
  EXPECT_EQ(kDesktopPackageScript.size(), 613u);
  EXPECT_TRUE(kDesktopPackageScript.starts_with('\n') && kDesktopPackageScript.ends_with('\n'));

  powershell("printf '  installed \\n'");
  EXPECT_EQ(detect(), kInstalled);

  for (const char* body : {"exit 1", "printf 'garbage'", "printf 'installed'; exit 3", "sleep 5; printf installed",
                           "printf ''"}) {
    SCOPED_TRACE(body);
    powershell(body);
    EXPECT_EQ(detect(), std::string("!") + kFailed);
  }
  env_["SystemRoot"] = path("NoWindows").string();
  EXPECT_EQ(detect(), std::string("!") + kFailed);
}

TEST_F(DesktopDetection, HostedRuntimeFolders) {
  env_["LOCALAPPDATA"] = path("local").string();
  file("local/Claude/Claude.exe");
  const std::string log = stamp(now_ - 3600) + " [error] Couldn't download Claude Code\n";
  file("local/Claude-3p/logs/main.log", log);
  EXPECT_EQ(detect(), kRuntimeMissing);

  // An empty runtime does not count; the log decides.
  file("local/Claude-3p/claude-code/2.1.0/claude.exe", "");
  EXPECT_EQ(detect(), kRuntimeMissing);
  // A runtime two levels down counts, three levels down does not.
  file("local/Claude-3p/claude-code/2.1.0/a/b/claude.exe");
  EXPECT_EQ(detect(), kRuntimeMissing);
  file("local/Claude-3p/claude-code/2.1.0/win/claude.exe");
  EXPECT_EQ(detect(), kInstalled);
  fs::remove_all(path("local/Claude-3p/claude-code"));
  // A version folder that is a link to a runtime does not count, nor a link
  // as the runtime itself.
  file("elsewhere/2.1.0/claude.exe");
  fs::create_directories(path("local/Claude-3p/claude-code"));
  fs::create_directory_symlink(path("elsewhere/2.1.0"), path("local/Claude-3p/claude-code/2.1.0"));
  fs::create_directories(path("local/Claude-3p/claude-code/2.2.0"));
  fs::create_symlink(path("elsewhere/2.1.0/claude.exe"), path("local/Claude-3p/claude-code/2.2.0/claude.exe"));
  EXPECT_EQ(detect(), kRuntimeMissing);
  // The Store edition's folders are looked at too.
  file("local/Packages/Claude_pzs8sxrjxfjjc/LocalCache/Roaming/Claude-3p/claude-code/2.1.0/claude.exe");
  EXPECT_EQ(detect(), kInstalled);
}

TEST_F(DesktopDetection, LogsOfTheLastSevenDays) {
  env_["LOCALAPPDATA"] = path("local").string();
  file("local/Claude/Claude.exe");
  const fs::path store_log = "local/Packages/Claude_pzs8sxrjxfjjc/LocalCache/Local/Claude-3p/logs/main.log";
  // Fine in the first log does not hide missing in a later one.
  file("local/Claude-3p/logs/main.log", stamp(now_ - 60) + " [CCD] Bundle verified\n");
  file(store_log.string(), stamp(now_ - 60) + " Host Claude Code binary not available\n");
  EXPECT_EQ(detect(), kRuntimeMissing);
  file(store_log.string(), stamp(now_ - 8 * 86400) + " Host Claude Code binary not available\n");
  EXPECT_EQ(detect(), kInstalled);
  // Only the last 256 KiB of a big log are read.
  file(store_log.string(), stamp(now_ - 60) + " Couldn't install Claude Code\n" + std::string(300'000, 'x') + "\n" +
                               stamp(now_ - 120) + " nothing\n");
  EXPECT_EQ(detect(), kInstalled);

  // A Linux build without LOCALAPPDATA keeps Claude-3p in the configuration folder.
  env_.clear();
  file("bin/claude-desktop");
  ::chmod(path("bin/claude-desktop").c_str(), 0755);
  env_["PATH"] = path("bin").string();
  env_["HOME"] = path("home").string();
  file("home/.config/Claude-3p/logs/main.log", stamp(now_ - 60) + " Couldn't install Claude Code\n");
  EXPECT_EQ(detect(), kRuntimeMissing);
}

TEST(DesktopLogScan, TheNewestRelevantLineDecides) {
  const std::time_t now = std::time(nullptr);
  const std::time_t cutoff = now - 604'800;
  const std::string recent = stamp(now - 60);
  const std::string older = stamp(now - 3600);
  const std::string stale = stamp(now - 8 * 86400);
  struct Case {
    std::string text;
    LogVerdict verdict;
  };
  const Case cases[] = {
      {"", LogVerdict::none},
      {older + " Couldn't install Claude Code\n" + recent + " [CCD] Bundle verified\n", LogVerdict::fine},
      {older + " [CCD] Bundle verified\n" + recent + " Couldn't install Claude Code\n", LogVerdict::missing},
      {recent + "[CCD] Falling back to installed version\r\n", LogVerdict::fine},
      {recent + "Couldn't download Claude Code\r\n" + recent + " unrelated\n\n", LogVerdict::missing},
      // Older lines are skipped, not a stop.
      {recent + " Host Claude Code binary not available\n" + stale + " [CCD] Bundle verified\n",
       LogVerdict::missing},
      {stale + " Couldn't download Claude Code\n", LogVerdict::none},
      // Lines whose first 19 bytes are no date and time are skipped.
      {"x" + recent + " Couldn't download Claude Code\n", LogVerdict::none},
      {recent.substr(0, 18) + "Couldn't download Claude Code\n", LogVerdict::none},
      {"2025-02-30 10:00:00 Couldn't download Claude Code\n", LogVerdict::none},
      {"9999-12-31 23:59:59 Couldn't download Claude Code\n", LogVerdict::missing},
      // A character cut at the 20th byte: skipped; a line of exactly 19 bytes: read.
      {"9999-12-31 23:59:5\xC3\xA9 Couldn't download Claude Code\n", LogVerdict::none},
      {"9999-12-31 23:59:59", LogVerdict::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scan_desktop_log(c.text, cutoff), c.verdict);
  }
}

}  // namespace
}  // namespace lumivane
