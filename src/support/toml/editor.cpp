// Edits are computed as byte splices of the current text. The edits a
// configure makes (a value replaced, a key appended to a table of any form,
// the first key of a new table, a key, member or table removed) update the
// index directly to what a fresh read of the new text gives; a shape outside
// those, or a check that fails on the way, parses the spliced text again. So
// the index always describes exactly the text that renders, and an edit that
// would not read back leaves the document unchanged.
#include <algorithm>

#include "support/toml/document.h"
#include "support/toml/format.h"
#include "support/toml/index_splice.h"
#include "support/toml/parser.h"
#include "support/toml/scalar.h"

namespace lumivane::toml {

using detail::Form;
using detail::Kind;
using detail::kNone;
using detail::LineType;

namespace {

struct Splice {
  size_t begin;
  size_t end;
  std::string text;
};

// A key and formatted value to append, with what a read of it would make.
struct NewValue {
  const std::string& key;
  const std::string& value;
  Kind kind;
  Form form;
};

}  // namespace

class Editor {
 public:
  explicit Editor(Document& doc) : doc_(doc), ix_(doc.index_), text_(doc.text_) {}

  Status set(const Path& path, const Scalar& value) {
    if (path.empty()) return failure();
    Item parent = doc_.find(parent_path(path));
    if (!parent.is_table()) return failure();
    Item existing = parent.get(path.back());
    if (existing && existing.kind() == ItemKind::Value && node(existing.node_).child_count == 0 &&
        replace_scalar(existing.node_, value.source())) {
      return {};
    }
    if (existing && (existing.kind() == ItemKind::Value || existing.kind() == ItemKind::InlineTable)) {
      if (replace_value(existing.node_, value.source())) return {};
      return apply({{node(existing.node_).begin, node(existing.node_).end, value.source()}});
    }
    if (existing) {
      if (Status removed = remove(path); !removed) return removed;
      return Editor(doc_).set(path, value);
    }
    if (append_in_place(parent.node_, path.back(), value.source())) return {};
    std::vector<Splice> splices;
    if (!append(parent.node_, {path.back()}, value.source(), splices)) return failure();
    return apply(std::move(splices));
  }

  Status set_all(const Path& table, const std::vector<std::pair<std::string, Scalar>>& values) {
    if (values.size() > 1 && append_all_in_place(table, values)) return {};
    for (const auto& [key, value] : values) {
      Path path = table;
      path.push_back(key);
      if (Status done = Editor(doc_).set(path, value); !done) return done;
    }
    return {};
  }

  Status insert_table(const Path& path, TableStyle style) {
    if (path.empty()) return failure();
    Item parent = doc_.find(parent_path(path));
    if (!parent.is_table() || parent.get(path.back())) return failure();
    if (style == TableStyle::Inline || inside_inline(parent.node_)) {
      if (append_in_place(parent.node_, path.back(), "{}")) return {};
      std::vector<Splice> splices;
      if (!append(parent.node_, {path.back()}, "{}", splices)) return failure();
      return apply(std::move(splices));
    }
    // No text yet: only the index learns of the table.
    if (doc_.add_pending_path(path)) doc_.pending_.push_back(path);
    return {};
  }

  Status remove(const Path& path) {
    if (path.empty()) return failure();
    Item item = doc_.find(path);
    if (!item) return {};
    std::vector<Path> pending;
    for (const Path& p : doc_.pending_) {
      bool below = p.size() >= path.size() && std::equal(path.begin(), path.end(), p.begin());
      if (!below) pending.push_back(p);
    }
    if (remove_in_place(item.node_)) {
      // Every table on the way keeps text, so only the paths below go.
      doc_.pending_ = std::move(pending);
      return {};
    }
    // A dotted or implied table whose last text goes stays a table; it
    // renders nothing until it holds a key again.
    for (size_t n = 1; n < path.size(); ++n) pending.emplace_back(path.begin(), path.begin() + n);
    std::vector<Splice> splices = removal(item.node_);
    return apply(std::move(splices), std::move(pending));
  }

 private:
  static Status failure() { return fail(std::string(kNotTomlMessage)); }

