// Detection against the real Codex CLI from the npm registry, installed once
// into out/ (a fresh build tree installs it again). Without the registry the
// test is skipped and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/codex_cli_peer.h"
#include "config/runtime_detection.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

TEST(CodexCliPeer, DetectionReadsTheInstalledVersion) {
  const auto expected = testing::ensure_codex_cli_peer();
  if (!expected) {
    GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry; "
                    "is the registry reachable?";
  }
  const fs::path kPeer = testing::codex_cli_peer_prefix();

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
