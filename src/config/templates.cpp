/*
 * Holds the built-in configuration templates, decides which templates are acceptable and which fit
 * a request, and keeps earlier resolutions in a cache file. A resolution ties a template, or null,
 * to the exact request it answers. load_template_store validates the built-in text first and then
 * filters the cache file entry by entry, using the same checks as validate_resolution_document.
 * push_resolution keeps a list short and free of repeated requests, and write_template_cache saves
 * both lists in the form the loader reads.
 */
#include "config/templates.h"

#include <algorithm>
#include <array>

#include "config/versions.h"
#include "store/file_store.h"
#include "support/json_reader.h"
#include "support/regex.h"
#include "support/semver/range.h"
#include "support/semver/version.h"
#include "support/sha256.h"

namespace lumivane {
namespace {

constexpr std::uint64_t kMaxRelease = 9007199254740991ULL;
constexpr std::size_t kMaxTemplateTargets = 10;
// Counted after flattening, so nested tables do not count themselves, only the values in them.
constexpr std::size_t kMaxLeaves = 32;
// The placeholder path model_providers.custom.http_headers.x-openai-actor-authorization is exactly
// four keys deep, so a lower limit would refuse every template.
constexpr std::size_t kMaxPathKeys = 4;
constexpr std::size_t kMaxCachedRequestTargets = 20;

// Key order here is the order every digest of these templates depends on.
constexpr std::string_view kBuiltinStore = R"json({
  "schemaVersion": 1,
  "release": 7,
  "publishedAt": "2026-10-12T05:05:34Z",
  "templates": [
    {
      "id": "codex-default",
      "version": "1.0.3",
      "targets": [],
      "set": {
        "model_provider": "custom",
        "model": "$model",
        "model_reasoning_effort": "high",
        "model_providers": {
          "custom": {
            "name": "OpenAI",
            "base_url": "$base_url",
            "wire_api": "responses",
            "requires_openai_auth": false,
            "supports_websockets": true,
            "experimental_bearer_token": "$api_key",
            "http_headers": {
              "x-openai-actor-authorization": "$base_url"
            }
          }
        }
      },
      "remove": [],
      "default": true
    },
    {
      "id": "codex-native-catalog",
      "version": "1.0.4",
      "targets": [
        { "kind": "cli", "runtimeRange": ">=0.156.0" },
        { "kind": "desktop", "runtimeRange": ">=0.156.0" }
      ],
      "set": {
        "model_provider": "custom",
        "model": "$model",
        "model_reasoning_effort": "high",
        "model_providers": {
          "custom": {
            "name": "OpenAI",
            "base_url": "$base_url",
            "wire_api": "responses",
            "requires_openai_auth": false,
            "supports_websockets": true,
            "experimental_bearer_token": "$api_key",
            "http_headers": {
              "x-openai-actor-authorization": "$base_url"
            },
            "model_catalog_url": "$model_catalog_url"
          }
        },
        "features": {
          "api_key_model_discovery": true
        }
      },
      "remove": [],
      "default": false
    }
  ]
}
)json";

// The placeholder paths every template must carry, with their exact values.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPlaceholders{{
    {"model", "$model"},
    {"model_providers.custom.base_url", "$base_url"},
    {"model_providers.custom.experimental_bearer_token", "$api_key"},
    {"model_providers.custom.http_headers.x-openai-actor-authorization", "$base_url"},
}};

// This path and kDiscoveryPath go together: validate_template refuses a template that sets only
// one of them.
constexpr std::string_view kCatalogUrlPath = "model_providers.custom.model_catalog_url";
constexpr std::string_view kDiscoveryPath = "features.api_key_model_discovery";

