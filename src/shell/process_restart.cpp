#include "shell/process_restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lumivane::shell {

Result<std::filesystem::path> installed_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return path;
}

Status exec_program(const std::filesystem::path& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
  args.push_back(nullptr);
  ::execv(path.c_str(), args.data());
  return fail(std::string("cannot restart the program: ") + std::strerror(errno));
}

}  // namespace lumivane::shell
