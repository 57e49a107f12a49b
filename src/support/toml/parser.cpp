// The statement and value grammar of TOML 1.0 and its table rules. Values
// nest through an explicit stack, never through recursion.
#include "support/toml/parser.h"

#include <cstdint>
#include <vector>

#include "support/toml/scalar.h"
#include "support/word_scan.h"

namespace lumivane::toml::detail {
namespace {

// Eight bytes at a time: a byte loop here cost as much as a tenth of a read.
size_t count_line_breaks(std::string_view s) {
  // Each byte of x is zero exactly where s holds a line break. Adding 0x7F to the low seven bits
  // sets the byte's high bit if any of them is set, and the sum is at most 0xFE, so nothing
  // carries into the next byte.
  constexpr uint64_t kLow7 = ~kHighBits;
  size_t count = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x = load_word(s.data() + i) ^ (kEachByte * '\n');
    // The high bit of each byte that was a line break (exact, unlike
    // has_byte, so that they can be counted).
    uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    // The shift leaves a 1 in each matching byte and the multiplication sums them into the top
    // byte: three breaks in the word give 3. The sum is at most 8, so it cannot overflow.
    count += static_cast<size_t>(((zero >> 7) * kEachByte) >> 56);
  }
  for (; i < s.size(); ++i) count += s[i] == '\n';
  return count;
}

template <class T>
void reserve_with_slack(std::vector<T>& v, size_t wanted) {
  // Storage that is already large enough is kept as it is; otherwise wanting 800 entries reserves
  // 900.
  if (v.capacity() < wanted) v.reserve(wanted + wanted / 8);
}

// One part of a dotted key. It holds an offset instead of a view because key_arena may move its
// bytes when a later part is decoded into it.
struct KeyPart {
  uint32_t offset;
  uint32_t length;
  bool in_arena;
};

// One array or inline table still open. member_begin is where the key of the current member
// starts; it has a use only for inline tables.
struct Frame {
  uint32_t node;
  bool is_inline;
  uint32_t member_begin;
};

class Parser {
 public:
  Parser(std::string_view text, Index& index) : s_(text), ix_(index) {}

  // Reads one statement per round and stops with false at the first error, leaving the index
  // partly filled. The index must come in without nodes or lines, since walk_header_prefix takes
  // node 0 for the root.
  bool run() {
    // Room for every statement and for most documents' values, so neither
    // the read nor later edits move the arrays; pages never written cost
    // nothing. The slack lets a re-read of an edited text keep the storage
    // (a new block would be fresh pages to fault in again).
    reserve_with_slack(ix_.nodes, s_.size() / 8 + 64);
    // A line holds at most one statement and only the last can lack a line break, so the lines
    // never outgrow this room during the read.
    reserve_with_slack(ix_.lines, count_line_breaks(s_) + 64);
    uint32_t root = add_node(ix_, s_, kNone, Kind::Table, Form::Root, false, 0, 0, false);
    section_ = root;
    size_t pos = bom_length(s_);
    while (pos < s_.size()) {
      size_t line_begin = pos;
      pos = skip_blanks(pos);
      unsigned char c = at(pos);
      if (c == '\n') {
        ++pos;
        continue;
      }
      // A carriage return counts only as part of a CRLF pair; alone it makes the document invalid.
      if (c == '\r') {
        if (at(pos + 1) != '\n') return false;
        pos += 2;
        continue;
      }
      // Blanks may run up to the end of the text. Without this test the key parser would be called
      // there and refuse the document.
      if (pos >= s_.size()) break;
      if (c == '#') {
        pos = scan_comment(s_, pos);
        if (pos == kBad) return false;
        pos = end_of_line(pos);
        if (pos == kBad) return false;
        continue;
      }
      Line line;
      line.begin = static_cast<uint32_t>(line_begin);
      line.key_begin = static_cast<uint32_t>(pos);
      // The number the line gets when it is pushed below. The nodes store it earlier, which holds
      // because nothing else appends to lines in between.
      uint32_t line_index = static_cast<uint32_t>(ix_.lines.size());
      if (c == '[') {
        pos = parse_header(pos, line_index, &line);
      } else {
        pos = parse_key_value(pos, line_index, &line);
      }
      if (pos == kBad) return false;
      pos = skip_blanks(pos);
      if (at(pos) == '#') {
        pos = scan_comment(s_, pos);
        if (pos == kBad) return false;
      }
      pos = end_of_line(pos);
      if (pos == kBad) return false;
      line.end = static_cast<uint32_t>(pos);
      // A header table's span covers its whole line, and that end is known only after the comment
      // and line break. A key/value node keeps the end of its value instead.
      if (line.type != LineType::KeyValue) ix_.nodes[line.node].end = line.end;
      ix_.lines.push_back(line);
    }
    return true;
  }

