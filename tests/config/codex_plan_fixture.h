// A Codex home in a scratch folder, the built-in templates and a real-world
// configuration full of user content, shared by the planning tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/temp_dir.h"
#include "config/templates.h"
#include "core/app_state.h"
#include "support/json_reader.h"

namespace lumivane::testing {

// The two keys differ in their text, so a test can tell which one ended up in a file.
inline constexpr const char* kRelayKey = "sk-relaykey-0123456789abcdef";
inline constexpr const char* kOtherKey = "sk-otherkey-0123456789abcdef";

// An unknown id gives JSON null and no error, so a misspelt id shows up later, where the template
// is used. The store is parsed again on each call and the result is a copy the test may change.
inline Json builtin_template(std::string_view id) {
  Json store = read_json(builtin_template_store_text()).value();
  for (const Json& candidate : store["templates"]) {
    if (candidate["id"] == id) return candidate;
  }
  return nullptr;
}
inline Json default_template() { return builtin_template("codex-default"); }
inline Json native_template() { return builtin_template("codex-native-catalog"); }

// The members build on each other in declaration order, temp, root, codex, and must stay in that
// order. The scratch folder lives as long as this object does.
struct CodexHome {
  TempDir temp;
  std::filesystem::path root = std::filesystem::canonical(temp.path());
  // Default and selected path are the same file until a test changes the selection.
  CodexState codex{root / "data", root / ".codex/config.toml", root / ".codex/config.toml", {}};

  // The data folder exists from the start but .codex does not, which is what tests of a missing
  // configuration rely on.
  CodexHome() { std::filesystem::create_directories(root / "data"); }
  // This stays the default path even after a test has pointed codex at another selected file, and
  // store and stored follow it.
  std::filesystem::path config() const { return root / ".codex/config.toml"; }
  std::filesystem::path folder() const { return root / ".codex"; }
  void store(std::string_view text) const {
    std::filesystem::create_directories(folder());
    write_bytes(config(), text);
  }
  std::string stored() const { return read_bytes(config()); }
};

// What people keep in their config.toml, with CRLF line breaks.
inline std::string real_world_config() {
  // The order matters: the planning test expects changes up to [model_providers.azure] and
  // compares the rest byte for byte, so new content that planning must not touch belongs below
  // that line. The custom table holds an env_key and an Authorization header that planning
  // removes, next to a header and a timeout it has to keep. The dash in the first line is there as
  // non-ASCII text.
  std::string text =
      "# Codex settings — keep the MCP servers!\n"
      "model = \"gpt-5-codex\"  # the model I use\n"
      "approval_policy = \"on-request\"\n"
      "sandbox_mode = 'workspace-write'\n"
      "model_provider = \"custom\"\n"
      "\n"
      "[model_providers.custom]\n"
      "name = \"Old relay\"\n"
      "# where the relay lives\n"
      "base_url = \"https://old-relay.example/v1\" # trailing note\n"
      "env_key = \"OLD_KEY\"\n"
      "stream_idle_timeout_ms = 300000\n"
      "http_headers = { \"Authorization\" = \"Bearer x\", \"X-Team\" = \"blue\" }\n"
      "\n"
      "[model_providers.azure]\n"
      "name = \"Azure\"\n"
      "base_url = \"https://example.openai.azure.com/openai\"\n"
      "query_params = { api-version = \"2025-04-01-preview\" }\n"
      "\n"
      "[mcp_servers.docs]\n"
      "command = \"npx\"\n"
      "args = [\"-y\", \"@example/docs-mcp\", \"--port\", \"3000\"]\n"
      "env = { \"DOCS_TOKEN\" = \"t0ken\" }\n"
      "\n"
      "[mcp_servers.fs]\n"
      "command = \"/usr/local/bin/fs-mcp\"\n"
      "startup_timeout_sec = 20\n"
      "\n"
      "[projects.\"/home/me/work/app\"]\n"
      "trust_level = \"trusted\"\n"
      "\n"
      "[profiles.fast]\n"
      "model = \"o4-mini\"\n"
      "model_reasoning_effort = \"low\"\n"
      "\n"
      "[tui]\n"
      "notifications = [\"agent-turn-complete\"]\n"
      "\n"
      "[[hooks.after]]\n"
      "run = \"echo done\"  # ring a bell\n"
      "\n"
      "[shell_environment_policy]\n"
      "inherit = \"core\"\n"
      "exclude = [\"AWS_*\", \"AZURE_*\"]\n";
  std::string crlf;
  // A carriage return goes in front of each line feed, "a\n" becoming "a\r\n". The text above must
  // therefore use bare line feeds, or the returns would double.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace lumivane::testing
