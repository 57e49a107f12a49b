// Applying the pending link: which page may take it, the confirmation asked
// before anything is written, and a newer link stopping the write.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "common/failed_with.h"
#include "core/commands/commands.h"
#include "core/deep_link.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Follows a link from the intake to the written files: link() makes it pending, a command asks the
// scripted host for confirmation, and the link is then applied or dropped. Because the host can
// run code while its dialog is open, a newer link or a second call can arrive at exactly that
// point. The desktop tests add a mock relay, whose request record shows whether it was contacted.
// Tests judge the outcome by the command's answer, what is still pending, the dialogs asked and
// the files on disk.
constexpr char kKey[] = "sk-link-0123456789abcdef";
// The port and the /v1 are there on purpose: the address written for Claude keeps the first and
// loses the second.
const std::string kClaudeLink = std::string(
                                    "lumivane://configure/claude?preset=claude-v1&base_url=https://relay.example:8443/v1"
                                    "&model=claude-sonnet-4-6&api_key=") +
                                kKey;
const std::string kCodexLink =
    std::string("lumivane://configure/codex?preset=lumivane-v1&base_url=https://other.example&model=gpt-5&api_key=") +
    kKey;
const std::string kDesktopLink = std::string(
                                     "lumivane://configure/claude-desktop?preset=claude-desktop-v1"
                                     "&base_url=https://relay.example&model=claude-opus-4-1&api_key=") +
                                 kKey;

// Records each dialog; answers from a queue, optionally doing something
// while the dialog is open.
class ScriptedHost : public Dialogs, public EventSink {
 public:
  std::optional<bool> confirm(const ConfirmDialog& dialog) override {
    {
      // Held only for the record. while_open may call a command that opens another dialog on this
      // same thread, and a std::mutex still held would block it for good.
      std::lock_guard lock(mutex);
      asked.push_back(dialog);
    }
    if (while_open) while_open();
    // Read after while_open, so whatever happened meanwhile comes before the user's answer.
    return answer;
  }
  FileChoice choose_file(const FileDialog&) override { return {}; }
  void emit(std::string_view, const Json&) override {}
  void show_and_focus(std::string_view) override {}

  std::mutex mutex;
  // Confirms by default; false is the cancel button, and no value is a closed dialog.
  std::optional<bool> answer = true;
  std::function<void()> while_open;
  std::vector<ConfirmDialog> asked;
};

class Incoming : public ::testing::Test {
 protected:
  // Only paths are set up. Neither the settings file nor the backups folder exists yet, so their
  // presence later proves a write.
  Incoming() {
    ClaudeState claude;
    claude.backups_dir = dir.path() / "data/claude-backups";
    claude.default_settings_path = dir.path() / "home/.claude/settings.json";
    claude.selected_settings_path = claude.default_settings_path;
    state = std::make_unique<AppState>(CodexState{}, std::move(claude), dir.path() / "data/claude-desktop",
                                       CodexRuntimeState{}, host, host);
  }

  fs::path settings() const { return dir.path() / "home/.claude/settings.json"; }
  Json written() const {
    std::ifstream in(settings());
    return Json::parse(in);
  }
  // Moves the clock on by 10 s, well past the two-second repeat filter, so the same text sent
  // twice counts as two links.
  void link(const std::string& text) { handle_deep_link(*state, text, now += 10s); }
  Json tool() { return *commands::incoming_tool(*state); }

  testing::TempDir dir;
  ScriptedHost host;
  std::unique_ptr<AppState> state;
  std::chrono::steady_clock::time_point now{};
};

