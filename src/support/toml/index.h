// The parsed structure of a TOML text: a flat node tree that points into the
// text by byte offsets, so the text itself stays the only copy of the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::toml::detail {

inline constexpr uint32_t kNone = UINT32_MAX;

// Deeper documents are refused: every walk of the tree stays bounded.
inline constexpr uint32_t kMaxDepth = 100;

enum class Kind : uint8_t {
  Table,
  ArrayOfTables,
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

// How a table came to exist; decides where new keys of it are written.
enum class Form : uint8_t {
  Root,
  Header,    // [a.b] or one element of [[a.b]]
  Implicit,  // only named on the way to a deeper header
  Dotted,    // made by a dotted key inside `owner`
  Inline,    // { ... } value
  Pending,   // created by an edit, no text yet (holds no plain keys)
  Value,     // not a table
};

struct Node {
  uint32_t parent = kNone;
  uint32_t first_child = kNone;
  uint32_t last_child = kNone;
  uint32_t next_sibling = kNone;
  uint32_t child_count = 0;
  uint32_t key_offset = 0;  // into the text, or into key_arena when key_in_arena
  uint32_t key_length = 0;
  uint32_t begin = 0;  // value source span; header line span for header tables
  uint32_t end = 0;
  uint32_t owner = kNone;  // section table or inline table holding the statement
  uint32_t statement = kNone;  // index into lines (section owner) or members (inline owner)
  Kind kind = Kind::Table;
  Form form = Form::Value;
  uint8_t depth = 0;  // at most kMaxDepth
  // One byte of flags keeps a node at 48 bytes: every shift of offsets
  // after an edit walks all nodes.
  bool key_in_arena : 1 = false;
  bool has_key : 1 = false;
  bool hashed : 1 = false;  // children are in the key map (large tables only)
  bool in_member : 1 = false;  // statement numbers a member (the owner is an inline table)
};
static_assert(sizeof(Node) == 48);

enum class LineType : uint8_t { KeyValue, Header, ArrayHeader };

// One statement of the document, from the start of its line to after its
// line break (or the end of the text).
struct Line {
  uint32_t begin = 0;
  uint32_t key_begin = 0;  // first byte after the indentation
  uint32_t end = 0;
  uint32_t node = kNone;  // the value (key/value) or the table (headers)
  uint32_t section = kNone;  // the table whose body holds this key/value
  LineType type = LineType::KeyValue;
};

// One key/value inside an inline table: from the key to the end of the value.
struct Member {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t node = kNone;
  uint32_t table = kNone;  // the inline table
};

struct Index {
  std::vector<Node> nodes;  // nodes[0] is the root table
  std::vector<Line> lines;
  std::vector<Member> members;
  std::string key_arena;  // decoded keys that differ from their source text
  // Open-addressing map (parent, key) -> child: the key's hash in the high
  // half of a slot, the child in the low half (kNone when empty).
  std::vector<uint64_t> slots;
  uint32_t slot_count = 0;
  std::vector<uint64_t> old_slots;  // empty; storage for the next growth of the map
};

}  // namespace lumivane::toml::detail

namespace lumivane::toml::detail {

inline std::string_view key_of(const Index& index, std::string_view text, const Node& node) {
  const char* base = node.key_in_arena ? index.key_arena.data() : text.data();
  return std::string_view(base + node.key_offset, node.key_length);
}

// The child of `parent` under `key` (tables only), or kNone.
uint32_t find_child(const Index& index, std::string_view text, uint32_t parent, std::string_view key);

// Appends a node as the last child of `parent`; keyed nodes also enter the
// key map. Returns kNone when the tree would get too deep.
uint32_t add_node(Index& index, std::string_view text, uint32_t parent, Kind kind, Form form,
                  bool has_key, uint32_t key_offset, uint32_t key_length, bool key_in_arena);

// Moves the last child of `parent` to just before its child `before`.
void move_last_child_before(Index& index, uint32_t parent, uint32_t before);

// True when `node` is `ancestor` or lies below it.
bool is_within(const Index& index, uint32_t node, uint32_t ancestor);

}  // namespace lumivane::toml::detail
