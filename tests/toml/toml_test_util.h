// Helpers shared by the TOML tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/json.h"
#include "support/toml/document.h"

namespace lumivane::toml::testing {

// Turns parsed items into JSON that can be compared with what tomllib_oracle.py writes. tagged
// walks the item tree and wraps each scalar as a type and a text value, using iso for dates and
// times; sorted rebuilds a JSON tree with ordered keys, so that two trees compare without regard
// to key order. read_file opens in binary mode because byte-for-byte rendering checks need line
// endings untranslated; a file that cannot be opened reads as empty text.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string corpus_dir() { return std::string(LUMIVANE_SOURCE_DIR) + "/tests/toml/corpus"; }

inline std::string iso(const DateTime& dt, ValueType type) {
  char buf[64];
  std::string out;
  if (dt.has_date) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    out += buf;
  }
  if (dt.has_time) {
    if (dt.has_date) out += "T";
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
    out += buf;
    // Only whole microseconds are written: 500000000 ns gives .500000, while anything under 1000
    // ns adds no fraction, just as Python's isoformat leaves out a zero microsecond.
    if (dt.nanosecond / 1000 != 0) {
      std::snprintf(buf, sizeof buf, ".%06d", dt.nanosecond / 1000);
      out += buf;
    }
  }
  if (type == ValueType::OffsetDateTime) {
    int m = dt.offset_minutes;
    // The sign is written apart from the digits because -30 / 60 is 0 and would lose it: -30 gives
    // -00:30, and -450 gives -07:30.
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", m < 0 ? '-' : '+', std::abs(m) / 60, std::abs(m) % 60);
    out += buf;
  }
  return out;
}

// The value tree with TOML types, in the form tomllib_oracle.py writes.
inline Json tagged(const Item& item) {
  auto scalar = [](const char* type, std::string value) {
    Json j = Json::object();
    j["type"] = type;
    j["value"] = std::move(value);
    return j;
  };
  switch (item.kind()) {
    case ItemKind::Table:
    case ItemKind::InlineTable: {
      Json out = Json::object();
      for (const auto& [key, child] : item.entries()) {
        if (child.form() != TableForm::Pending) out[std::string(key)] = tagged(child);
      }
      return out;
    }
    case ItemKind::ArrayOfTables:
      // Leaves the switch for the list code at the end, which a value type not named below also
      // reaches.
      break;
    case ItemKind::None:
      return nullptr;
    case ItemKind::Value:
      switch (item.type()) {
        case ValueType::String: return scalar("string", *item.as_string());
        case ValueType::Integer: return scalar("integer", std::to_string(*item.as_integer()));
        case ValueType::Boolean: return scalar("bool", *item.as_bool() ? "true" : "false");
        case ValueType::Float: {
          double x = *item.as_float();
          char buf[64];
          // Seventeen significant digits are enough to read back the same double; NaN is spelled
          // out because its printed form can carry a sign.
          std::snprintf(buf, sizeof buf, "%.17g", x);
          return scalar("float", std::isnan(x) ? "nan" : buf);
        }
        case ValueType::OffsetDateTime: return scalar("datetime", iso(*item.as_datetime(), item.type()));
        case ValueType::LocalDateTime: return scalar("datetime-local", iso(*item.as_datetime(), item.type()));
        case ValueType::LocalDate: return scalar("date-local", iso(*item.as_datetime(), item.type()));
        case ValueType::LocalTime: return scalar("time-local", iso(*item.as_datetime(), item.type()));
        default: break;
      }
      break;
  }
  Json list = Json::array();
  for (const auto& [key, child] : item.entries()) list.push_back(tagged(child));
  Json out = Json::object();
  out["array"] = std::move(list);
  return out;
}

// Objects with their keys sorted, for comparisons that ignore key order.
inline Json sorted(const Json& j) {
  // Arrays keep their order, which carries meaning; only the objects inside them are reordered.
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& x : j) out.push_back(sorted(x));
    return out;
  }
  if (!j.is_object()) return j;
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const auto& k : keys) out[k] = sorted(j.at(k));
  return out;
}

}  // namespace lumivane::toml::testing
