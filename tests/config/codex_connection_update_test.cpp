// update_connection for Codex: the address and key move, the catalog URL of
// native discovery, its restore record and the actor header follow the
// address, everything else keeps its bytes; the path the caller sends is only
// compared, never opened.
#include "config/codex_connection_update.h"

#include <gtest/gtest.h>

#include <string>

#include "codex_plan_fixture.h"
#include "config/codex_backups.h"
#include "config/codex_plan.h"
#include "store/file_store.h"
#include "config/native_catalog.h"
#include "support/toml/document.h"

namespace lumivane {
namespace {

using testing::CodexHome;
using testing::kOtherKey;
using testing::kRelayKey;

// Both are in normalised form, so appending "/models" or swapping one for the other gives the
// exact text expected on disk.
const std::string kOld = "https://old-relay.example/v1";
const std::string kNew = "https://new-relay.example/v1";

// The old address occurs three times: as base_url, at the start of the catalog URL and as the
// actor header. CRLF line ends, a trailing comment, a second header and an unrelated table are
// there so that a byte comparison notices a rewrite of anything else.
std::string config_text() {
  return "# mine\r\nmodel = \"gpt-5\"\r\nmodel_provider = \"custom\"\r\n\r\n"
         "[model_providers.custom]\r\n"
         "base_url = \"" + kOld + "\" # relay\r\n"
         "experimental_bearer_token = \"" + std::string(kRelayKey) + "\"\r\n"
         "model_catalog_url = \"" + kOld + "/models\"\r\n"
         "http_headers = { \"x-openai-actor-authorization\" = \"" + kOld + "\", \"X-Team\" = \"blue\" }\r\n"
         "\r\n[mcp_servers.docs]\r\ncommand = \"npx\"\r\n";
}

// The revision is taken from the file at the moment of the call, so call this after store; an
// update built earlier would be refused as stale.
CodexConnectionUpdate update_for(const CodexHome& home, std::string base_url, std::string key) {
  return CodexConnectionUpdate{home.config().string(), fingerprint_file(home.config()).value(), std::move(base_url),
                          std::move(key)};
}

// The backups folder does not exist until something is backed up, which counts as zero.
std::size_t backup_count(const CodexHome& home) {
  if (!std::filesystem::exists(home.codex.data_dir / "backups")) return 0;
  return list_codex_backups(home.codex.data_dir).value().size();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// ends too: "a" to "aa" in "ab" gives "aab" and resumes at index 2. The searched text must not be
// empty, since that is found at every position and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(CodexConnectionUpdate, TheAddressMovesWithItsCatalogUrlAndActorHeader) {
  CodexHome home;
  home.store(config_text());
  // The record carries the same catalog URL as the file. Were it left behind, record and
  // configuration would name different addresses.
  const NativeCatalogState record{"custom", kOld + "/models", std::nullopt, std::nullopt, std::nullopt};
  const auto record_path = native_catalog_state_path(home.codex).value();
  testing::write_bytes(record_path, serialize_native_catalog_state(record));
  const auto unrelated = home.folder() / "work.config.toml";
  testing::write_bytes(unrelated, "model = \"o3\"\n");
  // A pending plan was computed from the text before the update, so a successful update has to
  // discard it. An empty plan is enough to see that.
  home.codex.plans["pending"] = std::make_shared<ConfigPlan>();

  // The address is given with a bare slash and has to be stored as kNew, with /v1.
  auto update = update_for(home, "https://new-relay.example/", kOtherKey);
  auto done = update_codex_connection(home.codex, update);
  ASSERT_TRUE(done) << done.error();
  // The expected file is made by plain text substitution on the input, which leaves no room for
  // reformatting.
  std::string expected = replace_all(config_text(), kOld, kNew);
  expected = replace_all(expected, kRelayKey, kOtherKey);
  EXPECT_EQ(home.stored(), expected);
  auto moved = parse_native_catalog_state(home.codex).value();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->url, kNew + "/models");
  EXPECT_EQ(testing::read_bytes(unrelated), "model = \"o3\"\n");
  EXPECT_EQ(backup_count(home), 1u);
  EXPECT_TRUE(home.codex.plans.empty());
}

TEST(CodexConnectionUpdate, OnlyTheKeyLeavesTheAddressValuesAlone) {
  CodexHome home;
  home.store(config_text());
  // The two blanks before the key are trimmed before it is written.
  ASSERT_TRUE(update_codex_connection(home.codex, update_for(home, kOld, std::string("  ") + kOtherKey)));
  EXPECT_EQ(home.stored(), replace_all(config_text(), kRelayKey, kOtherKey));
}

// The catalog URL and the actor header follow the address just when they hold what the old address
// gives: kOld plus "/models", and kOld. Other values belong to the user and survive a move.
TEST(CodexConnectionUpdate, ValuesTheUserSetElsewhereStay) {
  CodexHome home;
  const std::string text = replace_all(replace_all(config_text(), "model_catalog_url = \"" + kOld + "/models\"",
                                                   "model_catalog_url = \"https://mine.example/models\""),
                                       "\"x-openai-actor-authorization\" = \"" + kOld + "\"",
                                       "\"x-openai-actor-authorization\" = \"me\"");
  home.store(text);
  ASSERT_TRUE(update_codex_connection(home.codex, update_for(home, kNew, kRelayKey)));
  // The searched text includes the key name, so the expected change is limited to base_url.
  EXPECT_EQ(home.stored(), replace_all(text, "base_url = \"" + kOld, "base_url = \"" + kNew));
}

// With nothing to change there is no write, and therefore no backup that would differ from
// nothing.
TEST(CodexConnectionUpdate, TheSameAddressAndKeyWriteNothing) {
  CodexHome home;
  home.store(config_text());
  ASSERT_TRUE(update_codex_connection(home.codex, update_for(home, kOld, kRelayKey)));
  EXPECT_EQ(home.stored(), config_text());
  EXPECT_EQ(backup_count(home), 0u);
}

TEST(CodexConnectionUpdate, RefusalsLeaveTheFileAsItWas) {
  CodexHome home;
  home.store(config_text());
  const auto other = home.folder() / "work.config.toml";
  testing::write_bytes(other, config_text());
  // The other file holds the same bytes as the configuration, so its fingerprint is the current
  // one. That case is refused by the path comparison alone, which shows that a matching revision
  // does not make up for a wrong path.
  struct Case {
    const char* name;
    CodexConnectionUpdate update;
    const char* message;
  } cases[] = {
      {"stale revision", {home.config().string(), fingerprint_contents(std::string("old")), kNew, kOtherKey},
       "配置文件已发生变化，请重新操作。"},
      {"another file", {other.string(), fingerprint_file(other).value(), kNew, kOtherKey},
       "配置文件已发生变化，请重新操作。"},
      {"bad address", update_for(home, "ftp://x", kOtherKey), "请输入有效的 API 地址。"},
      {"bad key", update_for(home, kNew, "sk-short"), "请提供有效的 API 密钥"},
  };
  for (const Case& c : cases) {
    auto done = update_codex_connection(home.codex, c.update);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error(), c.message) << c.name;
    EXPECT_EQ(home.stored(), config_text()) << c.name;
    EXPECT_EQ(testing::read_bytes(other), config_text()) << c.name;
  }
  // None of the refusals above got as far as making a backup.
  EXPECT_EQ(backup_count(home), 0u);

  // A top-level profile key means another file is in effect, and a file without a relay table has
  // no address to move. The first text puts the key in front, so it stays outside the tables.
  const std::pair<std::string, const char*> files[] = {
      {"profile = \"work\"\n" + config_text(), "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"model = \"o3\"\n", "请先完成 API 密钥配置。"},
  };
  for (const auto& [file, message] : files) {
    home.store(file);
    // The update is built after the store, so its revision is fresh and the refusal comes from the
    // content.
    auto done = update_codex_connection(home.codex, update_for(home, kNew, kOtherKey));
    ASSERT_FALSE(done) << message;
    EXPECT_EQ(done.error(), message);
    EXPECT_EQ(home.stored(), file);
  }
}

}  // namespace
}  // namespace lumivane
