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

// Old positions of kept entries -> new positions; kNone for dropped ones.
template <class T>
std::vector<uint32_t> drop_inside(std::vector<T>& entries, const std::vector<bool>& dropped) {
  std::vector<uint32_t> renumber(entries.size(), kNone);
  uint32_t next = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (dropped[i]) continue;
    renumber[i] = next;
    entries[next++] = entries[i];
  }
  entries.resize(next);
  return renumber;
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
  for (Line& l : index.lines) {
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
  std::vector<bool> lines_dropped(index.lines.size());
  std::vector<bool> members_dropped(index.members.size());
  bool any_line = false;
  bool any_member = false;
  for (size_t i = 0; i < index.lines.size(); ++i) {
    bool inside = false;
    if (!placed(cuts, index.lines[i].begin, index.lines[i].end, &inside)) return false;
    lines_dropped[i] = inside;
    any_line = any_line || inside;
  }
  for (size_t i = 0; i < index.members.size(); ++i) {
    bool inside = false;
    if (!placed(cuts, index.members[i].begin, index.members[i].end, &inside)) return false;
    members_dropped[i] = inside;
    any_member = any_member || inside;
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
  std::vector<uint32_t> line_numbers;
  std::vector<uint32_t> member_numbers;
  if (any_line) line_numbers = drop_inside(index.lines, lines_dropped);
  if (any_member) member_numbers = drop_inside(index.members, members_dropped);
  for (size_t i = 1; i < index.nodes.size(); ++i) {
    Node& n = index.nodes[i];
    shift(n.begin);
    shift(n.end);
    if (n.has_key && !n.key_in_arena) shift(n.key_offset);
    if (n.statement == kNone) continue;
    const std::vector<uint32_t>& numbers = n.in_member ? member_numbers : line_numbers;
    if (!numbers.empty()) n.statement = n.statement < numbers.size() ? numbers[n.statement] : kNone;
  }
  for (Line& l : index.lines) {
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
