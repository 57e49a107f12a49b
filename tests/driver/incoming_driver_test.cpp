// Configuration links through the headless driver: the Codex road of
// `incoming` writes what `configure` writes, after the confirmation, and a
// link arriving while it waits for the relay stops it.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/codex_model_list.h"
#include "common/driver_session.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "support/json.h"
#include "support/toml/document.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

using testing::kDispatch;
// Feeds configuration links to a live driver process and checks when the Codex config gets
// written. A deepLink line leaves a link pending, `incoming_tool` tells which tool it is for, and
// `incoming` asks for confirmation, fetches the model list from the relay and then writes
// config.toml. The tests stop that path at different points: no answer to the dialog, or a newer
// link during the fetch. Input goes through a pipe that stays open, so a test can act between
// lines; output is read only once finish has closed the pipe and the child has exited.
constexpr const char* kKey = "sk-incoming-key-0123456789";

// Values go into the query without percent-encoding, so callers must pass addresses and model
// names free of characters such as & or #.
std::string codex_link(const std::string& base_url, const std::string& model = "gpt-5") {
  return "lumivane://configure/codex?preset=lumivane-v1&base_url=" + base_url + "&model=" + model +
         "&api_key=" + kKey;
}

Json model_list() { return testing::loadable_model_list(); }

