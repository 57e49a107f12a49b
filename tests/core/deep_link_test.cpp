// The deep-link intake: what each link leaves pending, the repeat filter on
// a chosen clock, and what the window is told.
#include "core/deep_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/failed_with.h"
#include "core/commands/commands.h"
#include "core/deep_link_check.h"
#include "core/fake_host.h"

namespace lumivane {
namespace {

using namespace std::chrono_literals;

// Tests the deep-link code at three levels: the check that turns a link's text into a pending
// result, the filter that picks links out of the program's arguments, and the intake that stores
// the result and notifies the window. The check needs no state, so its cases are a plain table.
// The intake tests share one AppState and a fake host, and pass the time in by hand, so the repeat
// filter is tested without sleeping.
constexpr char kKey[] = "sk-link-0123456789abcdef";
constexpr char kGeneral[] = "配置链接无效，请从网站重新打开。";
constexpr char kBadModel[] = "请选择有效的模型。";
constexpr char kBadAddress[] = "请输入有效的 API 地址。";
constexpr char kBadKey[] = "请提供有效的 API 密钥";

const std::string kCodexQuery =
    std::string("preset=lumivane-v1&base_url=https%3A%2F%2Frelay.example%2Fv1&model=gpt-5&api_key=") + kKey;
const std::string kCodexLink = "lumivane://configure/codex?" + kCodexQuery;

struct LinkCase {
  std::string link;
  // Expected pending slot: "" = nothing; "!" + message = refused; else the target.
  std::string pending;
  // Compared only when the slot holds a connection, so refused and empty cases leave both fields
  // out.
  std::string base_url = "";
  std::string model = "";
};

// Folds the three states of the slot into one string that a table can hold: no slot gives "", a
// refusal gives "!" and its message, an accepted link gives its target.
std::string describe(const std::optional<IncomingLink>& slot) {
  if (!slot) return "";
  if (!slot->connection) return "!" + slot->connection.error();
  return slot->target;
}

TEST(DeepLinkCheck, EachLinkLeavesItsPendingResult) {
  const std::string g = std::string("!") + kGeneral;
  // Starts with "&" because it is appended behind other pairs; cases without it bring their own
  // key or leave it out on purpose.
  const std::string k = std::string("&api_key=") + kKey;
  const LinkCase cases[] = {
      {kCodexLink, "codex", "https://relay.example/v1", "gpt-5"},
      // Keys in any order; "+" is a space, escapes decoded, the key trimmed.
      {"lumivane://configure/claude?model=claude-sonnet-4-6&api_key=+" + std::string(kKey) +
           "+&base_url=https://relay.example/v1&preset=claude-v1",
       "claude", "https://relay.example", "claude-sonnet-4-6"},
      {"lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=https://relay.example/api"
       "&model=anthropic/claude-opus-4" + k,
       "claude-desktop", "https://relay.example/api", "anthropic/claude-opus-4"},
      {"LUMIVANE://configure/codex?" + kCodexQuery, "codex", "https://relay.example/v1", "gpt-5"},
      // No query pairs: nothing pending.
      {"lumivane://configure/codex", ""},
      {"lumivane://configure/codex?", ""},
      {"lumivane://configure/codex?&&", ""},
      // Ordered checks, each with the general text.
      {"not a url", g},
      {"https://configure/codex?" + kCodexQuery, g},
      {"lumivane://CONFIGURE/codex?" + kCodexQuery, g},
      {"lumivane://other/codex?" + kCodexQuery, g},
      {"lumivane://configure/codex/?" + kCodexQuery, g},
      {"lumivane://configure/Codex?" + kCodexQuery, g},
      {"lumivane://configure?" + kCodexQuery, g},
      {"lumivane:configure/codex?" + kCodexQuery, g},
      {"lumivane://configure:8080/codex?" + kCodexQuery, g},
      {"lumivane://user@configure/codex?" + kCodexQuery, g},
      {"lumivane://:pw@configure/codex?" + kCodexQuery, g},
      {kCodexLink + "#", g},
      {kCodexLink + "#x", g},
      // A foreign host is refused before the missing query would empty the slot.
      {"lumivane://evil.example/codex", g},
      {"lumivane://configure/codex#x", g},
      {kCodexLink + "&extra=1", g},
      {kCodexLink + "&preset=lumivane-v1", g},
      {"lumivane://configure/codex?preset=lumivane-v1&preset=lumivane-v1&model=gpt-5" + k, g},
      {"lumivane://configure/codex?preset=lumivane-v1&model=gpt-5" + k, g},
      {"lumivane://configure/codex?preset=claude-v1&base_url=https://relay.example&model=gpt-5" + k, g},
      {"lumivane://configure/codex?base_url=https://relay.example&model=gpt-5&x=1" + k, g},
      {"lumivane://configure/codex?preset=lumivane-v1&url=https://relay.example&model=gpt-5" + k, g},
      {"lumivane://configure/codex?preset=lumivane-v1&base_url=https://relay.example&name=gpt-5" + k, g},
      // The model is checked before the address, the address before the key.
      {"lumivane://configure/codex?preset=lumivane-v1&base_url=ftp://x&model=gpt+5&api_key=x",
       std::string("!") + kBadModel},
      {"lumivane://configure/codex?preset=lumivane-v1&base_url=https://relay.example?q=1&model=gpt-5&api_key=x",
       std::string("!") + kBadAddress},
      {"lumivane://configure/codex?preset=lumivane-v1&base_url=https://relay.example&model=gpt-5&api_key=pk-1234567890abcdef",
       std::string("!") + kBadKey},
      {"lumivane://configure/codex?preset=lumivane-v1&base_url=https://relay.example&model=gpt-5&key=" +
           std::string(kKey),
       g},
      // The desktop app needs a full Claude model name.
      {"lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=https://relay.example"
       "&model=claude-sonnet-latest" + k,
       g},
      {"lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=https://relay.example"
       "&model=bad+model" + k,
       std::string("!") + kBadModel},
      // The desktop app's entry rule, suffix included.
      {"lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=https://relay.example"
       "&model=claude-opus-4%5B1M%5D" + k,
       "claude-desktop", "https://relay.example", "claude-opus-4[1M]"},
      {"lumivane://configure/claude-desktop?preset=claude-desktop-v1&base_url=https://relay.example"
       "&model=claude-opus-4%5B1m%5D%5B1m%5D" + k,
       std::string("!") + kBadModel},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    std::optional<IncomingLink> slot = check_deep_link(c.link);
    EXPECT_EQ(describe(slot), c.pending);
    if (slot && slot->connection) {
      EXPECT_EQ(slot->connection->base_url, c.base_url);
      EXPECT_EQ(slot->connection->model, c.model);
      // One key serves the accepted cases, including the one that wraps it in "+", so the spaces
      // must be gone by now.
      EXPECT_EQ(slot->connection->api_key, kKey);
    }
  }
}

TEST(DeepLinkCheck, LengthLimitIsOnTheWholeText) {
  std::string long_model_link = "lumivane://configure/codex?preset=lumivane-v1&base_url=https://r.example&api_key=" +
                                std::string(kKey) + "&model=";
  // The model is the last pair, so the padding lands in its value and brings the whole text to
  // exactly kMaxDeepLinkBytes.
  long_model_link.append(kMaxDeepLinkBytes - long_model_link.size(), 'm');
  // At 8192 bytes the checks run and the model rule answers (over 200
  // bytes); one byte more is refused on length before anything else.
  EXPECT_EQ(describe(check_deep_link(long_model_link)), std::string("!") + kBadModel);
  long_model_link += 'm';
  EXPECT_EQ(describe(check_deep_link(long_model_link)), std::string("!") + kGeneral);
}

TEST(DeepLinkArguments, OnlyLinksOfOurSchemeAfterTheProgramName) {
  // The first entry is a valid link but sits in the program name's place, so it is skipped. Only
  // the scheme is looked at: "lumivane:" and the link with a fragment pass, and judging them is
  // left to check_deep_link. The scheme comes out in lower case and the space as %20.
  const std::vector<std::string> argv = {"lumivane://configure/codex", "--flag", "https://configure/codex",
                                         "LUMIVANE://configure/claude?a=b c", "lumivane:", "/path/file",
                                         "lumivane://configure/codex#x"};
  EXPECT_EQ(deep_links_in_arguments(argv),
            (std::vector<std::string>{"lumivane://configure/claude?a=b%20c", "lumivane:",
                                      "lumivane://configure/codex#x"}));
}

class DeepLinkIntake : public ::testing::Test {
 protected:
  DeepLinkIntake()
      : state(std::make_unique<AppState>(CodexState{}, ClaudeState{}, "/nonexistent", CodexRuntimeState{}, host,
                                         host)) {}

