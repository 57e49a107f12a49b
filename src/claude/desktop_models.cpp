/*
 * Turns model names into profile entries and puts such entries in order. build_desktop_model_entry
 * holds the acceptance rule, and the yes-or-no test and the filter both go through it, so they
 * cannot disagree with it. Sorting works on entries already built: each gets a ModelSortKey from
 * its name, and comes_before compares two keys.
 */
#include "claude/desktop_models.h"

#include <algorithm>
#include <array>
#include <limits>

#include "rules/model_id.h"
#include "support/ascii.h"

namespace lumivane {
namespace {

constexpr std::string_view kOneMillionSuffix = "[1m]";
constexpr std::string_view kAnthropicPrefix = "anthropic/";
constexpr std::array<std::string_view, 5> kFamilies = {"sonnet", "opus", "haiku", "fable", "mythos"};
// Ranks in the list's order.
constexpr std::array<std::string_view, 5> kRankedFamilies = {"fable", "opus", "sonnet", "haiku", "mythos"};

bool ends_with_suffix_ignoring_case(std::string_view name) {
  if (name.size() < kOneMillionSuffix.size()) return false;
  std::string_view tail = name.substr(name.size() - kOneMillionSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // Only the name's side is lowered, so the suffix constant must stay in lower case.
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kOneMillionSuffix[i]) return false;
  }
  return true;
}

std::string_view without_anthropic_prefix(std::string_view name) {
  if (name.starts_with(kAnthropicPrefix)) name.remove_prefix(kAnthropicPrefix.size());
  return name;
}

bool names_a_claude_family(std::string_view name) {
  if (!name.starts_with("claude-")) return false;
  name.remove_prefix(7);
  for (std::string_view family : kFamilies) {
    if (name.size() > family.size() + 1 && name.starts_with(family) && name[family.size()] == '-' &&
        is_ascii_digit(name[family.size() + 1])) {
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> split_at_hyphens(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is pushed too. "a--b" gives "a", "" and "b",
  // and an empty text gives one empty piece. The pieces are views into the text and must not
  // outlive it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Digits only, one leading "+" allowed, at most 2^32 - 1.
std::optional<std::uint32_t> read_u32(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot overflow however long the piece is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Within one family, versions [4, 6] come before [4, 5], and [4, 5] before [4]. The name decides
// only between equal version lists.
bool comes_before(const ModelSortKey& a, const ModelSortKey& b) {
  if (a.family_rank != b.family_rank) return a.family_rank < b.family_rank;
  const std::size_t common = std::min(a.versions.size(), b.versions.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a.versions[i] != b.versions[i]) return a.versions[i] > b.versions[i];
  }
  if (a.versions.size() != b.versions.size()) return a.versions.size() > b.versions.size();
  return a.name < b.name;
}

}  // namespace

Result<Json> build_desktop_model_entry(std::string_view name) {
  const bool one_million = ends_with_suffix_ignoring_case(name);
  if (one_million) name.remove_suffix(kOneMillionSuffix.size());
  if (!validate_model_id(name)) return fail(std::string(kInvalidModelMessage));
  if (!names_a_claude_family(without_anthropic_prefix(name))) return fail(std::string(kNotClaudeDesktopModelMessage));
  Json entry = Json::object();
  // The name loses the suffix but keeps its prefix: "anthropic/claude-opus-4-6[1M]" gives {"name":
  // "anthropic/claude-opus-4-6", "supports1m": true}.
  entry["name"] = std::string(name);
  if (one_million) entry["supports1m"] = true;
  return entry;
}

bool is_claude_desktop_model_name(std::string_view name) { return build_desktop_model_entry(name).has_value(); }

std::vector<std::string> filter_desktop_model_names(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (is_claude_desktop_model_name(name)) kept.push_back(name);
  }
  return kept;
}

// An entry without a text name gets an empty name, rank 5 and no versions. The pieces are views
// into key.name, so it must not change while they are in use.
ModelSortKey build_model_sort_key(const Json& entry) {
  ModelSortKey key;
  if (entry.is_object()) {
    auto name = entry.find("name");
    if (name != entry.end() && name->is_string()) key.name = name->get<std::string>();
  }
  const std::vector<std::string_view> pieces = split_at_hyphens(without_anthropic_prefix(key.name));
  if (pieces.size() > 1) {
    auto rank = std::find(kRankedFamilies.begin(), kRankedFamilies.end(), pieces[1]);
    // A family that is not listed leaves the search at the end, which is 5, the same as the
    // default rank.
    key.family_rank = static_cast<int>(rank - kRankedFamilies.begin());
  }
  // Pieces that are not numbers are skipped: "claude-opus-4-6" gives [4, 6]. "claude-3-5-sonnet"
  // has "3" in the family place, so it gets rank 5 and versions [5].
  for (std::size_t i = 2; i < pieces.size(); ++i) {
    if (auto number = read_u32(pieces[i])) key.versions.push_back(*number);
  }
  return key;
}

void sort_desktop_models(std::vector<Json>& entries) {
  // The key ignores supports1m, so two entries with the same name compare equal and keep their
  // given order.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return comes_before(build_model_sort_key(a), build_model_sort_key(b));
  });
}

std::vector<std::string> collect_model_names(const Json& models) {
  std::vector<std::string> names;
  // A value that is not an array gives an empty list, not an error. Names are not held against the
  // entry rule, and duplicates stay.
  if (!models.is_array()) return names;
  for (const Json& item : models) {
    if (!item.is_object()) continue;
    auto name = item.find("name");
    if (name != item.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

}  // namespace lumivane