TEST_F(Incoming, ConfirmedClaudeLinkIsWrittenAndConsumed) {
  link(kClaudeLink);
  auto answer = commands::incoming(*state, Tool::claude, false);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at("file"), settings().string());
  // A backup id is given even though there was no settings file before.
  EXPECT_TRUE(answer->at("backupId").is_string());
  const Json env = written().at("env");
  EXPECT_EQ(env.at("ANTHROPIC_BASE_URL"), "https://relay.example:8443");
  EXPECT_EQ(env.at("ANTHROPIC_AUTH_TOKEN"), kKey);
  EXPECT_EQ(env.at("ANTHROPIC_MODEL"), "claude-sonnet-4-6");
  // The single model of the link also fills the Opus entry.
  EXPECT_EQ(env.at("ANTHROPIC_DEFAULT_OPUS_MODEL"), "claude-sonnet-4-6");

  ASSERT_EQ(host.asked.size(), 1u);
  const ConfirmDialog& dialog = host.asked[0];
  EXPECT_EQ(dialog.title, "应用配置链接");
  EXPECT_EQ(dialog.confirm_label, "应用");
  EXPECT_EQ(dialog.cancel_label, "取消");
  EXPECT_NE(dialog.message.find("Claude Code"), std::string::npos);
  // The space after the port shows that the address ends there, without /v1.
  EXPECT_NE(dialog.message.find("https://relay.example:8443 "), std::string::npos);
  // The search is case-sensitive, so the https of the address does not match.
  EXPECT_EQ(dialog.message.find("HTTP"), std::string::npos);
  EXPECT_NE(dialog.message.find("claude-sonnet-4-6"), std::string::npos);
  // The key must not appear in the text the user sees.
  EXPECT_EQ(dialog.message.find(kKey), std::string::npos);
  EXPECT_EQ(dialog.title.find(kKey), std::string::npos);

  // Applying the link used it up: a second call answers null and opens no further dialog.
  EXPECT_TRUE(tool().is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::claude, false)->is_null());
  EXPECT_EQ(host.asked.size(), 1u);
}

TEST_F(Incoming, CancelledOrClosedDialogWritesNothingAndDropsTheLink) {
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    host.answer = answer;
    link(kClaudeLink);
    auto result = commands::incoming(*state, Tool::claude, false);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->is_null());
    EXPECT_FALSE(fs::exists(settings()));
    // Not even the backups folder is made when the user declines.
    EXPECT_FALSE(fs::exists(dir.path() / "data/claude-backups"));
    EXPECT_TRUE(tool().is_null());
  }
  EXPECT_EQ(host.asked.size(), 2u);
}

TEST_F(Incoming, NewerLinkWhileTheDialogIsOpenStopsTheWrite) {
  // Three kinds of newer link: one for another tool, one that is refused, and one without a query
  // that empties the slot.
  const std::string newer[] = {kCodexLink, kClaudeLink + "&x=1", "lumivane://configure/claude"};
  // Only the Codex link names a tool afterwards; the refused one and the emptied slot both answer
  // null.
  const Json pending_after[] = {"codex", nullptr, nullptr};
  for (std::size_t i = 0; i < std::size(newer); ++i) {
    SCOPED_TRACE(newer[i]);
    link(kClaudeLink);
    // The user still confirms, but for a link that is no longer the pending one. The intake lock
    // cannot be held while the dialog is open, or this call would wait for it forever.
    host.while_open = [&] { link(newer[i]); };
    auto result = commands::incoming(*state, Tool::claude, false);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->is_null());
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_EQ(tool(), pending_after[i]);
  }
}

TEST_F(Incoming, LinkForAnotherPageStaysPendingWithoutAQuestion) {
  link(kClaudeLink);
  EXPECT_TRUE(commands::incoming(*state, Tool::codex, true)->is_null());
  EXPECT_EQ(tool(), "claude");

  // The desktop link belongs to neither of the two pages, so both leave it alone.
  link(kDesktopLink);
  EXPECT_TRUE(commands::incoming(*state, Tool::codex, false)->is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::claude, false)->is_null());
  EXPECT_EQ(tool(), "claude-desktop");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(Incoming, RefusedLinkAnswersItsMessageOnceOnEitherPage) {
  for (Tool page : {Tool::codex, Tool::claude}) {
    // The key is invalid, and a refused link has no target, so whichever page asks first gets the
    // message. The second call finds the slot empty.
    link("lumivane://configure/claude?preset=claude-v1&base_url=https://relay.example&model=m&api_key=nope");
    EXPECT_TRUE(tool().is_null());
    ASSERT_FAILED_WITH(commands::incoming(*state, page, false), "请提供有效的 API 密钥");
    EXPECT_TRUE(commands::incoming(*state, page, false)->is_null());
  }
  EXPECT_TRUE(host.asked.empty());
}