  static Path parent_path(const Path& path) { return Path(path.begin(), path.end() - 1); }

  const detail::Node& node(uint32_t id) const { return ix_.nodes[id]; }

  std::string newline() const {
    size_t lf = text_.find('\n');
    return lf != std::string::npos && lf > 0 && text_[lf - 1] == '\r' ? "\r\n" : "\n";
  }

  bool inside_inline(uint32_t id) const {
    while (id != kNone) {
      if (node(id).kind == Kind::InlineTable) return true;
      if (node(id).form != Form::Dotted) return false;
      id = node(id).owner;
    }
    return false;
  }

  // Keys from `ancestor` (exclusive) down to `id` (inclusive).
  std::vector<std::string> keys_between(uint32_t ancestor, uint32_t id) const {
    std::vector<std::string> keys;
    for (; id != ancestor && id != kNone; id = node(id).parent) {
      keys.emplace_back(doc_.key_of(node(id)));
    }
    std::reverse(keys.begin(), keys.end());
    return keys;
  }

  // The key path of a header naming `id`; none when an array of tables on
  // the way is not at its last element (a header could not reach it).
  std::optional<std::vector<std::string>> header_path(uint32_t id) const {
    std::vector<std::string> keys;
    for (; id != 0; id = node(id).parent) {
      const detail::Node& n = node(id);
      if (!n.has_key) {
        if (node(n.parent).last_child != id) return std::nullopt;
        continue;
      }
      keys.emplace_back(doc_.key_of(n));
    }
    std::reverse(keys.begin(), keys.end());
    return keys;
  }

  // Start of the comment lines directly above `pos` (a line start), not
  // reaching back before `floor`.
  size_t attached_comments_start(size_t pos, size_t floor) const {
    while (pos > floor && text_[pos - 1] == '\n') {
      size_t line_end = pos - 1;
      size_t line_start = text_.rfind('\n', line_end == 0 ? 0 : line_end - 1);
      line_start = (line_start == std::string::npos || line_end == 0) ? body_start() : line_start + 1;
      if (line_start < floor) break;
      size_t first = text_.find_first_not_of(" \t", line_start);
      if (first >= line_end || text_[first] != '#') break;
      pos = line_start;
    }
    return pos;
  }

  // Where the first line begins: after a byte order mark, which stays first.
  size_t body_start() const { return detail::bom_length(text_); }

  // End of the statement line before line `index`, or the body's start.
  size_t previous_line_end(size_t index) const { return index == 0 ? body_start() : ix_.lines[index - 1].end; }

  // A new line after position `pos` (the end of a statement line).
  void insert_line_after(size_t pos, const std::string& line, std::vector<Splice>& out) const {
    std::string nl = newline();
    if (pos > body_start() && text_[pos - 1] != '\n') {
      out.push_back({pos, pos, nl + line});
    } else {
      out.push_back({pos, pos, line + nl});
    }
  }

  // The last key/value line of `section` whose value lies within `within`.
  const detail::Line* last_line_in(uint32_t section, uint32_t within) const {
    const detail::Line* found = nullptr;
    for (const detail::Line& line : ix_.lines) {
      if (line.type == LineType::KeyValue && line.section == section && detail::is_within(ix_, line.node, within)) {
        found = &line;
      }
    }
    return found;
  }

  std::string indentation(const detail::Line& line) const {
    return text_.substr(line.begin, line.key_begin - line.begin);
  }

  // Writes `keys = value` as a new entry of table `id`.
  bool append(uint32_t id, const std::vector<std::string>& keys, const std::string& value,
              std::vector<Splice>& out) const {
    const detail::Node& t = node(id);
    std::string entry = detail::format_dotted_key(keys) + " = " + value;
    switch (t.form) {
      case Form::Inline:
        return append_inline(id, entry, out);
      case Form::Dotted: {
        std::vector<std::string> full = keys_between(t.owner, id);
        full.insert(full.end(), keys.begin(), keys.end());
        if (node(t.owner).kind == Kind::InlineTable) return append(t.owner, full, value, out);
        const detail::Line* last = last_line_in(t.owner, id);
        if (!last) return false;
        insert_line_after(last->end, indentation(*last) + detail::format_dotted_key(full) + " = " + value, out);
        return true;
      }
      case Form::Root:
      case Form::Header:
        return append_to_section(id, entry, out);
      case Form::Implicit:
        return append_with_header(id, entry, out);
      case Form::Pending:
        return append_pending(id, keys, value, out);
      case Form::Value:
        return false;
    }
    return false;
  }