 private:
  // Reading past the end gives 0, so callers can look one or two bytes ahead without a bounds
  // check.
  unsigned char at(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }

  size_t skip_blanks(size_t pos) const {
    while (at(pos) == ' ' || at(pos) == '\t') ++pos;
    return pos;
  }

  // A line break or the end of the text must follow a statement.
  size_t end_of_line(size_t pos) const {
    if (pos >= s_.size()) return pos;
    if (s_[pos] == '\n') return pos + 1;
    if (s_[pos] == '\r' && at(pos + 1) == '\n') return pos + 2;
    // Anything else after a statement is an error: in "a = 1 b = 2" the position is at b here.
    return kBad;
  }

  // Blanks, line breaks and comments between array elements.
  size_t skip_array_space(size_t pos) const {
    for (;;) {
      unsigned char c = at(pos);
      if (c == ' ' || c == '\t' || c == '\n') {
        ++pos;
      } else if (c == '\r' && at(pos + 1) == '\n') {
        pos += 2;
      } else if (c == '#') {
        pos = scan_comment(s_, pos);
        if (pos == kBad) return kBad;
      } else {
        // The end of the text and a lone carriage return also stop here; the caller then finds
        // neither a value nor the delimiter it needs.
        return pos;
      }
    }
  }

  // A dotted key into keys_; blanks after it are consumed.
  size_t parse_key(size_t pos) {
    // Every call overwrites keys_, so a part that is needed after the next key is read must be
    // copied first.
    keys_.clear();
    for (;;) {
      KeyPart part{};
      unsigned char c = at(pos);
      if (is_bare_key_char(c)) {
        size_t end = pos;
        while (is_bare_key_char(at(end))) ++end;
        part = {static_cast<uint32_t>(pos), static_cast<uint32_t>(end - pos), false};
        pos = end;
      } else if (c == '"') {
        bool escaped = false;
        size_t end = scan_basic_string(s_, pos, &escaped);
        if (end == kBad) return kBad;
        if (escaped) {
          std::string decoded = decode_string(s_.substr(pos, end - pos));
          // The offset is the arena's size before the append, so these two statements must stay in
          // this order.
          part = {static_cast<uint32_t>(ix_.key_arena.size()), static_cast<uint32_t>(decoded.size()), true};
          ix_.key_arena += decoded;
        } else {
          // The span leaves out the quotes: for "ab" at offset 10, end is 14, giving offset 11 and
          // length 2.
          part = {static_cast<uint32_t>(pos + 1), static_cast<uint32_t>(end - pos - 2), false};
        }
        pos = end;
      } else if (c == '\'') {
        size_t end = scan_literal_string(s_, pos);
        if (end == kBad) return kBad;
        part = {static_cast<uint32_t>(pos + 1), static_cast<uint32_t>(end - pos - 2), false};
        pos = end;
      } else {
        // Reached for a missing part too, as in "a..b", "a. = 1" or a line that starts with '='.
        return kBad;
      }
      keys_.push_back(part);
      pos = skip_blanks(pos);
      if (at(pos) != '.') return pos;
      pos = skip_blanks(pos + 1);
    }
  }

  std::string_view key_text(const KeyPart& k) const {
    // The view holds only until key_arena grows.
    const char* base = k.in_arena ? ix_.key_arena.data() : s_.data();
    return std::string_view(base + k.offset, k.length);
  }

