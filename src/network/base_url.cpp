#include "network/base_url.h"

#include "support/url/url.h"

namespace lumivane {
namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the well-formed sequence at `i` (2 or 3 bytes suffice for every
// white space character); anything else counts as not white space.
std::size_t white_space_length_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (b(i) < 0x80) return is_white_space(b(i)) ? 1 : 0;
  if ((b(i) & 0xE0) == 0xC0 && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
    char32_t c = ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return c >= 0x80 && is_white_space(c) ? 2 : 0;
  }
  if ((b(i) & 0xF0) == 0xE0 && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
    char32_t c = ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    return c >= 0x800 && is_white_space(c) ? 3 : 0;
  }
  return 0;
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = white_space_length_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // White space ends in a byte below 0x80 or is 2 or 3 bytes long.
    std::size_t n = 0;
    for (std::size_t len = 1; len <= 3 && len <= s.size() && n == 0; ++len) {
      if (white_space_length_at(s, s.size() - len) == len) n = len;
    }
    if (n == 0) break;
    s.remove_suffix(n);
  }
  return s;
}

std::string_view strip_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> normalize_api_base_url(std::string_view text) {
  if (text.size() > kMaxApiBaseUrlBytes) return fail(kInvalidApiBaseUrl);
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return fail(kInvalidApiBaseUrl);
  auto parsed = url::parse_url(trimmed);
  if (!parsed) return fail(kInvalidApiBaseUrl);
  url::Url& u = *parsed;
  if (u.scheme != "http" && u.scheme != "https") return fail(kInvalidApiBaseUrl);
  if (!u.host) return fail(kInvalidApiBaseUrl);
  if (!u.username.empty() || !u.password.empty() || u.query || u.fragment) return fail(kInvalidApiBaseUrl);

  std::string path(strip_trailing_slashes(u.pathname()));
  if (!path.ends_with("/v1")) path += "/v1";
  url::set_pathname(u, path);
  std::string result(strip_trailing_slashes(u.href()));
  // A result past the input limit would be refused when read back, so the
  // rule would not be idempotent: refuse it now.
  if (result.size() > kMaxApiBaseUrlBytes) return fail(kInvalidApiBaseUrl);
  return result;
}

Result<std::string> normalize_claude_base_url(std::string_view text) {
  auto base = normalize_api_base_url(text);
  if (!base) return base;
  if (base->ends_with("/v1")) base->resize(base->size() - 3);
  return base;
}

}  // namespace lumivane