// Desktop links: the relay named by the link is asked only after the user
// confirmed, and only the first of two overlapping calls writes.
class IncomingDesktop : public Incoming {
 protected:
  // Points LOCALAPPDATA into the temporary directory, so the desktop files land there; the setting
  // holds for the whole process.
  IncomingDesktop() {
    ::setenv("LOCALAPPDATA", (dir.path() / "local").c_str(), 1);
    relay.route("/v1/models", Json{{"body_json", {{"data", {{{"id", "claude-haiku-4-5"}}}}}}});
  }
  std::string desktop_link(const std::string& model) const {
    return "lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=" + relay.http() +
           "&model=" + model + "&api_key=" + kKey;
  }
  // A missing folder counts as zero, since iterating over it would throw.
  std::size_t records() const {
    const fs::path folder = dir.path() / "data/claude-desktop/backups";
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  testing::MockRelay relay;
};

TEST_F(IncomingDesktop, OverlappingCallsWriteOnce) {
  // A second call while the first one's dialog is open.
  link(desktop_link("claude-opus-4-1"));
  Result<Json> inner;
  host.while_open = [&] {
    host.while_open = nullptr;
    // Runs from start to finish while the outer call is still waiting in its dialog, so this one
    // does the writing.
    inner = commands::incoming_claude_desktop(*state);
  };
  auto outer = commands::incoming_claude_desktop(*state);
  ASSERT_TRUE(inner.has_value()) << inner.error();
  // The link's model comes first, followed by the one from the relay.
  EXPECT_EQ(inner->at("models"), Json({"claude-opus-4-1", "claude-haiku-4-5"}));
  ASSERT_TRUE(outer.has_value()) << outer.error();
  EXPECT_TRUE(outer->is_null());
  EXPECT_EQ(records(), 1u);
  // The outer call found its link gone after the dialog and did not contact the relay.
  EXPECT_EQ(relay.requests_for("/v1/models").size(), 1u);
  EXPECT_TRUE(tool().is_null());

  // Two calls that both fetch before either writes: the link is checked
  // again after the fetch.
  relay.route("/v1/models", Json{{"body_json", {{"data", Json::array()}}}, {"barrier", {{"name", "both"}, {"count", 2}}}});
  link(desktop_link("claude-opus-4-1[1m]"));
  Result<Json> answers[2];
  std::thread first([&] { answers[0] = commands::incoming_claude_desktop(*state); });
  std::thread second([&] { answers[1] = commands::incoming_claude_desktop(*state); });
  first.join();
  second.join();
  ASSERT_TRUE(answers[0].has_value() && answers[1].has_value());
  // Exactly one of the two is null, but which one depends on the threads.
  EXPECT_NE(answers[0]->is_null(), answers[1]->is_null());
  EXPECT_EQ(records(), 2u);
  // One request from the first half and two from the overlapping calls; the record count rises
  // only from 1 to 2.
  EXPECT_EQ(relay.requests_for("/v1/models").size(), 3u);
}

TEST_F(IncomingDesktop, DeclinedOrSupersededLinksNeverReachTheRelay) {
  link(desktop_link("claude-opus-4-1"));
  host.answer = std::nullopt;
  EXPECT_TRUE(commands::incoming_claude_desktop(*state)->is_null());
  EXPECT_TRUE(tool().is_null());

  // A newer link while the dialog is open: it stays, nothing is written.
  link(desktop_link("claude-opus-4-1[1m]"));
  host.answer = true;
  host.while_open = [&] { link(kCodexLink); };
  EXPECT_TRUE(commands::incoming_claude_desktop(*state)->is_null());
  EXPECT_EQ(tool(), "codex");
  // A Codex link is not the desktop page's: no question, it stays.
  host.while_open = nullptr;
  EXPECT_TRUE(commands::incoming_claude_desktop(*state)->is_null());
  EXPECT_EQ(tool(), "codex");
  // One question for each of the two desktop links, and none for the Codex link.
  EXPECT_EQ(host.asked.size(), 2u);
  EXPECT_TRUE(relay.requests_for("/v1/models").empty());
  EXPECT_EQ(records(), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "local"));
}

TEST_F(Incoming, NothingPendingAnswersNull) {
  EXPECT_TRUE(tool().is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::claude, false)->is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::codex, false)->is_null());
}

}  // namespace
}  // namespace lumivane
