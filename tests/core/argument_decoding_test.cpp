// Argument records as the dispatcher reads them: every failure is the exact
// answer text, and the first failing argument in the documented order wins.
#include <gtest/gtest.h>

#include <memory>

#include "common/failed_with.h"
#include "core/app_state.h"
#include "core/arguments.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "core/fake_host.h"

namespace lumivane {
namespace {

// One row of the table. The args text has to be valid JSON in itself, because the test parses it
// before the command's reader sees it; only its shape may be wrong.
struct DecodeCase {
  const char* command;
  const char* args;      // JSON
  const char* expected;  // the error text; null when the arguments decode
};

// The one fake host fills both host parameters. Tests declare the host before the state, and since
// locals are destroyed in reverse order the host outlives any use the state makes of it.
std::unique_ptr<AppState> make_state(testing::FakeHost& host) {
  return std::make_unique<AppState>(CodexState{}, ClaudeState{}, "/nonexistent/claude-desktop", CodexRuntimeState{},
                                    host, host);
}

// Dispatches a real command and waits for its one answer.
Result<Json> call(AppState& state, const std::string& command, const Json& args) {
  // Empty until the reply arrives, which keeps "never answered" apart from an answer that is an
  // error.
  std::optional<Result<Json>> answer;
  int answers = 0;
  // A command in task mode replies from another thread, so the counter and the answer are written
  // under this lock.
  std::mutex mutex;
  // The reply refers to locals of this function, so the function must not return while a task
  // could still call it.
  bool handled = dispatch_command(state, CommandCall{command, args, "main"}, [&](Result<Json> result) {
    std::lock_guard lock(mutex);
    ++answers;
    answer = std::move(result);
  });
  EXPECT_TRUE(handled) << command;
  // Has to come before the locals are read or go out of scope. For a command that answers at once
  // there is nothing left to wait for.
  state.tasks.wait_idle();
  // Catches a missing reply as well as a second one, which would silently overwrite the first
  // answer.
  EXPECT_EQ(answers, 1) << command;
  // The fallback turns a missing reply into an ordinary error, so callers can inspect the result
  // without touching an empty optional.
  return answer.value_or(fail("no answer"));
}

// Rows with two faults pin the reading order: check with tool "x" and force "yes" must complain
// about tool, and models with desktop 1 but no baseUrl must complain about baseUrl. A row with a
// later fault may therefore leave out required arguments that come after it. Records are accepted
// as objects or as arrays in field order, and the array form has its own length errors: two
// connection items give "invalid length 2", four give "invalid length 4". Changing the order or
// wording of a reader breaks the rows here.
const DecodeCase kCases[] = {
    // Tool: absent, null or a non-object payload mean codex; case matters.
    {"inspect", R"({})", nullptr},
    {"inspect", R"({"tool":null})", nullptr},
    {"inspect", R"([1,2])", nullptr},
    {"inspect", R"({"tool":"claude"})", nullptr},
    {"inspect", R"({"tool":{"claude":null}})", nullptr},
    {"inspect", R"({"tool":"Codex"})",
     "invalid args `tool` for command `inspect`: unknown variant `Codex`, expected `codex` or `claude`"},
    {"inspect", R"({"tool":true})",
     "invalid args `tool` for command `inspect`: invalid type: boolean `true`, expected string or map"},
    {"inspect", R"({"tool":7})", "invalid args `tool` for command `inspect`: invalid type: integer `7`, expected string or map"},
    {"inspect", R"({"tool":["codex"]})",
     "invalid args `tool` for command `inspect`: invalid type: sequence, expected string or map"},
    {"inspect", R"({"tool":{"codex":null,"claude":null}})",
     "invalid args `tool` for command `inspect`: invalid value: map, expected map with a single key"},
    {"inspect", R"({"tool":{"cursor":null}})",
     "invalid args `tool` for command `inspect`: unknown variant `cursor`, expected `codex` or `claude`"},
    // Keys a command does not take are never read.
    {"has_official_login", R"({"tool":"nonsense"})", nullptr},
    {"incoming_tool", R"({"tool":5})", nullptr},
    // check: tool, selection, force.
    {"check", R"({})", "invalid args `force` for command `check`: command check missing required key force"},
    {"check", R"({"force":false,"selection":null})", nullptr},
    {"check", R"({"force":"yes"})",
     "invalid args `force` for command `check`: invalid type: string \"yes\", expected a boolean"},
    {"check", R"({"tool":"x","force":"yes"})",
     "invalid args `tool` for command `check`: unknown variant `x`, expected `codex` or `claude`"},
    {"check", R"({"selection":{"mode":"auto","extra":1},"force":true})", nullptr},
    {"check", R"({"selection":{"mode":"installed","id":"cli:1"},"force":true})", nullptr},
    {"check", R"({"selection":{"mode":"manual","kind":"desktop","runtimeVersion":"1","appVersion":null},"force":true})",
     nullptr},
    {"check", R"({"selection":{"mode":"installed"}})",
     "invalid args `selection` for command `check`: missing field `id`"},
    {"check", R"({"selection":{"mode":"installed","id":"a","kind":"cli"},"force":true})",
     "invalid args `selection` for command `check`: unknown field `kind`, expected `id`"},
    {"check", R"({"selection":{"mode":"manual","kind":"cli","runtimeVersion":"1","x":1},"force":true})",
     "invalid args `selection` for command `check`: unknown field `x`, expected one of `kind`, `runtimeVersion`, "
     "`appVersion`"},
    {"check", R"({"selection":{"mode":"manual","runtimeVersion":"1"},"force":true})",
     "invalid args `selection` for command `check`: missing field `kind`"},
    {"check", R"({"selection":{"mode":"manual","kind":"cli","runtimeVersion":2},"force":true})",
     "invalid args `selection` for command `check`: invalid type: integer `2`, expected a string"},
    {"check", R"({"selection":{"mode":"Auto"},"force":true})",
     "invalid args `selection` for command `check`: unknown variant `Auto`, expected one of `auto`, `installed`, "
     "`manual`"},
    {"check", R"({"selection":{"id":"a"},"force":true})",
     "invalid args `selection` for command `check`: missing field `mode`"},
    {"check", R"({"selection":"auto","force":true})",
     "invalid args `selection` for command `check`: invalid type: string \"auto\", expected internally tagged enum "
     "Selection"},
    // configure: tool, mapping, connection, keepOfficialLogin, modelChannel, speed, revision.
    {"configure", R"({"connection":{"baseUrl":"","apiKey":"","model":""},"keepOfficialLogin":false})", nullptr},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"modelChannel":null,"speed":null})",
     nullptr},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"revision":null})", nullptr},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"speed":"Fast","revision":1})",
     "invalid args `speed` for command `configure`: unknown variant `Fast`, expected `standard` or `fast`"},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"revision":1})",
     "invalid args `revision` for command `configure`: invalid type: integer `1`, expected a string"},
    {"configure", R"({"keepOfficialLogin":true})",
     "invalid args `connection` for command `configure`: command configure missing required key connection"},
    {"configure", R"({"connection":{"baseUrl":"u","apiKey":"k","model":"m","name":"x"},"keepOfficialLogin":true})",
     "invalid args `connection` for command `configure`: unknown field `name`, expected one of `baseUrl`, "
     "`apiKey`, `model`"},
    {"configure", R"({"connection":{"baseUrl":"u","model":"m"},"keepOfficialLogin":true})",
     "invalid args `connection` for command `configure`: missing field `apiKey`"},
    {"configure", R"({"connection":{"baseUrl":"u","apiKey":null,"model":"m"}})",
     "invalid args `connection` for command `configure`: invalid type: null, expected a string"},
    {"configure", R"({"connection":["u","k"]})",
     "invalid args `connection` for command `configure`: invalid length 2, expected struct Connection with 3 "
     "elements"},
    {"configure", R"({"connection":["u","k","m","x"]})",
     "invalid args `connection` for command `configure`: invalid length 4, expected fewer elements in array"},
    {"configure", R"({"connection":["u",1.5,"m"]})",
     "invalid args `connection` for command `configure`: invalid type: floating point `1.5`, expected a string"},
    {"configure", R"({"connection":"u"})",
     "invalid args `connection` for command `configure`: invalid type: string \"u\", expected struct Connection"},
    {"configure", R"({"mapping":{"opus":"a","gpt":"b"}})",
     "invalid args `mapping` for command `configure`: unknown field `gpt`, expected one of `opus`, `sonnet`, "
     "`haiku`"},
    {"configure", R"({"mapping":[null]})",
     "invalid args `mapping` for command `configure`: invalid length 1, expected struct Mapping with 3 elements"},
    {"configure", R"({"mapping":5})",
     "invalid args `mapping` for command `configure`: invalid type: integer `5`, expected struct Mapping"},
    {"configure", R"({"mapping":{"opus":false}})",
     "invalid args `mapping` for command `configure`: invalid type: boolean `false`, expected a string"},
    {"configure", R"({"mapping":["a",null,"c"],"connection":["u","k","m"]})",
     "invalid args `keepOfficialLogin` for command `configure`: command configure missing required key "
     "keepOfficialLogin"},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"modelChannel":"API"})",
     "invalid args `modelChannel` for command `configure`: unknown variant `API`, expected `api` or `official`"},
    {"configure", R"({"connection":["u","k","m"],"keepOfficialLogin":true,"speed":"Fast"})",
     "invalid args `speed` for command `configure`: unknown variant `Fast`, expected `standard` or `fast`"},
    // preview: tool, mapping, baseUrl, model, keepOfficialLogin, modelChannel, speed.
    {"preview", R"({"baseUrl":"","model":"","keepOfficialLogin":false,"speed":"fast"})", nullptr},
    {"preview", R"({"model":"m"})",
     "invalid args `baseUrl` for command `preview`: command preview missing required key baseUrl"},
    {"preview", R"({"baseUrl":"u","model":["m"]})",
     "invalid args `model` for command `preview`: invalid type: sequence, expected a string"},
    // update_connection: the missing-key text names the command and key again.
    {"update_connection", R"({})",
     "invalid args `update` for command `update_connection`: command update_connection missing required key update"},
    {"update_connection", R"({"update":{"file":"f","baseUrl":"u","apiKey":"k"}})",
     "invalid args `update` for command `update_connection`: missing field `revision`"},
    {"update_connection", R"({"update":["f","r","u"]})",
     "invalid args `update` for command `update_connection`: invalid length 3, expected struct ConnectionUpdate "
     "with 4 elements"},
    {"update_connection", R"({"update":["f","r","u","k"]})", nullptr},
    // The switches.
    {"switch_channel", R"({"channel":"anything"})", nullptr},
    {"switch_transport", R"({"supportsWebsockets":1})",
     "invalid args `supportsWebsockets` for command `switch_transport`: invalid type: integer `1`, expected a "
     "boolean"},
    {"switch_login_preference", R"({})",
     "invalid args `enabled` for command `switch_login_preference`: command switch_login_preference missing "
     "required key enabled"},
    {"switch_speed", R"({})",
     "invalid args `speed` for command `switch_speed`: command switch_speed missing required key speed"},
    {"switch_speed", R"({"speed":null})",
     "invalid args `speed` for command `switch_speed`: invalid type: null, expected string or map"},
    {"switch_speed", R"({"speed":"standard"})", nullptr},
    // Backups: backup_preview reads id before tool.
    {"backup_preview", R"({"tool":"x"})",
     "invalid args `id` for command `backup_preview`: command backup_preview missing required key id"},
    {"backup_preview", R"({"id":"a","tool":"x"})",
     "invalid args `tool` for command `backup_preview`: unknown variant `x`, expected `codex` or `claude`"},
    {"restore", R"({"tool":"x"})",
     "invalid args `tool` for command `restore`: unknown variant `x`, expected `codex` or `claude`"},
    {"delete_backup", R"({"id":-3})",
     "invalid args `id` for command `delete_backup`: invalid type: integer `-3`, expected a string"},
    // models: tool, apiKey, baseUrl, desktop (absent or null: false).
    {"models", R"({"apiKey":"","baseUrl":""})", nullptr},
    {"models", R"({"apiKey":"","baseUrl":"","desktop":null})", nullptr},
    {"models", R"({"apiKey":"","baseUrl":"","desktop":true})", nullptr},
    {"models", R"({"baseUrl":""})",
     "invalid args `apiKey` for command `models`: command models missing required key apiKey"},
    {"models", R"({"apiKey":"","desktop":1})",
     "invalid args `baseUrl` for command `models`: command models missing required key baseUrl"},
    {"models", R"({"apiKey":"","baseUrl":"","desktop":"yes"})",
     "invalid args `desktop` for command `models`: invalid type: string \"yes\", expected a boolean"},
    // The rest.
    {"quota", R"({})", "invalid args `channel` for command `quota`: command quota missing required key channel"},
    // incoming: tool, keepOfficialLogin (absent or null: the file's own).
    {"incoming", R"({})", nullptr},
    {"incoming", R"({"keepOfficialLogin":null})", nullptr},
    {"incoming", R"({"keepOfficialLogin":"yes"})",
     "invalid args `keepOfficialLogin` for command `incoming`: invalid type: string \"yes\", expected a boolean"},
    {"check_github_update", R"({"expectedVersion":null})", nullptr},
    {"check_github_update", R"({"expectedVersion":1})",
     "invalid args `expectedVersion` for command `check_github_update`: invalid type: integer `1`, expected a "
     "string"},
    {"open_chatgpt_installer", R"({"directDownload":"yes"})",
     "invalid args `directDownload` for command `open_chatgpt_installer`: invalid type: string \"yes\", expected "
     "a boolean"},
    {"windows_diagnostics", R"({})",
     "invalid args `baseUrl` for command `windows_diagnostics`: command windows_diagnostics missing required key "
     "baseUrl"},
    // configure_claude_desktop: connection, options, revision.
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":null})", nullptr},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"revision":"r"})", nullptr},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":[true],"revision":false})",
     "invalid args `options` for command `configure_claude_desktop`: invalid length 1, expected struct Options with "
     "4 elements"},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"revision":["r"]})",
     "invalid args `revision` for command `configure_claude_desktop`: invalid type: sequence, expected a string"},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":[true,false,true,["a"]]})", nullptr},
    {"configure_claude_desktop", R"({"options":{}})",
     "invalid args `connection` for command `configure_claude_desktop`: command configure_claude_desktop missing "
     "required key connection"},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":{"models":[],"modelDiscovery":true}})",
     "invalid args `options` for command `configure_claude_desktop`: missing field `context1m`"},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":[true,true,false]})",
     "invalid args `options` for command `configure_claude_desktop`: invalid length 3, expected struct Options with "
     "4 elements"},
    {"configure_claude_desktop", R"({"connection":["u","k","m"],"options":{"proxy":true}})",
     "invalid args `options` for command `configure_claude_desktop`: unknown field `proxy`, expected one of "
     "`modelDiscovery`, `context1m`, `allowAllWebsites`, `models`"},
    {"configure_claude_desktop",
     R"({"connection":["u","k","m"],"options":{"modelDiscovery":true,"context1m":true,"models":"a"}})",
     "invalid args `options` for command `configure_claude_desktop`: invalid type: string \"a\", expected a "
     "sequence"},
};