  bool append_inline(uint32_t id, const std::string& entry, std::vector<Splice>& out) const {
    const detail::Member* last = nullptr;
    for (const detail::Member& m : ix_.members) {
      if (m.table == id && (!last || m.end > last->end)) last = &m;
    }
    if (last) {
      out.push_back({last->end, last->end, ", " + entry});
    } else {
      out.push_back({node(id).begin, node(id).end, "{ " + entry + " }"});
    }
    return true;
  }

  bool append_to_section(uint32_t id, const std::string& entry, std::vector<Splice>& out) const {
    const detail::Line* last = last_line_in(id, id);
    if (last) {
      insert_line_after(last->end, indentation(*last) + entry, out);
      return true;
    }
    if (node(id).form == Form::Header) {
      insert_line_after(node(id).end, entry, out);
      return true;
    }
    // The root without keys: before the first header, never after it.
    for (size_t i = 0; i < ix_.lines.size(); ++i) {
      if (ix_.lines[i].type != LineType::KeyValue) {
        size_t pos = attached_comments_start(ix_.lines[i].begin, previous_line_end(i));
        std::string nl = newline();
        out.push_back({pos, pos, entry + nl + nl});
        return true;
      }
    }
    size_t end = text_.size();
    insert_line_after(end, entry, out);
    return true;
  }

  // A table only implied by deeper headers gets its own header, placed
  // before the first of them.
  bool append_with_header(uint32_t id, const std::string& entry, std::vector<Splice>& out) const {
    auto path = header_path(id);
    if (!path) return false;
    for (size_t i = 0; i < ix_.lines.size(); ++i) {
      const detail::Line& line = ix_.lines[i];
      if (line.type != LineType::KeyValue && detail::is_within(ix_, line.node, id)) {
        size_t pos = attached_comments_start(line.begin, previous_line_end(i));
        std::string nl = newline();
        out.push_back({pos, pos, "[" + detail::format_dotted_key(*path) + "]" + nl + entry + nl + nl});
        return true;
      }
    }
    return false;
  }

  // A table created by an edit gets text with its first key: a header of
  // its own after the sections of its nearest written ancestor, or a dotted
  // or inline entry when that ancestor is dotted or inline.
  bool append_pending(uint32_t id, const std::vector<std::string>& keys, const std::string& value,
                      std::vector<Splice>& out) const {
    uint32_t anchor = node(id).parent;
    while (node(anchor).form == Form::Pending) anchor = node(anchor).parent;
    const detail::Node& a = node(anchor);
    if (a.form == Form::Dotted || a.form == Form::Inline) {
      std::vector<std::string> full = keys_between(anchor, id);
      full.insert(full.end(), keys.begin(), keys.end());
      return append(anchor, full, value, out);
    }
    auto path = header_path(id);
    if (!path) return false;
    size_t pos = text_.size();
    if (a.form != Form::Root) {
      size_t last_end = 0;
      bool found = false;
      for (const detail::Line& line : ix_.lines) {
        uint32_t owner = line.type == LineType::KeyValue ? line.section : line.node;
        if (detail::is_within(ix_, owner, anchor) && owner != 0) {
          last_end = line.end;
          found = true;
        }
      }
      if (found) pos = last_end;
    }
    std::string nl = newline();
    std::string block;
    if (pos > body_start() && text_[pos - 1] != '\n') {
      block += nl + nl;
    } else if (pos > body_start() && !ends_with_blank_line(pos)) {
      block += nl;
    }
    block += "[" + detail::format_dotted_key(*path) + "]" + nl + detail::format_dotted_key(keys) + " = " + value + nl;
    out.push_back({pos, pos, std::move(block)});
    return true;
  }

