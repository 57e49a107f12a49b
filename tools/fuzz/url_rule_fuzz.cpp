// The URL parser and the base-URL rule on arbitrary bytes: no crash, and the
// properties callers rely on hold (a serialised URL reads back as itself; the
// base-URL rule's result is a fixed point ending in "/v1"; the Claude form is
// that result less "/v1").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/base_url.h"
#include "support/url/form_urlencoded.h"
#include "support/url/url.h"

namespace {

void require(bool condition, const char* what, std::string_view input) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s (input %zu bytes)\n", what, input.size());
  std::abort();
}

void check_url(std::string_view input) {
  auto url = lumivane::url::parse_url(input);
  if (!url) return;
  std::string href = url->href();
  auto again = lumivane::url::parse_url(href);
  require(again.has_value(), "href parses", input);
  require(again->href() == href, "href reparses to itself", input);
  auto pairs = lumivane::url::query_pairs(*url);
  lumivane::url::set_query_pairs(*url, pairs);
  require(lumivane::url::query_pairs(*url) == pairs, "query pairs survive a rewrite", input);
}

void check_base_url(std::string_view input) {
  auto once = lumivane::normalize_api_base_url(input);
  if (!once) return;
  require(once->ends_with("/v1"), "ends with /v1", input);
  require(once->size() <= lumivane::kMaxApiBaseUrlBytes, "within the limit", input);
  auto twice = lumivane::normalize_api_base_url(*once);
  require(twice.has_value() && *twice == *once, "idempotent", input);
  auto claude = lumivane::normalize_claude_base_url(input);
  require(claude.has_value() && *claude + "/v1" == *once, "Claude form is the API form less /v1", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_base_url(input);
  return 0;
}
