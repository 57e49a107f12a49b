/*
 * Tests the helpers that read a Codex configuration as a TOML document: parsing with user-facing
 * messages, finding the relay provider by its address, and deciding which authentication headers
 * are removed. They work on text in memory, without files. Values of the wrong type or with an
 * unusable address count as absent and raise no error.
 */
#include "config/codex_document.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failed_with.h"

namespace lumivane {
namespace {

toml::Document parse_ok(std::string_view text) { return parse_config_toml(std::string(text)).value(); }

TEST(CodexDocument, ParseMessages) {
  // No text at all gives an empty document, so a missing file can go through the same steps as an
  // empty one.
  EXPECT_EQ(parse_config_toml(std::nullopt)->render(), "");
  // The byte 0xFF cannot occur in UTF-8. The TOML around it is complete, so the encoding check is
  // what answers.
  ASSERT_FAILED_WITH(parse_config_toml(std::string("a = \"\xFF\"")), "配置不是有效的 UTF-8 TOML。");
  ASSERT_FAILED_WITH(parse_config_toml(std::string("a = ")), "配置不是有效的 TOML，未修改任何配置。");
}

TEST(CodexDocument, RelayProviderByItsNormalisedAddress) {
  const toml::Document ordinary = parse_ok("[model_providers.custom]\nbase_url = \"https://relay.example/v1/\"\n");
  const toml::Document inline_table =
      parse_ok("model_providers = { custom = { base_url = \"https://relay.example\" } }\n");
  const toml::Document dotted = parse_ok("model_providers.custom.base_url = \"https://relay.example/v1\"\n");
  // Three ways to write the same nested key, with three spellings of the address, must give one
  // answer.
  for (const toml::Document* doc : {&ordinary, &inline_table, &dotted}) {
    EXPECT_EQ(read_provider_base_url(*doc, "custom"), "https://relay.example/v1");
    EXPECT_EQ(relay_provider_if_configured(*doc), "custom");
    EXPECT_EQ(find_relay_provider_id(*doc, "https://relay.example/v1"), "custom");
    EXPECT_EQ(find_relay_provider_id(*doc, "https://other.example/v1"), std::nullopt);
  }
  // The fourth text has a good address under another provider id: the lookup is for custom, not
  // for whichever table has an address.
  for (const char* text : {"[model_providers.custom]\nbase_url = \"ftp://relay.example\"\n",
                           "[model_providers.custom]\nbase_url = 42\n", "model_providers = 1\n",
                           "[model_providers.other]\nbase_url = \"https://relay.example\"\n", ""}) {
    EXPECT_EQ(relay_provider_if_configured(parse_ok(text)), std::nullopt) << text;
  }
  EXPECT_EQ(normalize_optional_base_url(std::nullopt), std::nullopt);
  EXPECT_EQ(normalize_optional_base_url("nope"), std::nullopt);
}

// Names are matched whole and without regard to case, with one exception: the exact lower-case
// actor header in http_headers stays, which is the spelling planning writes itself. In
// env_http_headers that spelling goes too.
TEST(CodexDocument, AuthHeadersToDrop) {
  struct Case {
    const char* table;
    const char* name;
    bool dropped;
  } cases[] = {
      {"http_headers", "AUTHORIZATION", true},
      {"http_headers", "X-OpenAI-Actor-Authorization", true},
      {"http_headers", "x-openai-actor-authorization", false},
      {"env_http_headers", "authorization", true},
      {"env_http_headers", "X-OpenAI-Actor-Authorization", true},
      {"env_http_headers", "x-openai-actor-authorization", true},
      {"http_headers", "x-custom", false},
      {"env_http_headers", "authorization2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_auth_header_to_drop(c.table, c.name), c.dropped) << c.table << c.name;
}

}  // namespace
}  // namespace lumivane
