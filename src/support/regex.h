// Regular expressions through PCRE2 (never std::regex, which recurses per
// character). Patterns and subjects are UTF-8; \b, \s, \w and case folding
// are Unicode-aware (PCRE2_UTF | PCRE2_UCP); a leading (?i) makes a pattern
// case-insensitive. Regex is a cheap-to-copy value, safe to share between
// threads. Spans are byte offsets into the subject.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/result.h"

namespace lumivane {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
  bool operator==(const Span&) const = default;
};

struct RegexMatch {
  // groups[0] is the whole match; a group that took no part is nullopt.
  std::vector<std::optional<Span>> groups;

  Span span() const { return *groups[0]; }
  // The group's text in `subject`, or nullopt when it took no part.
  std::optional<std::string_view> group(std::string_view subject, std::size_t index) const;
};

class Regex {
 public:
  // Fails with PCRE2's description and the offset of the fault.
  static Result<Regex> compile(std::string_view pattern);

  // Matching fails (as a value) on invalid UTF-8 in the subject or when the
  // engine's match limit is hit.
  Result<bool> contains_match(std::string_view subject) const;
  Result<bool> full_match(std::string_view subject) const;

  // The first match starting at or after byte `start`.
  Result<std::optional<RegexMatch>> search(std::string_view subject, std::size_t start = 0) const;

  // Every match, leftmost first, without overlap; after an empty match the
  // search moves on by one character.
  Result<std::vector<RegexMatch>> find_all(std::string_view subject) const;

  // The same matches, for a pattern whose matches can only begin where
  // `earliest` allows: earliest(subject, from) is the first byte at or after
  // `from` where one may begin, or npos when none can follow. The engine
  // never tries the bytes skipped.
  using StartBound = std::size_t (*)(std::string_view subject, std::size_t from);
  Result<std::vector<RegexMatch>> find_all(std::string_view subject, StartBound earliest) const;

  // The matches of find_all one at a time, without a list: visit(match) for
  // each, leftmost first. The match is valid during the call only. Stops at
  // the first failure.
  template <class Visit>
  Status for_each_match(std::string_view subject, StartBound earliest, Visit&& visit) const {
    using Target = std::remove_reference_t<Visit>;
    return visit_matches(subject, earliest, [](void* target, const RegexMatch& match) {
      (*static_cast<Target*>(target))(match);
    }, const_cast<void*>(static_cast<const void*>(&visit)));
  }

  // Replaces every match. In `replacement`, $1 / ${1} / ${name} insert a
  // group (empty when it took no part; a group the pattern lacks is an
  // error), $$ a dollar sign; anything else is literal.
  Result<std::string> replace_all(std::string_view subject, std::string_view replacement) const;

  std::size_t group_count() const;

 private:
  struct Code;
  explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  using Visitor = void (*)(void* target, const RegexMatch& match);
  Status visit_matches(std::string_view subject, StartBound earliest, Visitor visitor, void* target) const;
  Result<std::optional<RegexMatch>> match_at(std::string_view subject, std::size_t start, unsigned options) const;
  std::shared_ptr<const Code> code_;
};

}  // namespace lumivane