// Accepts both integer forms the JSON type can hold, signed and unsigned, as long as the value is
// not negative. A number held as floating point, such as 1.0, is refused.
bool is_plain_integer(const Json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Call only after is_plain_integer has accepted the value; a negative number would wrap to a huge
// unsigned one.
std::uint64_t integer_value(const Json& v) {
  return v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
}

// Both ends are inclusive, and a value that is not a plain integer is simply out of range.
bool integer_between(const Json& v, std::uint64_t low, std::uint64_t high) {
  if (!is_plain_integer(v)) return false;
  std::uint64_t n = integer_value(v);
  return n >= low && n <= high;
}

bool is_string_equal(const Json& v, std::string_view text) {
  return v.is_string() && v.get_ref<const std::string&>() == text;
}

bool is_one_of(const Json& v, std::initializer_list<std::string_view> texts) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return s == t; });
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For "é", stored as C3 A9, C3
// is counted and A9 is not, giving 1. The text is not checked for being valid UTF-8.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

// Finds "sk-" followed by twelve or more key characters; any engine failure
// counts as a find, so a key never slips through.
bool contains_key_like_text(std::string_view text) {
  // Compiled on the first call and reused afterwards; a failed compilation is kept as well, so
  // each call then reports a find.
  static const Result<Regex> pattern = Regex::compile("sk-[A-Za-z0-9_-]{12,}");
  if (!pattern) return true;
  auto found = pattern->contains_match(text);
  return !found || *found;
}

// Walks depth first, with prefix as the stack of keys leading to the current value. {"a":{"b":1}}
// yields the leaf "a.b" with value 1. Arrays are leaves as a whole, and an empty object yields
// nothing. After a failure prefix is left partly filled, so the caller must not go on using it.
Status flatten_into(const Json& value, std::vector<std::string>& prefix,
                    std::vector<std::pair<std::string, Json>>& leaves) {
  if (!value.is_object()) return fail(kTemplateRefused);
  for (const auto& [key, child] : value.items()) {
    // A dot inside a key would make paths ambiguous: {"a.b":1} and {"a":{"b":1}} would both become
    // "a.b", and a setting could pass under the name of another.
    if (key.empty() || key.find('.') != std::string::npos || key == "__proto__" || key == "prototype" ||
        key == "constructor") {
      return fail(kTemplateRefused);
    }
    // Tested before the push, so the fifth level is refused. This also bounds the recursion for
    // deeply nested input.
    if (prefix.size() + 1 > kMaxPathKeys) return fail(kTemplateRefused);
    prefix.push_back(key);
    if (child.is_object()) {
      if (auto walked = flatten_into(child, prefix, leaves); !walked) return walked;
    } else {
      std::string path;
      for (const std::string& k : prefix) path += (path.empty() ? "" : ".") + k;
      leaves.emplace_back(std::move(path), child);
    }
    prefix.pop_back();
  }
  return {};
}

// Both bounds are required and min must lie strictly below maxExclusive, so an empty range such as
// one with equal bounds is refused.
bool valid_app_range(const Json& range) {
  if (!range.is_object() || !object_keys_within(range, {"min", "maxExclusive"})) return false;
  auto min = range.find("min");
  auto max = range.find("maxExclusive");
  if (min == range.end() || max == range.end() || !min->is_string() || !max->is_string()) return false;
  auto low = parse_app_version(min->get_ref<const std::string&>());
  auto high = parse_app_version(max->get_ref<const std::string&>());
  return low && high && *low < *high;
}

bool valid_target(const Json& target) {
  if (!target.is_object() || !object_keys_within(target, {"kind", "runtimeRange", "appRange"})) return false;
  auto kind = target.find("kind");
  if (kind == target.end() || !is_one_of(*kind, {"cli", "desktop"})) return false;
  auto range = target.find("runtimeRange");
  if (range == target.end() || !range->is_string()) return false;
  const std::string& range_text = range->get_ref<const std::string&>();
  // The length is checked first, so the range parser is not run on text longer than 100 bytes.
  if (range_text.size() > 100 || !semver::Range::parse(range_text)) return false;
  // An app range is optional and makes sense only for "desktop"; on a "cli" target it refuses the
  // whole target.
  if (auto app = target.find("appRange"); app != target.end()) {
    if (!is_string_equal(*kind, "desktop") || !valid_app_range(*app)) return false;
  }
  return true;
}

