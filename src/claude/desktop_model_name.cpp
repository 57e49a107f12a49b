/*
 * Judges a name in steps: it drops one trailing "[1m]", lets validate_model_id check the rest with
 * a leading "anthropic/" still on it, then drops that prefix and matches the family and the first
 * version digit.
 */
#include "claude/desktop_model_name.h"

#include <array>
#include <cctype>

#include "config/file_store.h"

namespace lumivane {
namespace {

constexpr std::string_view kOneMillionSuffix = "[1m]";
constexpr std::string_view kAnthropicPrefix = "anthropic/";
constexpr std::array<std::string_view, 5> kFamilies = {"sonnet", "opus", "haiku", "fable", "mythos"};

bool ends_with_suffix_ignoring_case(std::string_view name) {
  if (name.size() < kOneMillionSuffix.size()) return false;
  std::string_view tail = name.substr(name.size() - kOneMillionSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kOneMillionSuffix[i]) return false;
  }
  return true;
}

bool names_a_claude_family(std::string_view name) {
  if (!name.starts_with("claude-")) return false;
  name.remove_prefix(7);
  for (std::string_view family : kFamilies) {
    // The length test makes the hyphen and the byte after it readable: "sonnet-4" has 8 bytes
    // against 7 and passes, "sonnet-" has 7 and is refused.
    if (name.size() > family.size() + 1 && name.starts_with(family) && name[family.size()] == '-' &&
        std::isdigit(static_cast<unsigned char>(name[family.size() + 1]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_claude_desktop_model_name(std::string_view name) {
  if (ends_with_suffix_ignoring_case(name)) name.remove_suffix(kOneMillionSuffix.size());
  if (!validate_model_id(name)) return false;
  if (name.starts_with(kAnthropicPrefix)) name.remove_prefix(kAnthropicPrefix.size());
  return names_a_claude_family(name);
}

}  // namespace lumivane