  // The value is copied out before the temporary guard is released at the end of the statement, so
  // the next handle_deep_link call can take the lock.
  std::uint64_t sequence() { return (**lock_incoming_state(state->incoming)).sequence; }
  std::string pending() { return describe((**lock_incoming_state(state->incoming)).pending); }
  // Also checks that events and window activations come in equal numbers, since an intake that
  // tells the window does both.
  std::size_t events() {
    std::lock_guard lock(host.mutex);
    EXPECT_EQ(host.events.size(), host.shown.size());
    return host.events.size();
  }

  testing::FakeHost host;
  std::unique_ptr<AppState> state;
  // An arbitrary fixed instant; the tests add offsets to it.
  std::chrono::steady_clock::time_point t0{std::chrono::hours(100)};
};

TEST_F(DeepLinkIntake, AcceptedLinkIsPendingAndTheWindowIsTold) {
  handle_deep_link(*state, kCodexLink, t0);
  EXPECT_EQ(pending(), "codex");
  EXPECT_EQ(sequence(), 1u);
  EXPECT_EQ(host.events, std::vector<std::string>{"incoming-changed"});
  EXPECT_EQ(host.shown, std::vector<std::string>{"main"});
  EXPECT_EQ(*commands::incoming_tool(*state), Json("codex"));
}

TEST_F(DeepLinkIntake, SameLinkWithinTwoSecondsIsARepeat) {
  handle_deep_link(*state, kCodexLink, t0);
  // One millisecond short of the limit: the link is not counted, and the window is not told a
  // second time.
  handle_deep_link(*state, kCodexLink, t0 + 1999ms);
  EXPECT_EQ(sequence(), 1u);
  EXPECT_EQ(events(), 1u);
  // The repeat did not move the instant: 2.000 s after the first is new.
  handle_deep_link(*state, kCodexLink, t0 + 2000ms);
  EXPECT_EQ(sequence(), 2u);
  EXPECT_EQ(events(), 2u);
  // A different link is never a repeat, and it becomes the one remembered.
  handle_deep_link(*state, kCodexLink + "&x=1", t0 + 2001ms);
  // The extra key makes this link invalid, yet it is counted and remembered like a good one.
  EXPECT_EQ(sequence(), 3u);
  // Only 2 ms after the same link was last accepted, but it is new again because just the latest
  // link is remembered.
  handle_deep_link(*state, kCodexLink, t0 + 2002ms);
  EXPECT_EQ(sequence(), 4u);
  EXPECT_EQ(events(), 4u);
}

TEST_F(DeepLinkIntake, RefusedAndOverlongLinksAreCountedAndRemembered) {
  std::string overlong = kCodexLink + "&";
  // Brings the text to one byte over the limit.
  overlong.append(kMaxDeepLinkBytes + 1 - overlong.size(), 'a');
  handle_deep_link(*state, overlong, t0);
  EXPECT_EQ(pending(), std::string("!") + kGeneral);
  EXPECT_EQ(sequence(), 1u);
  // The repeat filter covers refused links too, so the same bad link does not raise the window
  // twice.
  handle_deep_link(*state, overlong, t0 + 1s);
  EXPECT_EQ(sequence(), 1u);
  EXPECT_EQ(events(), 1u);
}

TEST_F(DeepLinkIntake, LaterLinkReplacesThePendingOne) {
  handle_deep_link(*state, kCodexLink, t0);
  // The trailing slash makes this link invalid. It may share the instant t0 with the one before,
  // because the repeat filter only concerns equal links.
  handle_deep_link(*state, "lumivane://configure/codex/", t0);
  EXPECT_EQ(pending(), std::string("!") + kGeneral);
  // A refusal is pending but has no target, so the window is told of no tool; the message stays in
  // the slot.
  EXPECT_TRUE(commands::incoming_tool(*state)->is_null());
  // A link without a query empties the slot, and still tells the window.
  handle_deep_link(*state, "lumivane://configure/claude", t0);
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(sequence(), 3u);
  EXPECT_EQ(events(), 3u);
}

TEST_F(DeepLinkIntake, PoisonedIntakeDropsTheLinkButStillTellsTheWindow) {
  try {
    // The exception has to leave the block while the guard is alive: unwinding then destroys the
    // guard, and that poisons the state.
    auto guard = lock_incoming_state(state->incoming);
    throw 1;
  } catch (int) {
  }
  ASSERT_TRUE(state->incoming.is_poisoned());
  // The link is lost, but the window still comes forward, and the next command can report the
  // error.
  handle_deep_link(*state, kCodexLink, t0);
  EXPECT_EQ(events(), 1u);
  ASSERT_FAILED_WITH(commands::incoming_tool(*state), kPoisonedStateMessage);
}

}  // namespace
}  // namespace lumivane
