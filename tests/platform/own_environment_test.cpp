// The program's own variables: set for this process, kept from its children.
#include "platform/own_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hidden_command.h"

namespace lumivane {
namespace {

// Matches a whole NAME=value entry, so a right name with a wrong value does not count.
bool has_entry(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool is_own(const std::string& name) {
  const auto own = own_variable_names();
  return std::find(own.begin(), own.end(), name) != own.end();
}

// Three variables cover the cases: one unset before the call, one the user has already set, and
// one the table does not mention.
TEST(OwnEnvironment, SetsWhatIsUnsetAndKeepsItFromChildrenButLeavesTheUsersOwn) {
  ::unsetenv("LUMIVANE_TEST_OWN_NEW");
  ::setenv("LUMIVANE_TEST_OWN_USERS", "user value", 1);
  ::setenv("LUMIVANE_TEST_OWN_OTHER", "other", 1);
  // Static storage keeps the table and its texts alive for the whole run, whatever
  // set_own_variables retains of them.
  static constexpr OwnVariable kVariables[] = {
      {"LUMIVANE_TEST_OWN_NEW", "ours"},
      {"LUMIVANE_TEST_OWN_USERS", "ours"},
  };
  set_own_variables(kVariables);

  ASSERT_NE(std::getenv("LUMIVANE_TEST_OWN_NEW"), nullptr);
  EXPECT_STREQ(std::getenv("LUMIVANE_TEST_OWN_NEW"), "ours");
  EXPECT_STREQ(std::getenv("LUMIVANE_TEST_OWN_USERS"), "user value");
  EXPECT_TRUE(is_own("LUMIVANE_TEST_OWN_NEW"));
  // A name the user had already set keeps its value and is not recorded as own, which is why
  // children still receive it.
  EXPECT_FALSE(is_own("LUMIVANE_TEST_OWN_USERS"));

  const std::vector<std::string> children = environment_for_children();
  // Searched by prefix, so the variable may not appear with any value, not even an empty one.
  EXPECT_FALSE(std::any_of(children.begin(), children.end(),
                           [](const std::string& entry) { return entry.starts_with("LUMIVANE_TEST_OWN_NEW="); }));
  EXPECT_TRUE(has_entry(children, "LUMIVANE_TEST_OWN_USERS=user value"));
  EXPECT_TRUE(has_entry(children, "LUMIVANE_TEST_OWN_OTHER=other"));

  // A started program sees the user's environment, not ours.
  auto seen = run_hidden_command(
      "/bin/sh", {"-c", "printf '%s|%s' \"${LUMIVANE_TEST_OWN_NEW-unset}\" \"$LUMIVANE_TEST_OWN_USERS\""},
      std::chrono::seconds(10));
  ASSERT_TRUE(seen) << seen.error();
  // The shell's ${NAME-unset} form prints "unset" only if the variable is absent; an empty one
  // would give "|user value".
  EXPECT_EQ(*seen, "unset|user value");
}

TEST(OwnEnvironment, PointersEndWithNull) {
  std::vector<std::string> entries = {"A=1", "B=2"};
  // The exec functions read an environment up to a null pointer, so two entries need three
  // pointers. A char* owns nothing, so entries stays alive beside them.
  std::vector<char*> pointers = environment_pointers(entries);
  ASSERT_EQ(pointers.size(), 3u);
  EXPECT_STREQ(pointers[0], "A=1");
  EXPECT_STREQ(pointers[1], "B=2");
  EXPECT_EQ(pointers[2], nullptr);
}

}  // namespace
}  // namespace lumivane