TEST(ArgumentDecoding, AnswersTheExactTextOfTheFirstFailingArgument) {
  // The failure messages carry the command and its JSON, since a loop over rows would otherwise
  // not tell which one failed.
  for (const DecodeCase& c : kCases) {
    // The entry is run directly and not through the dispatcher, so even commands in task mode
    // decode on the test's own thread and nothing has to be waited for.
    const CommandEntry* entry = find_command(c.command);
    // A fatal check, because the entry is dereferenced next. It ends the whole test, so rows after
    // a misspelled command are not tried.
    ASSERT_NE(entry, nullptr) << c.command;
    const Json args = Json::parse(c.args);
    // Without a state the reader stops after decoding.
    Result<Json> answer = entry->run(nullptr, CommandArgs(entry->name, args));
    if (c.expected != nullptr) {
      // Must be fatal: the error text may only be read once the result is known to hold no value.
      ASSERT_FALSE(answer.has_value()) << c.command << " " << c.args;
      EXPECT_EQ(answer.error(), c.expected) << c.command << " " << c.args;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.command << " " << c.args << ": " << answer.error();
      // Null stands for "decoded, nothing run". A command that went on to do its work without a
      // state would not get here with this answer.
      EXPECT_TRUE(answer->is_null());
    }
  }
}

