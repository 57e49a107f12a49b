/*
 * Checks the Claude settings functions on text and Json values in memory, without touching a file.
 * Text, or nullopt for a missing file, is parsed into a document; apply_claude_env returns it with
 * the connection written into env; rendering turns it back into text, and summarize_claude_env
 * gives a masked view for display. Many checks compare whole dumps, so member order counts as much
 * as values, and refusals are compared by their exact message.
 */
#include "claude/claude_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failed_with.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

const ClaudeEnvConnection kConnection{"https://relay.example/v1/", "sk-test-key-0123456789", "claude-main-1"};

// A parse failure is recorded without stopping the test; the empty object merely gives the caller
// something to go on with.
Json parse_ok(std::string_view text) {
  Result<Json> parsed = parse_claude_settings(std::string(text));
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Json::object());
}

std::string render_ok(const Json& doc) {
  Result<std::string> text = render_claude_settings_json(doc);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(ClaudeSettings, MissingFileBecomesEnvWithTheSixKeysInOrder) {
  Result<Json> doc = parse_claude_settings(std::nullopt);
  ASSERT_TRUE(doc.has_value());
  // Parsing nullopt gives a document without env, which this call has to create. No tier is named,
  // so all three tiers take the main model.
  Result<Json> applied = apply_claude_env(*doc, kConnection, {});
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(render_ok(*applied),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://relay.example\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-test-key-0123456789\",\n"
            "    \"ANTHROPIC_MODEL\": \"claude-main-1\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"claude-main-1\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"claude-main-1\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"claude-main-1\"\n"
            "  }\n"
            "}\n");
}

// An ANTHROPIC_API_KEY (a key for the old address) goes; the rest keep their order.
TEST(ClaudeSettings, ExistingKeysKeepTheirPlaceNewOnesAreAppended) {
  Json doc = parse_ok(R"({"model":"x","env":{"ANTHROPIC_MODEL":"old","ANTHROPIC_API_KEY":"sk-old","MY_OWN":"1"}})");
  Result<Json> applied = apply_claude_env(std::move(doc), kConnection, {});
  ASSERT_TRUE(applied.has_value());
  // ANTHROPIC_MODEL stays first with its new value and MY_OWN moves up behind it once the API key
  // is gone. The five missing keys follow in the order of the test above, skipping the model,
  // which already has a place.
  EXPECT_EQ(applied->dump(),
            R"({"model":"x","env":{"ANTHROPIC_MODEL":"claude-main-1","MY_OWN":"1",)"
            R"("ANTHROPIC_BASE_URL":"https://relay.example","ANTHROPIC_AUTH_TOKEN":"sk-test-key-0123456789",)"
            R"("ANTHROPIC_DEFAULT_OPUS_MODEL":"claude-main-1","ANTHROPIC_DEFAULT_SONNET_MODEL":"claude-main-1",)"
            R"("ANTHROPIC_DEFAULT_HAIKU_MODEL":"claude-main-1"}})");
}

// A settings file as users really have them: only the named env members
// change; every other member keeps its value and its place.
TEST(ClaudeSettings, RichUserContentSurvivesUnchanged) {
  // The raw string needs its own delimiter because the permission entries contain a parenthesis
  // followed by a quote, which would end a plain one. The members mix integers, a fraction, a
  // number beyond 32 bits, null, empty containers and non-ASCII text.
  const std::string original = R"json({
  "$schema": "https://json.schemastore.org/claude-code-settings.json",
  "permissions": {"allow": ["Bash(npm run test:*)", "Read(~/.zshrc)"], "deny": [], "defaultMode": "acceptEdits"},
  "env": {"HTTPS_PROXY": "http://127.0.0.1:7890", "ANTHROPIC_AUTH_TOKEN": "sk-old-key-000000000", "注释": "中文 ✓"},
  "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "echo \"hi\" \\ ok"}]}]},
  "enabledPlugins": {"formatter@market": true, "linter@market": false},
  "cleanupPeriodDays": 30, "ratio": 0.25, "big": 12345678901234, "nothing": null, "empty": {}, "list": [],
  "unknownFutureKey": {"nested": [1, 2.5, "three", {"deep": true}]}
})json";
  Result<Json> applied = apply_claude_env(parse_ok(original), kConnection, {.opus = "claude-opus-x"});
  ASSERT_TRUE(applied.has_value());
  JsonReadResult reread = read_json(render_ok(*applied));
  ASSERT_TRUE(reread.has_value());

  // The expectation is the original with the same edits made by hand. The token keeps its slot,
  // and the other five are appended, so the order of these assignments must match the order in
  // which apply_claude_env adds them.
  Json expected = parse_ok(original);
  Json& env = expected["env"];
  env["ANTHROPIC_AUTH_TOKEN"] = "sk-test-key-0123456789";
  env["ANTHROPIC_BASE_URL"] = "https://relay.example";
  env["ANTHROPIC_MODEL"] = "claude-main-1";
  env["ANTHROPIC_DEFAULT_OPUS_MODEL"] = "claude-opus-x";
  env["ANTHROPIC_DEFAULT_SONNET_MODEL"] = "claude-main-1";
  env["ANTHROPIC_DEFAULT_HAIKU_MODEL"] = "claude-main-1";
  // dump() compares member order and number types as well as values.
  EXPECT_EQ(reread->dump(), expected.dump());
  // Looked up in the rendered text, because after rereading, an escaped and a literal character
  // would be the same.
  EXPECT_NE(render_ok(*applied).find("\"注释\": \"中文 ✓\""), std::string::npos) << "non-ASCII written as UTF-8";
}

