#include "platform/hidden_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/own_environment.h"
#include "platform/unique_fd.h"
#include "support/url/percent_encoding.h"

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

  // Waits without reaping until the child has exited; false at the deadline
  // or when a stop is requested.
  bool wait_exit(Clock::time_point deadline, const std::function<bool()>& stop_requested) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      siginfo_t info{};
      int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
      if (rc == 0 && info.si_pid == pid_) return true;
      if (rc != 0 && errno != EINTR) return true;  // reap() reports the failure
      if (stop_requested && stop_requested()) return false;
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

enum class ReadOutcome { done, failed, too_large, timed_out, stopped };

// How often a stop request is looked at while the child runs.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

struct Stream {
  int fd;
  std::string* out;
  bool open = true;
};

// Reads every stream to its end at once, so a child blocked on a full pipe
// never stalls the other.
ReadOutcome read_all(std::vector<Stream>& streams, Clock::time_point deadline, std::size_t cap,
                     const std::function<bool()>& stop_requested) {
  char buffer[16384];
  for (;;) {
    std::vector<pollfd> entries;
    std::vector<Stream*> open;
    for (Stream& stream : streams) {
      if (!stream.open) continue;
      entries.push_back({stream.fd, POLLIN, 0});
      open.push_back(&stream);
    }
    if (entries.empty()) return ReadOutcome::done;
    if (stop_requested && stop_requested()) return ReadOutcome::stopped;
    const auto now = Clock::now();
    if (now >= deadline) return ReadOutcome::timed_out;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    wait = std::min<std::chrono::milliseconds>(wait, stop_requested ? kStopPoll : std::chrono::milliseconds(60000));
    int ready = ::poll(entries.data(), entries.size(), static_cast<int>(wait.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::failed;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      Stream& stream = *open[i];
      // Never take in more than one byte past the cap.
      const std::size_t room = cap + 1 - stream.out->size();
      ssize_t got = ::read(stream.fd, buffer, std::min(sizeof buffer, room));
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return ReadOutcome::failed;
      }
      if (got == 0) {
        stream.open = false;
        continue;
      }
      stream.out->append(buffer, static_cast<std::size_t>(got));
      if (stream.out->size() > cap) {
        stream.out->resize(cap);
        return ReadOutcome::too_large;
      }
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

// Opens a close-on-exec pipe whose ends go to `read_end` and `write_end`.
bool open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end = UniqueFd(ends[0]);
  write_end = UniqueFd(ends[1]);
  return true;
}

// Standard stream `target` of the child: the pipe's write end when there is
// one, else /dev/null.
bool connect_stream(posix_spawn_file_actions_t& actions, const UniqueFd& write_end, int target) {
  if (write_end) return posix_spawn_file_actions_adddup2(&actions, write_end.get(), target) == 0;
  return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0) == 0;
}

}  // namespace

HiddenOutcome run_hidden_process(const HiddenProcess& process) {
  HiddenOutcome outcome;
  const bool read_output = process.capture != HiddenCapture::nothing;
  const bool read_errors = process.capture == HiddenCapture::output_and_errors;
  UniqueFd out_read, out_write, err_read, err_write;
  if (read_output && !open_pipe(out_read, out_write)) return outcome;
  if (read_errors && !open_pipe(err_read, err_write)) return outcome;

  SpawnSetup setup;
  bool ok = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            connect_stream(setup.actions, out_write, 1) && connect_stream(setup.actions, err_write, 2) &&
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
  if (!ok) return outcome;

  std::vector<char*> argv;
  argv.reserve(process.arguments.size() + 2);
  argv.push_back(const_cast<char*>(process.program.c_str()));
  for (const std::string& argument : process.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_for_children(process.environment);
  std::vector<char*> envp = environment_pointers(environment);

  const std::string resolved = resolve_program(process.program);
  pid_t pid = -1;
  if (resolved.empty() ||
      posix_spawn(&pid, resolved.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data()) != 0) {
    return outcome;
  }
  const Clock::time_point deadline = Clock::now() + process.limit;
  Child child(pid);
  out_write.reset();
  err_write.reset();

  std::vector<Stream> streams;
  if (read_output) streams.push_back({out_read.get(), &outcome.output});
  if (read_errors) streams.push_back({err_read.get(), &outcome.errors});
  const ReadOutcome read = read_all(streams, deadline, process.output_cap, process.stop_requested);
  if (read != ReadOutcome::done) {
    child.kill_group_and_reap();
    outcome.end = read == ReadOutcome::timed_out   ? HiddenEnd::timed_out
                  : read == ReadOutcome::stopped   ? HiddenEnd::stopped
                  : read == ReadOutcome::too_large ? HiddenEnd::output_too_large
                                                   : HiddenEnd::failed;
    return outcome;
  }
  out_read.reset();
  err_read.reset();

  if (!child.wait_exit(deadline, process.stop_requested)) {
    child.kill_group_and_reap();
    const bool stopped = process.stop_requested && process.stop_requested();
    outcome.end = stopped ? HiddenEnd::stopped : HiddenEnd::timed_out;
    return outcome;
  }
  outcome.exit_code = child.reap();
  outcome.end = HiddenEnd::exited;
  return outcome;
}

Result<std::string> run_hidden_command(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit) {
  return run_stoppable_hidden_command(program, arguments, limit, nullptr);
}

Result<std::string> run_stoppable_hidden_command(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::chrono::milliseconds limit,
                                                 std::function<bool()> stop_requested) {
  HiddenOutcome outcome =
      run_hidden_process({program, arguments, {}, limit, HiddenCapture::output, std::move(stop_requested)});
  if (outcome.end == HiddenEnd::timed_out) return fail(kHiddenCommandTimedOut);
  if (outcome.end != HiddenEnd::exited || outcome.exit_code != 0) return fail(kHiddenCommandFailed);
  if (!url::is_valid_utf8(outcome.output)) return fail(kHiddenCommandFailed);
  return std::move(outcome.output);
}

}  // namespace lumivane