// The table above only tells success from failure. Here the decoded fields are compared, so two
// fields swapped by a decoder would be noticed.
TEST(ArgumentDecoding, RecordsCarryTheirValues) {
  // In the array form the position alone decides the field: base URL, then key, then model. Three
  // different texts make a mix-up visible.
  auto connection = decode_connection(Json::parse(R"(["https://x", "sk-1", "m"])"));
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->base_url, "https://x");
  EXPECT_EQ(connection->api_key, "sk-1");
  EXPECT_EQ(connection->model, "m");

  // Null keeps its place in the array and means "not set". Leaving the item out is something else:
  // an array of one item is refused for its length in the table above.
  auto mapping = decode_mapping(Json::parse(R"(["o", null, ""])"));
  ASSERT_TRUE(mapping);
  EXPECT_EQ(mapping->opus, "o");
  EXPECT_EQ(mapping->sonnet, std::nullopt);
  EXPECT_EQ(mapping->haiku, "");  // an empty text is a value, not a missing one

  // The keys are deliberately not in field order, as objects are matched by name. context1m is
  // given as false, the opposite of its default, so a decoder that ignored the key would fail.
  // allowAllWebsites is left out and has to come back as false, while a missing context1m is an
  // error.
  auto options = decode_claude_desktop_options(Json::parse(R"({"models":["a"],"context1m":false,"modelDiscovery":true})"));
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->model_discovery);
  EXPECT_FALSE(options->context1m);
  EXPECT_FALSE(options->allow_all_websites);
  EXPECT_EQ(options->models, std::vector<std::string>{"a"});
  // A record made without JSON has its own starting values: discovery and context1m on, all
  // websites off. Changing them in the struct must be a conscious step, so they are pinned here.
  ClaudeDesktopOptions defaults;
  EXPECT_TRUE(defaults.model_discovery && defaults.context1m && !defaults.allow_all_websites);

  // The keys come in the reverse of the array order file, revision, baseUrl, apiKey, which again
  // shows that names and not positions count in an object.
  auto update = decode_connection_update(Json::parse(R"({"apiKey":"k","baseUrl":"u","revision":"r","file":"f"})"));
  ASSERT_TRUE(update);
  // One comparison covers four fields: f + r + u + k gives "fruk". If the URL and the key were
  // swapped, the result would be "frku".
  EXPECT_EQ(update->file + update->revision + update->base_url + update->api_key, "fruk");
}