  bool ends_with_blank_line(size_t pos) const {
    std::string_view before(text_.data(), pos);
    return before.ends_with("\n\n") || before.ends_with("\n\r\n");
  }

  // End of the section that starts at header line `index`: the next header,
  // less the comment lines directly above it.
  size_t section_end(size_t index) const {
    for (size_t i = index + 1; i < ix_.lines.size(); ++i) {
      if (ix_.lines[i].type != LineType::KeyValue) {
        return attached_comments_start(ix_.lines[i].begin, previous_line_end(i));
      }
    }
    return text_.size();
  }

  std::vector<Splice> removal(uint32_t id) const {
    std::vector<Splice> out;
    const detail::Node& n = node(id);
    if (n.form == Form::Pending) return out;
    uint32_t owner = n.owner;
    if (owner != kNone && owner != id && node(owner).kind == Kind::InlineTable) {
      remove_members(owner, id, out);
      return out;
    }
    for (size_t i = 0; i < ix_.lines.size(); ++i) {
      const detail::Line& line = ix_.lines[i];
      if (!detail::is_within(ix_, line.node, id)) continue;
      size_t end = line.type == LineType::KeyValue ? line.end : section_end(i);
      out.push_back({line.begin, end, ""});
    }
    return out;
  }

  // Members of inline table `table` that lie within `id`, with the commas
  // that separate them from the members that stay.
  void remove_members(uint32_t table, uint32_t id, std::vector<Splice>& out) const {
    std::vector<const detail::Member*> members;
    for (const detail::Member& m : ix_.members) {
      if (m.table == table) members.push_back(&m);
    }
    std::sort(members.begin(), members.end(), [](auto* x, auto* y) { return x->begin < y->begin; });
    std::vector<bool> gone(members.size());
    int last_kept = -1;
    for (size_t i = 0; i < members.size(); ++i) {
      gone[i] = detail::is_within(ix_, members[i]->node, id);
      if (!gone[i]) last_kept = static_cast<int>(i);
    }
    if (last_kept < 0) {
      out.push_back({node(table).begin, node(table).end, "{}"});
      return;
    }
    for (size_t i = 0; i < members.size(); ++i) {
      if (!gone[i]) continue;
      if (static_cast<int>(i) < last_kept) {
        out.push_back({members[i]->begin, members[i + 1]->begin, ""});
      } else {
        out.push_back({members[last_kept]->end, members[i]->end, ""});
      }
    }
  }

  // A scalar replaced by a scalar: the token is spliced and the offsets after
  // it move, with no new parse. Any value may follow where a value stood.
  bool replace_scalar(uint32_t id, const std::string& source) {
    detail::ScalarToken token;
    if (source.starts_with('"')) {
      token.kind = Kind::String;
    } else if (!detail::scan_scalar(source, 0, &token) || token.end != source.size()) {
      return false;
    }
    detail::Index& ix = doc_.index_;
    detail::Node& n = ix.nodes[id];
    // The same token again (a preview repeated with what is already set)
    // changes no byte and no kind.
    if (std::string_view(text_).substr(n.begin, n.end - n.begin) == source) return true;
    uint32_t old_end = n.end;
    int64_t delta = static_cast<int64_t>(source.size()) - (n.end - n.begin);
    if (static_cast<int64_t>(doc_.text_.size()) + delta >= kNone) return false;
    doc_.text_.replace(n.begin, n.end - n.begin, source);
    n.kind = token.kind;
    auto shift = [&](uint32_t& offset) {
      if (offset >= old_end) offset = static_cast<uint32_t>(offset + delta);
    };
    for (detail::Node& other : ix.nodes) {
      shift(other.begin);
      shift(other.end);
      if (other.has_key && !other.key_in_arena) shift(other.key_offset);
    }
    n.end = static_cast<uint32_t>(n.begin + source.size());
    for (detail::Line& line : ix.lines) {
      shift(line.begin);
      shift(line.key_begin);
      shift(line.end);
    }
    for (detail::Member& member : ix.members) {
      shift(member.begin);
      shift(member.end);
    }
    return true;
  }

