// The real Codex CLI from the npm registry accepts what configure writes:
// `codex features list` loads and checks the whole configuration (an unknown
// provider or a wrong type fails it) and needs no network. Both channels,
// with the relay catalog and with native discovery. Skipped when the
// registry cannot be reached.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codex_plan_fixture.h"
#include "config/codex_cli_peer.h"
#include "config/codex_plan.h"
#include "config/native_catalog.h"
#include "config/model_catalog_check.h"
#include "common/codex_model_list.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::CodexHome;

struct CliRun {
  int status = -1;
  std::string output;
};

CliRun run_codex(const CodexHome& home, const std::string& arguments) {
  const std::string command = "env -i HOME='" + home.root.string() + "' CODEX_HOME='" + home.folder().string() +
                              "' PATH=/usr/bin:/bin timeout 60 '" +
                              (testing::codex_cli_peer_prefix() / "bin/codex").string() + "' " + arguments +
                              " 2>&1";
  CliRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CodexCliConfigPeer, ConfiguredFilesLoadInTheRealCli) {
  if (!testing::ensure_codex_cli_peer()) {
    GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry";
  }
  // A model-list answer with the fields the CLI needs of a catalog entry.
  const Json models = testing::loadable_model_list();
  const Connection relay{"https://relay.example/v1", testing::kRelayKey, "gpt-5"};
  struct Case {
    const char* name;
    std::optional<ModelChannel> channel;
    bool native;
  } cases[] = {{"relay with catalog", ModelChannel::api, false},
               {"relay with native discovery", ModelChannel::api, true},
               {"official", ModelChannel::official, false}};
  for (const Case& c : cases) {
    CodexHome home;
    home.store(testing::real_world_config());
    // The file as it was must load too, or the check proves nothing.
    CliRun before = run_codex(home, "features list");
    ASSERT_EQ(before.status, 0) << before.output;

    const Json tmpl = c.native ? testing::native_template() : testing::default_template();
    auto id = plan_codex_config(home.codex, relay, false, tmpl, c.channel, Speed::fast);
    ASSERT_TRUE(id) << id.error();
    if (c.native) {
      ASSERT_TRUE(enable_native_model_discovery(home.codex, *id, relay.base_url)) << c.name;
    } else if (c.channel != ModelChannel::official) {
      ASSERT_TRUE(attach_relay_model_catalog(home.codex, *id, models)) << c.name;
    }
    ASSERT_TRUE(apply_config_plan(home.codex, *id, true)) << c.name;

    CliRun features = run_codex(home, "features list");
    EXPECT_EQ(features.status, 0) << c.name << "\n" << home.stored() << "\n" << features.output;
    CliRun servers = run_codex(home, "mcp list");
    EXPECT_EQ(servers.status, 0) << c.name << "\n" << servers.output;
    EXPECT_NE(servers.output.find("docs"), std::string::npos) << servers.output;
  }
}

// Our test of a catalog agrees with the CLI: each entry field we require,
// left out or of another type, makes every `codex` command fail; the full
// entry loads.
TEST(CodexCliConfigPeer, TheCatalogCheckMatchesWhatTheCliLoads) {
  if (!testing::ensure_codex_cli_peer()) {
    GTEST_SKIP() << "the Codex CLI (@openai/codex) could not be installed from the npm registry";
  }
  CodexHome home;
  const auto catalog = home.folder() / "catalog.json";
  home.store("model = \"gpt-5\"\nmodel_catalog_json = \"" + catalog.string() + "\"\n");
  const Json entry = testing::loadable_model_entry("gpt-5");
  std::vector<std::pair<std::string, Json>> cases{{"complete", testing::loadable_model_list()}};
  for (const auto& [key, value] : entry.items()) {
    Json without = entry;
    without.erase(key);
    cases.push_back({"without " + key, Json{{"models", {without}}}});
  }
  const std::pair<const char*, Json> wrong_types[] = {
      {"shell_type", "bash"}, {"priority", 1.5}, {"visibility", "public"},
      {"truncation_policy", Json{{"mode", "lines"}, {"limit", 1}}}, {"supported_reasoning_levels", {"low"}}};
  for (const auto& [key, value] : wrong_types) {
    Json changed = entry;
    changed[key] = value;
    cases.push_back({std::string("wrong ") + key, Json{{"models", {changed}}}});
  }
  for (const auto& [name, list] : cases) {
    testing::write_bytes(catalog, list.dump());
    const CliRun run = run_codex(home, "features list");
    EXPECT_EQ(run.status == 0, is_loadable_codex_catalog(list)) << name << "\n" << run.output;
  }
}

}  // namespace
}  // namespace lumivane