  uint32_t child(uint32_t parent, const KeyPart& k) const { return find_child(ix_, s_, parent, key_text(k)); }

  uint32_t make(uint32_t parent, const KeyPart& k, Kind kind, Form form) {
    return add_node(ix_, s_, parent, kind, form, true, k.offset, k.length, k.in_arena);
  }

  // Walks a header's key to the table that holds its last part.
  uint32_t walk_header_prefix() {
    // Headers are always resolved from the root, whatever section came before.
    uint32_t cur = 0;
    for (size_t i = 0; i + 1 < keys_.size(); ++i) {
      uint32_t next = child(cur, keys_[i]);
      if (next == kNone) {
        next = make(cur, keys_[i], Kind::Table, Form::Implicit);
        if (next == kNone) return kNone;
      } else if (ix_.nodes[next].kind == Kind::ArrayOfTables) {
        // A header below an array of tables means its newest element: after two [[a]] headers,
        // [a.b] goes into the second.
        next = ix_.nodes[next].last_child;
      } else if (ix_.nodes[next].kind != Kind::Table) {
        // Scalars, plain arrays and inline tables cannot be extended by a header.
        return kNone;
      }
      cur = next;
    }
    return cur;
  }

  size_t parse_header(size_t pos, uint32_t line_index, Line* line) {
    // The two brackets must touch: "[ [a]]" is read as a plain header, and its key then fails at
    // the second bracket.
    bool array = at(pos + 1) == '[';
    pos = parse_key(skip_blanks(pos + (array ? 2 : 1)));
    if (pos == kBad) return kBad;
    if (array ? (at(pos) != ']' || at(pos + 1) != ']') : at(pos) != ']') return kBad;
    pos += array ? 2 : 1;
    uint32_t parent = walk_header_prefix();
    if (parent == kNone) return kBad;
    const KeyPart& last = keys_.back();
    uint32_t existing = child(parent, last);
    uint32_t table;
    if (array) {
      uint32_t list = existing;
      if (list == kNone) {
        list = make(parent, last, Kind::ArrayOfTables, Form::Value);
        if (list == kNone) return kBad;
      } else if (ix_.nodes[list].kind != Kind::ArrayOfTables) {
        // A name already used by a table or a value, even a plain array, cannot become an array of
        // tables.
        return kBad;
      }
      table = add_node(ix_, s_, list, Kind::Table, Form::Header, false, 0, 0, false);
    } else if (existing == kNone) {
      table = make(parent, last, Kind::Table, Form::Header);
    } else {
      table = existing;
      // After [a.b], one [a] may still define a, which exists only as Implicit. A second [a] finds
      // Header and is refused, as is a table made by dotted keys.
      if (ix_.nodes[table].kind != Kind::Table || ix_.nodes[table].form != Form::Implicit) return kBad;
      ix_.nodes[table].form = Form::Header;
    }
    if (table == kNone) return kBad;
    // Taken only after the last add_node of this method, since adding a node can move the array.
    Node& n = ix_.nodes[table];
    n.begin = line->begin;
    n.statement = line_index;
    n.owner = table;
    section_ = table;
    line->type = array ? LineType::ArrayHeader : LineType::Header;
    line->node = table;
    line->section = table;
    return pos;
  }

  // Resolves keys_ inside `table` (a section or an inline table): creates the
  // dotted tables on the way and returns the parent of the last part, or
  // kNone when the key may not be defined there.
  uint32_t resolve_dotted(uint32_t table) {
    uint32_t cur = table;
    for (size_t i = 0; i + 1 < keys_.size(); ++i) {
      uint32_t next = child(cur, keys_[i]);
      if (next == kNone) {
        next = make(cur, keys_[i], Kind::Table, Form::Dotted);
        if (next == kNone) return kNone;
        // The owner records which table's body made this one. In [t], "a.b = 1" and "a.c = 2"
        // share the table a, but no other section can add dotted keys to it.
        ix_.nodes[next].owner = table;
      } else {
        Node& n = ix_.nodes[next];
        if (n.kind != Kind::Table) return kNone;
        // After [t.a.x], a later [t] may hold "a.y = 1": the table a is taken over as Dotted, and
        // from then on [t.a] is refused as a header.
        if (n.form == Form::Implicit && ix_.nodes[table].form != Form::Inline) {
          n.form = Form::Dotted;
          n.owner = table;
        } else if (n.form != Form::Dotted || n.owner != table) {
          return kNone;
        }
      }
      cur = next;
    }
    // The last part must be new, which refuses both a repeated "a = 1" and "a = 2" after "a.b =
    // 1".
    if (child(cur, keys_.back()) != kNone) return kNone;
    return cur;
  }

