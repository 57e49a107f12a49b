// The switch to the relay channel and the catalog refresh it starts, over the
// loopback HTTPS relay: the relay's list stored as the catalog (no backup),
// native discovery for a native-catalog template, and nothing written when
// the selection or the file changed while the list was on its way.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "common/codex_model_list.h"
#include "common/temp_dir.h"
#include "config/codex_plan.h"
#include "config/codex_switches.h"
#include "core/commands/commands.h"
#include "core/commands/refresh_channel_catalog.h"
#include "core/fake_host.h"
#include "core/setup_services.h"
#include "mock_relay/mock_relay.h"
#include "support/json_reader.h"
#include "support/toml/document.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;
using testing::write_bytes;

// Runs the channel switch and the catalog refresh against a mock HTTPS relay, with every file
// under one temporary directory. A test builds the state, sets the relay's answer and writes a
// config, then either switches the channel and waits for the background work or runs the refresh
// by itself with something happening in the middle. Results are read from the files on disk and
// the relay's recorded requests. make_state comes first, since it creates the config's folder.
constexpr char kKey[] = "sk-refresh-0123456789abcdef";

class ChannelRefresh : public ::testing::Test {
 public:
  // The version decides the road: 0.150.0 leads to a downloaded and stored list, 0.160.0 to a
  // config that points Codex at the relay's list. The backups folder is not created here, so
  // finding one later means the code under test made it.
  void make_state(const std::string& runtime_version) {
    CodexRuntimeState runtime;
    runtime.selection = SelectionManual{"cli", runtime_version, std::nullopt};
    runtime.templates = load_setup_template_store(dir.path() / "cache").value();
    runtime.http_client = build_setup_http_client().value();
    CodexState codex{dir.path() / "data", config(), config(), {}};
    fs::create_directories(dir.path() / "data");
    fs::create_directories(config().parent_path());
    state = std::make_unique<AppState>(std::move(codex), ClaudeState{}, dir.path() / "claude-desktop",
                                       std::move(runtime), host, host);
  }

  fs::path config() const { return dir.path() / "home/.codex/config.toml"; }
  fs::path catalog() const { return dir.path() / "home/.codex/models_cache_lum.json"; }
  // The relay's table is named custom whatever the provider is. With "openai" the relay is
  // configured but not selected, so a switch has a change to make; with "custom" it is already in
  // use.
  void store_relay_config(const std::string& provider) {
    write_bytes(config(), "# mine\nmodel = \"gpt-5\"\nmodel_provider = \"" + provider +
                              "\"\n\n[model_providers.custom]\nbase_url = \"" + relay.https() +
                              "\"\nexperimental_bearer_token = \"" + kKey + "\"\n\n[mcp_servers.docs]\ncommand = \"npx\"\n");
  }
  bool has_backups() const {
    std::error_code error;
    return fs::exists(dir.path() / "data/backups", error) && !fs::is_empty(dir.path() / "data/backups", error);
  }
  // The refresh runs as a background task, so wait_idle is needed before a test looks at the files
  // or the requests. A failed switch is reported here and returned as a null Json.
  Json switch_to_api() {
    auto answer = commands::switch_channel(*state, Tool::codex, "api");
    EXPECT_TRUE(answer) << answer.error();
    state->tasks.wait_idle();
    return answer.value_or(Json());
  }
  // Runs the refresh itself while `meanwhile` acts once the list was asked for.
  Result<Json> refresh_while(const std::function<void()>& meanwhile) {
    Connection connection;
    ConfigSnapshot snapshot;
    {
      // Connection and snapshot are taken under one lock, so they describe the same moment. The
      // block ends before the refresh starts, which leaves the lock free for the other thread.
      auto codex = lock_state(state->codex);
      connection = check_relay_key_configured(**codex).value();
      snapshot = snapshot_codex_config(**codex).value();
    }
    // launch::async forces a real thread; a deferred call would not start until get(), after
    // meanwhile had run. get() waits for the thread, so the locals captured by reference outlive
    // their use.
    auto outcome = std::async(std::launch::async,
                              [&] { return commands::refresh_channel_catalog(*state, connection, snapshot); });
    // At most 500 steps of 10 ms, about 5 s, before the wait gives up.
    for (int i = 0; i < 500 && relay.requests_for("/v1/models").empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(relay.requests_for("/v1/models").empty());
    meanwhile();
    return outcome.get();
  }
  // The list arrives slowly, in three pieces.
  void slow_list() {
    const std::string body = testing::loadable_model_list().dump();
    // The + 1 keeps it at three pieces: 100 bytes go out as 34, 34 and 32, where a plain division
    // by 3 would leave a fourth piece of one byte.
    relay.route("/v1/models", Json{{"body", body}, {"chunk_size", body.size() / 3 + 1}, {"chunk_delay_ms", 300}});
  }

  testing::MockRelay relay;
  testing::TempDir dir;
  testing::FakeHost host;
  std::unique_ptr<AppState> state;
};

TEST_F(ChannelRefresh, TheRelayListBecomesTheCatalogWithoutABackup) {
  make_state("0.150.0");
  relay.route("/v1/models", Json{{"body_json", testing::loadable_model_list()}});
  store_relay_config("openai");
  EXPECT_EQ(switch_to_api(), (Json{{"file", config().string()}, {"changed", true}}));

  EXPECT_EQ(read_json(read_bytes(catalog())).value(), testing::loadable_model_list());
  auto doc = toml::Document::parse(read_bytes(config())).value();
  EXPECT_EQ(doc.get_string({"model_provider"}), "custom");
  EXPECT_EQ(doc.get_string({"model_catalog_json"}), catalog().string());
  EXPECT_NE(read_bytes(config()).find("[mcp_servers.docs]\ncommand = \"npx\"\n"), std::string::npos);
  EXPECT_FALSE(has_backups());
  const auto requests = relay.requests_for("/v1/models");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0]["query"].dump().find("0.150.0"), std::string::npos);

  // Again: the catalog on disk is current, so nothing is written.
  const std::string before = read_bytes(config());
  struct stat old_stat {};
  ::stat(config().c_str(), &old_stat);
  EXPECT_EQ(switch_to_api(), (Json{{"file", config().string()}, {"changed", false}}));
  struct stat new_stat {};
  ::stat(config().c_str(), &new_stat);
  EXPECT_EQ(relay.requests_for("/v1/models").size(), 2u);
  EXPECT_EQ(read_bytes(config()), before);
  // A rewrite with identical bytes would pass the comparison above; the modification time gives it
  // away.
  EXPECT_EQ(new_stat.st_mtim.tv_nsec, old_stat.st_mtim.tv_nsec);
}