  // The kind and form of a formatted scalar or of "{}"; false for anything else.
  static bool value_kind(const std::string& source, Kind* kind, Form* form) {
    *form = Form::Value;
    if (source == "{}") {
      *kind = Kind::InlineTable;
      *form = Form::Inline;
      return true;
    }
    if (source.starts_with('"')) {
      *kind = Kind::String;
      return true;
    }
    detail::ScalarToken token;
    if (!detail::scan_scalar(source, 0, &token) || token.end != source.size()) return false;
    *kind = token.kind;
    return true;
  }

  // Where the text first made child `id` of a section-held table exist;
  // false when it lies outside what this knows how to place.
  bool created_at(uint32_t id, size_t* at) const {
    const detail::Node& n = node(id);
    if (n.form == Form::Pending) {
      *at = SIZE_MAX;
      return true;
    }
    if (n.kind != Kind::Table && n.kind != Kind::ArrayOfTables) {
      if (n.owner == kNone || node(n.owner).kind == Kind::InlineTable || n.statement >= ix_.lines.size() ||
          ix_.lines[n.statement].node != id) {
        return false;
      }
      *at = ix_.lines[n.statement].begin;
      return true;
    }
    *at = n.form == Form::Header ? n.begin : SIZE_MAX;
    if (n.first_child == kNone) return n.form == Form::Header;
    size_t child = 0;
    if (!created_at(n.first_child, &child)) return false;
    *at = std::min(*at, child);
    return true;
  }

  // The first child of `id` that has no text yet, or kNone.
  uint32_t first_pending_child(uint32_t id) const {
    for (uint32_t c = node(id).first_child; c != kNone; c = node(c).next_sibling) {
      if (node(c).form == Form::Pending) return c;
    }
    return kNone;
  }

  // A new keyed child of `id` whose key lives in the key arena.
  uint32_t add_child(uint32_t id, const std::string& key, Kind kind, Form form) {
    detail::Index& ix = doc_.index_;
    uint32_t key_offset = static_cast<uint32_t>(ix.key_arena.size());
    ix.key_arena += key;
    return detail::add_node(ix, doc_.text_, id, kind, form, true, key_offset, static_cast<uint32_t>(key.size()),
                            true);
  }

  // Appends `key = value` to table `id` and updates the index to what a
  // fresh read of the new text gives, without one. False, with nothing
  // changed, for shapes this does not place.
  bool append_in_place(uint32_t id, const std::string& key, const std::string& value) {
    Kind kind;
    Form form;
    if (!value_kind(value, &kind, &form)) return false;
    const detail::Node& t = node(id);
    if (t.depth + 1u > detail::kMaxDepth) return false;
    switch (t.form) {
      case Form::Inline:
        return append_inline_in_place(id, key, value, kind, form);
      case Form::Pending:
        return append_pending_in_place(id, key, value, kind, form);
      case Form::Root:
      case Form::Header:
      case Form::Dotted:
        return append_to_section_in_place(id, {{key, value, kind, form}});
      default:
        return false;
    }
  }

  // New keys of a section-held table, all missing and each once, appended
  // as one splice: what set() of each in turn gives, with one shift of the
  // offsets after them. False, with nothing changed, for any other case.
  bool append_all_in_place(const Path& table, const std::vector<std::pair<std::string, Scalar>>& values) {
    Item parent = doc_.find(table);
    if (!parent.is_table()) return false;
    const detail::Node& t = node(parent.node_);
    if (t.form != Form::Root && t.form != Form::Header && t.form != Form::Dotted) return false;
    if (t.depth + 1u > detail::kMaxDepth) return false;
    std::vector<NewValue> added;
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& [key, value] = values[i];
      if (parent.get(key)) return false;
      for (size_t j = 0; j < i; ++j) {
        if (values[j].first == key) return false;
      }
      Kind kind;
      Form form;
      if (!value_kind(value.source(), &kind, &form)) return false;
      added.push_back({key, value.source(), kind, form});
    }
    return append_to_section_in_place(parent.node_, added);
  }

