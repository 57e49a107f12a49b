// Semantic versions (SemVer 2.0.0) with npm's precedence rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumivane::semver {

// npm keeps numbers within JavaScript's safe integer range.
inline constexpr std::uint64_t kMaxSafeInteger = 9007199254740991ULL;

// A pre-release identifier: numeric when it is all digits and below the
// safe-integer limit, else compared as text.
using Identifier = std::variant<std::uint64_t, std::string>;

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> prerelease;
  std::vector<std::string> build;

  // Strict form only: no leading "v", no surrounding white space.
  static std::optional<Version> parse(std::string_view text);
  // The standard form; build metadata is printed too.
  std::string to_string() const;
  // The standard form without build metadata.
  std::string to_string_without_build() const;
};

// Precedence order: -1, 0 or 1. Build metadata plays no role.
int compare(const Version& a, const Version& b);

inline bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }

}  // namespace lumivane::semver
