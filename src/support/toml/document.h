// A TOML 1.0 document that is edited in place: the text is kept byte for byte
// and every edit splices only the bytes it changes, so comments, key order,
// quoting, number forms and line breaks of everything else survive.
//
//   auto doc = toml::Document::parse(bytes);          // or the two messages below
//   doc->find({"model_providers", "custom", "base_url"}).as_string();
//   doc->set({"model_provider"}, toml::Scalar::string("custom"));
//   doc->render();                                     // the new text
//
// Reading
//   find(path) walks decoded keys through ordinary, implicit, dotted and inline
//   tables; a missing key or a non-table on the way gives an empty Item.
//   Item handles are valid until the next edit of their document.
//   Item::span() is the byte range of a value's source text (no blanks, no
//   comment), for replacing it in the original bytes.
//   to_json() gives an insertion-ordered tree; see to_json.h.
//
// Editing (every edit either succeeds or leaves the document unchanged; the
// failure message is kNotTomlMessage)
//   set(path, scalar)      an existing value is replaced in place (its key,
//                          the blanks around it and its trailing comment
//                          stay); an existing table of any kind is removed
//                          and the key appended as a value; a missing key is
//                          appended after the table's existing keys.
//   set_all(table, kvs)    set() of each key of `table` in turn (each one
//                          succeeds or changes nothing; a failure stops the
//                          rest); new keys of a table written in a section
//                          go in with one splice.
//   insert_table(path, s)  a missing key becomes an empty table. Ordinary
//                          tables write no header while they hold no plain
//                          keys: adding a key later writes `[a.b]` for the
//                          table alone, never a header for a parent that holds
//                          only sub-tables. Inside an inline table, or with
//                          TableStyle::Inline, the table is `key = {}`.
//   remove(path)           a key, an inline-table member, or a whole table
//                          with its descendants (all their lines). Comments
//                          outside a removed table's body stay. A missing
//                          key is not an error. A dotted or implied table
//                          that loses its last text stays a (pending) table.
// Tables made by insert_table that hold no keys yet have TableForm::Pending:
// find() sees them (empty), render() and to_json() do not.
// Where appended keys go: the root's after its last key, before the first
// header (never at the end of the file); a header table's at the end of its
// body, before blank lines and the next header; a dotted table's as a dotted
// line after its last key; an inline table's inside the braces; a table that
// was only implied by a deeper header gets its own header before that one.
// A removed key that is set again is appended, so it moves to the end.
//
// Typical uses
//   - Merging a settings map: for an object key, find() it; when missing,
//     insert_table() (TableStyle::Inline for maps that should stay on one
//     line, such as header maps; inside an inline table every new table is
//     inline anyway), then recurse; for a scalar, set(). Check kinds first
//     with kind()/is_table(): set() replaces a table of any kind.
//   - "Unchanged?": compare render() with the bytes read.
//   - Masking secrets in the original bytes: walk root().entries() (tables,
//     inline tables, arrays and arrays of tables all list their children),
//     compare values, and replace each changed value's span() in the text.
//   - Work on a copy (Document is a value) and drop it when a step fails.
//
// Formatting of new text: `key = value`, bare keys where allowed (else a basic
// string), basic strings with minimal escapes and raw UTF-8, inline tables as
// `{ a = 1, b = 2 }`, one blank line before a new header, the document's own
// line break (CRLF when its first line break is CRLF), the indentation of the
// key the new one follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"
#include "support/toml/index.h"

namespace lumivane::toml {

// The parse errors; every edit failure uses kNotTomlMessage as well.
inline constexpr std::string_view kNotUtf8Message = "配置不是有效的 UTF-8 TOML。";
inline constexpr std::string_view kNotTomlMessage = "配置不是有效的 TOML，未修改任何配置。";

using Path = std::vector<std::string>;

enum class ItemKind { None, Value, Table, InlineTable, ArrayOfTables };

enum class ValueType {
  None,
  String,
  Integer,
  Float,
  Boolean,
  OffsetDateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Array,
  InlineTable,
};

// How a table is written; new keys follow the form of their table.
enum class TableForm { NotATable, Root, Header, Implicit, Dotted, Inline, Pending };

enum class TableStyle { Ordinary, Inline };

struct Span {
  size_t begin = 0;
  size_t end = 0;  // exclusive
  bool operator==(const Span&) const = default;
};

// A date-time as written; fields a kind lacks are zero.
struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;  // digits past the ninth are dropped
  int offset_minutes = 0;  // east of UTC; Z is 0
  bool has_date = false, has_time = false, has_offset = false;
  bool operator==(const DateTime&) const = default;
};

