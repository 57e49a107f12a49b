/*
 * Checks how a relay connection and a JSON template are written into TOML config text: by full
 * rewrites, by merging settings directly, and by switching the speed. The rewrite tests mostly go
 * through one helper that folds success and failure into a single string, so one comparison covers
 * both outcomes. The merge and speed tests parse a document, change it in place and compare the
 * rendered text, which also pins comments, key order and blank lines.
 */
#include "config/relay_provider.h"

#include <gtest/gtest.h>

#include <string>

#include "codex_plan_fixture.h"
#include "common/failed_with.h"

namespace lumivane {
namespace {

using testing::default_template;
using testing::kRelayKey;
using testing::native_template;

const Connection kRelay{"https://relay.example/v1", kRelayKey, "gpt-5"};

// Returns the new text, or the error behind an "ERROR: " prefix, so an unexpected refusal shows
// its message in the failing comparison. The parameter order differs from the call below: official
// comes second here but last there.
std::string rewrite(std::string_view text, bool official = false, const Json& tmpl = default_template(),
                    bool keep_login = false) {
  auto result = rewrite_relay_provider(text, kRelay, keep_login, tmpl, official);
  return result ? *result : "ERROR: " + result.error();
}

TEST(RelayProvider, EmptyFileGetsTheTemplateInItsOrder) {
  // The root keys have to stand before the table header, since TOML would count a later key as
  // part of [model_providers.custom]. The relay address is written twice, as base_url and as the
  // value of the actor header.
  EXPECT_EQ(rewrite(""),
            std::string("model_provider = \"custom\"\n"
                        "model = \"gpt-5\"\n"
                        "model_reasoning_effort = \"high\"\n"
                        "\n"
                        "[model_providers.custom]\n"
                        "name = \"OpenAI\"\n"
                        "base_url = \"https://relay.example/v1\"\n"
                        "wire_api = \"responses\"\n"
                        "requires_openai_auth = false\n"
                        "supports_websockets = true\n"
                        "experimental_bearer_token = \"") +
                kRelayKey +
                "\"\n"
                "http_headers = { x-openai-actor-authorization = \"https://relay.example/v1\" }\n");
}

TEST(RelayProvider, RefusalsAndConflicts) {
  // Each message is the error without the prefix that the helper adds. The marker "ERROR-none"
  // stands for the one row that must succeed.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"profile = \"work\"\n", "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"[profile]\nx = 1\n", "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"model_providers = \"custom\"\n", "model_providers 必须是 TOML 表。"},
      {"[model_providers]\ncustom = 5\n", "custom 必须是 TOML 表。"},
      {"[model_providers.custom]\nhttp_headers = \"x\"\n", "请求头必须是 TOML 表。"},
      {"[model_providers.custom]\nenv_http_headers = [1]\n", "请求头必须是 TOML 表。"},
      {"[[model_providers.custom]]\nname = \"x\"\n", "custom 必须是 TOML 表。"},
      {"model_providers = { custom = { http_headers = 1 } }\n", "请求头必须是 TOML 表。"},
      {"[model_providers.custom]\nbase_url = \"https://r.example\"\n[model_providers.custom.http_headers]\n"
       "x-openai-actor-authorization = { nested = 1 }\n",
       "ERROR-none"},
      {"a = ", "配置不是有效的 TOML，未修改任何配置。"},
  };
  for (const Case& c : cases) {
    std::string got = rewrite(c.text);
    if (std::string(c.message) == "ERROR-none") {
      // A header value that was a table is replaced by the address.
      EXPECT_NE(got.find("x-openai-actor-authorization = \"https://relay.example/v1\""), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, std::string("ERROR: ") + c.message) << c.text;
    }
  }
  // Only the scheme of the address changes, so the key and the model cannot cause the refusal.
  Connection bad = kRelay;
  bad.base_url = "ftp://relay.example";
  ASSERT_FAILED_WITH(rewrite_relay_provider("", bad, false, default_template(), false), "请输入有效的 API 地址。");
  ASSERT_FAILED_WITH(rewrite_relay_provider("", kRelay, false, Json::object(), false),
                     "远端配置格式无效，已保留现有配置。");
}

TEST(RelayProvider, MergeValueRules) {
  struct Case {
    const char* doc;
    // A null or an array is refused as a field, while 1.5 and 18446744073709551615 are refused as
    // numbers. The latter is 2^64-1, above 9223372036854775807, the largest signed 64-bit integer.
    Json settings;
    const char* message;
  } cases[] = {
      {"", Json{{"a", nullptr}}, "模板字段无效。"},
      {"", Json{{"a", Json::array()}}, "模板字段无效。"},
      {"", Json{{"a", 1.5}}, "模板数值无效。"},
      {"", Json{{"a", 18446744073709551615ULL}}, "模板数值无效。"},
      {"features = \"on\"\n", Json{{"features", {{"fast_mode", true}}}}, "配置字段类型冲突，请先检查原文件。"},
      {"[[features]]\n", Json{{"features", {{"fast_mode", true}}}}, "配置字段类型冲突，请先检查原文件。"},
  };
  for (const Case& c : cases) {
    auto doc = toml::Document::parse(c.doc).value();
    ASSERT_FAILED_WITH(merge_settings_into_toml(doc, c.settings), c.message) << c.settings.dump();
  }
  auto doc = toml::Document::parse("n = 1 # count\n[t]\nk = 1\n").value();
  // A number may replace a whole table: [t] and its k vanish and t = 7 is written. The reverse is
  // refused, as the "features" cases above show. Replacing n in place keeps its trailing comment,
  // and the largest 64-bit value passes unchanged.
  ASSERT_TRUE(merge_settings_into_toml(doc, Json{{"n", 9223372036854775807LL}, {"t", 7}, {"m", -3}}));
  EXPECT_EQ(doc.render(), "n = 9223372036854775807 # count\nt = 7\nm = -3\n");
}

TEST(RelayProvider, UserContentOfTheRelayTableSurvives) {
  // The input mixes three kinds of content: settings the rewrite must replace, settings it must
  // drop because they carry another way to sign in, and settings of the user that must stay.
  const std::string text =
      "# top\n"
      "model = \"old\" # mine\n"
      "[model_providers.custom]\n"
      "# the address\n"
      "base_url = \"https://old.example\"   # after\n"
      "env_key = \"X\"\n"
      "env_key_instructions = \"set it\"\n"
      "auth = { command = \"x\" }\n"
      "stream_idle_timeout_ms = 300000\n"
      "supports_websockets = false\n"
      "[model_providers.custom.env_http_headers]\n"
      "AUTHORIZATION = \"A\"\n"
      "X-OpenAI-Actor-Authorization = \"B\"\n"
      "X-Keep = \"K\"\n";
  // Existing keys keep their place and comments, and new keys follow the last one of their table.
  // The env_key pair and auth are gone. supports_websockets stays false although the template has
  // true. Header names match in any letter case, so AUTHORIZATION is removed while X-Keep stays.
  EXPECT_EQ(rewrite(text),
            std::string("# top\n"
                        "model = \"gpt-5\" # mine\n"
                        "model_provider = \"custom\"\n"
                        "model_reasoning_effort = \"high\"\n"
                        "[model_providers.custom]\n"
                        "# the address\n"
                        "base_url = \"https://relay.example/v1\"   # after\n"
                        "stream_idle_timeout_ms = 300000\n"
                        "supports_websockets = false\n"
                        "name = \"OpenAI\"\n"
                        "wire_api = \"responses\"\n"
                        "requires_openai_auth = false\n"
                        "experimental_bearer_token = \"") +
                kRelayKey +
                "\"\n"
                "http_headers = { x-openai-actor-authorization = \"https://relay.example/v1\" }\n"
                "[model_providers.custom.env_http_headers]\n"
                "X-Keep = \"K\"\n");
}

TEST(RelayProvider, OfficialChannel) {
  std::string text = rewrite("model_catalog_json = \"/mine.json\"\n", /*official=*/true, native_template(), true);
  EXPECT_NE(text.find("model_provider = \"openai\""), std::string::npos) << text;
  EXPECT_NE(text.find("base_url = \"https://relay.example/v1\""), std::string::npos);
  EXPECT_NE(text.find(std::string("experimental_bearer_token = \"") + kRelayKey), std::string::npos);
  EXPECT_NE(text.find("requires_openai_auth = true"), std::string::npos);
  // The official channel leaves out both catalog keys, yet the user's own model_catalog_json is
  // kept.
  EXPECT_EQ(text.find("model_catalog_url"), std::string::npos);
  EXPECT_EQ(text.find("api_key_model_discovery"), std::string::npos);
  EXPECT_NE(text.find("model_catalog_json = \"/mine.json\""), std::string::npos);

  // The same template on the relay channel does write both keys, so their absence above is not due
  // to the template. The catalog address is the base address plus "/models".
  std::string relay = rewrite("", false, native_template());
  EXPECT_NE(relay.find("model_catalog_url = \"https://relay.example/v1/models\""), std::string::npos) << relay;
  EXPECT_NE(relay.find("api_key_model_discovery = true"), std::string::npos);
}

TEST(RelayProvider, Speed) {
  auto doc = toml::Document::parse("[features]\nfast_mode = true\n").value();
  // Standard speed sets only the tier and leaves an existing fast_mode = true alone.
  ASSERT_TRUE(apply_speed_setting(doc, Speed::standard));
  EXPECT_EQ(render_toml_document(doc), "service_tier = \"default\"\n\n[features]\nfast_mode = true\n");
  doc = toml::Document::parse("service_tier = \"flex\" # tier\n").value();
  // Fast speed needs both the tier and the feature flag, so the missing [features] table is
  // created. The old tier "flex" is overwritten without losing its comment.
  ASSERT_TRUE(apply_speed_setting(doc, Speed::fast));
  EXPECT_EQ(render_toml_document(doc), "service_tier = \"fast\" # tier\n\n[features]\nfast_mode = true\n");
  doc = toml::Document::parse("features = \"x\"\n").value();
  ASSERT_FAILED_WITH(apply_speed_setting(doc, Speed::fast), "配置字段类型冲突，请先检查原文件。");
}

}  // namespace
}  // namespace lumivane
