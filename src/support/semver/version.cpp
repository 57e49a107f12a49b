/*
 * Parses exact version text, prints it back and defines the order of versions. Version::parse cuts
 * off build metadata, then the pre-release, and checks what is left as three numbers; a fault in
 * any of them gives nullopt, not a partly filled Version. Pre-release identifiers are stored as
 * numbers or as text, and compare relies on that split to rank them. Build identifiers are printed
 * by to_string but play no part in compare.
 */
#include "support/semver/version.h"

#include <charconv>

#include "support/ascii.h"

namespace lumivane::semver {
namespace {

// npm refuses longer texts outright.
constexpr std::size_t kMaxLength = 256;

bool is_ident_char(char c) { return is_ascii_alnum(c) || c == '-'; }

// "0" or a digit string without a leading zero, within the safe range.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!all_ascii_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value > kMaxSafeInteger) return std::nullopt;
  return value;
}

// A missing piece comes back as an empty view ("1..2" gives three pieces), which the callers'
// checks refuse. The views point into the text behind `s`.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool valid_ident(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_ident_char(c)) return false;
  }
  return true;
}

std::string identifier_text(const Identifier& id) {
  if (const auto* n = std::get_if<std::uint64_t>(&id)) return std::to_string(*n);
  return std::get<std::string>(id);
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numbers rank below text and compare by value, so 2 comes before 10. Text compares byte by byte,
// so "B" comes before "a".
int compare_identifiers(const Identifier& a, const Identifier& b) {
  const auto* na = std::get_if<std::uint64_t>(&a);
  const auto* nb = std::get_if<std::uint64_t>(&b);
  if (na && nb) return compare_numbers(*na, *nb);
  if (na) return -1;
  if (nb) return 1;
  int c = std::get<std::string>(a).compare(std::get<std::string>(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  Version v;
  std::string_view rest = text;
  // The "+" has to be cut first because metadata may contain "-". The first "-" left then starts
  // the pre-release, which may hold more of them: "1.0.0-a-b+c-d" gives pre-release "a-b" and
  // build "c-d".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split_dots(rest.substr(plus + 1))) {
      if (!valid_ident(part)) return std::nullopt;
      v.build.emplace_back(part);
    }
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split_dots(rest.substr(dash + 1))) {
      if (!valid_ident(part)) return std::nullopt;
      if (all_ascii_digits(part)) {
        if (part.size() > 1 && part[0] == '0') return std::nullopt;
        std::uint64_t n = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // Numbers past the safe range stay text, as npm keeps them.
        if (ec == std::errc() && ptr == part.data() + part.size() && n < kMaxSafeInteger) {
          v.prerelease.emplace_back(n);
        } else {
          v.prerelease.emplace_back(std::string(part));
        }
      } else {
        v.prerelease.emplace_back(std::string(part));
      }
    }
    rest = rest.substr(0, dash);
  }
  auto core = split_dots(rest);
  if (core.size() != 3) return std::nullopt;
  auto major = parse_number(core[0]);
  auto minor = parse_number(core[1]);
  auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string Version::to_string_without_build() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) {
    out += (i == 0 ? '-' : '.');
    out += identifier_text(prerelease[i]);
  }
  return out;
}

std::string Version::to_string() const {
  std::string out = to_string_without_build();
  for (std::size_t i = 0; i < build.size(); ++i) {
    out += (i == 0 ? '+' : '.');
    out += build[i];
  }
  return out;
}

int compare(const Version& a, const Version& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  // With equal numbers, the version without a pre-release is the higher: 1.0.0-a < 1.0.0.
  if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
  for (std::size_t i = 0;; ++i) {
    // These size checks guard the indexing below and end the loop. When one list is the start of
    // the other, the shorter is lower: 1.0.0-a < 1.0.0-a.1.
    if (i == a.prerelease.size() && i == b.prerelease.size()) return 0;
    if (i == a.prerelease.size()) return -1;
    if (i == b.prerelease.size()) return 1;
    if (int c = compare_identifiers(a.prerelease[i], b.prerelease[i])) return c;
  }
}

}  // namespace lumivane::semver
