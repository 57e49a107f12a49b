/*
 * Turns range text into alternative sets of comparators and tests versions against them.
 * Range::parse collapses blanks, splits at "||" and hands each part to parse_set, which reads it
 * as one hyphen range or as separate tokens. token_comparators picks caret, tilde or xrange from
 * the leading characters, and these append to a shared `out` list. A false or nullopt from one of
 * these steps makes the whole parse fail. satisfies and admits_within_bounds then look for one set
 * whose comparators all pass.
 */
#include "support/semver/range.h"

#include <charconv>

#include "support/ascii.h"

namespace lumivane::semver {
namespace {

bool is_alnum_dash(char c) { return is_ascii_alnum(c) || c == '-'; }

// One component of a partial version: a number, or a wildcard ("x", "X", "*").
struct Part {
  bool wildcard = true;  // also true when the component is missing
  std::uint64_t value = 0;
  bool too_big = false;  // past the safe-integer limit
};

// A partial version as npm's x-range grammar reads it:
// [v=\s]* xr ( "." xr ( "." xr pre? build? )? )?
struct Partial {
  std::string_view prefix;  // the run of "v", "=" and blanks before it
  Part major, minor, patch;
  std::string prerelease;   // without the leading "-"
  std::string_view text;    // the matched text after the prefix
};

// Reads "0" | [1-9][0-9]* | x | X | *; returns characters consumed.
std::size_t read_xr(std::string_view s, Part& part) {
  if (s.empty()) return 0;
  if (s[0] == 'x' || s[0] == 'X' || s[0] == '*') {
    part.wildcard = true;
    return 1;
  }
  if (!is_ascii_digit(s[0])) return 0;
  // A leading 0 ends the number after one digit. For "01" the 1 is left over, and match_partial
  // refuses the text.
  std::size_t n = 1;
  if (s[0] != '0') {
    while (n < s.size() && is_ascii_digit(s[n])) ++n;
  }
  part.wildcard = false;
  // Longer numbers are flagged without converting but still count as consumed, so the text matches
  // as a partial and any_too_big refuses it later. Sixteen digits fit in 64 bits, so from_chars
  // below cannot overflow.
  if (n > 16) {
    part.too_big = true;
    return n;
  }
  std::from_chars(s.data(), s.data() + n, part.value);
  part.too_big = part.value > kMaxSafeInteger;
  return n;
}

// Reads a dot-separated list of identifiers; numeric ones may not carry a
// leading zero when `prerelease`. Returns characters consumed (0 = none).
std::size_t read_identifiers(std::string_view s, bool prerelease) {
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    while (pos < s.size() && is_alnum_dash(s[pos])) ++pos;
    std::string_view id = s.substr(start, pos - start);
    // An empty identifier fails the whole list. That covers "a..b" and also a trailing dot, since
    // after "a." the loop comes round once more and finds nothing.
    if (id.empty()) return 0;
    if (prerelease) {
      bool digits = true;
      for (char c : id) digits = digits && is_ascii_digit(c);
      if (digits && id.size() > 1 && id[0] == '0') return 0;
    }
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      continue;
    }
    return pos;
  }
}

// The whole text must be one partial.
std::optional<Partial> match_partial(std::string_view s) {
  // Missing components keep Part's defaults, so "1" and "1.x.x" give the same three parts.
  Partial p;
  std::size_t pos = 0;
  while (pos < s.size() && (s[pos] == 'v' || s[pos] == '=' || is_ascii_space(s[pos]))) ++pos;
  p.prefix = s.substr(0, pos);
  std::string_view body = s.substr(pos);
  std::size_t i = read_xr(body, p.major);
  if (i == 0) return std::nullopt;
  if (i < body.size() && body[i] == '.') {
    std::size_t n = read_xr(body.substr(i + 1), p.minor);
    if (n == 0) return std::nullopt;
    i += 1 + n;
    if (i < body.size() && body[i] == '.') {
      n = read_xr(body.substr(i + 1), p.patch);
      if (n == 0) return std::nullopt;
      i += 1 + n;
      if (i < body.size() && body[i] == '-') {
        n = read_identifiers(body.substr(i + 1), true);
        if (n == 0) return std::nullopt;
        p.prerelease = std::string(body.substr(i + 1, n));
        i += 1 + n;
      }
      if (i < body.size() && body[i] == '+') {
        n = read_identifiers(body.substr(i + 1), false);
        if (n == 0) return std::nullopt;
        i += 1 + n;
      }
    }
  }
  if (i != body.size()) return std::nullopt;
  p.text = body;
  return p;
}