// Selections travel both ways, so decoding and encoding are tested as a pair: what one writes, the
// other must be able to read.
TEST(ArgumentDecoding, SelectionReadsAndAnswersInTheDocumentedForm) {
  // One form for each mode, and manual twice, since its appVersion may be a text or null and both
  // must survive the round trip.
  const char* forms[] = {
      R"({"mode":"auto"})",
      R"({"mode":"installed","id":"cli:/usr/bin/codex"})",
      R"({"mode":"manual","kind":"desktop","runtimeVersion":"0.40.0","appVersion":"1.2.3"})",
      R"({"mode":"manual","kind":"cli","runtimeVersion":"0.40.0","appVersion":null})",
  };
  for (const char* form : forms) {
    auto selection = decode_selection(Json::parse(form));
    ASSERT_TRUE(selection) << form;
    // The form is parsed and dumped too, so spacing in the literal plays no part, while names,
    // values and explicit nulls must agree.
    EXPECT_EQ(selection_to_json(*selection).dump(), Json::parse(form).dump()) << form;
  }
  // Missing appVersion answers null; other keys of "auto" are dropped.
  auto manual = decode_selection(Json::parse(R"({"kind":"cli","runtimeVersion":"1","mode":"manual"})"));
  ASSERT_TRUE(manual);
  // The input began with kind, yet the answer begins with mode: the encoder writes its own fixed
  // order and does not echo what it was given.
  EXPECT_EQ(selection_to_json(*manual).dump(), R"({"mode":"manual","kind":"cli","runtimeVersion":"1","appVersion":null})");
  // An id belongs to the installed mode. Under auto it is tolerated and lost, whereas installed
  // and manual refuse keys they do not know.
  auto automatic = decode_selection(Json::parse(R"({"id":"x","mode":"auto"})"));
  ASSERT_TRUE(automatic);
  EXPECT_EQ(selection_to_json(*automatic).dump(), R"({"mode":"auto"})");
}

