// Detection over a temporary tree of small fake programs (shell scripts),
// run for real through the hidden command runner.
#include "config/runtime_detection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/sha256.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and a detection host whose environment lookups read env_ instead
// of the real environment. Only getenv is replaced, so programs are still started and files still
// read as usual.
class Detection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("lumivane-detect-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    host_ = default_detection_host();
    // The lambda looks into env_ at the time of each call, so a test can change variables between
    // two detect() calls. A name that is not in the map gives nullopt, which differs from a
    // variable set to empty text.
    host_.getenv = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env_.find(std::string(name));
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program that prints `output` and exits with `code`.
  std::string program(const std::string& relative, const std::string& output, int code = 0) {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, before the script can be started;
    // Linux refuses to run a file that is still open for writing. The output sits inside single
    // quotes in the script, so it must not contain one itself.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s' '" << output << "'\nexit " << code << "\n";
    ::chmod(p.c_str(), 0755);
    return p.string();
  }
  // Writes a plain file without the execute bit, for cases where a file only has to exist or be
  // read.
  std::string file(const std::string& relative, const std::string& text = "") {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  std::string path(const std::string& relative) { return (root_ / relative).string(); }

  // PowerShell under SystemRoot: answers the package script with
  // packages.json and the process query with running.txt.
  void windows_powershell(int package_exit = 0) {
    env_["SystemRoot"] = path("Windows");
    fs::path ps = root_ / "Windows/System32/WindowsPowerShell/v1.0/powershell.exe";
    fs::create_directories(ps.parent_path());
    // The script picks its answer by the cmdlet name found in its fourth argument. It prints the
    // package list before it exits with package_exit, so a test can combine readable output with a
    // failing exit code. Calling the helper again overwrites the script.
    std::ofstream(ps) << "#!/bin/sh\ncase \"$4\" in\n"
                      << "  *Get-AppxPackage*) cat '" << path("packages.json") << "'; exit " << package_exit << ";;\n"
                      << "  *Get-CimInstance*) cat '" << path("running.txt") << "';;\n"
                      << "esac\n";
    ::chmod(ps.c_str(), 0755);
  }

  Result<DetectionResult> detect() { return detect_codex_installations(host_); }

  fs::path root_;
  DetectionHost host_;
  std::map<std::string, std::string> env_;
};

// Puts a whole result into one comparable line, in list order. An entry reads id=version, then
// /app version if there is one, so a CLI gives "cli=0.60.0;" and a missing runtime version shows
// as "none".
std::string ids(const DetectionResult& r) {
  std::string out;
  for (const Installation& i : r.installations) {
    out += i.id + "=" + i.runtime_version.value_or("none") + (i.app_version ? "/" + *i.app_version : "") + ";";
  }
  return out;
}

TEST_F(Detection, NothingInstalledIsNoFailure) {
  // Neither folder exists. That must give an empty result, not an error.
  env_["PATH"] = path("empty-bin");
  env_["HOME"] = path("home");
  auto result = detect();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->installations.empty());
  EXPECT_TRUE(result->runtimes.empty());
}

TEST_F(Detection, CommandLineToolOnAbsolutePathEntriesOnly) {
  program("rel/codex", "codex-cli 9.9.9\n");
  std::string cli = program("bin/codex", "codex-cli 0.60.0\n");
  // The list holds ".", "rel", an empty entry and one absolute folder. An empty PATH entry
  // traditionally means the current folder, so it has to be skipped like the relative ones.
  env_["PATH"] = ".:rel::" + path("bin");
  // The current folder holds a codex too; it must not be found.
  fs::path cwd = fs::current_path();
  fs::current_path(root_ / "rel");
  auto result = detect();
  // The working folder belongs to the whole process, so it is restored before any assertion can
  // leave the test early.
  fs::current_path(cwd);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ids(*result), "cli=0.60.0;");
  EXPECT_EQ(result->runtimes, std::vector<std::string>{cli});
}

TEST_F(Detection, FirstCandidateThatAnswersWinsAndBadAnswersLeaveNoVersion) {
  // Neither program gives a usable answer: "0.5" has only two parts, and the second prints a good
  // version but exits with 1. The tool still counts as installed, without a version and without a
  // runtime path.
  program("a/codex.exe", "codex-cli 0.5\n");
  program("b/codex", "codex-cli 0.61.0\n", 1);
  env_["PATH"] = path("a") + ":" + path("b");
  auto result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=none;");
  EXPECT_TRUE(result->runtimes.empty());
  // The third candidate answers with "codex" instead of "codex-cli", and that form is accepted
  // too. Detection has to pass over both earlier failures to reach it.
  std::string c = program("c/codex", "codex 0.62.0");
  env_["PATH"] += ":" + path("c");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=0.62.0;");
  EXPECT_EQ(result->runtimes, std::vector<std::string>{c});
}