// The driver in a temporary home with a fake `codex` on PATH; lines are fed
// one by one, so a test can wait between them.
class Driver {
 public:
  // Starts the child with its standard input on a pipe and its output in a file. If the pipe or
  // the spawn fails, pid_ stays or becomes -1 and the destructor has nothing to wait for.
  Driver() {
    fs::create_directories(home / ".codex");
    const std::string path = testing::fake_codex_on_path(root, "codex-cli 0.150.0");

    int fds[2];
    // O_CLOEXEC keeps the child from inheriting the write end. With its own copy open it would
    // never see end of input, and finish would wait forever. The copy that dup2 makes on
    // descriptor 0 does not carry the flag, so that one survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root / "out.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {"HOME=" + home.string(), path,
                                    "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=https://127.0.0.1:9/config/v1/resolve"};
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(kDispatch), nullptr};
    if (posix_spawn(&pid_, kDispatch, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end, so the parent keeps only the write end.
    close(fds[0]);
    in_ = fds[1];
  }
  // Runs before the members are destroyed, so the child has exited before its temporary directory
  // object goes away. After an explicit finish pid_ is -1, and nothing is closed or waited for
  // twice.
  ~Driver() {
    if (pid_ > 0) finish();
  }

  // A failed ASSERT here leaves only send, not the calling test, which goes on to its next line.
  void send(const Json& line) {
    std::string text = line.dump() + "\n";
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Ends the input, waits for the driver, and gives every output line.
  std::vector<Json> finish() {
    // Closing the last write end is the end of input for the driver, which makes it exit. It has
    // to come before waitpid, or both sides would wait for each other. Nothing can be sent
    // afterwards.
    close(in_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<Json> lines;
    std::istringstream out(read_bytes(root / "out.jsonl"));
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  testing::TempDir temp;
  // Symbolic links in the temporary path are resolved here, because the paths built from it are
  // compared as text with the path in the driver's answer. The order of these members matters:
  // each is initialised from the one above it.
  fs::path root = fs::canonical(temp.path());
  fs::path home = root / "home";
  fs::path config = home / ".codex/config.toml";

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

// Gives a copy of the first line with this id, or a null Json when there is none.
Json answer(const std::vector<Json>& lines, int id) {
  for (const Json& line : lines) {
    if (line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

// Keeps the order in which the questions were asked, so asked[0] is the first one shown.
std::vector<Json> dialogs(const std::vector<Json>& lines) {
  std::vector<Json> out;
  for (const Json& line : lines) {
    if (line.contains("dialog")) out.push_back(line["dialog"]);
  }
  return out;
}

// Sends keepOfficialLogin as false explicitly, so the value in the stored file plays no part in
// the tests that use this.
Json incoming(int id) { return Json{{"id", id}, {"cmd", "incoming"}, {"args", {{"keepOfficialLogin", false}}}}; }

TEST(IncomingDriver, ConfirmedCodexLinkIsConfiguredLikeTheForm) {
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  Driver driver;
  write_bytes(driver.config, "approval_policy = \"never\"\n");
  driver.send({{"deepLink", codex_link(relay.http())}});
  driver.send({{"id", 1}, {"cmd", "incoming_tool"}});
  // A Claude Code page leaves it alone; the Codex page asks, then writes.
  driver.send({{"id", 2}, {"cmd", "incoming"}, {"args", {{"tool", "claude"}, {"keepOfficialLogin", false}}}});
  driver.send({{"sync", true}});
  // The answer is queued before the command that asks, so the dialog finds it waiting.
  driver.send({{"dialogAnswers", {true}}});
  driver.send(incoming(3));
  driver.send({{"sync", true}});
  driver.send({{"id", 4}, {"cmd", "incoming_tool"}});
  auto lines = driver.finish();

  EXPECT_EQ(answer(lines, 1)["value"], "codex");
  EXPECT_TRUE(answer(lines, 2)["value"].is_null());
  const Json applied = answer(lines, 3);
  ASSERT_EQ(applied["ok"], true) << applied.dump();
  EXPECT_EQ(applied["value"]["file"], driver.config.string());
  // Applying the link used it up: the same query that gave "codex" for id 1 now gives null.
  EXPECT_TRUE(answer(lines, 4)["value"].is_null());

  auto doc = toml::Document::parse(read_bytes(driver.config)).value();
  EXPECT_EQ(doc.get_string({"approval_policy"}), "never");
  EXPECT_EQ(doc.get_string({"model"}), "gpt-5");
  EXPECT_EQ(doc.get_string({"model_provider"}), "custom");
  // The link carries the bare relay address; the written one has /v1 added, as with the form.
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "base_url"}), relay.http() + "/v1");
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "experimental_bearer_token"}), kKey);
  EXPECT_EQ(relay.requests_for("/v1/models").size(), 1u);

  auto asked = dialogs(lines);
  // One dialog for two `incoming` calls: the Claude Code call returned null without asking.
  ASSERT_EQ(asked.size(), 1u);
  const std::string shown = asked[0].dump();
  EXPECT_NE(shown.find("应用配置链接"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Codex"), std::string::npos) << shown;
  EXPECT_NE(shown.find("127.0.0.1"), std::string::npos) << shown;
  // The dialog may name the relay but must not show the key.
  EXPECT_EQ(shown.find(kKey), std::string::npos) << shown;
}

// The link carries no keepOfficialLogin: without one from the page the
// file's own requires_openai_auth stays; one the page sends is used.
TEST(IncomingDriver, KeepOfficialLoginIsTheFilesUnlessThePageSendsIt) {
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  // The text ends inside the [model_providers.custom] table, so a requires_openai_auth line
  // appended to it lands in that table.
  const std::string with_relay = "[model_providers.custom]\nbase_url = \"https://stored.example\"\n";
  // An absent or null argument falls back to the file, and a boolean overrides it. The fourth case
  // has true in the file but no base_url next to it, so the stored flag does not count and the
  // result is false.
  const struct {
    std::string file;
    Json args;
    bool kept;
  } cases[] = {
      {with_relay + "requires_openai_auth = true\n", Json::object(), true},
      {with_relay + "requires_openai_auth = false\n", Json::object(), false},
      {with_relay + "requires_openai_auth = true\n", {{"keepOfficialLogin", nullptr}}, true},
      {"[model_providers.custom]\nrequires_openai_auth = true\n", Json::object(), false},  // no relay address
      {with_relay + "requires_openai_auth = true\n", {{"keepOfficialLogin", false}}, false},
      {with_relay + "requires_openai_auth = false\n", {{"keepOfficialLogin", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + c.args.dump());
    // A new driver for each case gives it a fresh home and no pending link; only the relay is
    // shared.
    Driver driver;
    write_bytes(driver.config, c.file);
    driver.send({{"deepLink", codex_link(relay.http())}});
    driver.send({{"dialogAnswers", {true}}});
    driver.send({{"id", 1}, {"cmd", "incoming"}, {"args", c.args}});
    driver.send({{"sync", true}});
    auto lines = driver.finish();
    const Json applied = answer(lines, 1);
    ASSERT_EQ(applied["ok"], true) << applied.dump();
    auto doc = toml::Document::parse(read_bytes(driver.config)).value();
    EXPECT_EQ(doc.get_string({"model_providers", "custom", "base_url"}), relay.http() + "/v1");
    EXPECT_EQ(doc.find({"model_providers", "custom", "requires_openai_auth"}).as_bool(), c.kept);
  }
}

TEST(IncomingDriver, DialogNamesTheOriginAndWarnsOfPlainHttp) {
  // Unanswered: only the question is looked at; nothing is fetched or written.
  const struct {
    std::string base_url;
    std::string origin;
    bool warns;
  } cases[] = {{"http://relay.example:8080", "http://relay.example:8080", true},
               {"http://relay.example", "http://relay.example", true},
               {"https://relay.example", "https://relay.example", false}};
  for (const auto& c : cases) {
    Driver driver;
    driver.send({{"deepLink", codex_link(c.base_url)}});
    driver.send(incoming(1));
    auto lines = driver.finish();
    auto asked = dialogs(lines);
    ASSERT_EQ(asked.size(), 1u) << c.base_url;
    const std::string message = asked[0]["message"].get<std::string>();
    EXPECT_NE(message.find("使用 " + c.origin + " 的中转服务"), std::string::npos) << message;
    // The warning has to be the second line, starting right after the first line break. For https
    // the expected position is npos, meaning the text must not appear at all.
    EXPECT_EQ(message.find("此地址使用 HTTP，API 密钥将以明文传输。\n"), c.warns ? message.find('\n') + 1 : std::string::npos)
        << message;
    EXPECT_EQ(message.find(kKey), std::string::npos);
    EXPECT_FALSE(fs::exists(driver.config));
  }
}

TEST(IncomingDriver, UnansweredDialogWritesNothing) {
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  Driver driver;
  driver.send({{"deepLink", codex_link(relay.http())}});
  driver.send(incoming(1));
  driver.send({{"sync", true}});
  driver.send({{"id", 2}, {"cmd", "incoming_tool"}});
  auto lines = driver.finish();
  ASSERT_EQ(answer(lines, 1)["ok"], true) << answer(lines, 1).dump();
  EXPECT_TRUE(answer(lines, 1)["value"].is_null());
  // A question left unanswered still uses up the link, so nothing is pending afterwards.
  EXPECT_TRUE(answer(lines, 2)["value"].is_null());
  EXPECT_FALSE(fs::exists(driver.config));
  // No request reached the relay, so the confirmation comes before the fetch and not only before
  // the write.
  EXPECT_TRUE(relay.requests_for("/v1/models").empty());
  EXPECT_EQ(dialogs(lines).size(), 1u);
}

TEST(IncomingDriver, NewerLinkWhileTheModelListLoadsWritesNothing) {
  testing::MockRelay relay;
  // The list trickles in for about two seconds.
  relay.route("/v1/models", Json{{"body_json", model_list()}, {"chunk_size", 1}, {"chunk_delay_ms", 20}});
  Driver driver;
  driver.send({{"deepLink", codex_link(relay.http())}});
  driver.send({{"dialogAnswers", {true}}});
  driver.send(incoming(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for the relay to see the request makes sure the second link arrives during the fetch,
  // not before the first `incoming` has started. The 20 second limit turns a driver that never
  // asks into a failed assertion instead of a hang.
  while (relay.requests_for("/v1/models").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(relay.requests_for("/v1/models").empty());
  driver.send({{"deepLink", codex_link(relay.http(), "gpt-5-mini")}});
  driver.send({{"sync", true}});
  driver.send({{"id", 2}, {"cmd", "incoming_tool"}});
  auto lines = driver.finish();
  ASSERT_EQ(answer(lines, 1)["ok"], true) << answer(lines, 1).dump();
  // Being overtaken is not an error: the call succeeds with null and leaves no file.
  EXPECT_TRUE(answer(lines, 1)["value"].is_null());
  EXPECT_FALSE(fs::exists(driver.config));
  // The newer link is still pending; stopping the older call did not consume it.
  EXPECT_EQ(answer(lines, 2)["value"], "codex");
}

}  // namespace
}  // namespace lumivane