// The mode decides which thread a command runs on and whether its caller is held up, so moving a
// command from one mode to the other has to be done here as well.
TEST(Dispatcher, TheTableHoldsTheThirtySixCommandsAndHowEachRuns) {
  const std::pair<const char*, CommandMode> expected[] = {
      {"inspect", CommandMode::at_once},
      {"has_official_login", CommandMode::at_once},
      {"official_login_status", CommandMode::task},
      {"login_official", CommandMode::task},
      {"cancel_official_login", CommandMode::at_once},
      {"check", CommandMode::task},
      {"check_github_update", CommandMode::task},
      {"update_template", CommandMode::task},
      {"choose", CommandMode::task},
      {"open_config_file", CommandMode::task},
      {"preview", CommandMode::task},
      {"configure", CommandMode::task},
      {"update_connection", CommandMode::at_once},
      {"switch_channel", CommandMode::task},
      {"switch_transport", CommandMode::at_once},
      {"switch_login_preference", CommandMode::at_once},
      {"switch_speed", CommandMode::at_once},
      {"incoming", CommandMode::task},
      {"incoming_tool", CommandMode::at_once},
      {"incoming_claude_desktop", CommandMode::task},
      {"models", CommandMode::task},
      {"quota", CommandMode::task},
      {"backups", CommandMode::at_once},
      {"backup_preview", CommandMode::at_once},
      {"restore", CommandMode::task},
      {"delete_backup", CommandMode::task},
      {"open_chatgpt_installer", CommandMode::task},
      {"open_claude_installer", CommandMode::at_once},
      {"open_claude_desktop_installer", CommandMode::at_once},
      {"open_claude_desktop_offline_installer", CommandMode::at_once},
      {"claude_desktop_installation", CommandMode::task},
      {"claude_desktop_status", CommandMode::at_once},
      {"configure_claude_desktop", CommandMode::at_once},
      {"open_wallet", CommandMode::at_once},
      {"windows_diagnostics", CommandMode::task},
      {"measure_api_addresses", CommandMode::task},
  };
  // Equal sizes together with every distinct name being found below mean that the table holds no
  // extra command. A new command therefore fails here until it is added to the list.
  ASSERT_EQ(command_table().size(), std::size(expected));
  for (const auto& [name, mode] : expected) {
    const CommandEntry* entry = find_command(name);
    // Fatal because the entry is dereferenced right after; the name in the message tells which
    // command is absent.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->name, name);
    EXPECT_EQ(entry->mode, mode) << name;
  }
}