// Gives none for a value that is not a string as well as for text that does not parse, so callers
// need a single check.
std::optional<semver::Version> version_of(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return semver::Version::parse(v.get_ref<const std::string&>());
}

// Expects a template target that valid_target has accepted and a request target that has a kind,
// because the fields are read with operator[] without looking whether they exist.
bool target_admits(const Json& template_target, const Json& request_target, const semver::Version& runtime) {
  if (template_target["kind"] != request_target["kind"]) return false;
  auto range = semver::Range::parse(template_target["runtimeRange"].get<std::string>());
  if (!range || !range->admits_within_bounds(runtime)) return false;
  auto app_range = template_target.find("appRange");
  if (app_range == template_target.end()) return true;
  auto app = request_target.find("appVersion");
  // A template that limits the app version does not admit a request that leaves it out.
  if (app == request_target.end() || !app->is_string()) return false;
  auto version = parse_app_version(app->get_ref<const std::string&>());
  auto low = parse_app_version((*app_range)["min"].get<std::string>());
  auto high = parse_app_version((*app_range)["maxExclusive"].get<std::string>());
  // The lower bound is included and the upper one is not: a version equal to min is admitted, one
  // equal to maxExclusive is not.
  return version && low && high && *low <= *version && *version < *high;
}

// The shape a cached entry's request must have to be kept at load.
bool valid_cached_request(const Json& request) {
  if (!request.is_object() || !object_keys_within(request, {"targets", "clientVersion"})) return false;
  // The client version may be missing, but when present it must be valid version text.
  if (auto client = request.find("clientVersion"); client != request.end()) {
    if (!client->is_string() || !is_valid_version_text(client->get_ref<const std::string&>())) return false;
  }
  auto targets = request.find("targets");
  if (targets == request.end() || !targets->is_array() || targets->size() > kMaxCachedRequestTargets) return false;
  for (const Json& target : *targets) {
    if (!target.is_object() || !object_keys_within(target, {"kind", "runtimeVersion", "appVersion"})) return false;
    auto kind = target.find("kind");
    if (kind == target.end() || !is_one_of(*kind, {"cli", "desktop"})) return false;
    // A missing or null runtime version is kept, since such a request can still be answered by
    // null or by the default template. is_template_compatible refuses targeted templates for it.
    if (auto runtime = target.find("runtimeVersion"); runtime != target.end() && !runtime->is_null()) {
      if (!runtime->is_string() || !is_valid_version_text(runtime->get_ref<const std::string&>())) return false;
    }
    if (auto app = target.find("appVersion"); app != target.end()) {
      if (!is_string_equal(*kind, "desktop") || !app->is_string() ||
          !parse_app_version(app->get_ref<const std::string&>())) {
        return false;
      }
    }
  }
  return true;
}

// A list that is missing, empty or over the limit is dropped as a whole, while a bad entry inside
// an acceptable list is skipped alone and the others keep their order.
std::vector<Json> load_resolution_list(const Json& file, std::string_view key, std::uint64_t builtin_release) {
  std::vector<Json> kept;
  auto list = file.find(std::string(key));
  if (list == file.end() || !list->is_array() || list->empty() || list->size() > kMaxResolutions) return kept;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    auto request = entry.find("request");
    if (request == entry.end() || !valid_cached_request(*request)) continue;
    // The entry is compared with its own request, so the equality test inside holds by itself;
    // what counts here are the checks of schema, release, template and compatibility.
    if (!validate_resolution_document(entry, *request)) continue;
    // Drops answers older than the built-in templates: with built-in release 7, an entry of
    // release 6 goes and one of release 7 stays. The validation above guarantees that release is a
    // positive integer.
    if (integer_value(entry["release"]) < builtin_release) continue;
    kept.push_back(entry);
  }
  return kept;
}

}  // namespace