  // Keys after the last key of the root, a header table or a dotted table
  // in a section: their lines spliced in together.
  bool append_to_section_in_place(uint32_t id, const std::vector<NewValue>& values) {
    const detail::Node& t = node(id);
    uint32_t section = id;
    std::vector<std::string> prefix;
    if (t.form == Form::Dotted) {
      if (t.owner == kNone || node(t.owner).kind == Kind::InlineTable) return false;
      section = t.owner;
      prefix = keys_between(section, id);
    }
    const detail::Line* last = last_line_in(section, id);
    size_t pos;
    size_t line_index;
    std::string indent;
    if (last) {
      pos = last->end;
      line_index = static_cast<size_t>(last - ix_.lines.data()) + 1;
      indent = indentation(*last);
    } else if (t.form == Form::Header && t.statement < ix_.lines.size() && ix_.lines[t.statement].node == id) {
      pos = t.end;
      line_index = t.statement + 1;
    } else {
      return false;
    }
    // A last line without a line break gets one; a fresh parse sees that.
    if (pos == 0 || text_[pos - 1] != '\n') return false;
    // Each line as the one before it would be written: the same indentation.
    const std::string nl = newline();
    std::string block;
    std::vector<detail::Line> lines;
    std::vector<size_t> value_begins;
    for (const NewValue& v : values) {
      std::vector<std::string> keys = prefix;
      keys.push_back(v.key);
      const size_t line_begin = block.size();
      block += indent + detail::format_dotted_key(keys) + " = ";
      value_begins.push_back(pos + block.size());
      block += v.value + nl;
      lines.push_back({static_cast<uint32_t>(pos + line_begin), static_cast<uint32_t>(pos + line_begin + indent.size()),
                       static_cast<uint32_t>(pos + block.size()), kNone, section, LineType::KeyValue});
    }
    if (text_.size() + block.size() >= kNone) return false;

    // The new keys sit among their table's children in the order of the text.
    uint32_t before = kNone;
    for (uint32_t c = t.first_child; c != kNone; c = node(c).next_sibling) {
      size_t at = 0;
      if (!created_at(c, &at)) return false;
      if (at >= pos) {
        before = c;
        break;
      }
    }

    detail::Index& ix = doc_.index_;
    doc_.text_.insert(pos, block);
    detail::shift_for_insert(ix, static_cast<uint32_t>(pos), static_cast<uint32_t>(block.size()), line_index,
                             static_cast<uint32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) {
      uint32_t added = add_child(id, values[k].key, values[k].kind, values[k].form);
      detail::Node& n = ix.nodes[added];
      n.owner = section;
      n.statement = static_cast<uint32_t>(line_index + k);
      n.begin = static_cast<uint32_t>(value_begins[k]);
      n.end = static_cast<uint32_t>(n.begin + values[k].value.size());
      detail::move_last_child_before(ix, id, before);
      lines[k].node = added;
    }
    ix.lines.insert(ix.lines.begin() + static_cast<std::ptrdiff_t>(line_index), lines.begin(), lines.end());
    return true;
  }

  void insert_line(size_t index, const detail::Line& line) {
    doc_.index_.lines.insert(doc_.index_.lines.begin() + static_cast<std::ptrdiff_t>(index), line);
  }

  // A key inside the braces of an inline table, after its last member.
  bool append_inline_in_place(uint32_t id, const std::string& key, const std::string& value, Kind kind,
                              Form form) {
    const detail::Member* last = nullptr;
    for (const detail::Member& m : ix_.members) {
      if (m.table == id && (!last || m.end > last->end)) last = &m;
    }
    std::string entry = detail::format_dotted_key({key}) + " = " + value;
    if (text_.size() + entry.size() + 4 >= kNone) return false;
    detail::Index& ix = doc_.index_;
    uint32_t member_begin;
    if (last) {
      uint32_t pos = last->end;
      doc_.text_.insert(pos, ", " + entry);
      detail::shift_for_insert(ix, pos, static_cast<uint32_t>(entry.size() + 2), 0, 0);
      member_begin = pos + 2;
    } else {
      const detail::Node& t = node(id);
      member_begin = t.begin + 2;
      if (!detail::apply_cuts(ix, doc_.text_, {{t.begin, t.end, "{ " + entry + " }"}})) return false;
    }
    uint32_t added = add_child(id, key, kind, form);
    detail::Node& n = ix.nodes[added];
    n.owner = id;
    n.statement = static_cast<uint32_t>(ix.members.size());
    n.in_member = true;
    n.begin = static_cast<uint32_t>(member_begin + entry.size() - value.size());
    n.end = static_cast<uint32_t>(n.begin + value.size());
    ix.members.push_back({member_begin, n.end, added, id});
    return true;
  }