bool any_too_big(const Partial& p) { return p.major.too_big || p.minor.too_big || p.patch.too_big; }

// Comparator list of one token, or nullopt when the token is invalid.
using Comparators = std::vector<Comparator>;

// Builds "op M.m.p[-pre]" with the safe-integer check npm applies.
bool push(Comparators& out, Op op, std::uint64_t M, std::uint64_t m, std::uint64_t p,
          std::string_view pre = {}) {
  // Callers pass sums such as M + 1, so a component already at the limit fails here. A comparator
  // pushed earlier may then remain in `out`; parse_set drops the list on failure.
  if (M > kMaxSafeInteger || m > kMaxSafeInteger || p > kMaxSafeInteger) return false;
  std::string text = std::to_string(M) + "." + std::to_string(m) + "." + std::to_string(p);
  if (!pre.empty()) {
    text += "-";
    text += pre;
  }
  // Parsing the text turns `pre` into typed identifiers, so the "0" of an upper bound becomes the
  // number 0. It also fails when a long pre-release takes the text past the length Version::parse
  // accepts.
  auto v = Version::parse(text);
  if (!v) return false;
  // npm turns a generated ">=0.0.0" into "any".
  if (op == Op::kGe && pre.empty() && M == 0 && m == 0 && p == 0) {
    out.push_back(Comparator{});
    return true;
  }
  out.push_back(Comparator{op, *v});
  return true;
}

// A primitive comparator written out in full: GTLT \s* v? M.m.p[-pre][+build].
std::optional<Comparator> parse_primitive(std::string_view s) {
  // Two-character operators are tried first; otherwise ">=1.2.3" would be read as ">" with
  // "=1.2.3" left over.
  Op op = Op::kEq;
  if (s.starts_with(">=")) {
    op = Op::kGe;
    s.remove_prefix(2);
  } else if (s.starts_with("<=")) {
    op = Op::kLe;
    s.remove_prefix(2);
  } else if (s.starts_with(">")) {
    op = Op::kGt;
    s.remove_prefix(1);
  } else if (s.starts_with("<")) {
    op = Op::kLt;
    s.remove_prefix(1);
  } else if (s.starts_with("=")) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  if (s.starts_with("v")) s.remove_prefix(1);
  auto v = Version::parse(s);
  if (!v) return std::nullopt;
  return Comparator{op, *v};
}

bool caret(const Partial& p, Comparators& out) {
  if (p.major.wildcard) {
    out.push_back(Comparator{});
    return true;
  }
  const auto M = p.major.value, m = p.minor.value, pt = p.patch.value;
  if (p.minor.wildcard) return push(out, Op::kGe, M, 0, 0) && push(out, Op::kLt, M + 1, 0, 0, "0");
  if (p.patch.wildcard) {
    // With the patch open, major 0 holds the minor even when that is 0: ^0.2 gives >=0.2.0
    // <0.3.0-0, and ^0.0 ends at <0.1.0-0.
    if (M == 0) return push(out, Op::kGe, M, m, 0) && push(out, Op::kLt, M, m + 1, 0, "0");
    return push(out, Op::kGe, M, m, 0) && push(out, Op::kLt, M + 1, 0, 0, "0");
  }
  if (!push(out, Op::kGe, M, m, pt, p.prerelease)) return false;
  if (M == 0 && m == 0) return push(out, Op::kLt, M, m, pt + 1, "0");
  if (M == 0) return push(out, Op::kLt, M, m + 1, 0, "0");
  return push(out, Op::kLt, M + 1, 0, 0, "0");
}

// Holds the minor when one is given and the major otherwise: ~1.2.3 gives >=1.2.3 <1.3.0-0, ~1
// gives >=1.0.0 <2.0.0-0. Unlike in caret, major 0 is no special case.
bool tilde(const Partial& p, Comparators& out) {
  if (p.major.wildcard) {
    out.push_back(Comparator{});
    return true;
  }
  const auto M = p.major.value, m = p.minor.value, pt = p.patch.value;
  if (p.minor.wildcard) return push(out, Op::kGe, M, 0, 0) && push(out, Op::kLt, M + 1, 0, 0, "0");
  if (p.patch.wildcard) return push(out, Op::kGe, M, m, 0) && push(out, Op::kLt, M, m + 1, 0, "0");
  return push(out, Op::kGe, M, m, pt, p.prerelease) && push(out, Op::kLt, M, m + 1, 0, "0");
}

