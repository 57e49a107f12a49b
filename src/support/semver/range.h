// npm-style version ranges ("^1.2.0 || >=2.0.0-beta <3", "1.x", "1 - 2").
// Parsing follows npm's strict (non-loose) grammar and reduces every range to
// sets of primitive comparators, as npm does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/semver/version.h"

namespace lumivane::semver {

enum class Op { kAny, kEq, kLt, kLe, kGt, kGe };

struct Comparator {
  Op op = Op::kAny;
  Version version;  // unused for kAny

  // Whether the version lies on the comparator's side of its bound.
  bool test(const Version& v) const;
  std::string to_string() const;
};

class Range {
 public:
  static std::optional<Range> parse(std::string_view text);

  // npm's satisfies(): a pre-release version only matches a set that names a
  // pre-release of the same major.minor.patch.
  bool satisfies(const Version& v) const;
  // Bounds alone: some set whose every comparator admits the version,
  // pre-release or not.
  bool admits_within_bounds(const Version& v) const;
  // npm's normalised form (Range.range).
  std::string to_string() const;

  const std::vector<std::vector<Comparator>>& sets() const { return sets_; }

 private:
  std::vector<std::vector<Comparator>> sets_;
};

}  // namespace lumivane::semver
