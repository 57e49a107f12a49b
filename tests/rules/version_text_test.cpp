#include "rules/version_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace {

TEST(VersionText, AcceptsOnlyCanonicalSemanticVersions) {
  const std::string longest = "1.2.3-" + std::string(94, 'a');  // 100 bytes
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"0.156.0", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-alpha-1.0a.x-y", true},
      {"1.0.0+build.007", true},
      {"1.0.0-rc.1+exp.sha.5114f85", true},
      {"18446744073709551615.0.0", true},
      {longest, true},
      {longest + "a", false},
      {"0.1", false},
      {"1.2.3.4", false},
      {"01.2.3", false},
      {"1.02.3", false},
      {" 1.2.3", false},
      {"1.2.3 ", false},
      {"v0.1.0", false},
      {"1.2.3-", false},
      {"1.2.3+", false},
      {"1.2.3-01", false},
      {"1.2.3-a..b", false},
      {"1.2.3-a_b", false},
      {"1.2.3+a+b", false},
      {"18446744073709551616.0.0", false},
      {"", false},
      {"1..3", false},
      {"-1.2.3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_version_text(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace lumivane
