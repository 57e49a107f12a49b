/*
 * Checks the router that takes command calls from pages: it applies the ACL first, then sends a
 * builtin to its own handler or hands an application command to the dispatcher. The Router fixture
 * wires a ShellCommands to fakes for windows, channels, process and network, and its call() turns
 * the reply callback into a return value. Spawned work runs inline, so replies and recorded
 * effects can be read as soon as a call returns. The fakes keep what they were sent, and the tests
 * compare those records to prove that a refused call had no effect.
 */
#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <map>

#include "common/failed_with.h"

namespace lumivane::shell {
const AssetTable& fixture_asset_table();
namespace {

// Each granted name is tried three times: from a local page of main it passes, and changing either
// the locality or the window label alone is enough to refuse it.
TEST(Acl, GrantsExactlyTheTwelveCommandsToLocalPagesOfMain) {
  Caller main{true, "main"};
  for (std::string_view name : kGrantedBuiltinCommands) {
    EXPECT_TRUE(authorize_builtin(name, main).has_value()) << name;
    ASSERT_FAILED_WITH(authorize_builtin(name, Caller{false, "main"}),
                       "Command " + std::string(name) + " not allowed by ACL");
    ASSERT_FAILED_WITH(authorize_builtin(name, Caller{true, "other"}),
                       "Command " + std::string(name) + " not allowed by ACL");
  }
  // Near misses show that names are matched whole and by case: "plugin:window|show " fails for its
  // trailing space and "plugin:Window|show" for its capital, though "plugin:window|show" is
  // granted.
  for (std::string_view name : {"plugin:window|internal_toggle_maximize", "plugin:window|close",
                                "plugin:window|hide", "plugin:window|set_size", "plugin:updater|download_and_install",
                                "plugin:dialog|open", "plugin:dialog|message", "plugin:deep-link|get_current",
                                "plugin:process|exit", "plugin:app|name", "plugin:window|show ", "plugin:Window|show"}) {
    ASSERT_FAILED_WITH(authorize_builtin(name, main), "Command " + std::string(name) + " not allowed by ACL");
  }
}

struct FakeWindows : WindowControl {
  std::vector<std::string> shown;
  void show_and_focus(std::string_view label) override { shown.emplace_back(label); }
  Status start_dragging(std::string_view) override { return {}; }
};

// Keeps window, channel and message of each send in order. The window name is copied into a string
// because the view may not outlive the call.
struct FakeChannels : ChannelSink {
  std::vector<std::tuple<std::string, int64_t, Json>> sent;
  void send(std::string_view window, int64_t channel, const Json& message) override {
    sent.emplace_back(std::string(window), channel, message);
  }
};

struct FakeProcess : ProcessControl {
  // The failure text must come back unchanged as the reply to plugin:process|restart.
  Status restart() override { return fail("exec failed"); }
};

struct NoNetwork : HttpFetcher {
  Result<FetchResult> get(const std::string&, std::chrono::milliseconds, const FetchCallbacks&) override {
    return fail("offline");
  }
};

class Router : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the context, channels and network
  // exist before the event hub and updater that take them. The fixture table must yield a context,
  // since the result is dereferenced unchecked.
  Router() : context_(*generate_app_context(fixture_asset_table())), events_(channels_),
             updater_(context_.updater, "0.2.4", network_) {
    ShellServices s;
    s.context = &context_;
    s.windows = &windows_;
    s.channels = &channels_;
    s.events = &events_;
    s.resources = &resources_;
    s.updater = &updater_;
    s.process = &process_;
    // Records the call before deciding, so even unknown names are counted. Returning false without
    // touching reply leaves the router to answer "Command ... not found".
    s.dispatch = [this](CommandCall call, CommandReply reply) {
      dispatched_.push_back(call);
      if (call.name != "inspect") return false;
      reply(Json{{"ok", call.window}});
      return true;
    };
    // Running the work at once keeps the test on one thread and lets call() capture its locals by
    // reference.
    s.spawn = [](std::function<void()> work) { work(); };
    commands_ = std::make_unique<ShellCommands>(std::move(s));
  }

  Result<Json> call(std::string name, Json args = Json::object(), Caller caller = {true, "main"}) {
    std::optional<Result<Json>> answer;
    int replies = 0;
    commands_->call(caller, std::move(name), std::move(args), [&](Result<Json> r) {
      answer = std::move(r);
      ++replies;
    });
    // A command must answer exactly once; a second reply would otherwise just overwrite the first
    // unseen.
    EXPECT_EQ(replies, 1);
    return answer.value_or(fail("no reply"));
  }