TEST_F(Detection, NpmFoldersWindowsShimsAndLinuxPrefix) {
  // The shim is an empty file that cannot answer, so the version has to come from the vendor
  // program in node_modules beside it.
  file("shims/codex.cmd");
  program("shims/node_modules/@openai/codex/vendor/x86_64-pc-windows-msvc/codex/codex.exe", "codex-cli 0.70.0");
  env_["PATH"] = path("shims");
  auto result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=0.70.0;");

  // PATH now leads nowhere, which leaves the npm prefix as the source. Below it the package lies
  // in lib/node_modules, with the Linux program inside a nested platform package.
  env_["PATH"] = path("nothing");
  env_["NPM_CONFIG_PREFIX"] = path("prefix");
  program("prefix/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/"
          "x86_64-unknown-linux-musl/codex/codex",
          "codex-cli 0.71.0");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=0.71.0;");

  // The variable goes away so that the prefix must come from .npmrc. The reader has to skip the
  // comment line and expand "~" to HOME, which leads to home/npm-global/bin/codex.
  env_.erase("NPM_CONFIG_PREFIX");
  env_["HOME"] = path("home");
  file("home/.npmrc", "; comment\nprefix = ~/npm-global\n");
  program("home/npm-global/bin/codex", "codex-cli 0.72.0");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=0.72.0;");

  env_["APPDATA"] = path("AppData/Roaming");
  program("AppData/Roaming/npm/codex.exe", "codex-cli 0.73.0");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "cli=0.73.0;");  // APPDATA\npm comes before the Linux prefix
}

TEST_F(Detection, ProgramFolderApps) {
  env_["LOCALAPPDATA"] = path("Local");
  // An empty Codex.exe is enough for an entry, as the file is only looked for. With no runtime
  // beside it the version stays "none", while ChatGPT gets its version from resources/codex.exe.
  file("Local/Programs/Codex/Codex.exe");
  file("Local/Programs/ChatGPT/ChatGPT.exe");
  std::string runtime = program("Local/Programs/ChatGPT/resources/codex.exe", "codex-cli 0.158.0");
  auto result = detect();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ids(*result), "desktop:" + path("Local") + "/Programs/Codex=none;desktop:" + path("Local") +
                              "/Programs/ChatGPT=0.158.0;");
  EXPECT_EQ(result->runtimes, std::vector<std::string>{runtime});
  // The same machine state gives the same ids.
  auto again = detect();
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(*again), ids(*result));
}

TEST_F(Detection, StorePackagesThroughPowerShell) {
  windows_powershell();
  std::string location = path("WindowsApps/OpenAI.Codex");
  std::string runtime = program("WindowsApps/OpenAI.Codex/app/resources/codex.exe", "codex-cli 0.159.0");
  // The leading spaces and the final newline check that whitespace around the JSON is accepted.
  // The second package has an empty family name and no runtime on disk.
  file("packages.json", R"(  [{"PackageFamilyName":"OpenAI.Codex_2p2nqsd0c76g0","InstallLocation":")" + location +
                            R"(","Version":"1.2025.1234.0","Status":"Ok"},)"
                            R"({"PackageFamilyName":"","InstallLocation":")" + path("WindowsApps/ChatGPT") +
                            R"(","Version":"1.2","Status":"Ok"}])" "\n");
  program("bin/codex", "codex-cli 0.60.0");
  env_["PATH"] = path("bin");
  auto result = detect();
  ASSERT_TRUE(result) << result.error();
  // The CLI comes before the packages. The second package is still listed, under the bare id
  // "desktop:", but its two-part version "1.2" is dropped, while the four-part one of the first is
  // kept.
  EXPECT_EQ(ids(*result), "cli=0.60.0;desktop:OpenAI.Codex_2p2nqsd0c76g0=0.159.0/1.2025.1234.0;desktop:=none;");
  EXPECT_EQ(result->runtimes.size(), 2u);
  EXPECT_EQ(result->runtimes[1], runtime);
}

TEST_F(Detection, StoreFailuresMatterOnlyWhenNothingElseWasFound) {
  // Every row spoils one thing in the package query: the exit code, the JSON shape, text after the
  // array, the status, or the type or content of a field. Each kind has its own message.
  struct Case {
    std::string packages;
    int exit_code;
    std::string message;
  } cases[] = {
      {"[]", 1, "无法检测 Windows 应用安装状态，请重试。"},
      {"null", 0, "无法读取 Windows 应用安装列表，请重试。"},
      {R"({"Status":"Ok"})", 0, "无法读取 Windows 应用安装列表，请重试。"},
      {"[] x", 0, "无法读取 Windows 应用安装列表，请重试。"},
      {R"([{"PackageFamilyName":"a","InstallLocation":"/x","Status":"NeedsRemediation"}])", 0,
       "ChatGPT 应用安装状态异常，请检查 Windows 应用设置。"},
      {R"([{"PackageFamilyName":"a","InstallLocation":"","Status":"Ok"}])", 0, "无法读取 ChatGPT 安装位置。"},
      {R"([{"PackageFamilyName":7,"InstallLocation":"/x","Status":"Ok"}])", 0, "无法读取 ChatGPT 应用标识。"},
  };
  windows_powershell();
  for (const Case& c : cases) {
    windows_powershell(c.exit_code);
    file("packages.json", c.packages);
    // With no CLI to be found, the failure of the package query becomes the result of the whole
    // detection.
    env_["PATH"] = path("none");
    auto alone = detect();
    ASSERT_FALSE(alone) << c.packages;
    EXPECT_EQ(alone.error(), c.message) << c.packages;
    program("bin/codex", "codex-cli 0.60.0");
    env_["PATH"] = path("bin");
    // The same broken query is now swallowed because a CLI was found, and nothing from the package
    // list gets into the result.
    auto with_cli = detect();
    ASSERT_TRUE(with_cli) << c.packages;
    EXPECT_EQ(ids(*with_cli), "cli=0.60.0;");
    fs::remove(root_ / "bin/codex");
  }
  // An empty array on a machine with nothing: no failure.
  windows_powershell();
  file("packages.json", "[]");
  env_["PATH"] = path("none");
  auto empty = detect();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->installations.empty());
  // SystemRoot set but no PowerShell there: the query failed.
  env_["SystemRoot"] = path("NoWindows");
  auto missing = detect();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "无法检测 Windows 应用安装状态，请重试。");
}

