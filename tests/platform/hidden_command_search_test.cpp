// A bare program name is found only in the absolute folders of PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "platform/hidden_command.h"

namespace lumivane {
namespace {

using namespace std::chrono_literals;

// The probe is a real executable in the current folder, so a lookup through a relative PATH entry
// could find it.
TEST(HiddenCommandSearch, NeverRunsAProgramFromTheCurrentFolder) {
  testing::TempDir dir;
  const auto program = dir.path() / "lumivane-search-probe";
  std::ofstream(program) << "#!/bin/sh\nprintf here\n";
  ::chmod(program.c_str(), 0755);
  const char* saved = std::getenv("PATH");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  const std::string old_path = saved ? saved : "";
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  // An empty PATH entry traditionally means the current folder, so it belongs with the relative
  // ones.
  for (const char* relative : {".", "", "./", "sub/.."}) {
    ::setenv("PATH", (std::string(relative) + ":/usr/bin:/bin").c_str(), 1);
    auto result = run_hidden_command("lumivane-search-probe", {}, 2000ms);
    EXPECT_FALSE(result) << "PATH entry '" << relative << "'";
  }
  ::setenv("PATH", ("/usr/bin:" + dir.path().string()).c_str(), 1);
  // The same file runs through its absolute folder, which shows that the failures above come from
  // the PATH entries.
  auto found = run_hidden_command("lumivane-search-probe", {}, 2000ms);

  // Folder and PATH are restored before the assertion, since a failed ASSERT leaves the test at
  // once.
  std::filesystem::current_path(old_cwd);
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "here");
}

}  // namespace
}  // namespace lumivane