TEST(ClaudeSettings, RefusesWhatIsNotAnObjectDocument) {
  // 129 nested arrays are one level over the limit. In the accepted text the outer object counts
  // as a level too: 1 + 127 = 128.
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::string deep_enough = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
  // The first three texts are valid JSON of the wrong shape; the rest fail as JSON: a byte order
  // mark, trailing text, a byte that is not UTF-8, nothing at all, and too much depth. Empty text
  // is thus refused although a missing file is accepted. too_deep is an array as well, yet gets
  // the JSON message, so parsing is judged before shape.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {R"({"env":null})", "settings.json 和 env 必须是 JSON 对象。"},
      {R"({"env":"x"})", "settings.json 和 env 必须是 JSON 对象。"},
      {R"([1,2])", "settings.json 和 env 必须是 JSON 对象。"},
      {"\xEF\xBB\xBF{}", "配置不是有效的 JSON，未修改任何配置。"},
      {"{} x", "配置不是有效的 JSON，未修改任何配置。"},
      {"{\"a\":\"\xFF\"}", "配置不是有效的 JSON，未修改任何配置。"},
      {"", "配置不是有效的 JSON，未修改任何配置。"},
      {too_deep, "配置不是有效的 JSON，未修改任何配置。"},
  };
  for (const Case& c : cases) {
    Result<Json> parsed = parse_claude_settings(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 20);
    EXPECT_EQ(parsed.error(), c.message) << c.text.substr(0, 20);
  }
  EXPECT_TRUE(parse_claude_settings(deep_enough).has_value()) << "128 levels are within the limit";
  // Surrounding white space is allowed, unlike the trailing "x" refused above.
  EXPECT_TRUE(parse_claude_settings(std::string(" {} \n")).has_value());
}

TEST(ClaudeSettings, TierModelsAndTheOrderOfRefusals) {
  // A tier left unset falls back to the main model, but one set to an empty string is refused.
  // "bad model" fails because of its space. The row with a bad address, a bad model and an empty
  // tier reports the address, which shows that it is checked first.
  struct Case {
    ClaudeEnvConnection connection;
    ClaudeTierModels tiers;
    std::string result;  // tiers written, or the message
  } cases[] = {
      {kConnection, {.opus = "o-1"}, "o-1 claude-main-1 claude-main-1"},
      {kConnection, {.opus = "o-1", .haiku = "h-1"}, "o-1 claude-main-1 h-1"},
      {kConnection, {.opus = ""}, "请选择有效的模型。"},
      {kConnection, {.opus = "ok", .sonnet = "bad model", .haiku = ""}, "请选择有效的模型。"},
      {{"ftp://relay.example", "k", "bad model"}, {.opus = ""}, "请输入有效的 API 地址。"},
      {{"https://relay.example", "k", ""}, {}, "请选择有效的模型。"},
  };
  for (const Case& c : cases) {
    Result<Json> applied = apply_claude_env(Json::object(), c.connection, c.tiers);
    std::string result;
    if (applied) {
      const Json& env = (*applied)["env"];
      result = env["ANTHROPIC_DEFAULT_OPUS_MODEL"].get<std::string>() + " " +
               env["ANTHROPIC_DEFAULT_SONNET_MODEL"].get<std::string>() + " " +
               env["ANTHROPIC_DEFAULT_HAIKU_MODEL"].get<std::string>();
    } else {
      result = applied.error();
    }
    EXPECT_EQ(result, c.result);
  }
}

