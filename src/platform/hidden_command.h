// Runs an external program hidden: no terminal input, its output captured up
// to a cap (or sent nowhere), bounded by a deadline; no other descriptor of
// this process reaches the child. The child leads a process group of its
// own, and the whole group is killed when the call gives up on it, so a
// launcher script's own children do not outlive the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace lumivane {

inline constexpr std::size_t kHiddenCommandOutputLimit = 131072;
inline constexpr const char* kHiddenCommandFailed = "无法读取版本。";
inline constexpr const char* kHiddenCommandTimedOut = "读取版本超时。";

// `program` is a path or a bare name looked up on PATH. Blocks the calling
// thread (a task thread, never the window's) until the child has exited or
// the deadline (start + limit) has passed. The answer is the whole standard
// output, unchanged, when the child exits with code 0 and the output is valid
// UTF-8 of at most kHiddenCommandOutputLimit bytes; every other outcome is one
// of the two messages above.
Result<std::string> run_hidden_command(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit);
// The same, ended early (as a failure) when `stop_requested` answers true.
Result<std::string> run_stoppable_hidden_command(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::chrono::milliseconds limit,
                                                 std::function<bool()> stop_requested);

// Which output streams of the child are read; the others are /dev/null.
enum class HiddenCapture {
  output,             // standard output
  output_and_errors,  // standard output and standard error
  nothing,            // the answer is the exit status alone
};

// The general form: the captured streams read at once (each capped at
// `output_cap`), variables added to the inherited environment, and a stop
// request polled while the child runs. A stop, the deadline, a read failure
// or an output past the cap kill the child's whole process group and reap it
// before the call returns.
//
// With HiddenCapture::nothing the call ends when the child itself exits: a
// descendant it leaves running (a browser it opened) holds no pipe of ours,
// so it neither delays the answer nor is killed by it.
struct HiddenProcess {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  std::chrono::milliseconds limit{0};
  HiddenCapture capture = HiddenCapture::output;
  std::function<bool()> stop_requested;  // may be empty
  std::size_t output_cap = kHiddenCommandOutputLimit;
};

enum class HiddenEnd {
  exited,            // exit_code holds the code (-1 when waiting failed or a signal ended it)
  not_started,       // not found or could not be started
  failed,            // reading an output failed
  timed_out,         // the deadline passed
  stopped,           // the caller asked to stop
  output_too_large,  // an output passed the cap (kept cut at the cap)
};

struct HiddenOutcome {
  HiddenEnd end = HiddenEnd::not_started;
  int exit_code = -1;  // exited only; -1 when the child did not exit normally
  std::string output;  // standard output
  std::string errors;  // standard error when captured
};

HiddenOutcome run_hidden_process(const HiddenProcess& process);

}  // namespace lumivane
