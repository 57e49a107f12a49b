/*
 * Turns a typed address into one canonical text, so that different spellings of a base URL can be
 * compared as strings. The URL parser does the normalising; the code around it refuses unwanted
 * parts and settles how the path ends. The second function works on the result of the first.
 */
#include "rules/base_url.h"

#include "support/url/url.h"
#include "support/white_space.h"

namespace lumivane {
namespace {

std::string_view strip_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> normalize_api_base_url(std::string_view text) {
  if (text.size() > kMaxApiBaseUrlBytes) return fail(kInvalidApiBaseUrl);
  std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty()) return fail(kInvalidApiBaseUrl);
  auto parsed = url::parse_url(trimmed);
  if (!parsed) return fail(kInvalidApiBaseUrl);
  url::Url& u = *parsed;
  if (u.scheme != "http" && u.scheme != "https") return fail(kInvalidApiBaseUrl);
  if (!u.host) return fail(kInvalidApiBaseUrl);
  if (!u.username.empty() || !u.password.empty() || u.query || u.fragment) return fail(kInvalidApiBaseUrl);

  // A root path "/" becomes empty here and then "/v1"; "/api/v1/" loses its slash first, so the
  // suffix test sees "/v1" and adds nothing.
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