  size_t parse_key_value(size_t pos, uint32_t line_index, Line* line) {
    pos = parse_key(pos);
    if (pos == kBad || at(pos) != '=') return kBad;
    uint32_t parent = resolve_dotted(section_);
    if (parent == kNone) return kBad;
    uint32_t node = kNone;
    // The key is passed by value because inline tables inside the value refill keys_.
    pos = parse_value(skip_blanks(pos + 1), parent, keys_.back(), &node);
    if (pos == kBad) return kBad;
    Node& n = ix_.nodes[node];
    // The owner is the section and not the parent: for "x.y = 1" in [t], the parent is x and the
    // owner is t.
    n.owner = section_;
    n.statement = line_index;
    line->type = LineType::KeyValue;
    line->node = node;
    line->section = section_;
    return pos;
  }

  // One scalar at pos as a child of `parent`; returns its node or kNone.
  uint32_t parse_scalar(size_t pos, uint32_t parent, const KeyPart* key, size_t* end) {
    unsigned char c = at(pos);
    size_t stop = kBad;
    Kind kind = Kind::String;
    ScalarToken token;
    if (c == '"') {
      // Three quotes open a multiline string; an empty string has only two.
      if (at(pos + 1) == '"' && at(pos + 2) == '"') {
        stop = scan_multiline_basic_string(s_, pos);
      } else {
        bool escaped = false;
        stop = scan_basic_string(s_, pos, &escaped);
      }
    } else if (c == '\'') {
      stop = at(pos + 1) == '\'' && at(pos + 2) == '\'' ? scan_multiline_literal_string(s_, pos)
                                                        : scan_literal_string(s_, pos);
    } else if (scan_scalar(s_, pos, &token)) {
      stop = token.end;
      kind = token.kind;
    }
    if (stop == kBad) return kNone;
    // Array elements have no key. The node is made only after the scan succeeded, so a bad scalar
    // adds none.
    uint32_t node = key ? make(parent, *key, kind, Form::Value)
                        : add_node(ix_, s_, parent, kind, Form::Value, false, 0, 0, false);
    if (node == kNone) return kNone;
    Node& n = ix_.nodes[node];
    n.begin = static_cast<uint32_t>(pos);
    n.end = static_cast<uint32_t>(stop);
    *end = stop;
    return node;
  }

  // The key of an inline-table member, its '=' and the blanks after it.
  // Sets the slot the member's value goes into.
  size_t parse_member_key(size_t pos, uint32_t table, uint32_t* slot_parent) {
    pos = parse_key(pos);
    if (pos == kBad || at(pos) != '=') return kBad;
    *slot_parent = resolve_dotted(table);
    if (*slot_parent == kNone) return kBad;
    // Copied because a nested inline table would overwrite keys_ before the value is done.
    member_key_ = keys_.back();
    return skip_blanks(pos + 1);
  }

