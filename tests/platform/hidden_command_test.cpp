// The hidden command runner with small shell scripts as the children.
#include "platform/hidden_command.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

using std::chrono::milliseconds;

Result<std::string> shell(const std::string& script, milliseconds limit = milliseconds(10000)) {
  return run_hidden_command("/bin/sh", {"-c", script}, limit);
}

// A process that no longer runs (gone, or a zombie nobody reaped yet).
bool is_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool gone_within(pid_t pid, milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    if (is_gone(pid)) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return is_gone(pid);
}

pid_t read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(HiddenCommand, AnswersTheWholeOutputUnchanged) {
  auto out = shell("printf 'codex-cli 0.40.0\\n'");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "codex-cli 0.40.0\n");

  auto empty = shell("true");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  // Standard error is not captured.
  auto quiet = shell("echo noise >&2; printf x");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, "x");
}

TEST(HiddenCommand, ArgumentsReachTheChildOneEach) {
  auto out = run_hidden_command("/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "a b", "c\"d", "", "$HOME 'e'"},
                                milliseconds(10000));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "a b|c\"d||$HOME 'e'|");
}

TEST(HiddenCommand, OutputCapIsExactly131072Bytes) {
  auto at_cap = shell("head -c 131072 /dev/zero | tr '\\0' a");
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->size(), 131072u);

  auto over = shell("head -c 131073 /dev/zero | tr '\\0' a");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "无法读取版本。");

  // A child that would write forever is stopped, not waited for.
  auto endless = shell("yes");
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error(), "无法读取版本。");
}

TEST(HiddenCommand, FailuresAreOneMessage) {
  struct Case {
    const char* script;
    const char* why;
  } cases[] = {
      {"printf 'codex-cli 1.0.0'; exit 1", "exit code 1 with a good answer"},
      {"exit 3", "exit code 3"},
      {"kill -9 $$", "killed by a signal"},
      {"printf '\\377\\376'", "not UTF-8"},
      {"printf 'a\\355\\240\\200'", "an encoded surrogate"},
  };
  for (const Case& c : cases) {
    auto out = shell(c.script);
    ASSERT_FALSE(out) << c.why;
    EXPECT_EQ(out.error(), "无法读取版本。") << c.why;
  }
  for (const char* program : {"/nonexistent/codex", "lumivane-no-such-program", ""}) {
    auto out = run_hidden_command(program, {"--version"}, milliseconds(4000));
    ASSERT_FALSE(out) << program;
    EXPECT_EQ(out.error(), "无法读取版本。") << program;
  }
}

TEST(HiddenCommand, ABareNameIsFoundOnPath) {
  auto out = run_hidden_command("sh", {"-c", "printf found"}, milliseconds(10000));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "found");
}

TEST(HiddenCommand, TheDeadlineKillsTheChildAndItsWholeGroup) {
  testing::TempDir dir;
  const auto pids = dir.path() / "pids";
  // The shim pattern: a script that starts the real program and waits; the
  // grandchild holds the output pipe too.
  const auto started = std::chrono::steady_clock::now();
  auto out = shell("sleep 30 & echo $! > '" + pids.string() + "'; wait", milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "读取版本超时。");
  EXPECT_LT(took, std::chrono::seconds(10));
  const pid_t grandchild = read_pid(pids);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(gone_within(grandchild, milliseconds(2000)));
}

TEST(HiddenCommand, TheDeadlineAlsoCoversTheWaitForExit) {
  testing::TempDir dir;
  const auto pids = dir.path() / "pids";
  // Output closed early, then the child lingers (with a grandchild).
  auto out = shell("exec >/dev/null; sleep 30 & echo $! > '" + pids.string() + "'; sleep 30", milliseconds(300));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "读取版本超时。");
  const pid_t grandchild = read_pid(pids);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(gone_within(grandchild, milliseconds(2000)));
}

// A process still running: not gone and not a zombie.
bool is_running(pid_t pid) { return pid > 0 && !is_gone(pid); }

HiddenOutcome run_quietly(const std::string& script, milliseconds limit, std::function<bool()> stop = nullptr) {
  HiddenProcess process;
  process.program = "/bin/sh";
  process.arguments = {"-c", script};
  process.limit = limit;
  process.capture = HiddenCapture::nothing;
  process.stop_requested = std::move(stop);
  return run_hidden_process(process);
}

// With nothing captured the child's exit answers at once, although a
// grandchild it left behind holds the child's standard streams for an hour;
// that grandchild is not killed either.
TEST(HiddenCommand, WithNothingCapturedTheExitStatusAnswers) {
  struct Case {
    const char* ending;
    int exit_code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", -1}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto pids = dir.path() / "pids";
    const auto streams = dir.path() / "streams";
    HiddenOutcome run = run_quietly("sleep 3600 & echo $! > '" + pids.string() + "'; s=$(readlink /proc/$$/fd/0 " +
                                        "/proc/$$/fd/1 /proc/$$/fd/2); echo \"$s\" > '" + streams.string() + "'; " +
                                        c.ending,
                                    milliseconds(60000));
    const pid_t grandchild = read_pid(pids);
    const bool still_running = is_running(grandchild);
    if (grandchild > 0) ::kill(grandchild, SIGKILL);
    EXPECT_EQ(run.end, HiddenEnd::exited) << c.ending;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.ending;
    EXPECT_TRUE(still_running) << c.ending << ": the grandchild outlives the answer";
    std::ifstream in(streams);
    const std::string names((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(names, "/dev/null\n/dev/null\n/dev/null\n") << c.ending;
    EXPECT_TRUE(run.output.empty() && run.errors.empty()) << c.ending;
  }
}

// However loud the child is, nothing is read and nothing is too large.
TEST(HiddenCommand, WithNothingCapturedAnyAmountOfOutputIsFine) {
  HiddenOutcome run = run_quietly("head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; exit 0", milliseconds(60000));
  EXPECT_EQ(run.end, HiddenEnd::exited);
  EXPECT_EQ(run.exit_code, 0);
}

// The deadline and a stop still end the child's whole group.
TEST(HiddenCommand, WithNothingCapturedTheDeadlineAndAStopKillTheGroup) {
  struct Case {
    milliseconds limit;
    bool stop;
    HiddenEnd end;
  } cases[] = {{milliseconds(300), false, HiddenEnd::timed_out}, {milliseconds(60000), true, HiddenEnd::stopped}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto pids = dir.path() / "pids";
    std::function<bool()> stop;
    if (c.stop) {
      stop = [&] {
        std::error_code error;
        return std::filesystem::file_size(pids, error) > 0 && !error;
      };
    }
    HiddenOutcome run = run_quietly("sleep 30 & echo $! > '" + pids.string() + "'; wait", c.limit, stop);
    EXPECT_EQ(run.end, c.end);
    const pid_t grandchild = read_pid(pids);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(gone_within(grandchild, milliseconds(2000)));
  }
}

TEST(HiddenCommand, PipesDoNotLeakIntoChildrenStartedMeanwhile) {
  // While one call reads its child, a second child is started: it must not
  // inherit the first call's pipe, or that reader would wait for it too.
  auto alone = shell("ls /proc/self/fd");
  ASSERT_TRUE(alone) << alone.error();
  std::thread slow([] { (void)shell("sleep 1", milliseconds(5000)); });
  std::this_thread::sleep_for(milliseconds(150));
  auto listing = shell("ls /proc/self/fd");
  slow.join();
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(*listing, *alone);
}

}  // namespace
}  // namespace lumivane
