// Our semantic versions and ranges against a table made with npm's `semver`
// (see data/make_semver_cases.js).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/json.h"
#include "support/semver/range.h"
#include "support/semver/version.h"

namespace lumivane::semver {
namespace {

Json load_cases() {
  std::ifstream in(std::string(LUMIVANE_SOURCE_DIR) + "/tests/support/data/semver_cases.json");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return Json::parse(buffer.str());
}

// The table is read on first use and kept for the whole process, so the tests share one parse and
// may hold references into it.
const Json& cases() {
  static const Json data = load_cases();
  return data;
}

TEST(SemverOracle, VersionsParseAsNpmStrictlyAndPrintBack) {
  for (const Json& row : cases()["versions"]) {
    const std::string text = row["text"];
    auto parsed = Version::parse(text);
    // npm also takes a leading "v" or "=" and surrounding blanks; we take
    // only the strict form, and read it as npm does.
    const bool lenient = !text.empty() && (text[0] == 'v' || text[0] == '=' || text[0] == ' ' || text.back() == ' ');
    // The valid field holds npm's normalized text when npm accepts the input, so being a string is
    // itself the verdict.
    const bool expected = row["valid"].is_string() && !lenient;
    EXPECT_EQ(parsed.has_value(), expected) << text;
    // The text is compared only when both sides accept, since otherwise one of them has no version
    // to print.
    if (parsed && expected) {
      EXPECT_EQ(parsed->to_string_without_build(), row["valid"].get<std::string>());
    }
  }
}

TEST(SemverOracle, PrecedenceMatchesNpm) {
  const Json& probes = cases()["probes"];
  const Json& order = cases()["order"];
  const std::size_t n = probes.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      auto a = Version::parse(probes[i].get<std::string>());
      auto b = Version::parse(probes[j].get<std::string>());
      ASSERT_TRUE(a && b);
      // The order table is flat, one row of n entries for each left operand: with n = 3, the pair
      // (1, 2) is entry 5. The result must equal the stored number, not just share its sign.
      EXPECT_EQ(compare(*a, *b), order[i * n + j].get<int>()) << probes[i] << " vs " << probes[j];
    }
  }
}

TEST(SemverOracle, RangesReduceAndMatchAsNpm) {
  std::vector<Version> probes;
  for (const Json& p : cases()["probes"]) probes.push_back(*Version::parse(p.get<std::string>()));
  int checked = 0;
  for (const Json& row : cases()["ranges"]) {
    const std::string text = row["text"];
    auto range = Range::parse(text);
    // A differing verdict ends the test here, because the fields read below describe an accepted
    // range.
    ASSERT_EQ(range.has_value(), row["valid"].get<bool>()) << "range '" << text << "'";
    if (!range) continue;
    EXPECT_EQ(range->to_string(), row["normal"].get<std::string>()) << "range '" << text << "'";
    std::string satisfies, bounds;
    // One digit is added per probe, in probe order, so position k in either string speaks of probe
    // k. A prerelease can lie within the bounds and still not satisfy the range, hence two
    // strings.
    for (const Version& v : probes) {
      satisfies += range->satisfies(v) ? '1' : '0';
      bounds += range->admits_within_bounds(v) ? '1' : '0';
    }
    EXPECT_EQ(satisfies, row["satisfies"].get<std::string>()) << "range '" << text << "'";
    EXPECT_EQ(bounds, row["bounds"].get<std::string>()) << "range '" << text << "'";
    ++checked;
  }
  // Keeps the test from passing on a table that has lost its ranges, where the loop would compare
  // little or nothing.
  EXPECT_GT(checked, 400);
}

TEST(Semver, BuildMetadataIgnoredInPrecedenceButPrinted) {
  auto a = Version::parse("1.0.0+b.1");
  auto b = Version::parse("1.0.0+b.2");
  ASSERT_TRUE(a && b);
  // The versions differ only after the plus sign, so they rank as equal.
  EXPECT_EQ(compare(*a, *b), 0);
  EXPECT_EQ(a->to_string(), "1.0.0+b.1");
  EXPECT_EQ(a->to_string_without_build(), "1.0.0");
}

}  // namespace
}  // namespace lumivane::semver
