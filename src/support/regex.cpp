/*
 * Wraps PCRE2: a pattern is compiled once, and each search or walk over matches creates its own
 * match data, so no match state is kept in the pattern. Single searches go through match_at and
 * repeated ones through visit_matches; both end in run_match, which turns the engine's offsets
 * into spans. Replacement is left to the engine's own substitute call. Engine errors come back as
 * failures, separate from finding no match.
 */
#include "support/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <utility>

#include "support/utf8.h"

namespace lumivane {

// Owns the compiled pattern. It is held through a shared pointer, so the pattern is freed once,
// when the last holder goes.
struct Regex::Code {
  pcre2_code* code = nullptr;
  uint32_t groups = 0;  // capture groups
  ~Code() { pcre2_code_free(code); }
};

namespace {

std::string pcre2_message(int error) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(error, buffer, sizeof buffer);
  if (length < 0) return "regular expression error " + std::to_string(error);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Scratch space for one search, sized for the pattern's groups. Creation can fail and leave data
// null, so users check it before matching; copying is disabled because two owners would free it
// twice.
struct MatchData {
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

// PCRE2 refuses a null pointer even for an empty text.
PCRE2_SPTR text_of(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
}

// Length in bytes of the UTF-8 character starting at `at`, found by skipping continuation bytes
// (10xxxxxx). For "éa" at 0 the answer is 2. `at` must lie before the end of the text.
std::size_t char_length_at(std::string_view text, std::size_t at) {
  std::size_t next = at + 1;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
  return next - at;
}

// Fills `result` (its storage reused) and answers whether there was a match.
Result<bool> run_match(const pcre2_code* code, uint32_t groups, pcre2_match_data* data, std::string_view subject,
                       std::size_t start, unsigned options, RegexMatch& result) {
  int rc = pcre2_match(code, text_of(subject), subject.size(), start, options, data, nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // Deep patterns on long texts: the interpreter keeps its stack on the heap.
    rc = pcre2_match(code, text_of(subject), subject.size(), start, options | PCRE2_NO_JIT, data, nullptr);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) return fail(pcre2_message(rc));
  PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
  uint32_t pairs = pcre2_get_ovector_count(data);
  result.groups.clear();
  for (uint32_t i = 0; i < pairs && i <= groups; ++i) {
    // A group that took no part in the match still gets an entry, so indexes keep their meaning.
    // For (a)|(b) on "b", group 1 is empty and group 2 holds the span.
    if (vector[2 * i] == PCRE2_UNSET) {
      result.groups.emplace_back();
    } else {
      result.groups.push_back(Span{vector[2 * i], vector[2 * i + 1]});
    }
  }
  return true;
}

}  // namespace

// Index 0 is the whole match. nullopt means the group does not exist or took no part; a group that
// matched nothing gives an empty view instead. The subject must be the text that was searched,
// since spans are offsets into it.
std::optional<std::string_view> RegexMatch::group(std::string_view subject, std::size_t index) const {
  if (index >= groups.size() || !groups[index]) return std::nullopt;
  return subject.substr(groups[index]->begin, groups[index]->size());
}

Result<Regex> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // UTF mode makes patterns and subjects count as UTF-8, so malformed ones fail; UCP makes classes
  // such as \w and \d follow Unicode properties rather than ASCII.
  pcre2_code* code = pcre2_compile(text_of(pattern), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) {
    return fail(pcre2_message(error) + " at offset " + std::to_string(offset));
  }
  // Machine code where the platform has it; matching falls back to the
  // interpreter on its own where it has not.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto owned = std::make_shared<Code>();
  owned->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &owned->groups);
  return Regex(std::move(owned));
}

std::size_t Regex::group_count() const { return code_->groups; }

// The whole subject is passed along with the offset, so lookbehinds and anchors still see the text
// before `start`; passing a cut-off substring would change what they match. `start` must be on a
// character boundary.
Result<std::optional<RegexMatch>> Regex::match_at(std::string_view subject, std::size_t start,
                                                  unsigned options) const {
  MatchData match(code_->code);
  if (match.data == nullptr) return fail("out of memory");
  RegexMatch result;
  auto found = run_match(code_->code, code_->groups, match.data, subject, start, options, result);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return std::optional<RegexMatch>();
  return std::optional<RegexMatch>(std::move(result));
}

