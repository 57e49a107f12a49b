#include "platform/hidden_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"
#include "support/url/percent_encoding.h"

extern char** environ;

namespace lumivane {
namespace {

// A bare name is looked up in the absolute folders of PATH only: an empty or
// relative entry (the current folder) is never searched.
std::string resolve_program(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate = std::string(entry) + (entry.back() == '/' ? "" : "/") + program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

using Clock = std::chrono::steady_clock;

// The started child. Until it is reaped its pid stays reserved, so killing
// its process group can never hit a stranger; a child still running when the
// handle goes is killed together with its group.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!reaped_) kill_group_and_reap();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits without reaping until the child has exited; false at the deadline.
  bool wait_exit(Clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      siginfo_t info{};
      int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
      if (rc == 0 && info.si_pid == pid_) return true;
      if (rc != 0 && errno != EINTR) return true;  // reap() reports the failure
      const auto now = Clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }

  // The exit status of a child known to have exited; -1 when waiting failed.
  int reap() {
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    reaped_ = true;
    if (rc != pid_) return -1;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  void kill_group_and_reap() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap();
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

enum class ReadOutcome { done, failed, too_large, timed_out };

ReadOutcome read_all(int fd, Clock::time_point deadline, std::size_t cap, std::string& out) {
  char buffer[16384];
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return ReadOutcome::timed_out;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::failed;
    }
    if (ready == 0) continue;
    // Never take in more than one byte past the cap.
    const std::size_t room = cap + 1 - out.size();
    ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, room));
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return ReadOutcome::failed;
    }
    if (got == 0) return ReadOutcome::done;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > cap) {
      out.resize(cap);
      return ReadOutcome::too_large;
    }
  }
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

CapturedRun run_captured_command(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds limit, std::size_t output_cap) {
  CapturedRun run;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return run;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  SpawnSetup setup;
  bool ok = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 1) == 0 &&
            posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            // Nothing else of ours reaches the child: not the network's
            // sockets, not a descriptor some library opened without
            // close-on-exec.
            posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) == 0;
  // Own process group; default signal handling and an empty mask, whatever
  // this process set up for itself.
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  ok = ok && posix_spawnattr_setpgroup(&setup.attributes, 0) == 0 &&
       posix_spawnattr_setsigmask(&setup.attributes, &no_signals) == 0 &&
       posix_spawnattr_setsigdefault(&setup.attributes, &all_signals) == 0 &&
       posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                       POSIX_SPAWN_SETSIGDEF) == 0;
  if (!ok) return run;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const std::string resolved = resolve_program(program);
  pid_t pid = -1;
  if (resolved.empty() ||
      posix_spawn(&pid, resolved.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) {
    return run;
  }
  const Clock::time_point deadline = Clock::now() + limit;
  Child child(pid);
  write_end.reset();

  switch (read_all(read_end.get(), deadline, output_cap, run.output)) {
    case ReadOutcome::timed_out:
      child.kill_group_and_reap();
      run.end = CapturedEnd::timed_out;
      return run;
    case ReadOutcome::too_large:
      child.kill_group_and_reap();
      run.end = CapturedEnd::output_too_large;
      return run;
    case ReadOutcome::failed:
      child.kill_group_and_reap();
      run.end = CapturedEnd::read_failed;
      return run;
    case ReadOutcome::done:
      break;
  }
  read_end.reset();

  if (!child.wait_exit(deadline)) {
    child.kill_group_and_reap();
    run.end = CapturedEnd::timed_out;
    return run;
  }
  run.end = CapturedEnd::exited;
  run.exit_code = child.reap();
  return run;
}

Result<std::string> run_hidden_command(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit) {
  CapturedRun run = run_captured_command(program, arguments, limit, kHiddenCommandOutputLimit);
  if (run.end == CapturedEnd::timed_out) return fail(kHiddenCommandTimedOut);
  if (run.end != CapturedEnd::exited || run.exit_code != 0) return fail(kHiddenCommandFailed);
  if (!url::is_valid_utf8(run.output)) return fail(kHiddenCommandFailed);
  return std::move(run.output);
}

}  // namespace lumivane