  // The first key of a table created by an edit, under a header of its own
  // after the sections of its nearest written ancestor (see append_pending).
  bool append_pending_in_place(uint32_t id, const std::string& key, const std::string& value, Kind kind,
                               Form form) {
    uint32_t anchor = node(id).parent;
    while (node(anchor).form == Form::Pending) anchor = node(anchor).parent;
    const detail::Node& a = node(anchor);
    if (a.form == Form::Dotted || a.form == Form::Inline) return false;
    auto path = header_path(id);
    if (!path) return false;
    size_t pos = text_.size();
    if (a.form != Form::Root) {
      for (const detail::Line& line : ix_.lines) {
        uint32_t owner = line.type == LineType::KeyValue ? line.section : line.node;
        if (owner != 0 && detail::is_within(ix_, owner, anchor)) pos = line.end;
      }
    }
    // A last line without a line break gets one; a fresh parse sees that.
    if (pos > 0 && text_[pos - 1] != '\n') return false;
    std::string nl = newline();
    std::string lead = pos > 0 && !ends_with_blank_line(pos) ? nl : "";
    std::string header = "[" + detail::format_dotted_key(*path) + "]" + nl;
    std::string key_text = detail::format_dotted_key({key});
    std::string entry = key_text + " = " + value + nl;
    size_t size = lead.size() + header.size() + entry.size();
    if (text_.size() + size >= kNone) return false;

    auto first_after = std::lower_bound(ix_.lines.begin(), ix_.lines.end(), pos,
                                        [](const detail::Line& l, size_t at) { return l.begin < at; });
    size_t line_index = static_cast<size_t>(first_after - ix_.lines.begin());
    detail::Index& ix = doc_.index_;
    doc_.text_.insert(pos, lead + header + entry);
    detail::shift_for_insert(ix, static_cast<uint32_t>(pos), static_cast<uint32_t>(size), line_index, 2);

    // The tables on the way are now implied by the header, the table itself
    // has it; each stands before the siblings that still have no text.
    uint32_t header_begin = static_cast<uint32_t>(pos + lead.size());
    uint32_t header_end = static_cast<uint32_t>(header_begin + header.size());
    for (uint32_t n = id; n != anchor; n = node(n).parent) {
      detail::Node& table = ix.nodes[n];
      if (n == id) {
        table.form = Form::Header;
        table.begin = header_begin;
        table.end = header_end;
        table.owner = id;
        table.statement = static_cast<uint32_t>(line_index);
      } else {
        table.form = Form::Implicit;
      }
      detail::move_child_before(ix, n, first_pending_child(table.parent));
    }
    uint32_t added = add_child(id, key, kind, form);
    detail::Node& v = ix.nodes[added];
    v.owner = id;
    v.statement = static_cast<uint32_t>(line_index + 1);
    v.begin = static_cast<uint32_t>(header_end + key_text.size() + 3);
    v.end = static_cast<uint32_t>(v.begin + value.size());
    detail::move_last_child_before(ix, id, first_pending_child(id));
    insert_line(line_index, {header_begin, header_begin, header_end, id, id, LineType::Header});
    insert_line(line_index + 1, {header_end, header_end, static_cast<uint32_t>(header_end + entry.size()), added, id,
                                 LineType::KeyValue});
    keep_pending_without_text();
    return true;
  }

  // The pending paths a fresh read would keep: each that still holds a
  // table without text that no earlier path holds.
  void keep_pending_without_text() {
    std::vector<Path> kept;
    std::vector<uint32_t> claimed;
    for (Path& path : doc_.pending_) {
      bool keep = false;
      uint32_t cur = 0;
      for (const std::string& key : path) {
        cur = detail::find_child(ix_, text_, cur, key);
        if (cur == kNone) break;
        if (node(cur).form == Form::Pending && std::find(claimed.begin(), claimed.end(), cur) == claimed.end()) {
          claimed.push_back(cur);
          keep = true;
        }
      }
      if (keep) kept.push_back(std::move(path));
    }
    doc_.pending_ = std::move(kept);
  }