std::string_view builtin_template_store_text() { return kBuiltinStore; }

// Tells only that no foreign key is present. Missing keys go unnoticed, and an empty object
// passes, so callers must look for the required ones themselves.
bool object_keys_within(const Json& value, std::initializer_list<std::string_view> allowed) {
  if (!value.is_object()) return false;
  for (const auto& [key, unused] : value.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
  }
  return true;
}

// Fails when the set is not an object or when a key or the depth breaks the rules of flatten_into.
// An empty set succeeds with no leaves.
Result<std::vector<std::pair<std::string, Json>>> flatten_template_set(const Json& set) {
  std::vector<std::pair<std::string, Json>> leaves;
  std::vector<std::string> prefix;
  if (auto walked = flatten_into(set, prefix, leaves); !walked) return fail(walked.error());
  return leaves;
}

// Works as an allow list: a path not named here is refused whatever its value. The paths in
// kPlaceholders are not named either, so validate_template has to match them before it asks here.
bool is_allowed_template_setting(std::string_view path, const Json& value) {
  if (path == "model_provider") return is_string_equal(value, "custom");
  if (path == "preferred_auth_method") return is_string_equal(value, "apikey");
  if (path == "model_reasoning_effort") return is_one_of(value, {"minimal", "low", "medium", "high", "xhigh"});
  if (path == "model_reasoning_summary") return is_one_of(value, {"auto", "concise", "detailed", "none"});
  if (path == "disable_response_storage") return value.is_boolean();
  if (path == "model_providers.custom.name") {
    if (!value.is_string()) return false;
    // The limit of 80 is in code points, so a name in a multi-byte script may take more than 80
    // bytes.
    std::size_t n = utf8_length(value.get_ref<const std::string&>());
    return n >= 1 && n <= 80;
  }
  if (path == "model_providers.custom.wire_api") return is_string_equal(value, "responses");
  if (path == "model_providers.custom.requires_openai_auth") return value.is_boolean() && !value.get<bool>();
  if (path == "model_providers.custom.supports_websockets") return value.is_boolean();
  if (path == "model_providers.custom.request_max_retries") return integer_between(value, 0, 10);
  if (path == "model_providers.custom.stream_max_retries") return integer_between(value, 0, 10);
  if (path == "model_providers.custom.stream_idle_timeout_ms") return integer_between(value, 1000, 600000);
  // Only the placeholder itself is accepted, so a template cannot bring a fixed catalog address.
  if (path == kCatalogUrlPath) return is_string_equal(value, "$model_catalog_url");
  if (path == kDiscoveryPath) return value.is_boolean() && value.get<bool>();
  return false;
}

