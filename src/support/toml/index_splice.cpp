#include "support/toml/index_splice.h"

#include <algorithm>
#include <cstring>

namespace lumivane::toml::detail {
namespace {

// Where [begin, end) stands to the cuts: outside all, inside one, or around
// those it meets; false when it only partly overlaps one.
bool placed(const std::vector<Cut>& cuts, uint32_t begin, uint32_t end, bool* inside) {
  *inside = false;
  if (cuts.size() == 1) {
    const Cut& c = cuts[0];
    if (end <= c.begin || begin >= c.end) return true;  // misses it (an empty range at its end too)
    if (begin >= c.begin && end <= c.end) {
      *inside = true;
      return true;
    }
    return begin <= c.begin && end >= c.end;
  }
  auto first = std::upper_bound(cuts.begin(), cuts.end(), begin, [](uint32_t pos, const Cut& c) { return pos < c.end; });
  for (auto c = first; c != cuts.end() && c->begin < end; ++c) {
    if (begin >= c->begin && end <= c->end) {
      *inside = true;
      return true;
    }
    if (!(begin <= c->begin && end >= c->end)) return false;
  }
  return true;
}

// Appends to `inside` the positions in [first, last) of the entries that lie
// inside a cut; false when one only partly overlaps a cut.
template <class T>
bool find_inside(const std::vector<T>& entries, size_t first, size_t last, const std::vector<Cut>& cuts,
                 std::vector<uint32_t>& inside) {
  for (size_t i = first; i < last; ++i) {
    bool in = false;
    if (!placed(cuts, entries[i].begin, entries[i].end, &in)) return false;
    if (in) inside.push_back(static_cast<uint32_t>(i));
  }
  return true;
}

// Removes the entries at the ascending positions `gone`, keeping the order.
template <class T>
void erase_at(std::vector<T>& entries, const std::vector<uint32_t>& gone) {
  if (gone.empty()) return;
  size_t out = gone[0];
  size_t g = 0;
  for (size_t i = gone[0]; i < entries.size(); ++i) {
    if (g < gone.size() && gone[g] == i) {
      ++g;
      continue;
    }
    entries[out++] = entries[i];
  }
  entries.resize(out);
}

// A statement's number once the entries at `gone` (ascending, not empty)
// are erased from `count`; kNone for an erased one.
uint32_t renumbered(uint32_t number, size_t count, const std::vector<uint32_t>& gone) {
  if (number >= count) return kNone;
  auto at = std::lower_bound(gone.begin(), gone.end(), number);
  if (at != gone.end() && *at == number) return kNone;
  return number - static_cast<uint32_t>(at - gone.begin());
}

// The first line that ends after `pos`: lines are in text order and do not
// overlap, so none before it holds an offset at or after `pos`.
size_t first_line_ending_after(const std::vector<Line>& lines, uint32_t pos) {
  auto first = std::partition_point(lines.begin(), lines.end(), [pos](const Line& l) { return l.end <= pos; });
  return static_cast<size_t>(first - lines.begin());
}

// The cuts made in the text's own storage where they do not grow it.
void splice_text(std::string& text, const std::vector<Cut>& cuts, bool grows) {
  if (cuts.size() == 1) {
    text.replace(cuts[0].begin, cuts[0].end - cuts[0].begin, cuts[0].text);
    return;
  }
  if (!grows) {
    char* data = text.data();
    size_t out = cuts[0].begin;
    for (size_t k = 0; k < cuts.size(); ++k) {
      std::memcpy(data + out, cuts[k].text.data(), cuts[k].text.size());
      out += cuts[k].text.size();
      size_t keep_end = k + 1 < cuts.size() ? cuts[k + 1].begin : text.size();
      std::memmove(data + out, data + cuts[k].end, keep_end - cuts[k].end);
      out += keep_end - cuts[k].end;
    }
    text.resize(out);
    return;
  }
  std::string next;
  next.reserve(text.capacity());
  size_t pos = 0;
  for (const Cut& c : cuts) {
    next.append(text, pos, c.begin - pos);
    next += c.text;
    pos = c.end;
  }
  next.append(text, pos, std::string::npos);
  text = std::move(next);
}

}  // namespace

void shift_for_insert(Index& index, uint32_t pos, uint32_t length, size_t first_line, uint32_t new_lines) {
  auto shift_begin = [&](uint32_t& offset) {
    if (offset >= pos) offset += length;
  };
  auto shift_end = [&](uint32_t& offset) {
    if (offset > pos) offset += length;
  };
  for (size_t i = 1; i < index.nodes.size(); ++i) {
    Node& n = index.nodes[i];
    shift_begin(n.begin);
    shift_end(n.end);
    if (n.has_key && !n.key_in_arena) shift_begin(n.key_offset);
    if (new_lines > 0 && n.statement != kNone && n.statement >= first_line && !n.in_member) {
      n.statement += new_lines;
    }
  }
  for (size_t i = first_line_ending_after(index.lines, pos); i < index.lines.size(); ++i) {
    Line& l = index.lines[i];
    shift_begin(l.begin);
    shift_begin(l.key_begin);
    shift_end(l.end);
  }
  for (Member& m : index.members) {
    shift_begin(m.begin);
    shift_end(m.end);
  }
}

bool apply_cuts(Index& index, std::string& text, const std::vector<Cut>& cuts) {
  if (cuts.empty()) return true;
  // Only the lines from the first that reaches the cuts to the last that
  // starts before their end can meet them; inline-table members are few and
  // not in text order (a nested table's members come first).
  const size_t first_line = first_line_ending_after(index.lines, cuts.front().begin);
  size_t last_line = first_line;
  while (last_line < index.lines.size() && index.lines[last_line].begin < cuts.back().end) ++last_line;
  std::vector<uint32_t> lines_gone;
  std::vector<uint32_t> members_gone;
  if (!find_inside(index.lines, first_line, last_line, cuts, lines_gone) ||
      !find_inside(index.members, 0, index.members.size(), cuts, members_gone)) {
    return false;
  }

  // delta[k]: the change of every offset at or after the end of cut k-1.
  std::vector<int64_t> delta(cuts.size() + 1, 0);
  std::vector<uint32_t> ends(cuts.size());
  bool grows = false;
  for (size_t k = 0; k < cuts.size(); ++k) {
    const Cut& c = cuts[k];
    ends[k] = c.end;
    delta[k + 1] = delta[k] + static_cast<int64_t>(c.text.size()) - static_cast<int64_t>(c.end - c.begin);
    grows = grows || c.text.size() > c.end - c.begin;
  }
  splice_text(text, cuts, grows);
  // One cut, the usual edit, needs no search.
  const bool single = cuts.size() == 1;
  auto shift = [&](uint32_t& offset) {
    size_t k = single ? (offset >= ends[0] ? 1 : 0)
                      : static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
    offset = static_cast<uint32_t>(offset + delta[k]);
  };
  const size_t line_count = index.lines.size();
  const size_t member_count = index.members.size();
  erase_at(index.lines, lines_gone);
  erase_at(index.members, members_gone);
  for (size_t i = 1; i < index.nodes.size(); ++i) {
    Node& n = index.nodes[i];
    shift(n.begin);
    shift(n.end);
    if (n.has_key && !n.key_in_arena) shift(n.key_offset);
    if (n.statement == kNone) continue;
    if (n.in_member) {
      if (!members_gone.empty()) n.statement = renumbered(n.statement, member_count, members_gone);
    } else if (!lines_gone.empty()) {
      n.statement = renumbered(n.statement, line_count, lines_gone);
    }
  }
  // Lines before first_line end before every cut and keep their offsets.
  for (size_t i = first_line; i < index.lines.size(); ++i) {
    Line& l = index.lines[i];
    shift(l.begin);
    shift(l.key_begin);
    shift(l.end);
  }
  for (Member& m : index.members) {
    shift(m.begin);
    shift(m.end);
  }
  return true;
}

void detach_node(Index& index, uint32_t id) {
  Node& n = index.nodes[id];
  Node& p = index.nodes[n.parent];
  uint32_t previous = kNone;
  for (uint32_t c = p.first_child; c != id; c = index.nodes[c].next_sibling) previous = c;
  if (previous == kNone) {
    p.first_child = n.next_sibling;
  } else {
    index.nodes[previous].next_sibling = n.next_sibling;
  }
  if (p.last_child == id) p.last_child = previous;
  --p.child_count;
  // The key map checks the parent, so the node is no longer found.
  n.parent = kNone;
  n.next_sibling = kNone;
}

void move_child_before(Index& index, uint32_t id, uint32_t before) {
  if (id == before) return;
  Node& n = index.nodes[id];
  uint32_t parent = n.parent;
  detach_node(index, id);
  Node& p = index.nodes[parent];
  n.parent = parent;
  ++p.child_count;
  uint32_t previous = kNone;
  for (uint32_t c = p.first_child; c != before; c = index.nodes[c].next_sibling) previous = c;
  n.next_sibling = before;
  if (previous == kNone) {
    p.first_child = id;
  } else {
    index.nodes[previous].next_sibling = id;
  }
  if (before == kNone) p.last_child = id;
}

void detach_children(Index& index, uint32_t id) {
  Node& t = index.nodes[id];
  for (uint32_t c = t.first_child; c != kNone;) {
    uint32_t next = index.nodes[c].next_sibling;
    index.nodes[c].parent = kNone;
    index.nodes[c].next_sibling = kNone;
    c = next;
  }
  t.first_child = kNone;
  t.last_child = kNone;
  t.child_count = 0;
}

}  // namespace lumivane::toml::detail