TEST(Dispatcher, ANameOutsideTheTableIsNotTakenAndGetsNoAnswer) {
  testing::FakeHost host;
  auto state = make_state(host);
  // Near misses of real names: other case, a trailing space, a shortened and a lengthened form.
  // They show that the whole name is compared exactly, with no trimming and no prefix match.
  for (const char* name : {"Inspect", "inspect ", "", "plugin:window|show", "inspec", "checks"}) {
    bool replied = false;
    // The false return is the only signal the caller gets. Replying as well would give one call
    // two outcomes.
    EXPECT_FALSE(dispatch_command(*state, CommandCall{name, Json::object(), "main"},
                                  [&](Result<Json>) { replied = true; }))
        << name;
    EXPECT_FALSE(replied) << name;
  }
}

// Fake commands that record where they ran.
std::mutex g_ran_mutex;
// Globals, because the fake command is a plain function without captures and has no other way to
// report its thread. Each run overwrites the value, so it has to be read before the next dispatch.
std::optional<std::thread::id> g_ran_on;
// Never touches the state, so it can serve as an entry of either mode. The thread is noted before
// the flag is read, which means a run that fails to decode still leaves its trace.
Result<Json> record_thread(AppState*, const CommandArgs& args) {
  std::lock_guard lock(g_ran_mutex);
  g_ran_on = std::this_thread::get_id();
  auto flag = args.boolean("flag");
  // Passes the decoding error on unchanged, so the test can compare the full text that the caller
  // receives.
  if (!flag) return fail(flag.error());
  return Json(*flag);
}

