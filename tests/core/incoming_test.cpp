// Applying the pending link: which page may take it, the confirmation asked
// before anything is written, and a newer link stopping the write.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/commands.h"
#include "core/deep_link.h"
#include "common/temp_dir.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kKey[] = "sk-link-0123456789abcdef";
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
    asked.push_back(dialog);
    if (while_open) while_open();
    return answer;
  }
  std::optional<std::string> choose_file(const FileDialog&) override { return std::nullopt; }
  void emit(std::string_view, const Json&) override {}
  void show_and_focus(std::string_view) override {}

  std::optional<bool> answer = true;
  std::function<void()> while_open;
  std::vector<ConfirmDialog> asked;
};

class Incoming : public ::testing::Test {
 protected:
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
  EXPECT_TRUE(answer->at("backupId").is_string());
  const Json env = written().at("env");
  EXPECT_EQ(env.at("ANTHROPIC_BASE_URL"), "https://relay.example:8443");
  EXPECT_EQ(env.at("ANTHROPIC_AUTH_TOKEN"), kKey);
  EXPECT_EQ(env.at("ANTHROPIC_MODEL"), "claude-sonnet-4-6");
  EXPECT_EQ(env.at("ANTHROPIC_DEFAULT_OPUS_MODEL"), "claude-sonnet-4-6");

  ASSERT_EQ(host.asked.size(), 1u);
  const ConfirmDialog& dialog = host.asked[0];
  EXPECT_EQ(dialog.title, "应用配置链接");
  EXPECT_EQ(dialog.confirm_label, "应用");
  EXPECT_EQ(dialog.cancel_label, "取消");
  EXPECT_NE(dialog.message.find("Claude Code"), std::string::npos);
  EXPECT_NE(dialog.message.find("relay.example:8443"), std::string::npos);
  EXPECT_NE(dialog.message.find("claude-sonnet-4-6"), std::string::npos);
  EXPECT_EQ(dialog.message.find(kKey), std::string::npos);
  EXPECT_EQ(dialog.title.find(kKey), std::string::npos);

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
    EXPECT_FALSE(fs::exists(dir.path() / "data/claude-backups"));
    EXPECT_TRUE(tool().is_null());
  }
  EXPECT_EQ(host.asked.size(), 2u);
}

TEST_F(Incoming, NewerLinkWhileTheDialogIsOpenStopsTheWrite) {
  const std::string newer[] = {kCodexLink, kClaudeLink + "&x=1", "lumivane://configure/claude"};
  const Json pending_after[] = {"codex", nullptr, nullptr};
  for (std::size_t i = 0; i < std::size(newer); ++i) {
    SCOPED_TRACE(newer[i]);
    link(kClaudeLink);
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

  link(kDesktopLink);
  EXPECT_TRUE(commands::incoming(*state, Tool::codex, false)->is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::claude, false)->is_null());
  EXPECT_EQ(tool(), "claude-desktop");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(Incoming, RefusedLinkAnswersItsMessageOnceOnEitherPage) {
  for (Tool page : {Tool::codex, Tool::claude}) {
    link("lumivane://configure/claude?preset=claude-v1&base_url=https://relay.example&model=m&api_key=nope");
    EXPECT_TRUE(tool().is_null());
    EXPECT_EQ(commands::incoming(*state, page, false).error(), "请提供有效的 API 密钥");
    EXPECT_TRUE(commands::incoming(*state, page, false)->is_null());
  }
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(Incoming, NothingPendingAnswersNull) {
  EXPECT_TRUE(tool().is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::claude, false)->is_null());
  EXPECT_TRUE(commands::incoming(*state, Tool::codex, false)->is_null());
}

}  // namespace
}  // namespace lumivane
