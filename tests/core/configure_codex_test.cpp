// configure's Codex road in one process: the key a page left untouched is
// the one held by the very bytes the write replaces.
#include "core/commands/configure_codex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/failed_with.h"
#include "common/temp_dir.h"
#include "core/fake_host.h"
#include "core/setup_services.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

constexpr char kOlderKey[] = "sk-older-key-0123456789abcdef";
constexpr char kNewerKey[] = "sk-newer-key-0123456789abcdef";

std::string relay_config(const std::string& key) {
  return "model = \"gpt-5\"\n\n[model_providers.custom]\nbase_url = \"https://relay.example\"\n"
         "experimental_bearer_token = \"" +
         key + "\"\n";
}

// No HTTP client: the template service is offline and no model list is
// fetched, so the run goes straight from the settled start to the plan.
class ConfigureCodex : public ::testing::Test {
 protected:
  ConfigureCodex() {
    CodexRuntimeState runtime;
    runtime.selection = SelectionManual{"cli", "0.150.0", std::nullopt};
    runtime.templates = load_setup_template_store(dir.path() / "cache").value();
    for (const char* folder : {"cache", "data", "home/.codex"}) fs::create_directories(dir.path() / folder);
    state = std::make_unique<AppState>(CodexState{dir.path() / "data", config(), config(), {}}, ClaudeState{},
                                       dir.path() / "claude-desktop", std::move(runtime), host, host);
  }

  fs::path config() const { return dir.path() / "home/.codex/config.toml"; }
  bool has_backups() const {
    std::error_code error;
    return fs::exists(dir.path() / "data/backups", error) && !fs::is_empty(dir.path() / "data/backups", error);
  }
  static commands::ConfigureArgs untouched_key() {
    commands::ConfigureArgs args;
    args.connection = Connection{"https://relay.example", "", "gpt-5"};
    args.keep_official_login = false;
    return args;
  }

  testing::TempDir dir;
  testing::FakeHost host;
  std::unique_ptr<AppState> state;
};

TEST_F(ConfigureCodex, AnEditAfterTheKeyWasReadIsNeverOverwrittenWithTheOlderKey) {
  write_bytes(config(), relay_config(kOlderKey));
  const std::string newer = relay_config(kNewerKey) + "\n[mcp_servers.docs]\ncommand = \"npx\"\n";
  commands::CodexConfigureRun run;
  run.before_plan = [&] { write_bytes(config(), newer); };
  Result<Json> answer = commands::configure_codex_from(*state, untouched_key(), run);
  ASSERT_FAILED_WITH(answer, "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(config()), newer);
  EXPECT_FALSE(has_backups());

  // Read again, the newer key is the one written.
  answer = commands::configure_codex_from(*state, untouched_key(), commands::CodexConfigureRun{});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const std::string written = read_bytes(config());
  EXPECT_NE(written.find(kNewerKey), std::string::npos) << written;
  EXPECT_NE(written.find("[mcp_servers.docs]"), std::string::npos) << written;
}

}  // namespace
}  // namespace lumivane
