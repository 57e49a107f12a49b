// A write carries the revision the page read: through the headless driver, a
// configure whose revision is not the files' any more writes nothing and
// makes no backup; with the revision read afresh it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "claude/desktop_paths.h"
#include "common/driver_session.h"
#include "mock_relay/mock_relay.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::read_bytes;
using testing::run_driver;
using testing::write_bytes;

constexpr char kKey[] = "sk-revision-0123456789abcdef";

// A folder that was never created counts as having no entries, so the check holds both before the
// first backup and after a refused write.
bool has_entries(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder, error) && !fs::is_empty(folder, error);
}

// One row of the table: a file, how its revision is read, and the command that writes it. The test
// takes each row through the same steps, so a new kind of configuration needs just another row.
struct Page {
  const char* name;
  std::string initial;  // the file as the page reads it
  std::string saved;    // what another program saves after that
  Json read;                                     // the command that answers the revision
  std::function<Json(const Json&)> configure;    // configure carrying a revision
  std::function<fs::path(const fs::path& root)> file;     // a file the revision covers
  std::function<fs::path(const fs::path& root)> backups;  // where a write leaves its backup
};

TEST(RevisionDriver, AStaleRevisionWritesNothingAndAFreshOneWrites) {
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "gpt-5"}}}}}}});
  // Shared by all rows, so the rows differ in the tool, the command and the files, not in what is
  // being configured.
  const Json connection = {{"baseUrl", relay.http()}, {"apiKey", kKey}, {"model", "claude-sonnet-4-6"}};
  // Relative to the test's root. The part below "local" is found because LOCALAPPDATA is set to
  // that folder further down.
  const std::string profile = "local/Claude-3p/configLibrary/" + std::string(kLibraryEntryId) + ".json";
  // The lambdas hold connection and profile by reference, so both must be declared before the
  // table and outlive it. The last two rows use the same pair of commands and differ in the file
  // that changes: one revision has to cover the desktop profile and the main configuration alike.
  const Page pages[] = {
      {"codex", "a = 1\n", "a = 2\n", cmd("inspect", {{"tool", "codex"}}),
       [&](const Json& revision) {
         return cmd("configure", {{"tool", "codex"}, {"connection", connection}, {"keepOfficialLogin", false},
                                  {"revision", revision}});
       },
       [](const fs::path& root) { return root / "home/.codex/config.toml"; },
       [](const fs::path& root) { return root / "local/Lumivane/backups"; }},
      {"claude", "{}", "{\"saved\":1}", cmd("inspect", {{"tool", "claude"}}),
       [&](const Json& revision) {
         return cmd("configure", {{"tool", "claude"}, {"connection", connection}, {"keepOfficialLogin", false},
                                  {"revision", revision}});
       },
       [](const fs::path& root) { return root / "home/.claude/settings.json"; },
       [](const fs::path& root) { return root / "local/Lumivane/claude-backups"; }},
      {"desktop profile", "{}", "{\"saved\":1}", cmd("claude_desktop_status"),
       [&](const Json& revision) {
         return cmd("configure_claude_desktop", {{"connection", connection}, {"revision", revision}});
       },
       [&](const fs::path& root) { return root / profile; },
       [](const fs::path& root) { return root / "local/Lumivane/claude-desktop/backups"; }},
      {"desktop main configuration", "{}", "{\"saved\":1}", cmd("claude_desktop_status"),
       [&](const Json& revision) {
         return cmd("configure_claude_desktop", {{"connection", connection}, {"revision", revision}});
       },
       [](const fs::path& root) { return root / "local/Claude/claude_desktop_config.json"; },
       [](const fs::path& root) { return root / "local/Lumivane/claude-desktop/backups"; }},
  };
  for (const Page& page : pages) {
    // The rows share the assertions below, so a failure needs the row's name to be told apart. A
    // failed ASSERT leaves the whole test, and the rows after it are not run.
    SCOPED_TRACE(page.name);
    // Made anew for each row, so a backup left by one row cannot satisfy or spoil the check of the
    // next.
    testing::DriverHome home;
    // LOCALAPPDATA points below the root, where the table expects the backups. The template
    // service address is a fixed loopback port and not the relay, so these rows do not count on an
    // answer from it.
    const std::vector<std::string> env = {
        testing::fake_codex_on_path(home.root, "codex-cli 0.150.0"), "LOCALAPPDATA=" + (home.root / "local").string(),
        "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=https://127.0.0.1:9/config/v1/resolve"};
    // Each call numbers its answers from 1 again. The test carries nothing from one call to the
    // next but the files on disk and the revision it puts into a command.
    auto run = [&](const std::vector<Json>& lines) { return run_driver(home.root, home.home, lines, env).answers; };
    const fs::path file = page.file(home.root);
    // The file's folder need not exist in a new home, and the write below needs it.
    fs::create_directories(file.parent_path());
    write_bytes(file, page.initial);

    auto first = run({page.read});
    ASSERT_EQ(first[1]["ok"], true) << first[1].dump();
    const Json stale = first[1]["value"]["revision"];
    // Reading a member that is not there gives null, so this makes sure a real revision came back
    // before it is sent on.
    ASSERT_TRUE(stale.is_string()) << first[1].dump();

    // Another program saves the file after the page read it.
    write_bytes(file, page.saved);
    // The read follows the refused configure in the same run, so the revision it answers is that
    // of the file as the refusal left it.
    auto refused = run({page.configure(stale), page.read});
    ASSERT_EQ(refused[1]["ok"], false) << refused[1].dump();
    EXPECT_EQ(refused[1]["error"], "配置文件已发生变化，请重新操作。");
    // The other program's bytes must survive unchanged. A configure that wrote first and compared
    // afterwards would fail here.
    EXPECT_EQ(read_bytes(file), page.saved);
    EXPECT_FALSE(has_entries(page.backups(home.root)));
    ASSERT_EQ(refused[2]["ok"], true) << refused[2].dump();
    const Json fresh = refused[2]["value"]["revision"];
    // In the codex row the two contents, "a = 1" and "a = 2", have the same length, so a revision
    // made from the size alone would not differ.
    EXPECT_NE(fresh, stale);

    // The same command with nothing changed but the revision, which shows that the revision was
    // the reason for the refusal.
    auto written = run({page.configure(fresh)});
    ASSERT_EQ(written[1]["ok"], true) << written[1].dump();
    // Just that the file changed is checked. What a configure writes is not the subject here.
    EXPECT_NE(read_bytes(file), page.saved);
    EXPECT_TRUE(has_entries(page.backups(home.root)));
  }
}

