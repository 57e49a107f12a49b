// models and measure_api_addresses through the headless driver, against the
// loopback relay: the road the front end takes, set-up's shared client included.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/driver_session.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;

constexpr const char* kKey = "sk-driver-key-0123456789";

// Runs the driver over the commands, each awaited before the next, and gives
// the answers by id.
std::map<int, Json> run_driver(const fs::path& root, const std::vector<Json>& commands,
                               std::vector<std::string> env) {
  // The home folder sits one level inside root, so a test can place other things beside it, such
  // as a program folder, without them turning up in the user's home.
  const fs::path home = root / "home";
  fs::create_directories(home);
  // The answers are keyed by command number counted from 1, so the first command in the list is
  // answered at answers[1]. Anything else the session returns is dropped here.
  return testing::run_driver(root, home, commands, std::move(env)).answers;
}


TEST(NetworkDriver, ModelsAndTheLatencyTestAgainstTheLoopbackRelay) {
  testing::MockRelay relay;
  testing::TempDir temp;
  // A route given without a listener name answers on each listener, so this one entry serves both
  // relay.https() and relay.https2().
  relay.route("/api/status", Json{{"headers", {{"Content-Type", "application/json; charset=utf-8"}}}, {"body", "{}"}});
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-a"}}, {{"id", "claude-b"}}}}}}});
  // Two origins have a live listener. The third, port 1 on loopback, plays the address that cannot
  // be reached.
  const std::string origins = relay.https() + "," + relay.https2() + ",https://127.0.0.1:1";
  // The relay must already exist at this point: its constructor sets LUMIVANE_TEST_CA_FILE, and
  // building a std::string from an unset variable's null pointer would be undefined.
  auto answers = run_driver(fs::canonical(temp.path()),
                            {cmd("measure_api_addresses"),
                             cmd("models", {{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.https("/v1")}}),
                             cmd("models", {{"tool", "claude"}, {"apiKey", ""}, {"baseUrl", relay.https()}}),
                             cmd("models", {{"tool", "codex"}, {"apiKey", kKey}, {"baseUrl", relay.https()}})},
                            {"LUMIVANE_TEST_CA_FILE=" + std::string(std::getenv("LUMIVANE_TEST_CA_FILE")),
                             "LUMIVANE_TEST_RELAY_ORIGINS=" + origins});

  ASSERT_TRUE(answers[1]["ok"].get<bool>()) << answers[1].dump();
  const Json& latencies = answers[1]["value"];
  EXPECT_EQ(latencies.size(), 3u);
  // The type alone is checked, since the measured time differs from run to run.
  EXPECT_TRUE(latencies.at(relay.https()).is_number_integer());
  EXPECT_TRUE(latencies.at(relay.https2()).is_number_integer());
  // An address that fails keeps its entry with a null value, which is why the size above is 3 and
  // not 2.
  EXPECT_TRUE(latencies.at("https://127.0.0.1:1").is_null());

  EXPECT_EQ(answers[2], (Json{{"id", 2}, {"ok", true}, {"value", {"claude-a", "claude-b"}}}));
  EXPECT_EQ(answers[3], (Json{{"id", 3}, {"ok", false}, {"error", "请输入此地址对应的密钥。"}}));
  EXPECT_EQ(answers[4], (Json{{"id", 4}, {"ok", false}, {"error", "未识别到内核版本，请先选择 Codex 版本。"}}));
  // Of the three models commands, just the one with a key and the claude tool gets as far as this
  // path. Its base address already ends in /v1, so adding the part a second time would ask for
  // /v1/v1/models and leave this count at 0.
  EXPECT_EQ(relay.requests_for("/v1/models").size(), 1u);
}

// A helper program started after a model-list request (whose connection the
// shared client keeps for reuse) gets standard input, output and error only.
TEST(NetworkDriver, HelpersStartedAfterARequestInheritNoDescriptor) {
  testing::MockRelay relay;
  testing::TempDir temp;
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-a"}}}}}}});
  const fs::path root = fs::canonical(temp.path());
  const fs::path helper = root / "bin/claude";
  fs::create_directories(helper.parent_path());
  // The exec makes ls take the shell's place, so it lists the descriptors the helper was started
  // with. The listing lands beside the script, in bin/claude.fds, and a further run overwrites it.
  testing::write_bytes(helper,
                       "#!/bin/sh\n"
                       "echo '2.1.0 (Claude Code)'\n"
                       "exec ls -l /proc/self/fd > \"$0.fds\"\n");
  // Without the execute bit the script could not be started as a program through PATH.
  ASSERT_EQ(::chmod(helper.c_str(), 0755), 0);
  auto answers = run_driver(root,
                            {cmd("models", {{"tool", "claude"}, {"apiKey", kKey}, {"baseUrl", relay.https()}}),
                             cmd("check", {{"tool", "claude"}, {"force", false}})},
                            {"LUMIVANE_TEST_CA_FILE=" + std::string(std::getenv("LUMIVANE_TEST_CA_FILE")),
                             "PATH=" + helper.parent_path().string() + ":/usr/bin:/bin"});
  // An id without an answer gives a null value here, which is unequal to true and so fails with
  // its dump.
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  ASSERT_EQ(answers[2]["ok"], true) << answers[2].dump();

  // "... 3 -> /proc/123/fd": every descriptor above 2 but ls's own listing.
  std::istringstream listing(testing::read_bytes(root / "bin/claude.fds"));
  std::vector<std::string> inherited;
  // Counts the descriptors listed, so that an empty or absent listing cannot pass for a helper
  // that inherited nothing.
  int seen = 0;
  for (std::string line; std::getline(listing, line);) {
    const auto arrow = line.find(" -> ");
    // Lines without an arrow, such as the total that ls prints first, describe no descriptor.
    if (arrow == std::string::npos) continue;
    ++seen;
    const std::string target = line.substr(arrow + 4);
    // The number lies between the last space before the arrow and the arrow itself: in "12:00 3 ->
    // /dev/null" that is "3".
    const std::string fd = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
    if (std::stoi(fd) <= 2) continue;
    if (target.starts_with("/proc/") && target.ends_with("/fd")) continue;
    inherited.push_back(fd + " -> " + target);
  }
  // Standard input, output and error must at least be there.
  EXPECT_GE(seen, 3);
  EXPECT_EQ(inherited, std::vector<std::string>{});
}

}  // namespace
}  // namespace lumivane
