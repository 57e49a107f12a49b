// Runs an external program whose output we read: no terminal input, standard
// error discarded, standard output captured up to a cap, bounded by a
// deadline; no other descriptor of this process reaches the child. The child leads a process group of its own, and the whole group
// is killed when the call gives up on it, so a launcher script's own children
// do not outlive the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "support/result.h"

namespace lumivane {

inline constexpr std::size_t kHiddenCommandOutputLimit = 131072;
inline constexpr const char* kHiddenCommandFailed = "无法读取版本。";
inline constexpr const char* kHiddenCommandTimedOut = "读取版本超时。";

enum class CapturedEnd {
  exited,            // exit_code holds the code (-1 when waiting failed or a signal ended it)
  start_failed,      // not found or could not be started
  timed_out,         // the deadline passed; the group was killed
  output_too_large,  // more than the cap; the group was killed at once
  read_failed,       // reading the output failed; the group was killed
};

struct CapturedRun {
  CapturedEnd end = CapturedEnd::start_failed;
  int exit_code = -1;
  std::string output;  // never more than output_cap bytes
};

// The child handling of run_hidden_command with every outcome told apart and
// a cap of the caller's: standard output is read until its end, then the exit
// is awaited, both before the deadline.
CapturedRun run_captured_command(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds limit, std::size_t output_cap);

// `program` is a path or a bare name looked up on PATH. Blocks the calling
// thread (a task thread, never the window's) until the child has exited or
// the deadline (start + limit) has passed. The answer is the whole standard
// output, unchanged, when the child exits with code 0 and the output is valid
// UTF-8 of at most kHiddenCommandOutputLimit bytes; every other outcome is one
// of the two messages above.
Result<std::string> run_hidden_command(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit);

}  // namespace lumivane
