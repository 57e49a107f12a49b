// Detection against the real Codex CLI from the npm registry, installed once
// into out/ (a fresh build tree installs it again). Without the registry the
// test is skipped and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/runtime_detection.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

const fs::path kPeer = fs::path(LUMIVANE_BINARY_DIR) / "test-peers" / "codex-cli";

std::optional<std::string> installed_version() {
  std::ifstream in(kPeer / "lib/node_modules/@openai/codex/package.json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto json = read_json(text.str());
  if (!json || !json->contains("version") || !(*json)["version"].is_string()) return std::nullopt;
  return (*json)["version"].get<std::string>();
}

// Installs into a scratch folder and moves it into place, so an interrupted
// install never looks like a finished one.
bool install_peer() {
  const fs::path scratch = kPeer.string() + ".partial";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  fs::create_directories(kPeer.parent_path());
  const std::string command = "timeout 240 npm install --global --no-audit --no-fund --loglevel=error --prefix '" +
                              scratch.string() + "' @openai/codex >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  fs::remove_all(kPeer, ignored);
  fs::rename(scratch, kPeer, ignored);
  return !ignored;
}

TEST(CodexCliPeer, DetectionReadsTheInstalledVersion) {
  if (!installed_version() && !install_peer()) {
    GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry; "
                    "is the registry reachable?";
  }
  const auto expected = installed_version();
  ASSERT_TRUE(expected);

  const fs::path home = fs::temp_directory_path() / ("lumivane-peer-home-" + std::to_string(::getpid()));
  fs::create_directories(home);
  std::map<std::string, std::string> env{{"HOME", home.string()}};
  DetectionHost host = default_detection_host();
  host.getenv = [&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };

  // The npm shim on PATH (a Node script that starts the native program).
  env["PATH"] = (kPeer / "bin").string();
  auto on_path = detect_codex_installations(host);
  ASSERT_TRUE(on_path) << on_path.error();
  ASSERT_EQ(on_path->installations.size(), 1u);
  EXPECT_EQ(on_path->installations[0].id, "cli");
  EXPECT_EQ(on_path->installations[0].runtime_version, *expected);

  // Not on PATH, but npm's configured global prefix.
  env["PATH"] = (home / "empty").string();
  std::ofstream(home / ".npmrc") << "prefix=" << kPeer.string() << "\n";
  auto in_prefix = detect_codex_installations(host);
  ASSERT_TRUE(in_prefix) << in_prefix.error();
  ASSERT_EQ(in_prefix->installations.size(), 1u);
  EXPECT_EQ(in_prefix->installations[0].runtime_version, *expected);
  fs::remove_all(home);
}

}  // namespace
}  // namespace lumivane
