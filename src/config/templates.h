// Configuration templates: the validator with its allow-list, compatibility
// with a request, resolution documents, digests, the built-in store and the
// cache file "templates-v2.json".
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// The one message for every refused template, service answer or cache entry.
inline constexpr char kTemplateRefused[] = "远端配置格式无效，已保留现有配置。";
inline constexpr char kBuiltinTemplatesBroken[] = "内置模板损坏。";
inline constexpr char kTemplateCacheFileName[] = "templates-v2.json";
inline constexpr std::size_t kMaxResolutions = 20;

// The built-in store document, compiled into the program.
std::string_view builtin_template_store_text();

Status validate_template(const Json& candidate);

// True for an object whose every key is in `allowed` (keys may be missing).
bool object_keys_within(const Json& value, std::initializer_list<std::string_view> allowed);

// The leaves of `set` as (dotted path, value), in stored order.
Result<std::vector<std::pair<std::string, Json>>> flatten_template_set(const Json& set);

// The allow-list rows other than the four placeholder rows.
bool is_allowed_template_setting(std::string_view path, const Json& value);

bool uses_native_catalog(const Json& candidate);

// Whether a (valid) template fits a TemplateRequest.
bool is_template_compatible(const Json& candidate, const Json& request);

// Structural equality: object key order ignored, arrays in order, an integer
// never equal to a fractional number.
bool json_structurally_equal(const Json& a, const Json& b);

bool resolution_request_equals(const Json& document, const Json& request);

Status validate_resolution_document(const Json& document, const Json& expected_request);

// Index of the first document whose request equals `request`.
std::optional<std::size_t> find_resolution_for_request(const std::vector<Json>& list, const Json& request);

// Replaces the document of the same request, appends, keeps the newest 20.
void push_resolution(std::vector<Json>& list, Json document);

// SHA-256 of the compact JSON, 64 lower-case hex digits.
std::string compute_template_digest(const Json& candidate);

// {id, version, digest}, or null for a null template.
Json template_identity(const Json& candidate);

// A template's `version` is higher than another's (semantic-version order);
// false when either does not parse.
bool template_version_is_newer(const Json& a, const Json& b);

// One per process, reached only under the operation lock.
class TemplateStore {
 public:
  std::filesystem::path cache_dir;
  std::vector<Json> cached;    // the service's latest accepted answers, oldest first
  std::vector<Json> selected;  // the answer adopted per request, oldest first
  Json builtin;                // the built-in store document
  std::optional<std::chrono::steady_clock::time_point> last_remote_call;
  bool offline = false;

  // The built-in templates in store order (empty when the document has none).
  const Json& builtin_templates() const;
  std::uint64_t builtin_release() const;
};

// Writes {"cached":[...],"selected":[...]} atomically to the cache file.
Status write_template_cache(const TemplateStore& store);

// Builds the store for set-up from the cache folder (which exists by then).
// Only a damaged built-in store is a failure; the cache file costs at most
// its bad entries.
Result<TemplateStore> load_template_store(const std::filesystem::path& cache_dir);

// The same with another built-in document (tests of the damaged cases).
Result<TemplateStore> load_template_store(const std::filesystem::path& cache_dir, std::string_view builtin_text);

}  // namespace lumivane
