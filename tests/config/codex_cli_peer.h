// The real Codex CLI from the npm registry as a test peer, installed once
// into the build tree (out/) and shared by the tests that use it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/json_reader.h"

namespace lumivane::testing {

inline std::filesystem::path codex_cli_peer_prefix() {
  return std::filesystem::path(LUMIVANE_BINARY_DIR) / "test-peers" / "codex-cli";
}

inline std::optional<std::string> codex_cli_peer_version() {
  std::ifstream in(codex_cli_peer_prefix() / "lib/node_modules/@openai/codex/package.json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto json = read_json(text.str());
  if (!json || !json->is_object() || !json->contains("version") || !(*json)["version"].is_string()) {
    return std::nullopt;
  }
  return (*json)["version"].get<std::string>();
}

// The installed version, installing first when needed; none when the
// registry cannot be reached. Test programs running side by side take turns
// through a lock file, and a finished install is moved into place whole.
inline std::optional<std::string> ensure_codex_cli_peer() {
  namespace fs = std::filesystem;
  const fs::path prefix = codex_cli_peer_prefix();
  fs::create_directories(prefix.parent_path());
  const int lock = ::open((prefix.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  auto version = codex_cli_peer_version();
  if (!version) {
    const fs::path scratch = prefix.string() + ".partial";
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    const std::string command = "timeout 240 npm install --global --no-audit --no-fund --loglevel=error --prefix '" +
                                scratch.string() + "' @openai/codex >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      fs::remove_all(prefix, ignored);
      fs::rename(scratch, prefix, ignored);
      version = codex_cli_peer_version();
    }
  }
  if (lock >= 0) ::close(lock);
  return version;
}

}  // namespace lumivane::testing