// Checks the single fields first, then the flattened set as a whole. Every refusal gives the same
// message, so the caller does not learn which rule failed. A new setting needs an entry in
// is_allowed_template_setting, or templates using it are refused here.
Status validate_template(const Json& candidate) {
  auto refuse = [] { return fail(kTemplateRefused); };
  if (!object_keys_within(candidate, {"id", "version", "default", "targets", "set", "remove"})) return refuse();
  auto id = candidate.find("id");
  if (id == candidate.end() || !id->is_string()) return refuse();
  const std::string& id_text = id->get_ref<const std::string&>();
  if (id_text.empty() || id_text.size() > 64 ||
      !std::all_of(id_text.begin(), id_text.end(),
                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; })) {
    return refuse();
  }
  auto version = candidate.find("version");
  if (version == candidate.end() || !version->is_string() ||
      !is_valid_version_text(version->get_ref<const std::string&>())) {
    return refuse();
  }
  auto is_default = candidate.find("default");
  if (is_default == candidate.end() || !is_default->is_boolean()) return refuse();
  // Keys are looked for in the re-serialised form, which is what is stored.
  auto compact = dump_json(candidate);
  // A candidate that cannot be serialised is refused too, since it could be neither searched nor
  // stored.
  if (!compact || contains_key_like_text(*compact)) return refuse();
  auto targets = candidate.find("targets");
  if (targets == candidate.end() || !targets->is_array() || targets->size() > kMaxTemplateTargets) return refuse();
  // Having no targets and being the default must go together. With empty targets and default
  // false, true != false refuses; a default template that lists targets is refused in the same
  // way.
  if (targets->empty() != is_default->get<bool>()) return refuse();
  for (const Json& target : *targets) {
    if (!valid_target(target)) return refuse();
  }
  auto set = candidate.find("set");
  if (set == candidate.end()) return refuse();
  auto leaves = flatten_template_set(*set);
  if (!leaves || leaves->size() > kMaxLeaves) return refuse();
  // The pointer refers into leaves, so leaves must not change while a result is in use.
  auto leaf = [&](std::string_view path) -> const Json* {
    for (const auto& [p, v] : *leaves) {
      if (p == path) return &v;
    }
    return nullptr;
  };
  // Each placeholder must be present and unchanged; a template with a literal address or token in
  // its place is refused.
  for (const auto& [path, value] : kPlaceholders) {
    const Json* found = leaf(path);
    if (!found || !is_string_equal(*found, value)) return refuse();
  }
  // Only presence is tested here; the loop below accepts no value but "custom".
  if (!leaf("model_provider")) return refuse();
  for (const auto& [path, value] : *leaves) {
    bool placeholder = std::any_of(kPlaceholders.begin(), kPlaceholders.end(),
                                   [&](const auto& row) { return row.first == path; });
    // Placeholder paths were matched exactly above and are skipped, as the allow list would refuse
    // them.
    if (!placeholder && !is_allowed_template_setting(path, value)) return refuse();
  }
  auto remove = candidate.find("remove");
  // The key is required, but only an empty array is accepted, so a template can set values and not
  // remove any.
  if (remove == candidate.end() || !remove->is_array() || !remove->empty()) return refuse();
  const bool catalog = leaf(kCatalogUrlPath) != nullptr;
  const bool discovery = leaf(kDiscoveryPath) != nullptr;
  // Presence is enough here because the allow list has already fixed both values. The default
  // template may have neither, since it is offered without regard to targets.
  if (catalog != discovery || (catalog && is_default->get<bool>())) return refuse();
  return {};
}

// Can be asked about a candidate that has not been validated: anything malformed answers false.
// Unlike the presence test in validate_template, it compares the values as well.
bool uses_native_catalog(const Json& candidate) {
  if (!candidate.is_object()) return false;
  auto set = candidate.find("set");
  if (set == candidate.end()) return false;
  auto leaves = flatten_template_set(*set);
  if (!leaves) return false;
  bool catalog = false, discovery = false;
  for (const auto& [path, value] : *leaves) {
    if (path == kCatalogUrlPath) catalog = is_string_equal(value, "$model_catalog_url");
    if (path == kDiscoveryPath) discovery = value.is_boolean() && value.get<bool>();
  }
  return catalog && discovery;
}

// Two independent conditions: a template using the native catalog needs a recent enough client,
// and a template that is not the default needs every requested target admitted. The client check
// comes first, so it holds for a default template too.
bool is_template_compatible(const Json& candidate, const Json& request) {
  if (!candidate.is_object() || !request.is_object()) return false;
  if (uses_native_catalog(candidate)) {
    auto client = request.find("clientVersion");
    auto version = client == request.end() ? std::nullopt : version_of(*client);
    if (!version) return false;
    // Only major.minor.patch count here.
    const std::array<std::uint64_t, 3> core{version->major, version->minor, version->patch};
    // Arrays compare from the left, so 0.1.2 is refused while 0.1.3 and 0.2.0 pass. A pre-release
    // such as 0.1.3-beta counts as 0.1.3.
    if (core < std::array<std::uint64_t, 3>{0, 1, 3}) return false;
  }
  auto is_default = candidate.find("default");
  if (is_default != candidate.end() && is_default->is_boolean() && is_default->get<bool>()) return true;
  auto targets = request.find("targets");
  // Without this test an empty target list would pass the loop below and match every targeted
  // template.
  if (targets == request.end() || !targets->is_array() || targets->empty()) return false;
  auto template_targets = candidate.find("targets");
  if (template_targets == candidate.end() || !template_targets->is_array()) return false;
  // Each requested target needs at least one template target that admits it, and one miss refuses
  // the template. With ranges ">=0.156.0" for both kinds, cli 0.156.0 together with desktop
  // 0.155.0 is refused.
  for (const Json& request_target : *targets) {
    if (!request_target.is_object()) return false;
    auto runtime_field = request_target.find("runtimeVersion");
    auto runtime = runtime_field == request_target.end() ? std::nullopt : version_of(*runtime_field);
    if (!runtime) return false;
    bool admitted = std::any_of(template_targets->begin(), template_targets->end(), [&](const Json& t) {
      return t.is_object() && target_admits(t, request_target, *runtime);
    });
    if (!admitted) return false;
  }
  return true;
}

