// The four switches on a real-world configuration: each changes only its own
// value, leaves the file alone (bytes and modification time) when the value
// is already in force, and refuses what it must without writing.
#include "config/codex_switches.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codex_plan_fixture.h"
#include "common/codex_model_list.h"
#include "config/codex_plan.h"
#include "config/native_catalog.h"

namespace lumivane {
namespace {

using testing::CodexHome;
using testing::kRelayKey;

// The real-world file with a relay key, so every switch can run on it.
std::string relay_config() {
  std::string text = testing::real_world_config();
  // The anchor includes its line end, so the key goes in as a whole line of its own right after
  // it, with the same CRLF ending.
  const std::string anchor = "env_key = \"OLD_KEY\"\r\n";
  text.replace(text.find(anchor), anchor.size(),
               anchor + "experimental_bearer_token = \"" + std::string(kRelayKey) + "\"\r\n");
  return text;
}

// Each line keeps its terminator, so a switch that turned CRLF into LF would show up as a changed
// line. Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the final character. For "a\nbc" the second round has
    // start 2 and end 3, takes "bc", and moves start to 4, which ends the loop.
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// The lines that differ between two texts once the common head and tail are
// set aside: what went and what came.
struct LineChange {
  std::vector<std::string> removed;
  std::vector<std::string> added;
};
// For lines a, b, c turned into a, x, c, head and tail are both 1, leaving b as removed and x as
// added. Two separate edits are reported as one stretch, including the unchanged lines between
// them.
LineChange line_change(const std::string& before, const std::string& after) {
  auto a = lines_of(before);
  auto b = lines_of(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may not reach into the head, or a repeated line would be counted twice. Going from
  // one x to two, head is 1 and nothing of the old text is left for the tail, so the second x is
  // reported as added.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  return {{a.begin() + head, a.end() - tail}, {b.begin() + head, b.end() - tail}};
}

using Switch = std::function<Result<Json>(CodexState&)>;

// The expected lines include their line ends, because they are compared with the output of
// line_change.
struct Case {
  const char* name;
  std::string before;  // the file
  Switch run;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};

// Replaces the first occurrence only. The text must contain from: otherwise find returns npos and
// replace throws std::out_of_range.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(CodexSwitches, EachChangesOnlyItsOwnValue) {
  const std::string base = relay_config();
  // With the setting already present, switching it off has to rewrite that line in place. Starting
  // from base, switching it on has to insert one.
  const std::string with_ws = replace_once(base, "stream_idle_timeout_ms = 300000\r\n",
                                           "stream_idle_timeout_ms = 300000\r\nsupports_websockets = true\r\n");
  const std::string with_tier =
      replace_once(base, "model_provider = \"custom\"\r\n", "model_provider = \"custom\"\r\nservice_tier = \"fast\"\r\n");
  const std::string official = replace_once(base, "model_provider = \"custom\"", "model_provider = \"openai\"");
  // An empty removed list means that the switch inserts a line, otherwise it replaces one.
  // Standard speed on a file without a tier writes an explicit "default" and does not count the
  // missing key as already standard.
  const Case cases[] = {
      {"websockets on", base, [](CodexState& c) { return switch_codex_transport(c, true); }, {},
       {"supports_websockets = true\r\n"}},
      {"websockets off", with_ws, [](CodexState& c) { return switch_codex_transport(c, false); },
       {"supports_websockets = true\r\n"}, {"supports_websockets = false\r\n"}},
      {"keep official login", base, [](CodexState& c) { return switch_codex_login_preference(c, true); }, {},
       {"requires_openai_auth = true\r\n"}},
      {"standard speed", base, [](CodexState& c) { return switch_codex_speed(c, Speed::standard); }, {},
       {"service_tier = \"default\"\r\n"}},
      {"standard from fast", with_tier, [](CodexState& c) { return switch_codex_speed(c, Speed::standard); },
       {"service_tier = \"fast\"\r\n"}, {"service_tier = \"default\"\r\n"}},
      {"official channel", base, [](CodexState& c) { return switch_codex_channel(c, "official"); },
       {"model_provider = \"custom\"\r\n"}, {"model_provider = \"openai\"\r\n"}},
      {"relay channel", official, [](CodexState& c) { return switch_codex_channel(c, "api"); },
       {"model_provider = \"openai\"\r\n"}, {"model_provider = \"custom\"\r\n"}},
  };
  for (const Case& c : cases) {
    CodexHome home;
    home.store(c.before);
    // An empty plan is enough here, since only its presence in the map is checked after the write.
    home.codex.plans["pending"] = std::make_shared<ConfigPlan>();
    auto answer = c.run(home.codex);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, (Json{{"file", home.config().string()}, {"changed", true}})) << c.name;
    const LineChange change = line_change(c.before, home.stored());
    EXPECT_EQ(change.removed, c.removed) << c.name;
    EXPECT_EQ(change.added, c.added) << c.name;
    EXPECT_TRUE(home.codex.plans.empty()) << c.name << ": a write drops the pending plans";
  }
}

TEST(CodexSwitches, FastSpeedSetsTheTierAndTheFeature) {
  CodexHome home;
  home.store(relay_config());
  ASSERT_TRUE(switch_codex_speed(home.codex, Speed::fast));
  auto doc = toml::Document::parse(home.stored()).value();
  // Fast speed sets a root key and a key under features. line_change could report everything
  // between the two, so the parsed values are compared.
  EXPECT_EQ(doc.get_string({"service_tier"}), "fast");
  EXPECT_EQ(doc.find({"features", "fast_mode"}).as_bool(), true);
  // Standard again changes the tier only; fast_mode stays.
  ASSERT_TRUE(switch_codex_speed(home.codex, Speed::standard));
  doc = toml::Document::parse(home.stored()).value();
  EXPECT_EQ(doc.get_string({"service_tier"}), "default");
  EXPECT_EQ(doc.find({"features", "fast_mode"}).as_bool(), true);
}

TEST(CodexSwitches, AValueAlreadyInForceTouchesNothing) {
  const std::string text = replace_once(
      relay_config(), "model_provider = \"custom\"\r\n",
      "model_provider = \"custom\"\r\nservice_tier = \"default\"\r\n");
  // This one text already holds the value each of the four cases asks for: the custom provider,
  // the default tier, websockets off and the login kept.
  const std::string full = replace_once(text, "stream_idle_timeout_ms = 300000\r\n",
                                        "stream_idle_timeout_ms = 300000\r\nsupports_websockets = false\r\n"
                                        "requires_openai_auth = true\r\n");
  const std::pair<const char*, Switch> cases[] = {
      {"transport", [](CodexState& c) { return switch_codex_transport(c, false); }},
      {"login", [](CodexState& c) { return switch_codex_login_preference(c, true); }},
      {"speed", [](CodexState& c) { return switch_codex_speed(c, Speed::standard); }},
      {"channel", [](CodexState& c) { return switch_codex_channel(c, "api"); }},
  };
  for (const auto& [name, run] : cases) {
    CodexHome home;
    home.store(full);
    struct stat old_stat {};
    // A failed stat has to end the test here, or the times compared below would come from a zeroed
    // struct.
    ASSERT_EQ(::stat(home.config().c_str(), &old_stat), 0);
    home.codex.plans["pending"] = std::make_shared<ConfigPlan>();
    auto answer = run(home.codex);
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_EQ(*answer, (Json{{"file", home.config().string()}, {"changed", false}})) << name;
    struct stat new_stat {};
    ASSERT_EQ(::stat(home.config().c_str(), &new_stat), 0);
    EXPECT_EQ(home.stored(), full) << name;
    EXPECT_EQ(new_stat.st_mtim.tv_sec, old_stat.st_mtim.tv_sec) << name;
    // Rewriting identical bytes within the same second would pass the comparison of seconds, so
    // the nanoseconds are compared as well.
    EXPECT_EQ(new_stat.st_mtim.tv_nsec, old_stat.st_mtim.tv_nsec) << name;
    EXPECT_EQ(home.codex.plans.size(), 1u) << name << ": pending plans stay";
  }
}

TEST(CodexSwitches, RefusalsWriteNothing) {
  const std::string relay = relay_config();
  // The profile line goes at the very start because a TOML key placed after a table header would
  // belong to that table and not to the root.
  const std::string with_profile = "profile = \"fast\"\r\n" + relay;
  // A key is present here but does not count as configured, so the api channel gives the same
  // refusal as a file without providers.
  const std::string placeholder_key = replace_once(relay, kRelayKey, "sk-short");
  const std::string no_providers = "model = \"o3\"\n";
  // The last row has two faults, a file that does not parse and an invalid channel name. It
  // expects the message about the file, which fixes the order: the file is parsed before the name
  // is checked. The name must match exactly, with no trimming or case folding.
  struct Refusal {
    const char* name;
    std::string file;
    Switch run;
    const char* message;
  } cases[] = {
      {"profile/transport", with_profile, [](CodexState& c) { return switch_codex_transport(c, true); },
       "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"profile/login", with_profile, [](CodexState& c) { return switch_codex_login_preference(c, true); },
       "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"profile/speed", with_profile, [](CodexState& c) { return switch_codex_speed(c, Speed::fast); },
       "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"profile/channel", with_profile, [](CodexState& c) { return switch_codex_channel(c, "official"); },
       "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"no relay/transport", no_providers, [](CodexState& c) { return switch_codex_transport(c, true); },
       "请先完成 API 密钥配置。"},
      {"no relay/api", no_providers, [](CodexState& c) { return switch_codex_channel(c, "api"); },
       "请先完成 API 密钥配置。"},
      {"bad key/api", placeholder_key, [](CodexState& c) { return switch_codex_channel(c, "api"); },
       "请先完成 API 密钥配置。"},
      {"upper case", relay, [](CodexState& c) { return switch_codex_channel(c, "API"); }, "模型通道无效。"},
      {"space", relay, [](CodexState& c) { return switch_codex_channel(c, " api"); }, "模型通道无效。"},
      {"empty", relay, [](CodexState& c) { return switch_codex_channel(c, ""); }, "模型通道无效。"},
      {"broken file first", "model = \r\n", [](CodexState& c) { return switch_codex_channel(c, "API"); },
       "配置不是有效的 TOML，未修改任何配置。"},
  };
  for (const Refusal& c : cases) {
    CodexHome home;
    home.store(c.file);
    auto answer = c.run(home.codex);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.message) << c.name;
    // The whole text is compared, so a refusal that came after a partial write would fail here.
    EXPECT_EQ(home.stored(), c.file) << c.name;
  }
}