  // A value at pos placed under `parent` with `key`.
  size_t parse_value(size_t pos, uint32_t parent, KeyPart key, uint32_t* out) {
    stack_.clear();
    uint32_t slot_parent = parent;
    bool slot_keyed = true;
    member_key_ = key;
    // Each round reads the start of one value into the slot named by slot_parent and slot_keyed.
    // An opening bracket with content sets a new slot and continues; a finished value goes to the
    // inner loop, which closes containers until one expects another value or the stack is empty.
    for (;;) {
      // A value starts at pos.
      unsigned char c = at(pos);
      uint32_t node;
      const KeyPart* k = slot_keyed ? &member_key_ : nullptr;
      if (c == '[' || c == '{') {
        bool is_inline = c == '{';
        Kind kind = is_inline ? Kind::InlineTable : Kind::Array;
        Form form = is_inline ? Form::Inline : Form::Value;
        node = k ? make(slot_parent, *k, kind, form)
                 : add_node(ix_, s_, slot_parent, kind, form, false, 0, 0, false);
        if (node == kNone) return kBad;
        ix_.nodes[node].begin = static_cast<uint32_t>(pos);
        stack_.push_back({node, is_inline, 0});
        if (!is_inline) {
          pos = skip_array_space(pos + 1);
          if (pos == kBad) return kBad;
          if (at(pos) != ']') {
            slot_parent = node;
            slot_keyed = false;
            continue;
          }
        } else {
          pos = skip_blanks(pos + 1);
          // Only blanks are skipped here, so a line break right after the brace is refused as a
          // key.
          if (at(pos) != '}') {
            stack_.back().member_begin = static_cast<uint32_t>(pos);
            pos = parse_member_key(pos, node, &slot_parent);
            if (pos == kBad) return kBad;
            slot_keyed = true;
            continue;
          }
        }
        // Only an empty container gets here. It is closed at once and popped, so the inner loop
        // sees it as a finished value of the frame around it.
        ++pos;
        ix_.nodes[node].end = static_cast<uint32_t>(pos);
        stack_.pop_back();
      } else {
        size_t end = 0;
        node = parse_scalar(pos, slot_parent, k, &end);
        if (node == kNone) return kBad;
        pos = end;
      }
      // A value ended at pos: close every container it completes.
      for (;;) {
        if (stack_.empty()) {
          *out = node;
          return pos;
        }
        Frame& f = stack_.back();
        if (!f.is_inline) {
          pos = skip_array_space(pos);
          if (pos == kBad) return kBad;
          if (at(pos) == ',') {
            pos = skip_array_space(pos + 1);
            if (pos == kBad) return kBad;
            // A closing bracket after the comma falls through to the close below, so "[1, ]" is
            // accepted.
            if (at(pos) != ']') {
              slot_parent = f.node;
              slot_keyed = false;
              break;
            }
          } else if (at(pos) != ']') {
            return kBad;
          }
        } else {
          Node& member = ix_.nodes[node];
          member.owner = f.node;
          // Members are numbered when their value ends, so in "{a = {b = 1}}" b gets 0 and a gets
          // 1.
          member.statement = static_cast<uint32_t>(ix_.members.size());
          member.in_member = true;
          ix_.members.push_back({f.member_begin, static_cast<uint32_t>(pos), node, f.node});
          pos = skip_blanks(pos);
          if (at(pos) == ',') {
            pos = skip_blanks(pos + 1);
            f.member_begin = static_cast<uint32_t>(pos);
            uint32_t table = f.node;
            // A key must follow the comma, so "{a = 1, }" is refused, unlike in arrays.
            pos = parse_member_key(pos, table, &slot_parent);
            if (pos == kBad) return kBad;
            slot_keyed = true;
            break;
          }
          if (at(pos) != '}') return kBad;
        }
        ++pos;
        // The closed container is now the finished value, and the next round hands it to the frame
        // around it: "[[1]]" closes twice this way.
        node = f.node;
        ix_.nodes[node].end = static_cast<uint32_t>(pos);
        stack_.pop_back();
      }
    }
  }

  std::string_view s_;
  Index& ix_;
  // The table that key/values go into: the root until the first header.
  uint32_t section_ = 0;
  std::vector<KeyPart> keys_;
  KeyPart member_key_{};
  std::vector<Frame> stack_;
};

}  // namespace

bool parse_index(std::string_view text, Index& index) {
  // Offsets are 32 bits wide and kNone is reserved, so every position up to the end of the text
  // must stay below it.
  if (text.size() >= kNone) return false;
  Parser parser(text, index);
  return parser.run();
}

}  // namespace lumivane::toml::detail
