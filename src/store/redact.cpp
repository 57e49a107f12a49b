#include "store/redact.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/safe_open.h"
#include "platform/unique_fd.h"
#include "rules/base_url.h"
#include "support/ascii.h"
#include "support/byte_table.h"
#include "support/regex.h"
#include "support/toml/document.h"
#include "support/url/form_urlencoded.h"
#include "support/url/url.h"
#include "support/utf8.h"
#include "support/word_scan.h"

namespace lumivane {
namespace {

// Compiled once per process; the patterns are constants.
const Regex& sensitive_key() {
  static const Regex regex =
      Regex::compile("(?:^|[_-])(?:key|token|secret|password|passwd|authorization|credential)s?(?:$|[_-])").value();
  return regex;
}
const Regex& api_key() {
  static const Regex regex = Regex::compile(R"(\bsk-[A-Za-z0-9_-]+)").value();
  return regex;
}
const Regex& bearer() {
  static const Regex regex = Regex::compile(R"((?i)\bBearer\s+[^\s"']+)").value();
  return regex;
}
}  // namespace

// The two comment patterns are written so that a long run of word characters
// costs linear time: a match can only begin at the first letter (or word
// character) of a run, because every later start in the same run reaches the
// same end of the run and fails or succeeds there too. The lookbehind skips
// those later starts and the possessive runs never backtrack (the character
// after a run is not in the run's class). They find exactly the matches of
//   (?i)[a-z][a-z0-9+.-]*://[^\s"'<>]+
//   ([\w-]+)(\s*[:=]\s*)("[^"\r\n]*"|'[^'\r\n]*'|[^\s,;]+)
constexpr std::string_view kCommentUrlPattern = R"((?i)(?<![a-z0-9+.-])[0-9+.-]*+\K[a-z][a-z0-9+.-]*+://[^\s"'<>]+)";
constexpr std::string_view kCommentPairPattern =
    R"((?<![\w-])([\w-]++)(\s*+[:=]\s*+)("[^"\r\n]*"|'[^'\r\n]*'|[^\s,;]+))";

const Regex& comment_url_pattern() {
  static const Regex regex = Regex::compile(kCommentUrlPattern).value();
  return regex;
}
const Regex& comment_pair_pattern() {
  static const Regex regex = Regex::compile(kCommentPairPattern).value();
  return regex;
}

// In a comment of ASCII only the two patterns come down to runs of byte
// classes, found here without the engine. ASCII classes: \s is space, tab,
// line feed, vertical tab, form feed and carriage return; \w is letters,
// digits and "_"; (?i) only folds ASCII letters.
namespace {

enum ByteClass : std::uint8_t {
  kNameByte = 1,    // \w and "-"
  kSchemeByte = 2,  // letters, digits, "+", "." and "-"
  kEndsUrl = 4,     // \s, quotes, "<" and ">"
  kEndsValue = 8,   // \s, "," and ";"
};

// Every byte is looked up, so the classes are one table.
constexpr auto kByteClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 128; ++c) {
    bool blank = is_ascii_space(c);
    bool alnum = is_ascii_alnum(c);
    table[c] = (alnum || c == '_' || c == '-' ? kNameByte : 0) |
               (alnum || c == '+' || c == '.' || c == '-' ? kSchemeByte : 0) |
               (blank || c == '"' || c == '\'' || c == '<' || c == '>' ? kEndsUrl : 0) |
               (blank || c == ',' || c == ';' ? kEndsValue : 0);
  }
  return table;
}();

bool in_class(char c, ByteClass byte_class) { return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0; }
bool is_ascii_name_byte(char c) { return in_class(c, kNameByte); }
bool is_ascii_scheme_byte(char c) { return in_class(c, kSchemeByte); }
bool ends_ascii_url(char c) { return in_class(c, kEndsUrl); }
bool ends_ascii_value(char c) { return in_class(c, kEndsValue); }

}  // namespace

