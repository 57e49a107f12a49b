/*
 * Holds a TOML text together with a node index that points into it by byte offset, and answers
 * reads from the two. Parsing checks UTF-8, indexes the text, then adds nodes for pending tables,
 * which have no text of their own. An Item is just a document pointer and a node number, so typed
 * reads decode the source bytes again at each call. Text and index must change together: code that
 * swaps text_ has to rebuild or adjust index_ before the next read.
 */
#include "support/toml/document.h"

#include <utility>

#include "support/toml/parser.h"
#include "support/toml/scalar.h"

namespace lumivane::toml {

using detail::Form;
using detail::Kind;
using detail::kNone;

// Even the empty text is indexed, because root() hands out node 0 without checking that it exists.
Document::Document() { detail::parse_index(text_, index_); }

Result<Document> Document::parse(std::string_view bytes) {
  if (!detail::is_utf8(bytes)) return fail(std::string(kNotUtf8Message));
  // Edits grow the text in place rather than into a new copy.
  std::string text;
  // Leaves a sixteenth plus 256 bytes spare: a 1,600-byte input reserves 1,956.
  text.reserve(bytes.size() + bytes.size() / 16 + 256);
  text.append(bytes);
  return parse_text(std::move(text), {});
}

std::string Document::take_text() {
  // The index and pending paths describe the text that leaves here, so the whole document is reset
  // before returning.
  std::string text = std::move(text_);
  *this = Document();
  return text;
}

Status Document::reread() {
  // The bytes being read are the only text held, so a failure has no earlier state to return to.
  if (reindex()) return {};
  *this = Document();
  return fail(std::string(kNotTomlMessage));
}

Result<Document> Document::parse_text(std::string text, std::vector<Path> pending) {
  Document doc;
  // Discards the index the constructor built for the empty text, so parsing starts from a blank
  // one.
  doc.index_ = detail::Index();
  doc.text_ = std::move(text);
  if (!detail::parse_index(doc.text_, doc.index_)) return fail(std::string(kNotTomlMessage));
  // Pending paths go in only after the parse, because they are looked up among the nodes it made.
  doc.pending_ = std::move(pending);
  doc.add_pending_tables();
  return doc;
}

bool Document::replace_text(std::string text, std::vector<Path> pending) {
  // Only the old text and paths are set aside, not the old index. Success therefore needs no index
  // copy, while a rejected text costs a second parse to restore the old state.
  std::string old_text = std::exchange(text_, std::move(text));
  std::vector<Path> old_pending = std::exchange(pending_, std::move(pending));
  if (reindex()) return true;
  text_ = std::move(old_text);
  pending_ = std::move(old_pending);
  reindex();  // parsed before, so it parses again
  return false;
}

// Re-reads text_ into the existing index storage.
bool Document::reindex() {
  index_.nodes.clear();
  index_.lines.clear();
  index_.members.clear();
  index_.key_arena.clear();
  index_.slots.clear();
  index_.slot_count = 0;
  if (!detail::parse_index(text_, index_)) return false;
  add_pending_tables();
  return true;
}

// Tables created by an edit that have no text yet become nodes again after
// each re-parse; those that now have text, or lost their place, are dropped.
void Document::add_pending_tables() {
  std::vector<Path> kept;
  // Order matters, since a path is kept only if it creates a node. With {a, b} before {a}, the
  // first creates both tables and the second is dropped; in the reverse order both stay.
  for (Path& path : pending_) {
    if (add_pending_path(path)) kept.push_back(std::move(path));
  }
  pending_ = std::move(kept);
}

// Creates the missing tables of `path` as pending nodes; false when it
// created none or the path runs through a value or too deep.
bool Document::add_pending_path(const Path& path) {
  uint32_t cur = 0;
  bool created = false;
  for (const std::string& key : path) {
    uint32_t next = detail::find_child(index_, text_, cur, key);
    if (next == kNone) {
      // The key appears nowhere in the text, so its bytes live in the arena. The offset is taken
      // before appending and thus marks where the key starts.
      uint32_t offset = static_cast<uint32_t>(index_.key_arena.size());
      index_.key_arena += key;
      next = detail::add_node(index_, text_, cur, Kind::Table, Form::Pending, true, offset,
                              static_cast<uint32_t>(key.size()), true);
      if (next == kNone) return false;
      created = true;
    } else if (index_.nodes[next].kind != Kind::Table && index_.nodes[next].kind != Kind::InlineTable) {
      return false;
    }
    cur = next;
  }
  return created;
}

std::string_view Document::key_of(const detail::Node& node) const {
  return detail::key_of(index_, text_, node);
}

// Dereferences doc_, so callers must rule out an empty Item first.
const detail::Node& Item::node() const { return doc_->index_.nodes[node_]; }

ItemKind Item::kind() const {
  if (!doc_) return ItemKind::None;
  switch (node().kind) {
    case Kind::Table: return ItemKind::Table;
    case Kind::ArrayOfTables: return ItemKind::ArrayOfTables;
    case Kind::InlineTable: return ItemKind::InlineTable;
    // Arrays land here with the scalars; type() tells them apart.
    default: return ItemKind::Value;
  }
}

ValueType Item::type() const {
  if (!doc_) return ValueType::None;
  switch (node().kind) {
    case Kind::String: return ValueType::String;
    case Kind::Integer: return ValueType::Integer;
    case Kind::Float: return ValueType::Float;
    case Kind::Boolean: return ValueType::Boolean;
    case Kind::OffsetDateTime: return ValueType::OffsetDateTime;
    case Kind::LocalDateTime: return ValueType::LocalDateTime;
    case Kind::LocalDate: return ValueType::LocalDate;
    case Kind::LocalTime: return ValueType::LocalTime;
    case Kind::Array: return ValueType::Array;
    // An inline table is also a value and so has a type, while ordinary tables and arrays of
    // tables fall to the default.
    case Kind::InlineTable: return ValueType::InlineTable;
    default: return ValueType::None;
  }
}

TableForm Item::form() const {
  if (!doc_) return TableForm::NotATable;
  switch (node().form) {
    case Form::Root: return TableForm::Root;
    case Form::Header: return TableForm::Header;
    case Form::Implicit: return TableForm::Implicit;
    case Form::Dotted: return TableForm::Dotted;
    case Form::Inline: return TableForm::Inline;
    case Form::Pending: return TableForm::Pending;
    default: return TableForm::NotATable;
  }
}

bool Item::is_table() const {
  return doc_ && (node().kind == Kind::Table || node().kind == Kind::InlineTable);
}

std::string_view Item::key() const { return doc_ && node().has_key ? doc_->key_of(node()) : ""; }

std::string_view Item::source() const {
  // Ordinary tables may be spread over several headers and lines, so no single byte range stands
  // for them; inline tables pass this test.
  if (!doc_ || kind() == ItemKind::Table || kind() == ItemKind::ArrayOfTables) return {};
  return std::string_view(doc_->text_).substr(node().begin, node().end - node().begin);
}

std::optional<Span> Item::span() const {
  if (!doc_ || kind() == ItemKind::Table || kind() == ItemKind::ArrayOfTables) return std::nullopt;
  return Span{node().begin, node().end};
}

std::optional<std::string> Item::as_string() const {
  if (!doc_ || node().kind != Kind::String) return std::nullopt;
  return detail::decode_string(source());
}

std::optional<int64_t> Item::as_integer() const {
  if (!doc_ || node().kind != Kind::Integer) return std::nullopt;
  detail::ScalarToken token;
  // The result goes unchecked because the node got its kind from a read of these same bytes.
  detail::scan_scalar(source(), 0, &token);
  return token.integer;
}

std::optional<double> Item::as_float() const {
  if (!doc_ || node().kind != Kind::Float) return std::nullopt;
  detail::ScalarToken token;
  detail::scan_scalar(source(), 0, &token);
  return token.floating;
}

std::optional<bool> Item::as_bool() const {
  if (!doc_ || node().kind != Kind::Boolean) return std::nullopt;
  // The only spellings are true and false, so the first byte decides.
  return source()[0] == 't';
}

std::optional<DateTime> Item::as_datetime() const {
  if (!doc_) return std::nullopt;
  Kind k = node().kind;
  if (k != Kind::OffsetDateTime && k != Kind::LocalDateTime && k != Kind::LocalDate && k != Kind::LocalTime) {
    return std::nullopt;
  }
  return detail::decode_datetime(source());
}

Item Item::get(std::string_view key) const {
  // This is false for an empty Item too, so get() may be called on the result of a failed get().
  if (!is_table()) return {};
  uint32_t id = detail::find_child(doc_->index_, doc_->text_, node_, key);
  return id == kNone ? Item() : Item(doc_, id);
}

Item Item::find(const Path& path) const {
  Item cur = *this;
  // An empty path skips the loop and gives this item itself.
  for (const std::string& key : path) {
    cur = cur.get(key);
    if (!cur) break;
  }
  return cur;
}

size_t Item::size() const { return doc_ ? node().child_count : 0; }

// The keys are views into the document's own storage, so like the Items they must not be used
// after an edit.
std::vector<std::pair<std::string_view, Item>> Item::entries() const {
  std::vector<std::pair<std::string_view, Item>> out;
  if (!doc_) return out;
  out.reserve(node().child_count);
  for_each_entry([&](std::string_view key, Item item) {
    out.emplace_back(key, item);
    return true;
  });
  return out;
}

Item Item::at(size_t index) const {
  if (!doc_ || index >= node().child_count) return {};
  uint32_t id = node().first_child;
  // Children form a linked list, so at(i) takes i steps; for_each_entry visits them all in a
  // single walk. The bound checked above keeps the walk from running off the end.
  for (size_t i = 0; i < index; ++i) id = doc_->index_.nodes[id].next_sibling;
  return Item(doc_, id);
}

}  // namespace lumivane::toml
