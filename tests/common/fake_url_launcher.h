// A stand-in for the desktop's URL handler (test builds): a small program
// named by LUMIVANE_TEST_URL_LAUNCHER that records the arguments of every
// call, one call per record, and exits with the code the test chose.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace lumivane::testing {

class FakeUrlLauncher {
 public:
  // `exit_codes`: the exit code of the first, second, ... call; later calls
  // repeat the last one.
  explicit FakeUrlLauncher(std::vector<int> exit_codes = {0}) {
    std::string codes;
    for (int code : exit_codes) codes += std::to_string(code) + " ";
    const auto program = dir_ / "open-url";
    // Each call: its argument count, then each argument, NUL-terminated.
    const std::string count = (dir_ / "count").string();
    write_bytes(program,
                "#!/bin/sh\n"
                "printf '%s\\0' \"$#\" \"$@\" >> '" + (dir_ / "calls").string() + "'\n"
                "calls=$(cat '" + count + "' 2>/dev/null || echo 0); calls=$((calls+1))\n"
                "echo $calls > '" + count + "'\n"
                "code=0; j=0\n"
                "for c in " + codes + "; do j=$((j+1)); [ $j -le $calls ] && code=$c; done\n"
                "exit $code\n");
    ::chmod(program.c_str(), 0755);
    ::setenv("LUMIVANE_TEST_URL_LAUNCHER", program.c_str(), 1);
  }
  ~FakeUrlLauncher() { ::unsetenv("LUMIVANE_TEST_URL_LAUNCHER"); }

  const std::filesystem::path& program_dir() const { return dir_.path(); }

  // The argument lists of the calls so far, in order.
  std::vector<std::vector<std::string>> calls() const {
    const std::string log = read_bytes(dir_ / "calls");
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1) {
      fields.push_back(log.substr(start, end - start));
    }
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < fields.size();) {
      const std::size_t count = std::stoul(fields[i++]);
      out.emplace_back(fields.begin() + static_cast<long>(i), fields.begin() + static_cast<long>(i + count));
      i += count;
    }
    return out;
  }

 private:
  TempDir dir_;
};

}  // namespace lumivane::testing