TEST(CodexSwitches, KeepingTheLoginOnAFileWithoutProvidersAddsOnlyThatKey) {
  CodexHome home;
  home.store("model = \"o3\"\n");
  ASSERT_TRUE(switch_codex_login_preference(home.codex, true));
  // The transport switch refuses this same file, but the login switch creates the provider table
  // it needs. The added lines end in LF like the rest of this file, where the CRLF configuration
  // gets CRLF.
  EXPECT_EQ(home.stored(), "model = \"o3\"\n\n[model_providers.custom]\nrequires_openai_auth = true\n");
}

TEST(CodexSwitches, TheLoginSwitchCreatesAMissingDefaultFile) {
  CodexHome home;
  // Nothing was stored, so the file does not exist yet. Even false is written out as an explicit
  // value and reported as a change.
  auto answer = switch_codex_login_preference(home.codex, false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["changed"], true);
  EXPECT_EQ(home.stored(), "[model_providers.custom]\nrequires_openai_auth = false\n");
}

TEST(CodexSwitches, OfficialLeavesNativeDiscoveryEvenWhenTheProviderIsAlreadyOfficial) {
  CodexHome home;
  home.store(relay_config());
  const Connection relay{"https://relay.example/v1", kRelayKey, "gpt-5"};
  // The order matters: planning returns an id for a pending plan, discovery is switched on in that
  // plan, and applying it writes both to the file.
  auto id = plan_codex_config(home.codex, relay, false, testing::native_template(), ModelChannel::api, std::nullopt);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(enable_native_model_discovery(home.codex, *id, relay.base_url));
  ASSERT_TRUE(apply_config_plan(home.codex, *id, false));
  // Official by hand, discovery still in force.
  const std::string by_hand = replace_once(home.stored(), "model_provider = \"custom\"", "model_provider = \"openai\"");
  // Storing the text directly bypasses the channel switch, so the provider becomes official while
  // the discovery settings stay behind.
  home.store(by_hand);
  // Without this check, the later searches for missing discovery settings would also pass if they
  // had never been written.
  ASSERT_NE(by_hand.find("model_catalog_url"), std::string::npos);

  auto answer = switch_codex_channel(home.codex, "official");
  ASSERT_TRUE(answer) << answer.error();
  // The provider line already has the wanted value, so removing the discovery settings is what
  // makes this a change. Comparing the provider alone would wrongly report false.
  EXPECT_EQ((*answer)["changed"], true);
  EXPECT_EQ(home.stored().find("model_catalog_url"), std::string::npos) << home.stored();
  EXPECT_EQ(home.stored().find("api_key_model_discovery = true"), std::string::npos) << home.stored();
}

TEST(CodexSwitches, TheRelayConnectionForTheRefresh) {
  CodexHome home;
  home.store(relay_config());
  auto relay = check_relay_key_configured(home.codex);
  ASSERT_TRUE(relay) << relay.error();
  EXPECT_EQ(relay->base_url, "https://old-relay.example/v1");
  EXPECT_EQ(relay->api_key, kRelayKey);
  // The model comes back empty for this file, so callers should not rely on this connection to
  // supply one.
  EXPECT_EQ(relay->model, "");
  // The second call has to read the file again. A relay remembered from the first call would hide
  // that the providers are gone.
  home.store("model = \"o3\"\n");
  auto none = check_relay_key_configured(home.codex);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "请先完成 API 密钥配置。");
}

}  // namespace
}  // namespace lumivane
