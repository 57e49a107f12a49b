// Semantic versions as the updater compares them (precedence only).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::shell {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
};

// "1.2.3", "1.2.3-beta.1", "1.2.3+build"; build metadata is ignored.
std::optional<Version> parse_version(std::string_view text);

// Semantic-version precedence.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace lumivane::shell
