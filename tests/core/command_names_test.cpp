// The front end's command wrappers name the commands by hand: each name they
// send must be in the command table, and each command in the table must have
// a wrapper, or a renamed or added command goes unnoticed until it is called.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/command_table.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The first argument of every call("name", ...) and invoke("name", ...) in the
// wrappers under frontend/src/commands (tests left out).
std::set<std::string> front_end_command_names() {
  const std::regex sent(R"(\b(?:call|invoke)(?:<[^<>()]*>)?\(\s*["']([^"']*)["'])");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(LUMIVANE_SOURCE_DIR) / "frontend/src/commands")) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".ts") || file.ends_with(".test.ts")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), sent), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST(CommandTable, NamesTheCommandsTheFrontEndSends) {
  const std::set<std::string> sent = front_end_command_names();
  std::set<std::string> table;
  for (const CommandEntry& entry : command_table()) table.insert(std::string(entry.name));
  ASSERT_FALSE(sent.empty()) << "no command names found under frontend/src/commands";
  for (const std::string& name : sent) EXPECT_TRUE(table.contains(name)) << name << " is sent but not in the table";
  for (const std::string& name : table) EXPECT_TRUE(sent.contains(name)) << name << " is in the table but never sent";
}

}  // namespace
}  // namespace lumivane
