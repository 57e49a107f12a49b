// The program's own command line: link arguments blanked in place once
// copied, and left out of what a restart is started with.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane::shell {
namespace {

TEST(CommandLine, LinksAreBlankedInPlaceAndNeverRestartedWith) {
  const std::vector<std::string> given = {
      "/usr/bin/lumivane",
      "lumivane://configure/codex?api_key=sk-1",
      "--automation",
      " LUMIVANE://configure/claude?api_key=sk-2",  // the parser's leniency
      "lumivane://[::1/configure?api_key=sk-3",     // does not parse, still ours
      "https://relay.example/?api_key=sk-4",        // not a link of ours
  };
  std::vector<std::string> storage = given;
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());

  EXPECT_EQ(take_command_line(static_cast<int>(argv.size()), argv.data()), given);
  for (std::size_t i = 0; i < given.size(); ++i) {
    const bool link = i == 1 || i == 3 || i == 4;
    // Same length, so the process's argument area keeps its size.
    EXPECT_EQ(storage[i], link ? std::string(given[i].size(), '\0') : given[i]) << i;
  }
  EXPECT_EQ(without_link_arguments(given),
            (std::vector<std::string>{"/usr/bin/lumivane", "--automation", "https://relay.example/?api_key=sk-4"}));
}

}  // namespace
}  // namespace lumivane::shell