bool xrange(std::string_view gtlt, const Partial& p, std::string_view token, Comparators& out) {
  const bool xM = p.major.wildcard;
  const bool xm = xM || p.minor.wildcard;
  const bool xp = xm || p.patch.wildcard;
  // npm leaves "x.1" or "1.x.2" unreduced, and then refuses it.
  if ((xM && !p.minor.wildcard) || (p.minor.wildcard && !p.patch.wildcard)) return false;
  if (!xp) {
    // No wildcard: the token must be a plain comparator.
    if (p.prefix.find('=') != std::string_view::npos || p.prefix.find(' ') != std::string_view::npos ||
        p.prefix.size() > 1)
      return false;
    // What passed the prefix test has at most a single "v" before the number, which
    // parse_primitive strips.
    auto c = parse_primitive(token);
    if (!c) return false;
    if (token == ">=0.0.0") c = Comparator{};
    out.push_back(*c);
    return true;
  }
  if (gtlt == "=") gtlt = "";
  if (xM) {
    // Nothing lies strictly above or below every version, so ">*" and "<*" become <0.0.0-0, which
    // no version passes.
    if (gtlt == ">" || gtlt == "<") return push(out, Op::kLt, 0, 0, 0, "0");
    out.push_back(Comparator{});
    return true;
  }
  std::uint64_t M = p.major.value, m = xm ? 0 : p.minor.value, pt = 0;
  if (!gtlt.empty()) {
    Op op = Op::kEq;
    std::string_view pre;
    // A partial stands for a whole span, and ">" has to skip it: >1.2 becomes >=1.3.0 and >1
    // becomes >=2.0.0. Likewise <=1.2 takes in all of 1.2 and becomes <1.3.0-0. The other two keep
    // the numbers, so <1.2 is <1.2.0-0.
    if (gtlt == ">") {
      op = Op::kGe;
      if (xm) {
        M += 1;
        m = 0;
      } else {
        m += 1;
      }
    } else if (gtlt == "<=") {
      op = Op::kLt;
      if (xm) M += 1; else m += 1;
    } else if (gtlt == ">=") {
      op = Op::kGe;
    } else if (gtlt == "<") {
      op = Op::kLt;
    }
    if (op == Op::kLt) pre = "0";
    return push(out, op, M, m, pt, pre);
  }
  if (xm) return push(out, Op::kGe, M, 0, 0) && push(out, Op::kLt, M + 1, 0, 0, "0");
  return push(out, Op::kGe, M, m, 0) && push(out, Op::kLt, M, m + 1, 0, "0");
}

// Appends the comparators for one token, or returns false if it cannot be read. Without a caret or
// tilde, at most one < or > and then one = form the operator, so "=>1.2.3" leaves ">1.2.3", which
// match_partial refuses.
bool token_comparators(std::string_view token, Comparators& out) {
  if (token.empty()) {
    out.push_back(Comparator{});
    return true;
  }
  if (token[0] == '^') {
    auto p = match_partial(token.substr(1));
    return p && !any_too_big(*p) && caret(*p, out);
  }
  if (token[0] == '~') {
    std::string_view rest = token.substr(1);
    if (rest.starts_with(">")) rest.remove_prefix(1);
    auto p = match_partial(rest);
    return p && !any_too_big(*p) && tilde(*p, out);
  }
  std::size_t g = 0;
  if (g < token.size() && (token[g] == '<' || token[g] == '>')) ++g;
  if (g < token.size() && token[g] == '=') ++g;
  std::string_view gtlt = token.substr(0, g);
  std::string_view rest = token.substr(g);
  while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
  auto p = match_partial(rest);
  if (!p || any_too_big(*p)) return false;
  return xrange(gtlt, *p, token, out);
}