  // A value that holds others (an array or an inline table) replaced by a
  // scalar.
  bool replace_value(uint32_t id, const std::string& source) {
    Kind kind;
    Form form;
    if (!value_kind(source, &kind, &form) || form != Form::Value) return false;
    const detail::Node& n = node(id);
    if (n.end <= n.begin || text_.size() + source.size() >= kNone) return false;
    detail::Index& ix = doc_.index_;
    if (!detail::apply_cuts(ix, doc_.text_, {{n.begin, n.end, source}})) return false;
    detail::detach_children(ix, id);
    ix.nodes[id].kind = kind;
    ix.nodes[id].form = form;
    return true;
  }

  // Removes what removal() would, when every table on the way keeps text:
  // a key, member or table of the root, of a header table, or a direct
  // member of an inline table.
  bool remove_in_place(uint32_t id) {
    const detail::Node& n = node(id);
    if (n.form == Form::Pending || n.parent == kNone) return false;
    const detail::Node& p = node(n.parent);
    bool member = p.kind == Kind::InlineTable && n.owner == n.parent;
    if (!member && p.form != Form::Root && p.form != Form::Header) return false;
    std::vector<Splice> splices = removal(id);
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& x, const Splice& y) { return x.begin < y.begin; });
    std::vector<detail::Cut> cuts;
    bool emptied = false;
    for (Splice& s : splices) {
      if (!s.text.empty()) {
        // The inline table emptied: its braces are all that stays.
        if (splices.size() != 1 || s.text != "{}") return false;
        emptied = true;
      }
      if (s.end <= s.begin) continue;
      if (!cuts.empty() && s.begin < cuts.back().end) {
        cuts.back().end = std::max<uint32_t>(cuts.back().end, static_cast<uint32_t>(s.end));
        continue;
      }
      cuts.push_back({static_cast<uint32_t>(s.begin), static_cast<uint32_t>(s.end), std::move(s.text)});
    }
    if (cuts.empty()) return false;
    // Tables on the way must have been written before the removed text,
    // or the removal could move where a fresh read first meets them.
    if (!member && p.form == Form::Header && p.begin >= cuts.front().begin) return false;
    uint32_t parent = n.parent;
    detail::Index& ix = doc_.index_;
    if (!detail::apply_cuts(ix, doc_.text_, cuts)) return false;
    if (emptied) {
      detail::detach_children(ix, parent);
    } else {
      detail::detach_node(ix, id);
    }
    return true;
  }

  Status apply(std::vector<Splice> splices) { return apply(std::move(splices), doc_.pending_); }

  Status apply(std::vector<Splice> splices, std::vector<Path> pending) {
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    std::string next;
    next.reserve(text_.size() + 256);
    size_t pos = 0;
    for (const Splice& s : splices) {
      if (s.end <= pos && s.begin < pos) continue;  // inside a removal already made
      size_t begin = std::max(s.begin, pos);
      next.append(text_, pos, begin - pos);
      next += s.text;
      pos = std::max(pos, s.end);
    }
    next.append(text_, pos, std::string::npos);
    return reparse(std::move(next), std::move(pending));
  }

  Status reparse(std::string text, std::vector<Path> pending) {
    if (!doc_.replace_text(std::move(text), std::move(pending))) return failure();
    return {};
  }

  Document& doc_;
  const detail::Index& ix_;
  const std::string& text_;
};

Status Document::set(const Path& path, const Scalar& value) { return Editor(*this).set(path, value); }

Status Document::set_all(const Path& table, const std::vector<std::pair<std::string, Scalar>>& values) {
  return Editor(*this).set_all(table, values);
}

Status Document::insert_table(const Path& path, TableStyle style) {
  return Editor(*this).insert_table(path, style);
}

Status Document::remove(const Path& path) { return Editor(*this).remove(path); }

}  // namespace lumivane::toml