  ApplicationContext context_;
  FakeWindows windows_;
  FakeChannels channels_;
  FakeProcess process_;
  NoNetwork network_;
  ResourceTable resources_;
  EventHub events_;
  Updater updater_;
  std::vector<CommandCall> dispatched_;
  // Declared last and so destroyed first, while the services it points to are still alive.
  std::unique_ptr<ShellCommands> commands_;
};

TEST_F(Router, SendsApplicationCommandsToTheDispatcherAndNamesUnknownOnes) {
  EXPECT_EQ(call("inspect", {{"tool", "codex"}}), Json({{"ok", "main"}}));
  ASSERT_EQ(dispatched_.size(), 1u);
  EXPECT_EQ(dispatched_[0].args, Json({{"tool", "codex"}}));
  ASSERT_FAILED_WITH(call("Inspect"), "Command Inspect not found");
  ASSERT_FAILED_WITH(call("open_wallet"), "Command open_wallet not found");
  // Pages that are not the application's own reach nothing.
  ASSERT_FAILED_WITH(call("inspect", Json::object(), {false, "main"}), "Command inspect not allowed by ACL");
  // The three are inspect, Inspect and open_wallet; the call from the foreign page was stopped
  // before the dispatcher.
  EXPECT_EQ(dispatched_.size(), 3u);
}

TEST_F(Router, AnswersBuiltinCommandsOrRefusesThemByAcl) {
  EXPECT_EQ(call("plugin:app|version"), Json("0.2.4"));
  EXPECT_EQ(call("plugin:window|show"), Json(nullptr));
  EXPECT_EQ(windows_.shown, std::vector<std::string>{"main"});
  ASSERT_FAILED_WITH(call("plugin:window|internal_toggle_maximize"),
                     "Command plugin:window|internal_toggle_maximize not allowed by ACL");
  ASSERT_FAILED_WITH(call("plugin:window|show", Json::object(), {true, "other"}),
                     "Command plugin:window|show not allowed by ACL");
  EXPECT_EQ(windows_.shown.size(), 1u);
  ASSERT_FAILED_WITH(call("plugin:resources|close", {{"rid", 99}}), "resource id 99 is invalid");
  ASSERT_FAILED_WITH(call("plugin:process|restart"), "exec failed");
  ASSERT_FAILED_WITH(call("plugin:updater|check", {{"timeout", 15000}}), "offline");
  // Builtin names stay with the router, whether they succeed, fail or are refused.
  EXPECT_TRUE(dispatched_.empty());
}

TEST_F(Router, DeliversEventsToListenersUntilTheyUnlisten) {
  Json handler = {{"__channel__", 7}};
  // The reply is the subscription id, which comes back in each delivered message and is what
  // unlisten takes.
  auto id = call("plugin:event|listen", {{"event", "incoming-changed"}, {"handler", handler}});
  ASSERT_TRUE(id && id->is_number_integer());
  events_.emit("incoming-changed", nullptr);
  events_.emit("other", 1);
  ASSERT_EQ(channels_.sent.size(), 1u);
  auto& [window, channel, message] = channels_.sent[0];
  EXPECT_EQ(window, "main");
  EXPECT_EQ(channel, 7);
  EXPECT_EQ(message, Json({{"event", "incoming-changed"}, {"payload", nullptr}, {"id", *id}}));
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "incoming-changed"}, {"eventId", *id}}), Json(nullptr));
  events_.emit("incoming-changed", nullptr);
  EXPECT_EQ(channels_.sent.size(), 1u);
  // A listen call without a handler channel is refused.
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "x"}}).has_value());

  // A reloaded page starts its channels over: old subscriptions end.
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "incoming-changed"}, {"handler", handler}}));
  events_.forget_window("main");
  events_.emit("incoming-changed", nullptr);
  EXPECT_EQ(channels_.sent.size(), 1u);
}

TEST_F(Router, RefusesMalformedBridgeMessages) {
  // In turn: empty text, an array instead of an object, no cmd, a cmd that is not a string, and
  // JSON cut off before its closing brace.
  for (std::string_view text : {"", "[]", "{\"args\":{}}", "{\"cmd\":1}", "{\"cmd\":\"inspect\""}) {
    std::optional<Result<Json>> answer;
    commands_->handle_message({true, "main"}, text, [&](Result<Json> r) { answer = r; });
    ASSERT_TRUE(answer) << text;
    ASSERT_FAILED_WITH(*answer, "invalid IPC message") << text;
  }
  std::optional<Result<Json>> answer;
  // A message may leave out args when the command needs none.
  commands_->handle_message({true, "main"}, R"({"cmd":"plugin:app|version"})", [&](Result<Json> r) { answer = r; });
  EXPECT_EQ(*answer, Json("0.2.4"));
}

}  // namespace
}  // namespace lumivane::shell