// Four runs, two modes times a good and a failing argument record, share one state. Waiting for
// idle in each round keeps a task of one run from reaching into the next.
TEST(Dispatcher, AtOnceAnswersBeforeReturningTasksAnswerFromTheirOwnThreadExactlyOnce) {
  testing::FakeHost host;
  auto state = make_state(host);
  const std::thread::id caller = std::this_thread::get_id();
  for (CommandMode mode : {CommandMode::at_once, CommandMode::task}) {
    // Built by hand and given straight to dispatch_entry, so no name lookup takes part. It is
    // declared outside the inner loop and so outlives the tasks started from it.
    const CommandEntry entry{"fake", mode, record_thread};
    for (const char* args : {R"({"flag":true})", R"({})"}) {
      std::mutex mutex;
      int answers = 0;
      std::optional<std::thread::id> answered_on;
      std::optional<Result<Json>> answer;
      // The reply refers to locals of this loop round, which therefore must not end before the
      // task has replied.
      dispatch_entry(*state, entry, Json::parse(args), [&](Result<Json> result) {
        std::lock_guard lock(mutex);
        ++answers;
        answered_on = std::this_thread::get_id();
        answer = std::move(result);
      });
      // Looked at before the wait on purpose: after it, a late reply from another thread could no
      // longer be told from an immediate one.
      if (mode == CommandMode::at_once) {
        // Locked in a block of its own, because the same mutex is taken again further down and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard lock(mutex);
        ASSERT_EQ(answers, 1);
        EXPECT_TRUE(*answered_on == caller);
      }
      // Waits without holding the mutex. With the lock taken first, a task could never deliver its
      // reply and the wait would not end.
      state->tasks.wait_idle();
      std::lock_guard lock(mutex);
      ASSERT_EQ(answers, 1) << args;
      // A task decodes its arguments on its own thread too.
      std::lock_guard ran(g_ran_mutex);
      // Comparing two truth values covers both modes at once: at_once needs the caller's thread
      // (true == true), a task needs a different one (false == false).
      EXPECT_TRUE((*answered_on == caller) == (mode == CommandMode::at_once));
      // The same rule for where the command itself ran, since a reply from the right thread does
      // not prove that the work was done there.
      EXPECT_TRUE((*g_ran_on == caller) == (mode == CommandMode::at_once));
      // Wrapped in a std::string so that the text is compared; two bare character pointers would
      // be compared by address.
      if (std::string(args) == "{}") {
        ASSERT_FAILED_WITH(*answer, "invalid args `flag` for command `fake`: command fake missing required key flag");
      } else {
        // The first star opens the optional, the second the result, leaving the JSON value of the
        // flag.
        EXPECT_EQ(**answer, true);
      }
    }
  }
}

TEST(Dispatcher, CancelOfficialLoginStopsARunningSignInOnly) {
  testing::FakeHost host;
  auto state = make_state(host);
  // With no sign-in under way, cancelling is not an error but a success that answers null, so a
  // caller need not check first.
  auto idle = call(*state, "cancel_official_login", Json::object());
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->is_null());

  // Shared, so that the test keeps its own hold on the signal and can question it after the state
  // has been given a copy.
  auto signal = std::make_shared<CancelSignal>();
  {
    // The block frees the lock before the command is called. Cancelling runs at once on this same
    // thread, so a lock still held here could block it for good.
    auto guard = lock_state(state->sign_in_cancel);
    // Taking the lock can itself fail, so the result is checked before it is opened. Of the two
    // stars below, the first opens the result and the second reaches the guarded slot.
    ASSERT_TRUE(guard);
    **guard = signal;
  }
  auto stopped = call(*state, "cancel_official_login", Json::object());
  ASSERT_TRUE(stopped);
  // Proves only that the stop was requested. No sign-in is really running here, so how one reacts
  // to the signal is not covered.
  EXPECT_TRUE(signal->stop_requested());
}

}  // namespace
}  // namespace lumivane
