// update_connection for Claude Code: the two env entries change, an
// ANTHROPIC_API_KEY goes, every other key keeps its place, a stale revision
// or another path writes nothing.
#include "claude/claude_connection_update.h"

#include <gtest/gtest.h>

#include <string>

#include "claude/claude_backups.h"
#include "claude_home.h"
#include "store/file_store.h"

namespace lumivane {
namespace {

// The update accepts this key, while "sk-x" in the last refusal case below is turned down.
constexpr char kKey[] = "sk-update-0123456789abcdef";

TEST(ClaudeConnectionUpdate, SetsTheTwoEntriesAndKeepsTheRest) {
  testing::ClaudeHome home;
  std::filesystem::create_directories(home.settings.parent_path());
  const std::string before =
      "{\n  \"theme\": \"dark\",\n  \"env\": {\n    \"ANTHROPIC_AUTH_TOKEN\": \"sk-old-0123456789abcdef\",\n"
      "    \"ANTHROPIC_API_KEY\": \"sk-old-0123456789abcdef\",\n    \"KEEP\": \"1\"\n  },\n"
      "  \"permissions\": {\n    \"allow\": []\n  }\n}\n";
  testing::write_bytes(home.settings, before);
  // The revision stands for the bytes on disk, so it is taken after the file is written; an
  // earlier one would be refused as stale.
  const std::string revision = fingerprint_file(home.settings).value();
  auto done = update_claude_connection(home.paths, {home.settings.string(), revision, "https://relay.example", kKey});
  ASSERT_TRUE(done) << done.error();
  // The token is replaced in its own slot, the API key line disappears, and the address, which had
  // no slot, is appended after KEEP.
  EXPECT_EQ(testing::read_bytes(home.settings),
            "{\n  \"theme\": \"dark\",\n  \"env\": {\n    \"ANTHROPIC_AUTH_TOKEN\": \"" + std::string(kKey) +
                "\",\n    \"KEEP\": \"1\",\n    \"ANTHROPIC_BASE_URL\": \"https://relay.example\"\n  },\n"
                "  \"permissions\": {\n    \"allow\": []\n  }\n}\n");
  EXPECT_EQ(list_claude_backups(home.paths.backups_dir).value().size(), 1u);

  // The same values again: nothing written, no backup.
  const std::string now = fingerprint_file(home.settings).value();
  ASSERT_TRUE(update_claude_connection(home.paths, {home.settings.string(), now, "https://relay.example/v1", kKey}));
  EXPECT_EQ(list_claude_backups(home.paths.backups_dir).value().size(), 1u);
}

TEST(ClaudeConnectionUpdate, AMissingFileIsWrittenWithTheEnvOnly) {
  testing::ClaudeHome home;
  // Fingerprinting nullopt gives the revision of a file that does not exist. With no entries in
  // place, the address is written before the token; in the test above the token came first because
  // it already had a slot.
  auto done = update_claude_connection(
      home.paths, {home.settings.string(), fingerprint_contents(std::nullopt), "https://relay.example/v1", kKey});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(testing::read_bytes(home.settings), "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://relay.example\",\n"
                                                "    \"ANTHROPIC_AUTH_TOKEN\": \"" + std::string(kKey) + "\"\n  }\n}\n");
}

TEST(ClaudeConnectionUpdate, StaleOrForeignRevisionsWriteNothing) {
  testing::ClaudeHome home;
  std::filesystem::create_directories(home.settings.parent_path());
  testing::write_bytes(home.settings, "{}\n");
  const std::string revision = fingerprint_file(home.settings).value();
  const std::string elsewhere = (home.root / "other/settings.json").string();
  // Each case spoils one field of an otherwise good request: the revision of a missing file
  // although "{}\n" exists, another path with the right revision, an address without a scheme, and
  // a short key.
  struct Case {
    SettingsUpdate update;
    const char* message;
  } cases[] = {
      {{home.settings.string(), fingerprint_contents(std::nullopt), "https://relay.example", kKey},
       "配置在操作期间已变化，请重新读取后重试。"},
      {{elsewhere, revision, "https://relay.example", kKey}, "配置在操作期间已变化，请重新读取后重试。"},
      {{home.settings.string(), revision, "relay", kKey}, "请输入有效的 API 地址。"},
      {{home.settings.string(), revision, "https://relay.example", "sk-x"}, "请提供有效的 API 密钥"},
  };
  for (const Case& c : cases) {
    auto done = update_claude_connection(home.paths, c.update);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error(), c.message);
    EXPECT_EQ(testing::read_bytes(home.settings), "{}\n");
  }
}

}  // namespace
}  // namespace lumivane