// Both ends are inclusive, and a partial upper end covers its whole span: "1.2 - 2.3" gives
// >=1.2.0 <2.4.0-0. A wildcard major leaves its side open, so "* - *" adds nothing and gets "any"
// at the end.
bool hyphen(const Partial& from, const Partial& to, std::string_view from_text, std::string_view to_text,
            Comparators& out) {
  if (any_too_big(from) || any_too_big(to)) return false;
  if (from.major.wildcard) {
  } else if (from.minor.wildcard) {
    if (!push(out, Op::kGe, from.major.value, 0, 0)) return false;
  } else if (from.patch.wildcard) {
    if (!push(out, Op::kGe, from.major.value, from.minor.value, 0)) return false;
  } else {
    std::string text = ">=" + std::string(from_text);
    if (!token_comparators(text, out)) return false;
  }
  if (to.major.wildcard) {
  } else if (to.minor.wildcard) {
    if (!push(out, Op::kLt, to.major.value + 1, 0, 0, "0")) return false;
  } else if (to.patch.wildcard) {
    if (!push(out, Op::kLt, to.major.value, to.minor.value + 1, 0, "0")) return false;
  } else if (!to.prerelease.empty()) {
    if (!push(out, Op::kLe, to.major.value, to.minor.value, to.patch.value, to.prerelease)) return false;
  } else {
    std::string text = "<=" + std::string(to_text);
    if (!token_comparators(text, out)) return false;
  }
  if (out.empty()) out.push_back(Comparator{});
  return true;
}

// npm drops build metadata from a range before reading it.
std::string strip_build(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // A "+" starts metadata only with an identifier character after it, and a dot is taken only if
    // another identifier follows: "1.2.3+a.b <2" becomes "1.2.3 <2".
    if (s[i] == '+' && i + 1 < s.size() && is_alnum_dash(s[i + 1])) {
      std::size_t j = i + 1;
      while (true) {
        while (j < s.size() && is_alnum_dash(s[j])) ++j;
        if (j + 1 < s.size() && s[j] == '.' && is_alnum_dash(s[j + 1])) {
          ++j;
          continue;
        }
        break;
      }
      i = j;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// Matches <0.0.0-0. No version sorts below 0.0.0-0, whose numbers are 0 and whose one pre-release
// identifier is the lowest possible.
bool is_null_set(const Comparator& c) {
  return c.op == Op::kLt && c.version.major == 0 && c.version.minor == 0 && c.version.patch == 0 &&
         c.version.prerelease.size() == 1 && std::holds_alternative<std::uint64_t>(c.version.prerelease[0]) &&
         std::get<std::uint64_t>(c.version.prerelease[0]) == 0;
}

// The returned list holds at least one comparator, because an empty part still yields one empty
// token and so "any". Range::parse relies on that when it calls front().
std::optional<Comparators> parse_set(std::string_view raw) {
  std::string stripped = strip_build(raw);
  std::string_view s = trim_ascii(stripped);
  Comparators list;
  bool done = false;
  // The first " - " with a partial on both sides makes the whole part a hyphen range. "1 - 2 <3"
  // has none, so it is split at blanks, and its "-" token then fails.
  for (std::size_t at = s.find(" - "); at != std::string_view::npos && !done; at = s.find(" - ", at + 1)) {
    std::string_view a = s.substr(0, at);
    std::string_view b = trim_ascii(s.substr(at + 3));
    auto pa = match_partial(a);
    auto pb = match_partial(b);
    if (pa && pb) {
      if (!hyphen(*pa, *pb, a, b, list)) return std::nullopt;
      done = true;
    }
  }
  if (!done) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos <= s.size()) {
      std::size_t sp = s.find(' ', pos);
      std::string_view tok = s.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
      tokens.emplace_back(tok);
      if (sp == std::string_view::npos) break;
      pos = sp + 1;
    }
    std::vector<std::string> merged;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      // A lone operator is joined to the token after it, so "> 1.2.3" reads as ">1.2.3". At the
      // end of the part it stays alone and token_comparators refuses it.
      bool lone_op = t == "<" || t == ">" || t == "<=" || t == ">=" || t == "=" || t == "~" || t == "~>" || t == "^";
      if (lone_op && i + 1 < tokens.size()) {
        merged.push_back((t == "~>" ? std::string("~") : t) + tokens[i + 1]);
        ++i;
      } else {
        merged.push_back(t);
      }
    }
    for (const std::string& tok : merged) {
      if (!token_comparators(tok, list)) return std::nullopt;
    }
  }
  // Drop repeats, keep the null set alone, and drop "any" beside others.
  Comparators unique;
  for (const Comparator& c : list) {
    // A version has to pass every comparator of a set, so one that admits nothing decides the set.
    if (is_null_set(c)) return Comparators{c};
    bool seen = false;
    for (const Comparator& u : unique) seen = seen || u.to_string() == c.to_string();
    if (!seen) unique.push_back(c);
  }
  if (unique.size() > 1) std::erase_if(unique, [](const Comparator& c) { return c.op == Op::kAny; });
  return unique;
}

