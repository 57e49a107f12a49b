/*
 * Reads the relay connection out of a Codex configuration in two ways: as a JSON summary, and as a
 * checked address and key ready for use. Each test writes a small TOML file into a scratch home
 * and compares what comes back. Addresses are compared in normalised form, and a stored key is
 * released just for the address it was stored with. The summary reports a key as a yes or no.
 */
#include "config/codex_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failed_with.h"
#include "common/temp_dir.h"
#include "store/file_store.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kKey = "sk-stored-key-0123456789";

// Members are initialised in declaration order and each needs the one before: root is taken from
// temp, paths from root. Default and selected path start out equal; a test that wants a profile
// builds its own paths.
struct Home {
  TempDir temp;
  fs::path root = fs::canonical(temp.path());
  CodexConfigPaths paths{root / ".codex/config.toml", root / ".codex/config.toml"};
  // The .codex folder appears with the first store, so a test that skips this call sees neither
  // folder nor file.
  void store(std::string_view text) {
    fs::create_directories(root / ".codex");
    testing::write_bytes(paths.default_config_path, text);
  }
};

TEST(CodexConnection, SummaryOfAMissingFile) {
  Home home;
  // Comparing whole dumps fixes the set of fields as well as their values: an extra field in the
  // summary fails here. A missing file still has a revision, which gives a later write something
  // to compare.
  EXPECT_EQ(read_codex_connection(home.paths)->dump(),
            Json({{"file", home.paths.default_config_path.string()},
                  {"revision", fingerprint_contents(std::nullopt)},
                  {"baseUrl", nullptr},
                  {"model", nullptr},
                  {"serviceTier", nullptr},
                  {"hasKey", false},
                  {"modelChannel", "api"},
                  {"supportsWebsockets", true},
                  {"keepOfficialLogin", false},
                  {"platform", "linux"}})
                .dump());
}

TEST(CodexConnection, SummaryOfStoredFiles) {
  Home home;
  // service_tier is a number here, so the summary gives null instead of failing. The relay table
  // is still read although model_provider names openai, and its address gains the /v1 ending.
  const std::string full = std::string("# mine\nmodel = \"gpt-5\"\nmodel_provider = \"openai\"\nservice_tier = 7\n") +
                           "[model_providers.custom]\nbase_url = \"https://relay.example/\"\n" +
                           "experimental_bearer_token = \"" + kKey + "\"\nsupports_websockets = false\n" +
                           "requires_openai_auth = true\n";
  home.store(full);
  Json summary = read_codex_connection(home.paths).value();
  EXPECT_EQ(summary["revision"], fingerprint_contents(full));
  EXPECT_EQ(summary["baseUrl"], "https://relay.example/v1");
  EXPECT_EQ(summary["model"], "gpt-5");
  EXPECT_EQ(summary["serviceTier"], nullptr);
  EXPECT_EQ(summary["hasKey"], true);
  EXPECT_EQ(summary["modelChannel"], "official");
  EXPECT_EQ(summary["supportsWebsockets"], false);
  EXPECT_EQ(summary["keepOfficialLogin"], true);

  // A relay table without a valid address hides everything it holds.
  home.store(std::string("service_tier = \"whatever\"\nmodel = \"a b\"\n[model_providers.custom]\n") +
             "base_url = \"not a url\"\nexperimental_bearer_token = \"" + kKey + "\"\nsupports_websockets = false\n");
  summary = read_codex_connection(home.paths).value();
  // service_tier lies outside the relay table and passes as any string would. The model is dropped
  // for its own value, which contains a space.
  EXPECT_EQ(summary["serviceTier"], "whatever");
  EXPECT_EQ(summary["model"], nullptr);
  EXPECT_EQ(summary["hasKey"], false);
  EXPECT_EQ(summary["supportsWebsockets"], true);
  // Equal text in the file does not help: the requested address must be valid by itself before a
  // stored key is considered.
  ASSERT_FAILED_WITH(resolve_codex_api_key(home.paths, "", "not a url"), "请输入有效的 API 地址。");

  // A stored key has to pass the key check too; this one has four characters, where kKey has 24.
  home.store("[model_providers.custom]\nbase_url = \"https://relay.example\"\nexperimental_bearer_token = \"sk-x\"\n");
  EXPECT_EQ(read_codex_connection(home.paths).value()["hasKey"], false);

  home.store("a = ");
  ASSERT_FAILED_WITH(read_codex_connection(home.paths), "配置不是有效的 TOML，未修改任何配置。");
}

TEST(CodexConnection, StoredKeyOnlyForItsOwnAddress) {
  Home home;
  home.store(std::string("[model_providers.custom]\nbase_url = \"https://relay.example/v1/\"\n") +
             "experimental_bearer_token = \" " + kKey + " \"\n");
  Result<RelayConnection> same = resolve_codex_api_key(home.paths, "", "https://relay.example");
  ASSERT_TRUE(same.has_value()) << same.error();
  EXPECT_EQ(same->base_url, "https://relay.example/v1");
  EXPECT_EQ(same->api_key, kKey);
  EXPECT_EQ(same->model, "");
  // A key exists but belongs to another address, so the message asks for the key of this one. With
  // no key stored at all the message below is a different one.
  ASSERT_FAILED_WITH(resolve_codex_api_key(home.paths, "", "https://other.example"), "请输入此地址对应的密钥。");
  EXPECT_EQ(resolve_codex_api_key(home.paths, "  sk-typed-key-0123456789 ", "https://other.example")->api_key,
            "sk-typed-key-0123456789");
  // Blanks are not the same as empty. The stored key would fit this address, yet it is used just
  // for an empty string.
  ASSERT_FAILED_WITH(resolve_codex_api_key(home.paths, "   ", "https://relay.example"), "请提供有效的 API 密钥");

  home.store("[model_providers.custom]\nbase_url = \"https://relay.example\"\n");
  ASSERT_FAILED_WITH(resolve_codex_api_key(home.paths, "", "https://relay.example"), "请提供有效的 API 密钥");
  // A typed key never needs the file.
  home.store("broken = ");
  EXPECT_TRUE(resolve_codex_api_key(home.paths, kKey, "https://relay.example").has_value());
  // An empty key has to come from the file, so here the parse error reaches the caller.
  ASSERT_FAILED_WITH(resolve_codex_api_key(home.paths, "", "https://relay.example"),
                     "配置不是有效的 TOML，未修改任何配置。");
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

TEST(CodexConnection, ASelectedProfileFileIsTheOneRead) {
  Home home;
  home.store("model = \"from-default\"\n");
  testing::write_bytes(home.root / ".codex/work.config.toml", "model = \"from-profile\"\n");
  CodexConfigPaths profile{home.paths.default_config_path, home.root / ".codex/work.config.toml"};
  Json summary = read_codex_connection(profile).value();
  EXPECT_EQ(summary["file"], (home.root / ".codex/work.config.toml").string());
  EXPECT_EQ(summary["model"], "from-profile");
  // The default file still exists and is readable; a selection that fails must not fall back to
  // it.
  profile.selected_config_path = home.root / "elsewhere/work.config.toml";
  ASSERT_FAILED_WITH(read_codex_connection(profile), "选择的配置目录不存在。");
}

}  // namespace
}  // namespace lumivane