bool next_comment_url_in_ascii(std::string_view text, std::size_t from, RegexMatch& match) {
  // A match holds "://" after a run of scheme bytes that starts with a
  // letter, and at least one byte after it; the earliest letter of the run
  // (not before `from`) begins it.
  for (std::size_t marker = text.find("://", from); marker != std::string_view::npos;
       marker = text.find("://", marker + 1)) {
    std::size_t rest = marker + 3;
    if (rest >= text.size() || ends_ascii_url(text[rest])) continue;
    std::size_t run = marker;
    while (run > from && is_ascii_scheme_byte(text[run - 1])) --run;
    while (run < marker && !is_ascii_alpha(text[run])) ++run;
    if (run == marker) continue;
    std::size_t end = rest;
    while (end < text.size() && !ends_ascii_url(text[end])) ++end;
    match.groups.assign(1, Span{run, end});
    return true;
  }
  return false;
}

bool next_comment_pair_in_ascii(std::string_view text, std::size_t from, RegexMatch& match) {
  const std::size_t size = text.size();
  // A name is a whole run of name bytes: not the rest of one begun before.
  std::size_t name = from;
  if (name > 0) {
    while (name < size && is_ascii_name_byte(text[name - 1]) && is_ascii_name_byte(text[name])) ++name;
  }
  while (true) {
    while (name < size && !is_ascii_name_byte(text[name])) ++name;
    if (name >= size) return false;
    std::size_t name_end = name;
    while (name_end < size && is_ascii_name_byte(text[name_end])) ++name_end;
    std::size_t marker = name_end;
    while (marker < size && is_ascii_space(text[marker])) ++marker;
    if (marker < size && (text[marker] == ':' || text[marker] == '=')) {
      std::size_t value = marker + 1;
      while (value < size && is_ascii_space(text[value])) ++value;
      std::size_t end = value;
      // A quoted value closes on its line; otherwise it is a run of bytes
      // other than blanks, "," and ";" (the quote included).
      if (value < size && (text[value] == '"' || text[value] == '\'')) {
        std::size_t close = value + 1;
        while (close < size && text[close] != text[value] && text[close] != '\r' && text[close] != '\n') ++close;
        if (close < size && text[close] == text[value]) end = close + 1;
      }
      if (end == value) {
        while (end < size && !ends_ascii_value(text[end])) ++end;
      }
      if (end > value) {
        match.groups.assign({Span{name, end}, Span{name, name_end}, Span{name_end, value}, Span{value, end}});
        return true;
      }
    }
    name = name_end;
  }
}

