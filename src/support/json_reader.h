// Strict JSON reading and safe writing over lumivane::Json (ordered_json).
//
// read_json parses through nlohmann's SAX interface with our own builder:
// keys keep their order, duplicate keys and a UTF-8 byte order mark can be
// refused (the stock parser silently accepts both), nesting is capped so the
// recursive dump and comparisons stay safe, and objects with many keys are
// built in linear time. Nothing here throws.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

struct JsonReadOptions {
  bool refuse_bom = true;
  bool refuse_duplicate_keys = true;
  // Containers nested deeper than this are refused (the top-level value
  // counts as depth 1).
  std::size_t max_depth = 128;
};

enum class JsonErrorKind { syntax, byte_order_mark, duplicate_key, too_deep };

// Diagnostic only: callers answer with their own user-facing message.
struct JsonError {
  JsonErrorKind kind = JsonErrorKind::syntax;
  std::size_t offset = 0;  // byte offset of a syntax error
  std::string detail;      // English, may quote the offending key
};

using JsonReadResult = std::expected<Json, JsonError>;

// One complete JSON text (surrounding white space allowed, nothing else).
// Invalid UTF-8 inside strings is a syntax error. With duplicates allowed the
// last value wins at the first key's position, as the stock parser does.
JsonReadResult read_json(std::string_view text, const JsonReadOptions& options = {});

enum class JsonStyle {
  compact,      // no white space
  pretty_file,  // two-space indent, ": " separators, one trailing line feed
};

// Fails (never throws) when a string holds invalid UTF-8. Non-ASCII text is
// written as UTF-8, not escaped.
Result<std::string> dump_json(const Json& value, JsonStyle style = JsonStyle::compact);

// Never fails: invalid UTF-8 becomes U+FFFD. For reports and diagnostics, not
// for files whose bytes must round-trip.
std::string dump_json_lossy(const Json& value, JsonStyle style = JsonStyle::compact);

}  // namespace lumivane
