// A TOML document as an insertion-ordered JSON tree.
#pragma once

#include "support/json.h"
#include "support/toml/document.h"

namespace lumivane::toml {

// Tables, inline tables and the tables of arrays of tables become objects;
// arrays and arrays of tables become arrays; strings, integers, floats and
// booleans keep their JSON type (a nan or infinite float is a JSON number
// that dumps as null); date-times become their source text. Tables created
// by an edit that have no text yet are left out.
Json to_json(const Item& item);
Json to_json(const Document& doc);

}  // namespace lumivane::toml