namespace {

// find_first_of for a few bytes, without a library call for every byte:
// eight bytes are tested at once, and a word without any of them skipped.
template <char... Bytes>
std::size_t find_first_byte(std::string_view text, std::size_t from = 0) {
  if (from >= text.size()) return std::string_view::npos;
  std::size_t i = from;
  while (text.size() - i >= 8) {
    const std::uint64_t word = load_word(text.data() + i);
    if ((has_byte(word, static_cast<unsigned char>(Bytes)) || ...)) break;
    i += 8;
  }
  for (; i < text.size(); ++i) {
    if (((text[i] == Bytes) || ...)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Where the next match of a comment pattern can begin at the earliest. Each
// match holds a marker ("://", or ":" / "=") preceded only by a run of the
// characters the pattern allows there, so no match starts before that run.
// Bytes of other characters count as allowed (case folding and Unicode
// classes take some of them in), which can only start the search earlier.
namespace {

bool may_be_scheme_byte(unsigned char c) {
  return g_ascii_isalnum(c) || c == '+' || c == '.' || c == '-' || c >= 0x80;
}
bool may_be_name_or_blank_byte(unsigned char c) {
  return g_ascii_isalnum(c) || c == '_' || c == '-' || c <= ' ' || c >= 0x80;
}

template <bool (*allowed)(unsigned char)>
std::size_t start_of_run_before(std::string_view text, std::size_t from, std::size_t marker) {
  if (marker == std::string_view::npos) return marker;
  while (marker > from && allowed(static_cast<unsigned char>(text[marker - 1]))) --marker;
  return marker;
}

}  // namespace

std::size_t comment_url_start_bound(std::string_view text, std::size_t from) {
  return start_of_run_before<may_be_scheme_byte>(text, from, text.find("://", from));
}
std::size_t comment_pair_start_bound(std::string_view text, std::size_t from) {
  return start_of_run_before<may_be_name_or_blank_byte>(text, from, find_first_byte<':', '='>(text, from));
}

namespace {

constexpr std::array<std::string_view, 8> kExemptKeys = {
    "env_key",   "env_http_headers",  "bearer_token_env_var",  "preferred_auth_method",
    "max_tokens", "max_output_tokens", "max_completion_tokens", "model_max_tokens"};

// Full Unicode lower-casing without the locale (GLib's strdown follows the
// Turkish locale, where "I" would not become "i"). The one unconditional
// multi-character lower-case mapping is U+0130.
std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  while (cursor < end) {
    if (static_cast<unsigned char>(*cursor) < 0x80) {
      out += g_ascii_tolower(*cursor++);
      continue;
    }
    gunichar c = g_utf8_get_char(cursor);
    cursor = g_utf8_next_char(cursor);
    if (c == 0x130) {
      out += "i\xCC\x87";
      continue;
    }
    std::array<char, 6> bytes{};
    gint length = g_unichar_to_utf8(g_unichar_tolower(c), bytes.data());
    out.append(bytes.data(), static_cast<std::size_t>(length));
  }
  return out;
}

// "([a-z])([A-Z])" replaced by "${1}_${2}", leftmost first, without
// overlap: apiKey -> api_Key, aBcD -> a_Bc_D. Bytes of other characters are
// never ASCII letters, so a byte loop is exact.
std::string split_camel_case(std::string_view name) {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  std::string out;
  out.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    if (lower(name[i]) && i + 1 < name.size() && upper(name[i + 1])) {
      out += '_';
      out += name[++i];
    }
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` is lower-case ASCII.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (ascii_lower(text[i]) != word[0]) continue;
    std::size_t k = 1;
    while (k < word.size() && ascii_lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Every sensitive name holds one of the key pattern's words in some case
// (the exempt names too). Other characters can lower-case to ASCII letters
// (the Kelvin sign to "k"), so a name with any goes the whole way.
bool may_be_sensitive(std::string_view name) {
  // Bytes that can begin one of the words, and those of other characters.
  static constexpr auto kStarts = [] {
    std::array<bool, 256> table = byte_set_table("kKtTsSpPaAcC");
    for (std::size_t b = 0x80; b < table.size(); ++b) table[b] = true;
    return table;
  }();
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (!kStarts[c]) continue;
    if (c >= 0x80) return true;
    // The word's second letter, in either case, comes first.
    static constexpr auto kSecond = [] {
      std::array<char, 256> table{};
      for (auto [first, second] : {std::pair{'k', 'e'}, {'t', 'o'}, {'s', 'e'}, {'p', 'a'}, {'a', 'u'}, {'c', 'r'}}) {
        table[static_cast<unsigned char>(first)] = second;
        table[static_cast<unsigned char>(first - 'a' + 'A')] = second;
      }
      return table;
    }();
    if (i + 1 >= name.size() || (name[i + 1] | 0x20) != kSecond[c]) continue;
    std::string_view word;
    switch (c | 0x20) {
      case 'k': word = "key"; break;
      case 't': word = "token"; break;
      case 's': word = "secret"; break;
      case 'p': word = "passw"; break;
      case 'a': word = "authorization"; break;
      default: word = "credential"; break;
    }
    std::string_view here = name.substr(i, word.size());
    if (here.size() == word.size() && std::equal(here.begin() + 1, here.end(), word.begin() + 1,
                                                 [](char a, char b) { return ascii_lower(a) == b; })) {
      return true;
    }
  }
  return false;
}

// Verdicts of is_sensitive_key for the names of one text: configurations
// repeat the same few names thousands of times.
class KeyVerdicts {
 public:
  bool sensitive(std::string_view name) {
    if (!may_be_sensitive(name)) return false;
    auto found = verdicts_.find(name);
    if (found != verdicts_.end()) return found->second;
    bool verdict = is_sensitive_key(name);
    verdicts_.emplace(std::string(name), verdict);
    return verdict;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> verdicts_;
};

// Whether the first byte after leading blanks and control characters is a
// letter: a URL starts with its scheme's first letter once those are trimmed
// (tabs and line breaks are dropped).
bool starts_like_url(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  return first < text.size() && is_ascii_alpha(text[first]);
}

// False only when the URL rewrite of redact_value_text surely changes
// nothing: no user information, and no query name that is, or could decode
// or be trimmed to, a sensitive one.
bool url_rewrite_may_change(std::string_view text, KeyVerdicts& keys) {
  if (!starts_like_url(text)) return false;
  if (text.find('@') != std::string_view::npos) return true;
  std::size_t question = text.find('?');
  if (question == std::string_view::npos) return false;
  if (static_cast<unsigned char>(text.front()) <= ' ' || static_cast<unsigned char>(text.back()) <= ' ' ||
      find_first_byte<'\t', '\n', '\r'>(text) != std::string_view::npos) {
    return true;
  }
  std::string_view query = text.substr(question + 1);
  if (find_first_byte<'%', '+'>(query) != std::string_view::npos) return true;
  for (std::size_t start = 0; start <= query.size();) {
    std::size_t end = find_first_byte<'&', '#', '?'>(query, start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (keys.sensitive(pair.substr(0, pair.find('=')))) return true;
    start = end + 1;
  }
  return false;
}

std::string_view without_leading_hyphens(std::string_view text) {
  std::size_t first = text.find_first_not_of('-');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A copy of `text` with some spans replaced, in order; made only once the
// first span is replaced.
class SplicedText {
 public:
  explicit SplicedText(std::string_view text) : text_(text) {}

  // `replaced` nullopt: the span stays.
  void replace(Span span, const std::optional<std::string>& replaced) {
    if (!replaced) return;
    if (!out_) out_.emplace().reserve(text_.size() + replaced->size());
    out_->append(text_.substr(position_, span.begin - position_));
    *out_ += *replaced;
    position_ = span.end;
  }

  // Nullopt when nothing was replaced.
  std::optional<std::string> take() {
    if (out_) out_->append(text_.substr(position_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::optional<std::string> out_;
};

// Replaces each match that next(text, from, match) finds (none is empty) by
// what `replacement` makes of it (nullopt: the match stays). Nullopt when
// nothing changed.
template <class Next, class Replace>
std::optional<std::string> replace_found(std::string_view text, Next&& next, Replace&& replacement) {
  SplicedText spliced(text);
  RegexMatch match;
  for (std::size_t from = 0; next(text, from, match); from = match.span().end) {
    spliced.replace(match.span(), replacement(match));
  }
  return spliced.take();
}

// The same with a pattern. Nullopt also when matching failed (the text then
// stays as it is).
template <class Replace>
std::optional<std::string> replace_matches(const Regex& regex, Regex::StartBound bound, std::string_view text,
                                           Replace&& replacement) {
  SplicedText spliced(text);
  Status visited = regex.for_each_match(
      text, bound, [&](const RegexMatch& match) { spliced.replace(match.span(), replacement(match)); });
  if (!visited) return std::nullopt;
  return spliced.take();
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

// False only when redact_value_text would surely answer `text` unchanged:
// it holds no key prefix, no bearer word and nothing a URL rewrite changes.
bool may_hold_secret(std::string_view text) {
  static constexpr auto kFirstBytes = byte_set_table("@?sbB");
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!kFirstBytes[static_cast<unsigned char>(c)]) continue;
    if (c == '@' || c == '?') return true;
    if (c == 's' && text.substr(i, 3) == "sk-") return true;
    if ((c == 'b' || c == 'B') && contains_ignoring_ascii_case(text.substr(i, 6), "bearer")) return true;
  }
  return false;
}

// Whether `text` holds "bearer" in any ASCII case.
bool has_bearer_word(std::string_view text) {
  for (std::size_t i = find_first_byte<'b', 'B'>(text); i != std::string_view::npos;
       i = find_first_byte<'b', 'B'>(text, i + 1)) {
    if (contains_ignoring_ascii_case(text.substr(i, 6), "bearer")) return true;
  }
  return false;
}

// What redact_value_text makes of `text`, or nullopt when that is `text`
// itself. Copies only what it changes. The masks put in hold no ASCII
// letter, "@" or "?" and each replaces a match that begins with a letter, so
// a step that finds nothing in `text` finds nothing after the steps before
// it either, and a text that does not start like a URL never comes to.
std::optional<std::string> redact_value(std::string_view text, KeyVerdicts& keys) {
  struct {
    bool key_prefix, bearer, url;
  } const marks = {text.find("sk-") != std::string_view::npos, has_bearer_word(text),
                   starts_like_url(text) && find_first_byte<'@', '?'>(text) != std::string_view::npos};
  if ((!marks.key_prefix && !marks.bearer && !marks.url) || !is_utf8(text)) return std::nullopt;
  std::optional<std::string> masked;
  auto current = [&]() -> std::string_view { return masked ? std::string_view(*masked) : text; };
  if (marks.key_prefix) {
    if (Result<std::string> replaced = api_key().replace_all(text, kMaskText)) masked = std::move(*replaced);
  }
  if (marks.bearer && contains_ignoring_ascii_case(current(), "bearer")) {
    if (Result<std::string> replaced = bearer().replace_all(current(), kMaskedBearer)) masked = std::move(*replaced);
  }
  // Without "@" there is no password and without a sensitive query name
  // nothing a URL rewrite would change.
  if (marks.url && url_rewrite_may_change(current(), keys)) {
    if (Result<url::Url> parsed = url::parse_url(current())) {
      bool changed = false;
      if (!parsed->password.empty()) {
        url::set_password(*parsed, kMaskedUrlPassword);
        changed = true;
      }
      url::QueryPairs pairs = url::query_pairs(*parsed);
      for (auto& [name, value] : pairs) {
        if (keys.sensitive(name)) {
          value = std::string(kMaskText);
          changed = true;
        }
      }
      if (changed) {
        if (!pairs.empty()) url::set_query_pairs(*parsed, pairs);
        masked = parsed->href();
      }
    }
  }
  if (masked && *masked == text) return std::nullopt;
  return masked;
}

// The source of a string value decodes to the same characters (less its
// quotes) when it holds no escape.
bool has_escape(std::string_view source) { return source.find('\\') != std::string_view::npos; }

// The text of a string value (nullopt for other values): a view of its
// source when it is written on one line without escapes, else decoded into
// `storage`.
std::optional<std::string_view> string_text(const toml::Item& item, std::string& storage) {
  if (item.type() != toml::ValueType::String) return std::nullopt;
  std::string_view source = item.source();
  if (source.size() >= 2 && !source.starts_with("\"\"\"") && !source.starts_with("'''") &&
      (source.front() == '\'' || (source.front() == '"' && !has_escape(source)))) {
    return source.substr(1, source.size() - 2);
  }
  storage = item.as_string().value_or(std::string());
  return std::string_view(storage);
}

struct ReplacementSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  bool mask = false;  // the mask as a TOML string, in place of `text`
};

bool is_datetime(toml::ValueType type) {
  return type == toml::ValueType::OffsetDateTime || type == toml::ValueType::LocalDateTime ||
         type == toml::ValueType::LocalDate || type == toml::ValueType::LocalTime;
}

// Walks the document with the path of table keys and the "forced" flag (the
// value lies under a sensitive name), collecting the spans of values whose
// masked form differs from what is written.
class ValueCollector {
 public:
  ValueCollector(const toml::Document& document, KeyVerdicts& keys) : document_(document), keys_(keys) {}

  Status walk(const toml::Item& item, bool forced) {
    if (item.is_table()) return walk_table(item, forced);
    if (item.kind() == toml::ItemKind::ArrayOfTables || item.type() == toml::ValueType::Array) {
      return walk_list(item, forced);
    }
    return walk_scalar(item, forced);
  }

  std::vector<ReplacementSpan> take() { return std::move(spans_); }

 private:
  Status walk_table(const toml::Item& table, bool forced) {
    Status result;
    table.for_each_entry([&](std::string_view key, const toml::Item& child) {
      path_.emplace_back(key);
      bool child_forced = forced || (keys_.sensitive(key) && !is_exempt_header(child));
      result = walk(child, child_forced);
      path_.pop_back();
      return result.has_value();
    });
    return result;
  }

  // Arguments: "--token", "abc" hides "abc"; "--token=abc" hides the value.
  Status walk_list(const toml::Item& list, bool forced) {
    bool carry = false;
    Status result;
    list.for_each_entry([&](std::string_view, const toml::Item& element) {
      result = forced ? walk(element, true) : walk_argument(element, carry);
      return result.has_value();
    });
    return result;
  }

  // An element of a list that is not masked whole; `carry` tells that the
  // element before was a sensitive flag, and is set for the next.
  Status walk_argument(const toml::Item& element, bool& carry) {
    // Only a text that can start with "-" is read: others are no flag.
    std::string_view source = element.source();
    std::string storage;
    std::optional<std::string_view> text;
    if (element.type() == toml::ValueType::String &&
        (has_escape(source) || source.find('-') != std::string_view::npos)) {
      text = string_text(element, storage);
    }
    if (!text || text->empty() || text->front() != '-') {
      Status walked = walk(element, carry);
      carry = false;
      return walked;
    }
    std::size_t equals = text->find('=');
    bool own = equals == std::string_view::npos && keys_.sensitive(without_leading_hyphens(*text));
    std::optional<std::string> masked;
    if (carry) {
      masked = std::string(kMaskText);
    } else if (equals != std::string_view::npos && keys_.sensitive(without_leading_hyphens(text->substr(0, equals)))) {
      masked = std::string(text->substr(0, equals)) + "=" + std::string(kMaskText);
    } else {
      masked = redact_value(*text, keys_);
    }
    if (masked && *masked != *text) {
      if (Status replaced = replace(element, *masked); !replaced) return replaced;
    }
    carry = own;
    return {};
  }

  Status walk_scalar(const toml::Item& item, bool forced) {
    if (!forced) {
      // Most values hold nothing to mask; their source tells without a copy.
      if (item.type() != toml::ValueType::String) return {};
      std::string_view source = item.source();
      if (!has_escape(source) && !may_hold_secret(source)) return {};
    }
    std::string storage;
    std::optional<std::string_view> text = string_text(item, storage);
    if (forced) {
      if (is_datetime(item.type())) return fail(std::string(kRedactFailedMessage));
      if (text && *text == kMaskText) return {};
      return replace(item, kMaskText);
    }
    // Numbers, booleans and date-times that are not forced stay as written
    // (compared by kind, so a nan equals itself).
    if (!text) return {};
    std::optional<std::string> masked = redact_value(*text, keys_);
    if (!masked) return {};
    return replace(item, *masked);
  }

  // model_providers.<id>.http_headers.x-openai-actor-authorization carries
  // the relay's own base URL, which is no secret.
  bool is_exempt_header(const toml::Item& value) const {
    if (path_.size() != 4 || path_[0] != "model_providers" || path_[2] != "http_headers" ||
        !equals_ignoring_ascii_case(path_[3], "x-openai-actor-authorization")) {
      return false;
    }
    std::optional<std::string> header = value.as_string();
    std::optional<std::string> base_url = document_.get_string({"model_providers", std::string(path_[1]), "base_url"});
    return header && base_url && *header == *base_url && normalize_api_base_url(*base_url).has_value();
  }

  Status replace(const toml::Item& item, std::string_view masked) {
    std::optional<toml::Span> span = item.span();
    if (!span) return fail(std::string(kRedactNoSpanMessage));
    // Most replacements are the mask itself, written the same each time.
    if (masked == kMaskText) {
      spans_.push_back({span->begin, span->end, std::string(), true});
    } else {
      spans_.push_back({span->begin, span->end, toml::Scalar::string(masked).source(), false});
    }
    return {};
  }

  const toml::Document& document_;
  KeyVerdicts& keys_;
  std::vector<std::string_view> path_;  // keys of the document, which outlives the walk
  std::vector<ReplacementSpan> spans_;
};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The masked comment, or nullopt when masking changes nothing.
std::optional<std::string> mask_comment(std::string_view comment, KeyVerdicts& keys) {
  // Each step runs only where its pattern can match at all, and copies the
  // comment only when it changes something.
  std::optional<std::string> masked;
  if (comment.find("://") != std::string_view::npos) {
    auto redact_url = [&](const RegexMatch& match) { return redact_value(*match.group(comment, 0), keys); };
    masked = is_ascii(comment) ? replace_found(comment, next_comment_url_in_ascii, redact_url)
                               : replace_matches(comment_url_pattern(), comment_url_start_bound, comment, redact_url);
  }
  if (std::optional<std::string> value = redact_value(masked ? *masked : comment, keys)) masked = std::move(value);
  std::string_view current = masked ? std::string_view(*masked) : comment;
  if (find_first_byte<':', '='>(current) == std::string_view::npos) return masked;
  auto mask_pair = [&](const RegexMatch& match) -> std::optional<std::string> {
    std::string_view name = *match.group(current, 1);
    if (!keys.sensitive(name)) return std::nullopt;
    std::string replaced(name);
    replaced += *match.group(current, 2);
    replaced += kMaskText;
    return replaced;
  };
  std::optional<std::string> paired =
      is_ascii(current) ? replace_found(current, next_comment_pair_in_ascii, mask_pair)
                        : replace_matches(comment_pair_pattern(), comment_pair_start_bound, current, mask_pair);
  return paired ? std::move(paired) : std::move(masked);
}

// The first line break ("\n" or "\r") at or after `from`, or the end.
std::size_t line_end(std::string_view text, std::size_t from) {
  std::size_t end = text.find('\n', from);
  if (end == std::string_view::npos) end = text.size();
  std::size_t carriage_return = text.substr(0, end).find('\r', from);
  return carriage_return == std::string_view::npos ? end : carriage_return;
}

// Finds the comments with a byte scan that skips strings, and collects those
// whose masked form differs.
void collect_comment_replacements(std::string_view text, KeyVerdicts& keys, std::vector<ReplacementSpan>& spans) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Only quotes and "#" matter here.
    i = find_first_byte<'"', '\'', '#'>(text, i);
    if (i == std::string_view::npos) break;
    char c = text[i];
    if (c == '"' || c == '\'') {
      const char quote = c;
      const bool multi_line = i + 2 < size && text[i + 1] == quote && text[i + 2] == quote;
      i += multi_line ? 3 : 1;
      while (i < size) {
        i = quote == '"' ? find_first_byte<'"', '\\'>(text, i) : find_first_byte<'\''>(text, i);
        if (i == std::string_view::npos) break;
        if (text[i] == '\\') {
          i += 2;
          continue;
        }
        if (!multi_line) {
          ++i;
          break;
        }
        std::size_t run = 0;
        while (i + run < size && text[i + run] == quote) ++run;
        if (run >= 3) {
          i += std::min<std::size_t>(run, 5);
          break;
        }
        i += run;
      }
    } else if (c == '#') {
      std::size_t end = line_end(text, i);
      std::string_view comment = text.substr(i, end - i);
      std::optional<std::string> masked = mask_comment(comment, keys);
      if (masked && *masked != comment) spans.push_back({i, end, std::move(*masked), false});
      i = end;
    } else {
      ++i;
    }
  }
}

bool is_char_boundary(std::string_view text, std::size_t position) {
  return position == text.size() ||
         (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80);
}

// Strictly ascending starts.
bool in_text_order(const std::vector<ReplacementSpan>& spans) {
  return std::adjacent_find(spans.begin(), spans.end(), [](const ReplacementSpan& a, const ReplacementSpan& b) {
           return a.start >= b.start;
         }) == spans.end();
}

// Both lists in the order of the text; at equal starts the comment's span
// comes first.
std::vector<const ReplacementSpan*> text_order(const std::vector<ReplacementSpan>& values,
                                               const std::vector<ReplacementSpan>& comments) {
  std::vector<const ReplacementSpan*> order;
  order.reserve(values.size() + comments.size());
  if (in_text_order(values) && in_text_order(comments)) {
    auto value = values.begin();
    auto comment = comments.begin();
    while (value != values.end() || comment != comments.end()) {
      if (comment == comments.end() || (value != values.end() && value->start < comment->start)) {
        order.push_back(&*value++);
      } else {
        order.push_back(&*comment++);
      }
    }
    return order;
  }
  // Equal starts: the later span first.
  for (const ReplacementSpan& span : values) order.push_back(&span);
  for (const ReplacementSpan& span : comments) order.push_back(&span);
  std::stable_sort(order.begin(), order.end(),
                   [](const ReplacementSpan* a, const ReplacementSpan* b) { return a->start > b->start; });
  std::reverse(order.begin(), order.end());
  return order;
}

// Checks that no span reaches into the next and all lie on character
// boundaries, then builds the text in one forward pass.
Result<std::string> apply_replacements(std::string_view text, const std::vector<ReplacementSpan>& values,
                                       const std::vector<ReplacementSpan>& comments) {
  static const std::string mask_source = toml::Scalar::string(kMaskText).source();
  std::vector<const ReplacementSpan*> order = text_order(values, comments);
  std::size_t position = 0;
  std::size_t grown = 0;
  for (const ReplacementSpan* span : order) {
    if (span->start < position || span->start > span->end || span->end > text.size() ||
        !is_char_boundary(text, span->start) || !is_char_boundary(text, span->end)) {
      return fail(std::string(kRedactFailedMessage));
    }
    position = span->end;
    grown += span->mask ? mask_source.size() : span->text.size();
  }
  std::string out;
  out.reserve(text.size() + grown);
  position = 0;
  for (const ReplacementSpan* span : order) {
    out.append(text.substr(position, span->start - position));
    out += span->mask ? mask_source : span->text;
    position = span->end;
  }
  out.append(text.substr(position));
  return out;
}

}  // namespace

bool is_sensitive_key(std::string_view name) {
  if (!is_utf8(name)) return false;  // no name the program knows
  if (!may_be_sensitive(name)) return false;
  std::string normalized = lower_case(split_camel_case(name));
  if (std::find(kExemptKeys.begin(), kExemptKeys.end(), normalized) != kExemptKeys.end()) return false;
  return sensitive_key().contains_match(normalized).value_or(false);
}

std::string redact_value_text(std::string_view text) {
  KeyVerdicts keys;
  std::optional<std::string> masked = redact_value(text, keys);
  return masked ? std::move(*masked) : std::string(text);
}

Result<std::string> redact_toml_text(std::string_view bytes) {
  if (!is_utf8(bytes)) return fail(std::string(kRedactNotUtf8Message));
  Result<toml::Document> document = toml::Document::parse(bytes);
  if (!document) return fail(std::string(kRedactNotTomlMessage));

  KeyVerdicts keys;
  ValueCollector values(*document, keys);
  if (Status walked = values.walk(document->root(), false); !walked) return fail(walked.error());
  std::vector<ReplacementSpan> comments;
  collect_comment_replacements(bytes, keys, comments);
  return apply_replacements(bytes, values.take(), comments);
}

RedactedConfiguration read_redacted_config_for_report(const std::filesystem::path& path, std::string_view source) {
  RedactedConfiguration configuration{std::string(source), std::string(kReportConfigUnreadable)};
  // Links are followed; a FIFO or device must neither block nor stream.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return configuration;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return configuration;
  std::string bytes;
  if (!read_at_most(fd.get(), kReportConfigLimit + 1, bytes)) return configuration;
  if (bytes.size() > kReportConfigLimit) return configuration;
  if (Result<std::string> masked = redact_toml_text(bytes)) configuration.content = std::move(*masked);
  return configuration;
}

}  // namespace lumivane