// Object keys may come in a different order, while array elements must match by position. Integers
// are equal by value whether held signed or unsigned, but an integer never equals a floating-point
// number, so 1 and 1.0 differ.
bool json_structurally_equal(const Json& a, const Json& b) {
  const bool a_int = a.is_number_integer(), b_int = b.is_number_integer();
  if (a.is_number() && b.is_number()) {
    if (a_int != b_int) return false;
    if (!a_int) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const Json& u = a.is_number_unsigned() ? a : b;
      const Json& s = a.is_number_unsigned() ? b : a;
      // The sign is tested before the cast; otherwise -1 would turn into 18446744073709551615 and
      // equal that unsigned number.
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  // Comes after the number cases because signed and unsigned integers have different types and
  // would be told apart here.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes, finding each key of a in b is enough to show that b has no extra ones.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !json_structurally_equal(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_structurally_equal(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// A document without a request equals nothing, not even a null request.
bool resolution_request_equals(const Json& document, const Json& request) {
  if (!document.is_object()) return false;
  auto own = document.find("request");
  return own != document.end() && json_structurally_equal(*own, request);
}

// Accepts a resolution only for the request it is expected to answer, so an answer to another
// request cannot be used by mistake. The template goes through the full validation and must also
// fit that request.
Status validate_resolution_document(const Json& document, const Json& expected_request) {
  auto refuse = [] { return fail(kTemplateRefused); };
  if (!object_keys_within(document, {"schemaVersion", "release", "request", "template"})) return refuse();
  auto schema = document.find("schemaVersion");
  if (schema == document.end() || !is_plain_integer(*schema) || integer_value(*schema) != 1) return refuse();
  auto release = document.find("release");
  if (release == document.end() || !integer_between(*release, 1, kMaxRelease)) return refuse();
  if (!resolution_request_equals(document, expected_request)) return refuse();
  auto chosen = document.find("template");
  if (chosen == document.end()) return refuse();
  // Null is a valid answer meaning that no template applies, but the key itself must be present.
  if (chosen->is_null()) return {};
  if (!validate_template(*chosen) || !is_template_compatible(*chosen, expected_request)) return refuse();
  return {};
}

// Returns the first match; push_resolution leaves at most one entry for each request, so the order
// matters only for lists filled in another way.
std::optional<std::size_t> find_resolution_for_request(const std::vector<Json>& list, const Json& request) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (resolution_request_equals(list[i], request)) return i;
  }
  return std::nullopt;
}

void push_resolution(std::vector<Json>& list, Json document) {
  // Copied out before document is moved into the list. A document without a request gives null
  // here, which removes only entries whose request is null.
  const Json request = document.is_object() && document.contains("request") ? document["request"] : Json();
  // Removing the earlier answer first moves the request to the end of the list, so the front holds
  // the entry that was pushed longest ago.
  std::erase_if(list, [&](const Json& entry) { return resolution_request_equals(entry, request); });
  list.push_back(std::move(document));
  // Removes one entry for one push, which keeps a list within the limit provided it was within it
  // before. load_resolution_list would drop a longer list entirely.
  if (list.size() > kMaxResolutions) list.erase(list.begin());
}

