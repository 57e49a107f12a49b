#include "platform/open_url.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/hidden_command.h"

extern char** environ;

namespace lumivane {
namespace {

bool launch_default_handler(const std::string& url) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched;
}

// Started with no terminal input or output and none of our descriptors;
// reaped by a thread of its own so it never lingers as a zombie.
bool start_detached(const std::string& program, const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string name = program;
  std::string argument = url;
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int started = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

Status open_url(std::string_view url, const std::string& fallback_program) {
  const std::string text(url);
#ifdef LUMIVANE_TEST_HOOKS
  // Test builds: a stand-in named by LUMIVANE_TEST_URL_LAUNCHER takes the
  // address instead, and its exit code is the outcome.
  if (const char* stand_in = std::getenv("LUMIVANE_TEST_URL_LAUNCHER"); stand_in != nullptr && *stand_in != '\0') {
    if (!run_hidden_command(stand_in, {text}, std::chrono::seconds(4))) return fail("the URL launcher failed");
    return {};
  }
#endif
  if (launch_default_handler(text)) return {};
  if (start_detached(fallback_program, text)) return {};
  return fail("no launcher could be started");
}

}  // namespace lumivane
