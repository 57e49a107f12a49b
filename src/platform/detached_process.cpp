/*
 * Launches a program with posix_spawn and reports only whether the launch succeeded. The file
 * actions and attributes are prepared first, then the argument and environment arrays, and one
 * flag carries any set-up failure past the spawn to the shared clean-up. After a successful start
 * a background thread takes over the pid, so the caller keeps no handle to the child.
 */
#include "platform/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/own_environment.h"

namespace lumivane {

bool start_detached_process(const std::string& program, const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &no_signals) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all_signals) == 0 &&
            // A session of its own (and so a group of its own): nothing sent
            // to our group or terminal reaches it.
            posix_spawnattr_setflags(&attributes,
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  // These pointers borrow from `program` and `arguments`, which must stay unchanged until the
  // spawn returns; the closing nullptr marks the end of the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_for_children();
  std::vector<char*> envp = environment_pointers(environment);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so a bare name would be taken relative to the current folder.
  ok = ok && posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!ok) return false;
  std::thread([pid] {
    // Only an interrupted wait is repeated; any other error ends the thread.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace lumivane