// Hashes the serialised text, so the digest depends on how the template is written out as well as
// on its values.
std::string compute_template_digest(const Json& candidate) {
  return sha256_hex(dump_json_lossy(candidate));
}

// Expects an object or null. A missing id or version becomes null in the result, while the digest
// still covers the whole candidate.
Json template_identity(const Json& candidate) {
  if (candidate.is_null()) return nullptr;
  Json identity = Json::object();
  identity["id"] = candidate.value("id", Json());
  identity["version"] = candidate.value("version", Json());
  identity["digest"] = compute_template_digest(candidate);
  return identity;
}

// True only when a is strictly higher. Equal versions, or one that is missing or does not parse,
// give false, so false does not mean that b is newer.
bool template_version_is_newer(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object()) return false;
  auto va = a.find("version"), vb = b.find("version");
  if (va == a.end() || vb == b.end()) return false;
  auto pa = version_of(*va), pb = version_of(*vb);
  return pa && pb && semver::compare(*pa, *pb) > 0;
}

// The fallback is static so that the returned reference stays valid; otherwise it points into
// builtin and lives only as long as the store keeps it.
const Json& TemplateStore::builtin_templates() const {
  static const Json kNone = Json::array();
  auto templates = builtin.find("templates");
  return templates != builtin.end() && templates->is_array() ? *templates : kNone;
}

// Without a usable release this is 0, below the lowest release a resolution may have, so no cached
// entry is dropped for its age.
std::uint64_t TemplateStore::builtin_release() const {
  auto release = builtin.find("release");
  if (release == builtin.end() || !is_plain_integer(*release)) return 0;
  return integer_value(*release);
}

Status write_template_cache(const TemplateStore& store) {
  Json file = Json::object();
  file["cached"] = Json::array();
  for (const Json& d : store.cached) file["cached"].push_back(d);
  file["selected"] = Json::array();
  for (const Json& d : store.selected) file["selected"].push_back(d);
  auto bytes = dump_json(file);
  // Serialisation comes before the write, so a failure here leaves the existing cache file
  // untouched.
  if (!bytes) return fail(kTemplateRefused);
  return write_file_atomically(store.cache_dir / kTemplateCacheFileName, *bytes);
}

Result<TemplateStore> load_template_store(const std::filesystem::path& cache_dir) {
  return load_template_store(cache_dir, kBuiltinStore);
}

// A fault in the built-in text fails the load, whereas a fault in the cache costs only the cached
// entries. The built-in templates pass the same validation as those in the cache.
Result<TemplateStore> load_template_store(const std::filesystem::path& cache_dir, std::string_view builtin_text) {
  auto builtin = read_json(builtin_text);
  if (!builtin || !builtin->is_object() || !builtin->contains("templates") || !(*builtin)["templates"].is_array()) {
    return fail(kBuiltinTemplatesBroken);
  }
  for (const Json& t : (*builtin)["templates"]) {
    if (auto valid = validate_template(t); !valid) return fail(valid.error());
  }
  TemplateStore store;
  store.cache_dir = cache_dir;
  store.builtin = std::move(*builtin);
  auto contents = read_config_file(cache_dir / kTemplateCacheFileName);
  // A failed read or absent contents is no error: the store is returned with the built-in
  // templates and two empty lists.
  if (!contents || !*contents) return store;
  auto file = read_json(**contents);
  if (!file || !file->is_object()) return store;
  // Needs store.builtin to be set already, as the release is read from there.
  const std::uint64_t release = store.builtin_release();
  // The two lists are filtered separately, so a broken "cached" list does not affect "selected".
  store.cached = load_resolution_list(*file, "cached", release);
  store.selected = load_resolution_list(*file, "selected", release);
  return store;
}

}  // namespace lumivane
