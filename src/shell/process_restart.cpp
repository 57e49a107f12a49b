#include "shell/process_restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/own_environment.h"

namespace lumivane::shell {

Result<std::filesystem::path> installed_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return path;
}

namespace {

// The web view's sockets and every other descriptor end with this image, so
// its helper processes see the program go away.
void close_descriptors_on_exec() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace

Status exec_program(const std::filesystem::path& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
  args.push_back(nullptr);
  // The new program sets its own variables again; it starts from the user's.
  std::vector<std::string> environment = environment_for_children();
  std::vector<char*> envp = environment_pointers(environment);
  close_descriptors_on_exec();
  ::execve(path.c_str(), args.data(), envp.data());
  return fail(std::string("cannot restart the program: ") + std::strerror(errno));
}

}  // namespace lumivane::shell