// A Codex configure refused for its revision asks the template service
// nothing and leaves the program's template cache as it was.
TEST(RevisionDriver, ARefusedCodexConfigureLeavesTheTemplateServiceAndItsCacheAlone) {
  testing::MockRelay relay;
  // The service's answer below carries the request it belongs to. The version here is the one the
  // fake Codex reports, 0.160.0.
  const Json request = {{"clientVersion", LUMIVANE_APP_VERSION},
                        {"targets", {{{"kind", "cli"}, {"runtimeVersion", "0.160.0"}}}}};
  // The range >=0.150.0 takes in the 0.160.0 of the request, so the template fits the Codex that
  // this test puts on the path.
  const Json offered = Json::parse(R"({"id":"relay-cli","version":"3.0.0",
    "targets":[{"kind":"cli","runtimeRange":">=0.150.0"}],"set":{"model_provider":"custom","model":"$model",
    "model_reasoning_effort":"xhigh","model_providers":{"custom":{"base_url":"$base_url",
    "experimental_bearer_token":"$api_key","http_headers":{"x-openai-actor-authorization":"$base_url"},
    "stream_idle_timeout_ms":300000}}},"remove":[],"default":false})");
  relay.route("/config/v1/resolve",
              Json{{"body_json", {{"schemaVersion", 1}, {"release", 9}, {"request", request}, {"template", offered}}}});
  relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "gpt-5"}}}}}}});
  testing::DriverHome home;
  // The relay is constructed first because its constructor sets the CA variable read here. Unlike
  // in the test above, the template service is the relay itself, so its requests can be counted.
  const std::vector<std::string> env = {
      testing::fake_codex_on_path(home.root, "codex-cli 0.160.0"), "LOCALAPPDATA=" + (home.root / "local").string(),
      "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=" + relay.https("/config/v1/resolve"),
      "LUMIVANE_TEST_CA_FILE=" + std::string(std::getenv("LUMIVANE_TEST_CA_FILE"))};
  auto run = [&](const std::vector<Json>& lines) { return run_driver(home.root, home.home, lines, env).answers; };
  // The revision is the one part that varies, so the refused and the accepted command are
  // otherwise the same.
  auto configure = [&](const Json& revision) {
    return cmd("configure", {{"tool", "codex"},
                             {"connection", {{"baseUrl", relay.http()}, {"apiKey", kKey}, {"model", "gpt-5"}}},
                             {"keepOfficialLogin", false},
                             {"revision", revision}});
  };
  // Reads the relay's log again at each call, so it gives the number of requests up to that
  // moment.
  auto service_requests = [&] { return relay.requests_for("/config/v1/resolve").size(); };
  const fs::path cache = home.root / "local/Lumivane/cache/templates-v2.json";
  const fs::path backups = home.root / "local/Lumivane/backups";
  fs::create_directories(home.codex_config.parent_path());
  write_bytes(home.codex_config, "a = 1\n");

  // The page reads; the check has asked the service and filled the cache.
  auto first = run({cmd("check", {{"force", false}}), cmd("inspect", {{"tool", "codex"}})});
  ASSERT_EQ(first[1]["ok"], true) << first[1].dump();
  EXPECT_EQ(first[1]["value"]["offline"], false);  // the service's answer was taken
  ASSERT_EQ(first[2]["ok"], true) << first[2].dump();
  const Json stale = first[2]["value"]["revision"];
  // Stops the test here if there is no cache file, since its bytes and its time are read next.
  ASSERT_TRUE(fs::exists(cache));
  const std::string cached = read_bytes(cache);
  // The time is kept as well as the bytes, because a cache rewritten with the same content would
  // show in the time alone.
  const auto cached_at = fs::last_write_time(cache);
  // Kept as a starting point and not compared with a fixed number, so the check may ask the
  // service more than once.
  const std::size_t asked = service_requests();
  // If the service had never been asked, an unchanged count later on would prove nothing.
  ASSERT_GE(asked, 1u);

  write_bytes(home.codex_config, "a = 2\n");
  auto refused = run({configure(stale)});
  ASSERT_EQ(refused[1]["ok"], false) << refused[1].dump();
  EXPECT_EQ(refused[1]["error"], "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(service_requests(), asked);
  // Together with the time below, this shows that the refusal neither changed nor rewrote the
  // cache.
  EXPECT_EQ(read_bytes(cache), cached);
  EXPECT_EQ(fs::last_write_time(cache), cached_at);
  EXPECT_EQ(read_bytes(home.codex_config), "a = 2\n");
  EXPECT_FALSE(has_entries(backups));

  // Read again, the write goes ahead.
  auto reread = run({cmd("inspect", {{"tool", "codex"}})});
  ASSERT_EQ(reread[1]["ok"], true) << reread[1].dump();
  auto written = run({configure(reread[1]["value"]["revision"])});
  ASSERT_EQ(written[1]["ok"], true) << written[1].dump();
  // The counterpart to the refusal: a configure that goes ahead does ask the service, so the
  // unchanged count above comes from the refusal and not from a configure that never asks.
  EXPECT_GT(service_requests(), asked);
  EXPECT_NE(read_bytes(home.codex_config), "a = 2\n");
  EXPECT_TRUE(has_entries(backups));
}

}  // namespace
}  // namespace lumivane