TEST(ClaudeSettings, RenderingLimitIsTwoMegabytesWithTheLineFeed) {
  // {\n  "k": "…"\n}\n is 14 bytes around the text.
  Json doc = Json::object();
  // 2 * 1024 * 1024 bytes in total, the largest size still accepted. One more "x" below makes
  // 2,097,153 and is refused.
  doc["k"] = std::string(2'097'152 - 14, 'x');
  Result<std::string> exact = render_claude_settings_json(doc);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 2'097'152u);
  doc["k"] = std::string(2'097'152 - 13, 'x');
  ASSERT_FAILED_WITH(render_claude_settings_json(doc), "生成的配置超过 2 MB，已保留原文件。");

  doc = Json::object();
  // 0xFF cannot occur in UTF-8. The parser would reject it, so it is put into the document
  // directly to reach the renderer's own error.
  doc["bad"] = std::string("\xFF");
  ASSERT_FAILED_WITH(render_claude_settings_json(doc), "无法生成 JSON 配置。");
}

TEST(ClaudeSettings, RenderingForm) {
  EXPECT_EQ(render_ok(parse_ok(R"({"a":1e2,"b":{},"c":[],"d":[1,{"e":"\u00e9\"\\\n"}],"f":-0,"g":7})")),
            "{\n  \"a\": 100.0,\n  \"b\": {},\n  \"c\": [],\n  \"d\": [\n    1,\n    {\n"
            "      \"e\": \"é\\\"\\\\\\n\"\n    }\n  ],\n  \"f\": 0,\n  \"g\": 7\n}\n");
}

TEST(ClaudeSettings, SummaryKeepsOnlyValidValuesAndMasksTheToken) {
  // The token is masked whenever the key is present, even when empty. The model with a space, the
  // ftp address and the members outside the known set are left out.
  Json stored = parse_ok(R"({"env":{"ANTHROPIC_AUTH_TOKEN":"","ANTHROPIC_MODEL":"has space",)"
                         R"("ANTHROPIC_BASE_URL":"ftp://relay.example","OTHER":"x"},"top":1})");
  EXPECT_EQ(summarize_claude_env(stored).dump(), R"({"env":{"ANTHROPIC_AUTH_TOKEN":"（已隐藏）"}})");

  // The output has a fixed order with the token last, although it comes first here. The address is
  // trimmed as on writing, and the opus entry is dropped because 7 is not a string.
  stored = parse_ok(R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-secret-secret-1","ANTHROPIC_DEFAULT_HAIKU_MODEL":"h",)"
                    R"("ANTHROPIC_MODEL":"m","ANTHROPIC_BASE_URL":"https://relay.example/v1/",)"
                    R"("ANTHROPIC_DEFAULT_OPUS_MODEL":7}})");
  EXPECT_EQ(summarize_claude_env(stored).dump(),
            R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.example","ANTHROPIC_MODEL":"m",)"
            R"("ANTHROPIC_DEFAULT_HAIKU_MODEL":"h","ANTHROPIC_AUTH_TOKEN":"（已隐藏）"}})");
  // A document without env still gives an env object, so a reader of the summary can count on it.
  EXPECT_EQ(summarize_claude_env(Json::object()).dump(), R"({"env":{}})");
  EXPECT_EQ(summarize_claude_env(parse_ok(R"({"env":{"ANTHROPIC_AUTH_TOKEN":null}})")).dump(),
            R"({"env":{"ANTHROPIC_AUTH_TOKEN":"（已隐藏）"}})");
}

}  // namespace
}  // namespace lumivane
