// The wallet page, Claude Code's setup guide and the ChatGPT installer through
// the driver, with a stand-in URL handler that records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/driver_session.h"
#include "common/fake_url_launcher.h"
#include "common/temp_dir.h"
#include "network/windows_installer.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::FakeUrlLauncher;
using Calls = std::vector<std::vector<std::string>>;

// Checks which address the installer and wallet commands open, and what they answer when opening
// fails. `run` starts the driver with a fake URL handler that returns chosen exit codes and
// records its arguments, then gives back both the answers and the recorded calls. For the ChatGPT
// installer a fake PowerShell also plays the Store probe, whose output decides between the Store
// page and the direct download.
const std::string kDirect = chatgpt_direct_download_url();
const std::string kInstallerFailed = "无法打开安装入口，请用浏览器访问 " + kDirect;

Json ok_null(int id) { return Json{{"id", id}, {"ok", true}, {"value", nullptr}}; }
Json error(int id, const std::string& message) { return Json{{"id", id}, {"ok", false}, {"error", message}}; }

// A Windows PowerShell under a scratch SystemRoot that checks how the Store
// probe is run and prints `output`.
fs::path fake_powershell(const fs::path& root, const std::string& output) {
  const fs::path program = root / "System32/WindowsPowerShell/v1.0/powershell.exe";
  fs::create_directories(program.parent_path());
  // The expected script is kept in a file so that cmp can compare it byte for byte with the fourth
  // argument, without any shell quoting.
  testing::write_bytes(root / "probe-script", std::string(store_probe_script()));
  testing::write_bytes(program, "#!/bin/sh\n"
                                "[ \"$#\" = 4 ] && [ \"$1\" = -NoProfile ] && [ \"$2\" = -NonInteractive ] && "
                                "[ \"$3\" = -Command ] || exit 9\n"
                                "printf '%s' \"$4\" | cmp -s - '" + (root / "probe-script").string() + "' || exit 8\n"
                                "echo called >> '" + (root / "probe-runs").string() + "'\n"
                                "printf '" + output + "'\n");
  ::chmod(program.c_str(), 0755);
  return root;
}

struct Run {
  std::map<int, Json> answers;
  Calls calls;
};

// launcher_codes are the handler's exit codes in the order of its launches; a single code serves
// for all of them. `env` is taken by value because the handler's path is added to it.
Run run(const std::vector<Json>& commands, std::vector<int> launcher_codes, std::vector<std::string> env = {}) {
  FakeUrlLauncher launcher(std::move(launcher_codes));
  testing::TempDir temp;
  const fs::path home = temp / "home";
  fs::create_directories(home);
  env.push_back("LUMIVANE_TEST_URL_LAUNCHER=" + (launcher.program_dir() / "open-url").string());
  Run out;
  out.answers = testing::run_driver(temp.path(), home, commands, env).answers;
  // Read after the driver has returned and while the launcher still exists, so the record is
  // complete.
  out.calls = launcher.calls();
  return out;
}

TEST(InstallersDriver, PagesOpenInTheDefaultHandler) {
  auto opened = run({cmd("open_wallet"), cmd("open_claude_installer"),
                     cmd("open_chatgpt_installer", {{"directDownload", true}}), cmd("open_chatgpt_installer")},
                    {0});
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(opened.answers[id], ok_null(id));
  // Without a Windows system folder the Store road finds nothing.
  EXPECT_EQ(opened.calls, (Calls{{wallet_url()}, {claude_code_guide_url()}, {kDirect}, {kDirect}}));
  EXPECT_TRUE(wallet_url().ends_with("/wallet"));
  EXPECT_TRUE(claude_code_guide_url().ends_with("/docs/en/setup"));
  EXPECT_TRUE(kDirect.ends_with("/installer/download/9PLM9XGG6VKS?cid=website_cta_psi"));

  auto failed = run({cmd("open_wallet"), cmd("open_claude_installer"), cmd("open_chatgpt_installer")}, {1});
  EXPECT_EQ(failed.answers[1], error(1, "无法打开充值页面。"));
  EXPECT_EQ(failed.answers[2], error(2, "无法打开 Claude Code 安装指南。"));
  EXPECT_EQ(failed.answers[3], error(3, kInstallerFailed));
}

TEST(InstallersDriver, StoreProbeDecidesBetweenTheStorePageAndTheDirectDownload) {
  struct Case {
    std::string probe_output;
    std::vector<int> launcher_codes;
    Json direct_download;
    Calls calls;
    bool succeeds;
    bool probed;
  };
  // The output is trimmed and then compared with case: "  available  " opens the Store page,
  // "Available" does not. With codes {1, 0} the Store page fails and the direct download succeeds,
  // so the call is ok; with {1, 1} both fail and the answer is the error.
  const Case cases[] = {
      {"available\\r\\n", {0}, nullptr, {{kChatGptStoreUrl}}, true, true},
      {"  available  ", {0}, false, {{kChatGptStoreUrl}}, true, true},
      {"", {0}, nullptr, {{kDirect}}, true, true},
      {"Available", {0}, nullptr, {{kDirect}}, true, true},
      {"available", {0}, true, {{kDirect}}, true, false},
      // A Store page that fails falls back; only the last failure counts.
      {"available", {1, 0}, nullptr, {{kChatGptStoreUrl}, {kDirect}}, true, true},
      {"available", {1, 1}, nullptr, {{kChatGptStoreUrl}, {kDirect}}, false, true},
  };
  for (const Case& c : cases) {
    // A new system folder for each case, so a probe-runs file can only come from this case.
    testing::TempDir windows;
    fake_powershell(windows.path(), c.probe_output);
    Json args = Json::object();
    // Null stands for leaving the argument out, which is a different case from sending false.
    if (!c.direct_download.is_null()) args["directDownload"] = c.direct_download;
    auto result = run({cmd("open_chatgpt_installer", args)}, c.launcher_codes,
                      {"SystemRoot=" + windows.path().string()});
    EXPECT_EQ(result.answers[1], c.succeeds ? ok_null(1) : error(1, kInstallerFailed)) << c.probe_output;
    EXPECT_EQ(result.calls, c.calls) << c.probe_output;
    // The file exists only if the fake accepted its arguments. With directDownload true it must be
    // absent, because the probe is skipped altogether.
    EXPECT_EQ(fs::exists(windows / "probe-runs"), c.probed) << c.probe_output;
  }
}

}  // namespace
}  // namespace lumivane
