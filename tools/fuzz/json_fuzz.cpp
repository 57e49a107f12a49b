// The strict JSON reader on arbitrary bytes: no crash, no throw, no stack
// overflow on deep nesting; an accepted text dumps compact and reads back to
// an equal value (numbers by value) with the same key order; nesting is
// capped exactly at max_depth; a byte order mark is refused when asked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/json_reader.h"

namespace {

using lumivane::Json;
using lumivane::JsonErrorKind;
using lumivane::JsonReadOptions;
using lumivane::JsonStyle;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// Containers count one level each; the top-level value is depth 1.
std::size_t depth_of(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& child : value) deepest = std::max(deepest, depth_of(child));
  return deepest + 1;
}

// Numbers compare by value: "-0" reads as a signed integer zero and dumps as
// "0", which reads back unsigned; what matters is that an integer stays an
// integer with the same value (float and integer are still told apart).
bool same_kind(const Json& a, const Json& b) {
  return a.type() == b.type() || (a.is_number_integer() && b.is_number_integer());
}

// ordered_json compares objects as sequences, but say it outright: the key
// order must survive the round trip.
bool same_keys_in_order(const Json& a, const Json& b) {
  if (!same_kind(a, b)) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    auto left = a.items().begin();
    auto right = b.items().begin();
    for (; left != a.items().end(); ++left, ++right) {
      if (left.key() != right.key() || !same_keys_in_order(left.value(), right.value())) return false;
    }
  } else if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_keys_in_order(a[i], b[i])) return false;
    }
  }
  return true;
}

bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const JsonReadOptions strict;  // BOM and duplicate keys refused, default depth cap
  auto value = lumivane::read_json(text, strict);
  if (starts_with_bom(text)) {
    require(!value && value.error().kind == JsonErrorKind::byte_order_mark, "a byte order mark is refused");
  }

  JsonReadOptions lenient = strict;
  lenient.refuse_bom = false;
  lenient.refuse_duplicate_keys = false;
  auto loose = lumivane::read_json(text, lenient);
  if (value) {
    require(loose.has_value() && *loose == *value, "the lenient reader agrees on a strict-clean text");
  }
  (void)lumivane::dump_json_lossy(loose ? *loose : Json(), JsonStyle::pretty_file);

  if (!value) return 0;
  const std::size_t depth = depth_of(*value);
  require(depth <= strict.max_depth, "accepted nesting within the cap");

  auto compact = lumivane::dump_json(*value, JsonStyle::compact);
  require(compact.has_value(), "an accepted value dumps");
  auto again = lumivane::read_json(*compact, strict);
  require(again.has_value(), "the compact dump reads back");
  require(*again == *value, "the round trip keeps the value");
  require(same_keys_in_order(*again, *value), "the round trip keeps key order");
  auto pretty = lumivane::dump_json(*value, JsonStyle::pretty_file);
  require(pretty.has_value() && lumivane::read_json(*pretty, strict) == *value, "the file form reads back");

  // The cap is exact: the value's own depth passes, one less is refused.
  if (depth > 0) {
    JsonReadOptions capped = strict;
    capped.max_depth = depth;
    require(lumivane::read_json(text, capped).has_value(), "nesting at the cap is accepted");
    capped.max_depth = depth - 1;
    auto refused = lumivane::read_json(text, capped);
    require(!refused && refused.error().kind == JsonErrorKind::too_deep, "nesting past the cap is refused");
  }
  return 0;
}
