#include "support/toml/index.h"

namespace lumivane::toml::detail {
namespace {

uint64_t hash_key(uint32_t parent, std::string_view key) {
  uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(parent) * 0x9e3779b97f4a7c15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

void place(Index& index, std::string_view text, uint32_t id) {
  const Node& n = index.nodes[id];
  size_t mask = index.slots.size() - 1;
  size_t i = hash_key(n.parent, key_of(index, text, n)) & mask;
  while (index.slots[i] != kNone) i = (i + 1) & mask;
  index.slots[i] = id;
}

void grow(Index& index, std::string_view text) {
  size_t size = index.slots.empty() ? 64 : index.slots.size() * 2;
  index.slots.assign(size, kNone);
  for (uint32_t id = 0; id < index.nodes.size(); ++id) {
    if (index.nodes[id].has_key) place(index, text, id);
  }
}

}  // namespace

uint32_t find_child(const Index& index, std::string_view text, uint32_t parent, std::string_view key) {
  if (index.slots.empty()) return kNone;
  size_t mask = index.slots.size() - 1;
  size_t i = hash_key(parent, key) & mask;
  for (;;) {
    uint32_t id = index.slots[i];
    if (id == kNone) return kNone;
    const Node& n = index.nodes[id];
    if (n.parent == parent && key_of(index, text, n) == key) return id;
    i = (i + 1) & mask;
  }
}

uint32_t add_node(Index& index, std::string_view text, uint32_t parent, Kind kind, Form form,
                  bool has_key, uint32_t key_offset, uint32_t key_length, bool key_in_arena) {
  uint16_t depth = 0;
  if (parent != kNone) {
    depth = static_cast<uint16_t>(index.nodes[parent].depth + 1);
    if (depth > kMaxDepth) return kNone;
  }
  if (has_key && (index.slot_count + 1) * 2 > index.slots.size()) grow(index, text);
  uint32_t id = static_cast<uint32_t>(index.nodes.size());
  Node& n = index.nodes.emplace_back();
  n.parent = parent;
  n.kind = kind;
  n.form = form;
  n.has_key = has_key;
  n.key_offset = key_offset;
  n.key_length = key_length;
  n.key_in_arena = key_in_arena;
  n.depth = depth;
  if (parent != kNone) {
    Node& p = index.nodes[parent];
    if (p.last_child == kNone) {
      p.first_child = id;
    } else {
      index.nodes[p.last_child].next_sibling = id;
    }
    p.last_child = id;
    ++p.child_count;
  }
  if (has_key) {
    place(index, text, id);
    ++index.slot_count;
  }
  return id;
}

bool is_within(const Index& index, uint32_t node, uint32_t ancestor) {
  while (node != kNone) {
    if (node == ancestor) return true;
    node = index.nodes[node].parent;
  }
  return false;
}

}  // namespace lumivane::toml::detail