TEST_F(Detection, RunningRuntimeCopiesJoinTheDesktopApp) {
  windows_powershell();
  file("packages.json", "[]");
  env_["LOCALAPPDATA"] = path("Local");
  file("Local/Programs/Codex/Codex.exe");
  std::string copy = program("Local/OpenAI/Codex/bin/abc/codex.exe", "codex-cli 0.160.0");
  program("Local/OpenAI/Codex/bin/idle/codex.exe", "codex-cli 0.161.0");  // not running
  // The process query prints Windows-style paths in another letter case.
  std::string running = copy;
  std::replace(running.begin(), running.end(), '/', '\\');
  // "codex.exe" has nine characters, which are cut off and put back in capitals. Together with the
  // backslashes, the blank first line and the padding, this means that a path must be trimmed and
  // compared without regard to case or slash direction.
  file("running.txt", "\r\n  " + running.substr(0, running.size() - 9) + "CODEX.EXE  \r\n");
  auto result = detect();
  ASSERT_TRUE(result) << result.error();
  // One app without a version and one running copy: the app takes its version.
  EXPECT_EQ(ids(*result), "desktop:" + path("Local") + "/Programs/Codex=0.160.0;");
  // The runtime is reported by its path on disk, not in the spelling of the process query.
  EXPECT_EQ(result->runtimes, std::vector<std::string>{copy});

  // The app now has a version of its own and no longer takes over that of the copy. The copy
  // becomes a separate entry, with the SHA-256 of its path as the id.
  program("Local/Programs/Codex/resources/codex.exe", "codex-cli 0.158.0");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_EQ(ids(*result), "desktop:" + path("Local") + "/Programs/Codex=0.158.0;desktop:" + sha256_hex(copy) +
                              "=0.160.0;");

  // Without any desktop entry the running copies are dropped.
  fs::remove_all(root_ / "Local/Programs");
  result = detect();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->installations.empty());
}

TEST(ClaudeCodeVersion, OnlyTheVersionFollowedByTheToolName) {
  EXPECT_EQ(parse_claude_code_version_output("2.0.31 (Claude Code)\n"), "2.0.31");
  EXPECT_EQ(parse_claude_code_version_output("  1.0.0-beta.1 (Claude Code)"), "1.0.0-beta.1");
  // In order: no tool name, the name before the version, wrong letter case, no version, and a
  // version of only two parts.
  for (const char* bad : {"2.0.31", "Claude Code 2.0.31", "2.0.31 (claude code)", " (Claude Code)", "2.0 (Claude Code)"}) {
    EXPECT_FALSE(parse_claude_code_version_output(bad)) << bad;
  }
}

TEST_F(Detection, ClaudeCodeOnPathThenInTheProfile) {
  env_["PATH"] = path("bin");
  env_["HOME"] = path("home");
  EXPECT_FALSE(detect_claude_code(host_));
  // This program exits with 0 but puts the name before the version. Its answer does not parse, so
  // the search must go on to .local/bin under HOME.
  program("bin/claude", "Claude Code 2.0.31\n");
  program("home/.local/bin/claude", "2.0.32 (Claude Code)\n");
  auto found = detect_claude_code(host_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->runtime_version, "2.0.32");
  // Comparing the dumped text also fixes the order of the keys, which a comparison of JSON values
  // might not.
  EXPECT_EQ(claude_code_check_answer(found).dump(),
            R"({"installations":[{"id":"claude-cli","kind":"claude","runtimeVersion":"2.0.32"}],)"
            R"("selection":{"mode":"auto"},"template":{"id":"claude-builtin","version":"1.0.0","digest":"claude-v1"},)"
            R"("latestTemplate":null,"templateUpdateAvailable":false,"offline":false,"needsSelection":false,)"
            R"("modelClientVersion":"claude"})");
  // Without a tool the list is an empty array, not null.
  EXPECT_EQ(claude_code_check_answer(std::nullopt)["installations"], Json::array());
}

}  // namespace
}  // namespace lumivane
