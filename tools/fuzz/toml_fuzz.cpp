// The TOML document on arbitrary bytes: no crash, no hang; an accepted text
// renders back byte for byte, every value's span holds its source, and after
// each edit the index agrees with a fresh parse of the rendered text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/toml/document.h"
#include "support/toml/to_json.h"

namespace {

using lumivane::toml::Document;
using lumivane::toml::Item;
using lumivane::toml::ItemKind;
using lumivane::toml::Path;
using lumivane::toml::Scalar;
using lumivane::toml::ValueType;
using lumivane::toml::detail::kMaxDepth;

// Aborts instead of returning an error, since a fuzz run notices a failure by the process dying.
// Unlike assert, it still checks in a build with NDEBUG.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// Walks the whole tree under item, which must belong to doc, because spans are half-open byte
// ranges into doc.render(). An item without a span is passed over, but its children are still
// visited.
void check_spans(const Document& doc, const Item& item) {
  if (auto span = item.span()) {
    // This has to come before the compare: a begin past the end of the text would make compare()
    // throw, and an end below begin would wrap the length.
    require(span->begin <= span->end && span->end <= doc.render().size(), "span inside the text");
    require(doc.render().compare(span->begin, span->end - span->begin, item.source()) == 0, "span holds the source");
  }
  for (const auto& [key, child] : item.entries()) check_spans(doc, child);
}

// Run after each successful edit. Comparing against a fresh parse catches an edit that wrote the
// right text but left the in-memory tree stale, or the reverse.
void check_consistent(const Document& doc) {
  auto again = Document::parse(doc.render());
  require(again.has_value(), "rendered text parses");
  require(lumivane::toml::to_json(*again).dump() == lumivane::toml::to_json(doc).dump(), "index matches a fresh parse");
  check_spans(doc, doc.root());
}

// Depth-first search for the first value that is not an array, going into a table before looking
// at its later siblings. For "a = [1]", then "[t]" with "b = 2", the result is {"t", "b"}. Arrays
// and empty tables alone give nullopt.
std::optional<Path> first_scalar(const Item& table, Path prefix = {}) {
  for (const auto& [key, child] : table.entries()) {
    Path path = prefix;
    path.emplace_back(key);
    if (child.kind() == ItemKind::Value && child.type() != ValueType::Array) return path;
    if (child.is_table()) {
      if (auto found = first_scalar(child, path)) return found;
    }
  }
  return std::nullopt;
}

// Lists each table before the tables nested in it and appends to out without clearing it. The
// starting table itself is not listed, so a document without tables leaves out empty.
void collect_tables(const Item& table, const Path& prefix, std::vector<Path>& out) {
  for (const auto& [key, child] : table.entries()) {
    if (!child.is_table()) continue;
    Path path = prefix;
    path.emplace_back(key);
    out.push_back(path);
    collect_tables(child, path, out);
  }
}

}  // namespace

// Edits are made on copies, so doc stays the unedited baseline that paths are taken from and no
// group of edits depends on an earlier one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = Document::parse(bytes);
  if (!doc) {
    require(doc.error() == lumivane::toml::kNotTomlMessage || doc.error() == lumivane::toml::kNotUtf8Message,
            "one of the two messages");
    return 0;
  }
  require(doc->render() == bytes, "render is byte-exact");
  check_spans(*doc, doc->root());
  (void)lumivane::toml::to_json(*doc);

  Document added = *doc;
  require(added.set({"zz_fuzz"}, Scalar::string("v")).has_value(), "root key can be set");
  // Reading back by the root path matters when the text ends inside a table: after "[t]", a line
  // simply added at the end would become t.zz_fuzz.
  require(added.get_string({"zz_fuzz"}) == "v", "set key reads back");
  check_consistent(added);

  if (auto path = first_scalar(doc->root())) {
    Document replaced = *doc;
    require(replaced.set(*path, Scalar::boolean(true)).has_value(), "scalar can be replaced");
    check_consistent(replaced);
    // The new table is a sibling of the scalar: {"t", "b"} turns into {"t", "zz_table"}. A refusal
    // by insert_table is accepted; only a success is checked further.
    Path table = *path;
    table.back() = "zz_table";
    Document created = *doc;
    // Keys deeper than the nesting limit are refused, as the parser would.
    if (table.size() + 1 <= kMaxDepth && created.insert_table(table).has_value()) {
      Path key = table;
      key.push_back("k");
      require(created.set(key, Scalar::integer(1)).has_value(), "key in a new table can be set");
      require(created.find(key).as_integer() == 1, "key in a new table reads back");
      check_consistent(created);
    }
  }
  // Inside one table picked by the input: remove an entry, append a key.
  std::vector<Path> tables;
  collect_tables(doc->root(), {}, tables);
  if (!tables.empty()) {
    // Choosing by input size keeps a replay deterministic: 10 bytes and 3 tables pick index 1.
    const Path& table = tables[size % tables.size()];
    Document changed = *doc;
    auto members = changed.find(table).entries();
    if (!members.empty()) {
      Path gone = table;
      gone.emplace_back(members[size % members.size()].first);
      require(changed.remove(gone).has_value(), "table entry can be removed");
      require(!changed.find(gone), "removed table entry is gone");
      // Holds even if the removed entry was the table's only one.
      require(changed.find(table).is_table(), "table stays after removal");
      check_consistent(changed);
    }
    // Appends to the copy that may just have lost an entry, so an insertion following a removal is
    // covered too.
    Path key = table;
    key.push_back("zz_k");
    if (key.size() <= kMaxDepth) {
      require(changed.set(key, Scalar::string("x")).has_value(), "key appended in a table");
      require(changed.get_string(key) == "x", "appended key reads back");
      check_consistent(changed);
    }
    // Several keys at once: the same as one set() after another.
    if (table.size() < kMaxDepth) {
      // "zz b" has a space, so it can only be written as a quoted key.
      const std::vector<std::pair<std::string, Scalar>> several = {
          {"zz_a", Scalar::integer(1)}, {"zz b", Scalar::string("y")}, {"zz_c", Scalar::boolean(false)}};
      Document together = *doc;
      Document one_by_one = *doc;
      require(together.set_all(table, several).has_value(), "several keys appended in a table");
      for (const auto& [name, value] : several) {
        Path each = table;
        each.push_back(name);
        require(one_by_one.set(each, value).has_value(), "each key appended in a table");
      }
      // Compares the text, not just the values, so layout must match as well.
      require(together.render() == one_by_one.render(), "set_all writes what set() after set() writes");
      check_consistent(together);
    }
  }
  auto entries = doc->root().entries();
  if (!entries.empty()) {
    Document removed = *doc;
    // The first root entry may be a whole table, not just a single key.
    require(removed.remove({std::string(entries.front().first)}).has_value(), "entry can be removed");
    require(!removed.find({std::string(entries.front().first)}), "removed entry is gone");
    check_consistent(removed);
  }
  return 0;
}
