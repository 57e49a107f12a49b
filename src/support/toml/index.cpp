/*
 * Keeps the document tree as nodes in one vector, linked by id through parent, first child and
 * next sibling. add_node appends and links a node; find_child walks the siblings of a small table
 * and probes a hash map for a large one. That one map serves every hashed table, so the parent id
 * is part of both the hash and the match. Key text is read back through key_of, so callers pass
 * the text along.
 */
#include "support/toml/index.h"

#include <cstring>

namespace lumivane::toml::detail {
namespace {

uint64_t hash_key(uint32_t parent, std::string_view key) {
  // Eight bytes at a time; the final mix makes every bit count.
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  // The length is mixed in because the tail below is padded with zeros; otherwise "a" and "a" plus
  // a zero byte would hash alike.
  uint64_t h = (static_cast<uint64_t>(parent) << 32) ^ key.size();
  const char* p = key.data();
  size_t n = key.size();
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * kMul;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

constexpr uint64_t kEmpty = kNone;

// A slot holds the high half of the key's hash above the child's id; the
// high half also picks the home slot, so growing needs no key again.
inline uint32_t high(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// Linear probing. The mask needs a power-of-two size, and the loop ends only because grow leaves
// free slots.
void place(std::vector<uint64_t>& slots, uint32_t tag, uint32_t id) {
  size_t mask = slots.size() - 1;
  size_t i = tag & mask;
  while (slots[i] != kEmpty) i = (i + 1) & mask;
  slots[i] = (static_cast<uint64_t>(tag) << 32) | id;
}

constexpr uint32_t kHashThreshold = 8;

void grow(Index& index, size_t wanted) {
  size_t size = 64;
  while (size < wanted * 2) size *= 2;
  // The two buffers trade places, so growing again, or a re-read of the
  // text, reuses storage already paid for.
  index.old_slots.swap(index.slots);
  index.slots.assign(size, kEmpty);
  for (uint64_t slot : index.old_slots) {
    if (slot != kEmpty) place(index.slots, static_cast<uint32_t>(slot >> 32), static_cast<uint32_t>(slot));
  }
  index.old_slots.clear();
}

void add_to_map(Index& index, std::string_view text, uint32_t id) {
  // Keeps the map at most half full, which also ends failed lookups. With 64 slots the 33rd entry
  // needs 66, so the map grows to 128.
  if ((index.slot_count + 1) * 2 > index.slots.size()) grow(index, index.slot_count + 1);
  const Node& n = index.nodes[id];
  place(index.slots, high(hash_key(n.parent, key_of(index, text, n))), id);
  ++index.slot_count;
}

}  // namespace

uint32_t find_child(const Index& index, std::string_view text, uint32_t parent, std::string_view key) {
  const Node& p = index.nodes[parent];
  if (!p.hashed) {
    // Small tables: their children sit together in memory.
    for (uint32_t id = p.first_child; id != kNone; id = index.nodes[id].next_sibling) {
      const Node& n = index.nodes[id];
      if (n.has_key && n.key_length == key.size() && key_of(index, text, n) == key) return id;
    }
    return kNone;
  }
  uint32_t tag = high(hash_key(parent, key));
  size_t mask = index.slots.size() - 1;
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    uint64_t slot = index.slots[i];
    if (slot == kEmpty) return kNone;
    if (static_cast<uint32_t>(slot >> 32) != tag) continue;
    const Node& n = index.nodes[static_cast<uint32_t>(slot)];
    // Equal tags don't prove equal keys, and another table may hold the same key, so both parent
    // and text are checked.
    if (n.parent == parent && key_of(index, text, n) == key) return static_cast<uint32_t>(slot);
  }
}

uint32_t add_node(Index& index, std::string_view text, uint32_t parent, Kind kind, Form form,
                  bool has_key, uint32_t key_offset, uint32_t key_length, bool key_in_arena) {
  uint8_t depth = 0;
  if (parent != kNone) {
    // Checked before anything is appended, so a refused node leaves the index unchanged.
    if (index.nodes[parent].depth + 1u > kMaxDepth) return kNone;
    depth = static_cast<uint8_t>(index.nodes[parent].depth + 1);
  }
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
    // Looked up only after emplace_back, which may move the nodes and invalidate earlier
    // references.
    Node& p = index.nodes[parent];
    if (p.last_child == kNone) {
      p.first_child = id;
    } else {
      index.nodes[p.last_child].next_sibling = id;
    }
    p.last_child = id;
    ++p.child_count;
  }
  if (!has_key || parent == kNone) return id;
  Node& p = index.nodes[parent];
  if (p.hashed) {
    // The node's parent and key must be set by now, since add_to_map reads them back to hash it.
    add_to_map(index, text, id);
  } else if (p.child_count >= kHashThreshold) {
    p.hashed = true;
    // The new node is already linked, so this pass adds it along with its older siblings. Children
    // without a key count towards the threshold but stay out of the map.
    for (uint32_t c = p.first_child; c != kNone; c = index.nodes[c].next_sibling) {
      if (index.nodes[c].has_key) add_to_map(index, text, c);
    }
  }
  return id;
}

// Relinks the newest child ahead of an existing sibling: A, B, C with before = B becomes A, C, B.
// Ids and parents don't change, so the map stays valid. A before other than kNone must be a child
// of this parent.
void move_last_child_before(Index& index, uint32_t parent, uint32_t before) {
  Node& p = index.nodes[parent];
  uint32_t id = p.last_child;
  if (before == kNone || id == kNone || before == id) return;
  uint32_t before_prev = kNone;
  uint32_t id_prev = kNone;
  for (uint32_t c = p.first_child; c != id; c = index.nodes[c].next_sibling) {
    if (index.nodes[c].next_sibling == before) before_prev = c;
    if (index.nodes[c].next_sibling == id) id_prev = c;
  }
  // Another child, before, precedes the last one, so id_prev was found.
  index.nodes[id_prev].next_sibling = kNone;
  p.last_child = id_prev;
  index.nodes[id].next_sibling = before;
  if (before_prev == kNone) {
    p.first_child = id;
  } else {
    index.nodes[before_prev].next_sibling = id;
  }
}

// A node counts as within itself.
bool is_within(const Index& index, uint32_t node, uint32_t ancestor) {
  while (node != kNone) {
    if (node == ancestor) return true;
    node = index.nodes[node].parent;
  }
  return false;
}

}  // namespace lumivane::toml::detail
