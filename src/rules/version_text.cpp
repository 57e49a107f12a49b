#include "rules/version_text.h"

#include <cstdint>

#include "support/ascii.h"

namespace lumivane {

namespace {

bool is_identifier_char(char c) { return is_ascii_alnum(c) || c == '-'; }

// A number as canonical form prints it: "0" or no leading zero, and small
// enough for 64 bits (a larger one would not print back the same).
bool is_canonical_number(std::string_view text) {
  if (!all_ascii_digits(text)) return false;
  if (text.size() > 1 && text.front() == '0') return false;
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Dot-separated non-empty identifiers; in a pre-release a numeric one is a
// canonical number.
bool are_identifiers(std::string_view text, bool pre_release) {
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (pre_release && all_ascii_digits(part) && !is_canonical_number(part)) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

bool is_valid_version_text(std::string_view text) {
  if (text.empty() || text.size() > 100) return false;
  std::string_view build;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    build = text.substr(plus + 1);
    if (!are_identifiers(build, false)) return false;
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    if (!are_identifiers(text.substr(dash + 1), true)) return false;
    text = text.substr(0, dash);
  }
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return false;
    if (!is_canonical_number(text.substr(0, dot))) return false;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return true;
}

}  // namespace lumivane
