// Keeps an index true to its text across a splice, so that an edit of known
// shape needs no new read of the whole text. Each function leaves the index
// exactly as a fresh read of the spliced text would describe the bytes that
// stayed; the caller adds what the new bytes create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/toml/index.h"

namespace lumivane::toml::detail {

// Bytes [begin, end) replaced by `text` (empty for a removal); begin < end.
struct Cut {
  uint32_t begin;
  uint32_t end;
  std::string text;
};

// New bytes inserted at `pos`: what starts at pos or later moves, what ends
// at pos stays. Statements numbered `first_line` or later move by
// `new_lines` (the lines the new bytes hold).
void shift_for_insert(Index& index, uint32_t pos, uint32_t length, size_t first_line, uint32_t new_lines);

// Applies sorted, disjoint cuts to `text` and to every offset of the index.
// Lines and inline-table members that lie inside a cut are dropped and the
// statement numbers of the rest renumbered. False, with nothing changed,
// when a line or member only partly overlaps a cut.
bool apply_cuts(Index& index, std::string& text, const std::vector<Cut>& cuts);

// Unlinks `id` (and so its subtree) from its parent; lookups no longer find it.
void detach_node(Index& index, uint32_t id);

// Unlinks every child of `id`.
void detach_children(Index& index, uint32_t id);

// Moves child `id` to just before its sibling `before` (kNone: to the end).
void move_child_before(Index& index, uint32_t id, uint32_t before);

}  // namespace lumivane::toml::detail
