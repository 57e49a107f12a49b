/*
 * Converts a TOML item to JSON by walking its children recursively, with the document's root as
 * the starting item. Tables return from inside the switch, while arrays and arrays of tables leave
 * it and share the loop at the end.
 */
#include "support/toml/to_json.h"

namespace lumivane::toml {

// Depth is bounded by the parser, so this recursion is too.
Json to_json(const Item& item) {
  switch (item.kind()) {
    case ItemKind::None:
      return nullptr;
    case ItemKind::Table:
    case ItemKind::InlineTable: {
      Json out = Json::object();
      for (const auto& [key, child] : item.entries()) {
        if (child.form() == TableForm::Pending) continue;
        out[std::string(key)] = to_json(child);
      }
      return out;
    }
    case ItemKind::ArrayOfTables:
      break;
    case ItemKind::Value:
      switch (item.type()) {
        case ValueType::String: return *item.as_string();
        case ValueType::Integer: return *item.as_integer();
        case ValueType::Float: return *item.as_float();
        case ValueType::Boolean: return *item.as_bool();
        case ValueType::Array: break;
        // The remaining value types are date-times, which JSON lacks.
        default: return std::string(item.source());
      }
      break;
  }
  Json out = Json::array();
  // Array elements are added by position, so their keys are not used.
  for (const auto& [key, child] : item.entries()) out.push_back(to_json(child));
  return out;
}

Json to_json(const Document& doc) { return to_json(doc.root()); }

}  // namespace lumivane::toml