Result<std::optional<RegexMatch>> Regex::search(std::string_view subject, std::size_t start) const {
  // A start equal to the size is allowed, since an empty match can sit at the very end. Beyond it
  // the answer is no match, where the engine would report a bad offset.
  if (start > subject.size()) return std::optional<RegexMatch>();
  return match_at(subject, start, 0);
}

Result<bool> Regex::contains_match(std::string_view subject) const {
  auto found = search(subject);
  if (!found) return fail(std::move(found.error()));
  return found->has_value();
}

Result<bool> Regex::full_match(std::string_view subject) const {
  // Anchoring both ends inside the engine lets it try other alternatives until one reaches the
  // end: a|ab matches all of "ab", though a plain search would stop at "a".
  auto found = match_at(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  if (!found) return fail(std::move(found.error()));
  return found->has_value();
}

Result<std::vector<RegexMatch>> Regex::find_all(std::string_view subject) const {
  return find_all(subject, nullptr);
}

Result<std::vector<RegexMatch>> Regex::find_all(std::string_view subject, StartBound earliest) const {
  std::vector<RegexMatch> matches;
  // Each match is copied because the walk reuses one RegexMatch for all of them.
  Status visited = for_each_match(subject, earliest, [&](const RegexMatch& match) { matches.push_back(match); });
  if (!visited) return fail(std::move(visited.error()));
  return matches;
}

// Walks non-overlapping matches from left to right. For a* on "baa" the visitor gets 0-0, 1-3 and
// 3-3. `earliest` may skip text that cannot begin a match; a bound beyond the true next match
// would lose that match, while one that is too early merely costs time.
Status Regex::visit_matches(std::string_view subject, StartBound earliest, Visitor visitor, void* target) const {
  MatchData match(code_->code);
  if (match.data == nullptr) return fail("out of memory");
  // The subject is checked once, not again at every match.
  if (!is_utf8(subject)) return fail(pcre2_message(PCRE2_ERROR_UTF8_ERR1));
  RegexMatch found;
  std::size_t start = 0;
  bool after_empty = false;
  while (start <= subject.size()) {
    // The retry after an empty match is anchored at `start`, so moving `start` here would make it
    // test the wrong place.
    if (earliest != nullptr && !after_empty) {
      std::size_t bound = earliest(subject, start);
      if (bound == std::string_view::npos || bound > subject.size()) break;
      // Back to a character's first byte, as the engine needs.
      while (bound > start && bound < subject.size() && (static_cast<unsigned char>(subject[bound]) & 0xC0) == 0x80) --bound;
      // A bound behind `start` is ignored, so the walk cannot go back over text already reported.
      start = std::max(start, bound);
    }
    // After an empty match, first look for a non-empty one at the same place.
    unsigned options = PCRE2_NO_UTF_CHECK | (after_empty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0);
    auto matched = run_match(code_->code, code_->groups, match.data, subject, start, options, found);
    if (!matched) return fail(std::move(matched.error()));
    if (!*matched) {
      // The anchored retry found nothing here, so the walk steps over one whole character and
      // searches normally again. Without this step the same empty match would be found forever.
      if (!after_empty || start >= subject.size()) break;
      start += char_length_at(subject, start);
      after_empty = false;
      continue;
    }
    Span span = found.span();
    visitor(target, found);
    start = span.end;
    after_empty = span.begin == span.end;
  }
  return {};
}

// Dollar signs in the replacement are references such as $1, and groups that took no part insert
// nothing. The first pass guesses the size; if it is too small, the engine reports the length
// needed for a second. Replacing 100 "a" by "bbb" starts with 167 bytes, needs 301 with the
// terminator, and returns 300.
Result<std::string> Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out(subject.size() + replacement.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(code_->code, text_of(subject), subject.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY,
                              nullptr, nullptr,
                              text_of(replacement), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return fail(pcre2_message(rc));
    out.assign(length, '\0');  // the length needed, terminator included
  }
  return fail("replacement did not fit");
}

}  // namespace lumivane