TEST_F(ChannelRefresh, ANativeCatalogTemplateTurnsOnDiscovery) {
  make_state("0.160.0");
  // The list is on offer here, so the empty request record below means it was not asked for.
  relay.route("/v1/models", Json{{"body_json", testing::loadable_model_list()}});
  store_relay_config("openai");
  switch_to_api();
  EXPECT_TRUE(relay.requests_for("/v1/models").empty());
  auto doc = toml::Document::parse(read_bytes(config())).value();
  EXPECT_EQ(doc.get_string({"model_provider"}), "custom");
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "model_catalog_url"}), relay.https("/v1/models"));
  EXPECT_EQ(doc.find({"features", "api_key_model_discovery"}).as_bool(), true);
  EXPECT_FALSE(fs::exists(catalog()));
  EXPECT_FALSE(has_backups());
}

TEST_F(ChannelRefresh, AListCodexCouldNotLoadIsNeverStored) {
  make_state("0.150.0");
  relay.route("/v1/models",
              Json{{"body_json", {{"models", {{{"slug", "gpt-5"}, {"visibility", "list"}, {"supported_in_api", true}}}}}}});
  store_relay_config("custom");
  const std::string before = read_bytes(config());
  auto outcome = refresh_while([] {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "模型目录无效。");
  EXPECT_EQ(read_bytes(config()), before);
  EXPECT_FALSE(fs::exists(catalog()));
}

TEST_F(ChannelRefresh, AChangeWhileTheListIsOnItsWayWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(ChannelRefresh&)> change;
    const char* message;
  } cases[] = {
      {"selection",
       [](ChannelRefresh& t) { t.state->runtime.lock()->selection = SelectionManual{"cli", "0.151.0", std::nullopt}; },
       "所选 Codex 版本已变化，请重新刷新。"},
      {"file", [](ChannelRefresh& t) { write_bytes(t.config(), read_bytes(t.config()) + "# edited\n"); },
       "配置文件已发生变化，请重新操作。"},
  };
  for (const Case& c : cases) {
    // A fresh state and config for the round, so the first case's changed selection does not reach
    // the second.
    make_state("0.150.0");
    slow_list();
    store_relay_config("custom");
    std::string expected;
    auto outcome = refresh_while([&] {
      c.change(*this);
      // Read after the change, so in the file case the added line must survive as well.
      expected = read_bytes(config());
    });
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    EXPECT_EQ(read_bytes(config()), expected) << c.name;
    EXPECT_FALSE(fs::exists(catalog())) << c.name;
  }
}

}  // namespace
}  // namespace lumivane
