/*
 * Validates relay API keys: the text is trimmed first, and every later check and the returned copy
 * use the trimmed view.
 */
#include "rules/api_key_rule.h"

#include "support/ascii.h"
#include "support/build_settings.h"
#include "support/white_space.h"

namespace lumivane {

namespace {

bool is_key_byte(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '_';
}

}  // namespace

Result<std::string> validate_api_key(std::string_view text) {
  std::string_view key = trim_unicode_white_space(text);
  constexpr std::string_view kPrefix = "sk-";
  constexpr std::string_view kPlaceholder = LUMIVANE_PLACEHOLDER_API_KEY;
  static_assert(kPlaceholder.size() == 15, "the placeholder key is 15 bytes");
  if (!key.starts_with(kPrefix)) return fail(std::string(kInvalidApiKeyMessage));
  if (key.size() < 15 || key.size() > 515) return fail(std::string(kInvalidApiKeyMessage));
  for (char c : key.substr(kPrefix.size())) {
    if (!is_key_byte(c)) return fail(std::string(kInvalidApiKeyMessage));
  }
  // The placeholder has 15 bytes, the shortest length accepted above, so the length test cannot
  // stop it and it needs a comparison of its own.
  if (key == kPlaceholder) return fail(std::string(kInvalidApiKeyMessage));
  return std::string(key);
}

}  // namespace lumivane
