// A write carries the revision the page read: through the headless driver, a
// configure whose revision is not the files' any more writes nothing and
// makes no backup; with the revision read afresh it writes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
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

bool has_entries(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder, error) && !fs::is_empty(folder, error);
}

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
  const Json connection = {{"baseUrl", relay.http()}, {"apiKey", kKey}, {"model", "claude-sonnet-4-6"}};
  const std::string profile = "local/Claude-3p/configLibrary/" + std::string(kLibraryEntryId) + ".json";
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
    SCOPED_TRACE(page.name);
    testing::DriverHome home;
    fs::create_directories(home.root / "bin");
    const fs::path codex = home.root / "bin/codex";
    std::ofstream(codex) << "#!/bin/sh\nprintf '%s\\n' 'codex-cli 0.150.0'\n";
    ::chmod(codex.c_str(), 0755);
    const std::vector<std::string> env = {
        "PATH=" + (home.root / "bin").string() + ":/usr/bin:/bin", "LOCALAPPDATA=" + (home.root / "local").string(),
        "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=https://127.0.0.1:9/config/v1/resolve"};
    auto run = [&](const std::vector<Json>& lines) { return run_driver(home.root, home.home, lines, env).answers; };
    const fs::path file = page.file(home.root);
    fs::create_directories(file.parent_path());
    write_bytes(file, page.initial);

    auto first = run({page.read});
    ASSERT_EQ(first[1]["ok"], true) << first[1].dump();
    const Json stale = first[1]["value"]["revision"];
    ASSERT_TRUE(stale.is_string()) << first[1].dump();

    // Another program saves the file after the page read it.
    write_bytes(file, page.saved);
    auto refused = run({page.configure(stale), page.read});
    ASSERT_EQ(refused[1]["ok"], false) << refused[1].dump();
    EXPECT_EQ(refused[1]["error"], "配置文件已发生变化，请重新操作。");
    EXPECT_EQ(read_bytes(file), page.saved);
    EXPECT_FALSE(has_entries(page.backups(home.root)));
    ASSERT_EQ(refused[2]["ok"], true) << refused[2].dump();
    const Json fresh = refused[2]["value"]["revision"];
    EXPECT_NE(fresh, stale);

    auto written = run({page.configure(fresh)});
    ASSERT_EQ(written[1]["ok"], true) << written[1].dump();
    EXPECT_NE(read_bytes(file), page.saved);
    EXPECT_TRUE(has_entries(page.backups(home.root)));
  }
}

}  // namespace
}  // namespace lumivane