// A new scalar for set(). Named constructors keep "text" from turning into a bool.
class Scalar {
 public:
  static Scalar string(std::string_view text);
  static Scalar integer(int64_t value);
  static Scalar floating(double value);
  static Scalar boolean(bool value);
  // The TOML source text of the value.
  const std::string& source() const { return source_; }

 private:
  explicit Scalar(std::string source) : source_(std::move(source)) {}
  std::string source_;
};

class Document;

// A read-only view of one item of a document.
class Item {
 public:
  Item() = default;
  explicit operator bool() const { return doc_ != nullptr; }

  ItemKind kind() const;
  ValueType type() const;  // None for tables and arrays of tables
  TableForm form() const;
  bool is_table() const;  // ordinary or inline table
  // The decoded key under which this item sits (empty for the root and for
  // array elements).
  std::string_view key() const;

  // Typed reads: none for any other type.
  std::optional<std::string> as_string() const;
  std::optional<int64_t> as_integer() const;
  std::optional<double> as_float() const;
  std::optional<bool> as_bool() const;
  std::optional<DateTime> as_datetime() const;
  // The value's source bytes (values only; empty otherwise).
  std::string_view source() const;
  // Byte span of a value's source text; none for tables, arrays of tables
  // and tables created by an edit.
  std::optional<Span> span() const;

  // Tables and inline tables: child by decoded key; a path of keys.
  Item get(std::string_view key) const;
  Item find(const Path& path) const;
  // Entries in document order (tables), elements (arrays) or tables (arrays
  // of tables).
  size_t size() const;
  std::vector<std::pair<std::string_view, Item>> entries() const;
  // The same entries one at a time, without a list: visit(key, item) until
  // it answers false.
  template <class Visit>
  void for_each_entry(Visit&& visit) const;
  Item at(size_t index) const;

 private:
  friend class Document;
  friend class Editor;
  Item(const Document* doc, uint32_t node) : doc_(doc), node_(node) {}
  const detail::Node& node() const;
  const Document* doc_ = nullptr;
  uint32_t node_ = 0;
};

class Document {
 public:
  Document();  // the empty document

  // Bytes that are not UTF-8 give kNotUtf8Message; anything that is not
  // TOML 1.0 gives kNotTomlMessage: also an integer beyond 64 bits, a byte
  // order mark, and keys or values nested deeper than 100 levels.
  static Result<Document> parse(std::string_view bytes);

  // The document's text. Equal to the parsed bytes until the first edit.
  const std::string& render() const { return text_; }
  // The text moved out, without a copy; the document becomes the empty one.
  std::string take_text();

  Item root() const { return Item(this, 0); }
  Item find(const Path& path) const { return root().find(path); }
  std::optional<std::string> get_string(const Path& path) const { return find(path).as_string(); }
  bool get_bool(const Path& path, bool fallback) const {
    return find(path).as_bool().value_or(fallback);
  }

  // Reads the text again into the storage the document already holds: a
  // read-back check of what render() gives without a second copy. On
  // failure (never after this class's own edits) the document is empty.
  Status reread();

  Status set(const Path& path, const Scalar& value);
  // set(table + key, value) for each in turn, up to the first failure; new
  // keys of a table written in a section go in together, so the text after
  // them moves once.
  Status set_all(const Path& table, const std::vector<std::pair<std::string, Scalar>>& values);
  Status insert_table(const Path& path, TableStyle style = TableStyle::Ordinary);
  Status remove(const Path& path);

  // Copies are deep and independent.
  Document(const Document&) = default;
  Document& operator=(const Document&) = default;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

 private:
  friend class Item;
  friend class Editor;
  static Result<Document> parse_text(std::string text, std::vector<Path> pending);
  // Takes a new text; false (and nothing changed) when it is not TOML.
  bool replace_text(std::string text, std::vector<Path> pending);
  bool reindex();
  void add_pending_tables();
  bool add_pending_path(const Path& path);
  std::string_view key_of(const detail::Node& node) const;

  std::string text_;
  detail::Index index_;
  std::vector<Path> pending_;  // tables created by insert_table that have no text yet
};

template <class Visit>
void Item::for_each_entry(Visit&& visit) const {
  if (!doc_) return;
  const detail::Index& index = doc_->index_;
  for (uint32_t id = node().first_child; id != detail::kNone; id = index.nodes[id].next_sibling) {
    const detail::Node& child = index.nodes[id];
    if (!visit(child.has_key ? doc_->key_of(child) : std::string_view(), Item(doc_, id))) return;
  }
}

}  // namespace lumivane::toml