const char* op_text(Op op) {
  switch (op) {
    case Op::kAny:
    case Op::kEq: return "";
    case Op::kLt: return "<";
    case Op::kLe: return "<=";
    case Op::kGt: return ">";
    case Op::kGe: return ">=";
  }
  return "";
}

}  // namespace

bool Comparator::test(const Version& v) const {
  if (op == Op::kAny) return true;
  int c = compare(v, version);
  switch (op) {
    case Op::kEq: return c == 0;
    case Op::kLt: return c < 0;
    case Op::kLe: return c <= 0;
    case Op::kGt: return c > 0;
    case Op::kGe: return c >= 0;
    case Op::kAny: return true;
  }
  return false;
}

std::string Comparator::to_string() const {
  if (op == Op::kAny) return "";
  return op_text(op) + version.to_string_without_build();
}

std::optional<Range> Range::parse(std::string_view text) {
  // Collapse every run of white space to one blank, as npm does first.
  std::string raw;
  for (char c : trim_ascii(text)) {
    if (is_ascii_space(c)) {
      if (raw.empty() || raw.back() != ' ') raw += ' ';
    } else {
      raw += c;
    }
  }
  Range range;
  std::size_t pos = 0;
  while (true) {
    std::size_t bar = raw.find("||", pos);
    std::string_view part(raw.data() + pos, (bar == std::string::npos ? raw.size() : bar) - pos);
    auto set = parse_set(trim_ascii(part));
    if (!set) return std::nullopt;
    range.sets_.push_back(std::move(*set));
    if (bar == std::string::npos) break;
    pos = bar + 2;
  }
  auto& sets = range.sets_;
  if (sets.size() > 1) {
    // Copied before the erase, so that a range made only of null sets keeps one and still admits
    // nothing: "<* || >*" becomes <0.0.0-0.
    auto first = sets.front();
    std::erase_if(sets, [](const std::vector<Comparator>& s) { return is_null_set(s.front()); });
    if (sets.empty()) {
      sets.push_back(first);
    } else if (sets.size() > 1) {
      for (const auto& s : sets) {
        if (s.size() == 1 && s.front().op == Op::kAny) {
          // `s` refers into `sets`, so it is copied before the assignment replaces the elements,
          // and the loop has to stop there because its iterators are no longer valid. One
          // unrestricted alternative makes the others redundant: "1.x || *" admits what "*" does.
          auto any = s;
          sets = {any};
          break;
        }
      }
    }
  }
  return range;
}

// A default-constructed Range has no sets, so this and satisfies return false for it.
bool Range::admits_within_bounds(const Version& v) const {
  for (const auto& set : sets_) {
    bool all = true;
    for (const Comparator& c : set) all = all && c.test(v);
    if (all) return true;
  }
  return false;
}

bool Range::satisfies(const Version& v) const {
  for (const auto& set : sets_) {
    bool all = true;
    for (const Comparator& c : set) all = all && c.test(v);
    if (!all) continue;
    if (v.prerelease.empty()) return true;
    // The pre-release has to be named in the same set that passed. With >=1.2.3-alpha <2.0.0-0,
    // 1.2.3-beta matches, while 1.3.0-beta is within the bounds but shares its numbers with
    // neither comparator, so the next set is tried.
    for (const Comparator& c : set) {
      if (c.op == Op::kAny || c.version.prerelease.empty()) continue;
      if (c.version.major == v.major && c.version.minor == v.minor && c.version.patch == v.patch) return true;
    }
  }
  return false;
}

// "any" prints as nothing, so the range "*" gives empty text, which parse reads back as "any".
std::string Range::to_string() const {
  std::string out;
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    if (i > 0) out += "||";
    for (std::size_t k = 0; k < sets_[i].size(); ++k) {
      if (k > 0) out += ' ';
      out += sets_[i][k].to_string();
    }
  }
  return out;
}

}  // namespace lumivane::semver
