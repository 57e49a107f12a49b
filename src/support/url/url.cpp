/*
 * URLs are parsed into their fields, serialised back and edited here. parse_url first tries a
 * single-pass reader for plain URLs, and whatever that declines goes to a state machine over the
 * cleaned input. The machine keeps a cursor and a text buffer, and its states hand over by setting
 * the next state and moving the cursor, often back by one so that the next state sees the same
 * byte. The path and search setters run the same machine from a later state on a copy of the URL,
 * which replaces the original only on success.
 */
#include "support/url/url.h"

#include <algorithm>
#include <array>

#include "support/ascii.h"
#include "support/byte_table.h"
#include "support/url/host.h"
#include "support/url/percent_encoding.h"

namespace lumivane::url {
namespace {

constexpr char kInvalidUrl[] = "invalid URL";
// Input bytes are passed as 0 to 255, so -1 cannot be mistaken for one.
constexpr int kEof = -1;

enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A byte of a scheme after its first letter.
constexpr bool is_scheme_byte(int c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

// Accepts "C:" and "C|"; the path state rewrites the second form to the first.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The escaped forms count too, in either case, because the path encoder leaves "%" untouched and
// "%2E" arrives here unchanged.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Tabs and line breaks are removed anywhere in the text, while leading and trailing controls and
// spaces go only when `trim` is set. Parsing a whole URL trims; the setters do not, so a space at
// the end of a new path becomes "%20".
std::string preprocess(std::string_view input, bool trim) {
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  auto dropped = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  if (std::none_of(input.begin(), input.end(), dropped)) return std::string(input);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (!dropped(c)) out += c;
  }
  return out;
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// The basic URL parser, without a base URL and with UTF-8 as the only
// encoding. `override_state` is set when a setter reuses one state.
class Parser {
 public:
  Parser(std::string input, Url& url, std::optional<State> override_state)
      : input_(std::move(input)), url_(url), override_(override_state) {
    state_ = override_state.value_or(State::kSchemeStart);
  }

  Status run() {
    for (pointer_ = 0;; ++pointer_) {
      int c = at(pointer_);
      auto step = dispatch(c);
      if (!step) return step;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
    }
  }

 private:
  // Out-of-range positions read as kEof.
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  // At the end of input the next index is one past the size, where substr would throw, hence the
  // test.
  std::string_view remaining() const {
    auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  bool special() const { return url_.is_special(); }
  // Where the run of bytes that the current state takes one by one ends,
  // the byte at pointer_ (already taken) included: the next byte that
  // `stops` at, or the end of the input.
  template <class Stop>
  std::size_t run_end(Stop&& stops) const {
    // The search starts after the current byte because the calling state has already decided to
    // take it, whatever `stops` would say. Host relies on this for ":" inside brackets.
    std::size_t end = static_cast<std::size_t>(pointer_) + 1;
    while (end < input_.size() && !stops(static_cast<unsigned char>(input_[end]))) ++end;
    return end;
  }
  // Takes the bytes up to `end` as one run; the loop moves on from `end`.
  std::string_view take_run(std::size_t end) {
    std::string_view run = std::string_view(input_).substr(static_cast<std::size_t>(pointer_),
                                                           end - static_cast<std::size_t>(pointer_));
    // One less than `end`, since the loop in run() adds one before the next dispatch.
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return run;
  }
  // A backslash separates path segments only for special schemes; elsewhere it is ordinary data.
  bool special_slash(int c) const { return c == '/' || (c == '\\' && special()); }

  Status dispatch(int c) {
    switch (state_) {
      case State::kSchemeStart: return scheme_start(c);
      case State::kScheme: return scheme(c);
      case State::kSpecialAuthoritySlashes: return special_authority_slashes(c);
      case State::kSpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
      case State::kPathOrAuthority: return path_or_authority(c);
      case State::kAuthority: return authority(c);
      case State::kHost: return host(c);
      case State::kPort: return port(c);
      case State::kFile: return file(c);
      case State::kFileSlash: return file_slash(c);
      case State::kFileHost: return file_host(c);
      case State::kPathStart: return path_start(c);
      case State::kPath: return path(c);
      case State::kOpaquePath: return opaque_path(c);
      case State::kQuery: return query(c);
      case State::kFragment: return fragment(c);
    }
    return fail(kInvalidUrl);
  }

  Status scheme_start(int c) {
    if (is_ascii_alpha(c)) {
      buffer_ += lower(c);
      state_ = State::kScheme;
      return {};
    }
    // Without a base URL, "no scheme" always fails.
    return fail(kInvalidUrl);
  }

  // The first letter is already in the buffer from scheme_start. End of input without a ":" fails
  // like any other wrong byte, so "http" alone is invalid.
  Status scheme(int c) {
    if (is_scheme_byte(c)) {
      for (char b : take_run(run_end([](unsigned char b) { return !is_scheme_byte(b); }))) {
        buffer_ += lower(static_cast<unsigned char>(b));
      }
      return {};
    }
    if (c != ':') return fail(kInvalidUrl);
    // url_.scheme must be set before special() is called below, because that test reads it.
    url_.scheme = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::kFile;
    } else if (special()) {
      // The remaining special schemes go to authority even without slashes.
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::kPathOrAuthority;
      // Skips the slash just peeked at, so path_or_authority sees the byte after it.
      ++pointer_;
    } else {
      // No slash after the colon, as in "mailto:a", means the rest is one opaque string. It gets
      // exactly one path entry, which opaque_path appends to through path[0].
      url_.opaque_path = true;
      url_.path.assign(1, std::string());
      state_ = State::kOpaquePath;
    }
    return {};
  }

  Status special_authority_slashes(int c) {
    if (c == '/' && remaining().starts_with('/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    return {};
  }

  // Any number of extra slashes or backslashes is skipped here before the authority begins.
  Status special_authority_ignore_slashes(int c) {
    if (c != '/' && c != '\\') {
      state_ = State::kAuthority;
      --pointer_;
    }
    return {};
  }

  Status path_or_authority(int c) {
    if (c == '/') {
      state_ = State::kAuthority;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return {};
  }

  // Whether text is credentials or a host is unknown until an "@" or the end of the authority.
  // Text is therefore buffered raw: an "@" turns it into credentials, and the end sends the cursor
  // back so that host reads it again.
  Status authority(int c) {
    if (c == '@') {
      // An earlier "@" proves to be part of the credentials, so it is put back in escaped form:
      // "a@b@h" gives the username "a%40b". The insert must precede the view taken below, which it
      // could otherwise leave dangling.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      // The first ":" of all the credentials ends the username.
      std::string_view credentials = buffer_;
      if (!password_token_seen_) {
        std::size_t colon = credentials.find(':');
        append_percent_encoded(url_.username, credentials.substr(0, colon), PercentEncodeSet::kUserinfo);
        credentials = colon == std::string_view::npos ? std::string_view() : credentials.substr(colon + 1);
        // Once the separator is found, later pieces go to the password alone: in "u:p@q@h" the
        // password is "p%40q".
        password_token_seen_ = colon != std::string_view::npos;
      }
      append_percent_encoded(url_.password, credentials, PercentEncodeSet::kUserinfo);
      buffer_.clear();
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
      if (at_sign_seen_ && buffer_.empty()) return fail(kInvalidUrl);
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::kHost;
      return {};
    }
    const bool is_special = special();
    buffer_ += take_run(run_end([is_special](unsigned char b) {
      return b == '@' || b == '/' || b == '?' || b == '#' || (b == '\\' && is_special);
    }));
    return {};
  }

  // A ":" ends the host unless it stands inside "[...]", where it belongs to an IPv6 address.
  // Brackets are taken one at a time so that the flag is up to date before the next ":" is judged.
  Status host(int c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail(kInvalidUrl);
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return fail(kInvalidUrl);
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::kPort;
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
      // path_start must see the delimiter itself, since it chooses its next state by that byte.
      --pointer_;
      if (special() && buffer_.empty()) return fail(kInvalidUrl);
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return fail(kInvalidUrl);
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::kPathStart;
      return {};
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    if (c == '[' || c == ']') {
      buffer_ += static_cast<char>(c);
      return {};
    }
    const bool is_special = special();
    buffer_ += take_run(run_end([is_special](unsigned char b) {
      return b == ':' || b == '[' || b == ']' || b == '/' || b == '?' || b == '#' || (b == '\\' && is_special);
    }));
    return {};
  }

  Status port(int c) {
    if (is_ascii_digit(c)) {
      buffer_ += static_cast<char>(c);
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
      if (!buffer_.empty()) {
        std::uint32_t value = 0;
        for (char d : buffer_) {
          value = value * 10 + static_cast<std::uint32_t>(d - '0');
          // Checked after each digit, so a long digit string cannot overflow `value`. Leading
          // zeros do no harm: "00080" is 80.
          if (value > 65535) return fail(kInvalidUrl);
        }
        auto fallback = default_port(url_.scheme);
        if (fallback && *fallback == value) {
          url_.port.reset();
        } else {
          url_.port = static_cast<std::uint16_t>(value);
        }
        buffer_.clear();
      }
      state_ = State::kPathStart;
      --pointer_;
      return {};
    }
    return fail(kInvalidUrl);
  }

  Status file(int c) {
    url_.scheme = "file";
    url_.host = std::string();
    if (c == '/' || c == '\\') {
      state_ = State::kFileSlash;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return {};
  }

  Status file_slash(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::kFileHost;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return {};
  }

  Status file_host(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      --pointer_;
      if (!override_ && is_windows_drive_letter(buffer_)) {
        // The drive letter stays in the buffer and becomes the first segment.
        state_ = State::kPath;
        return {};
      }
      if (buffer_.empty()) {
        url_.host = std::string();
      } else {
        auto parsed = parse_host(buffer_, false);
        if (!parsed) return fail(kInvalidUrl);
        url_.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
        buffer_.clear();
      }
      state_ = State::kPathStart;
      return {};
    }
    buffer_ += static_cast<char>(c);
    return {};
  }

  Status path_start(int c) {
    if (special()) {
      state_ = State::kPath;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_ && c == '?') {
      url_.query = std::string();
      state_ = State::kQuery;
    } else if (!override_ && c == '#') {
      url_.fragment = std::string();
      state_ = State::kFragment;
    } else if (c != kEof) {
      state_ = State::kPath;
      if (c != '/') --pointer_;
    } else if (override_ && !url_.host) {
      url_.path.emplace_back();
    }
    return {};
  }

  // The buffer holds one segment, already escaped, which is settled at a slash or at the end of
  // the path. A dot segment at the end leaves an empty segment behind to keep the trailing slash:
  // for "/a/b/.." the list a, b loses b and gains "", giving "/a/".
  Status path(int c) {
    bool slash = special_slash(c);
    if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
      if (is_double_dot(buffer_)) {
        shorten_path(url_);
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot(buffer_) && !slash) {
        url_.path.emplace_back();
      } else if (!is_single_dot(buffer_)) {
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
        url_.path.push_back(std::move(buffer_));
      }
      // The push may have moved the buffer out, and clearing gives it a known empty value again.
      buffer_.clear();
      if (c == '?') {
        url_.query = std::string();
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment = std::string();
        state_ = State::kFragment;
      }
      return {};
    }
    const bool is_special = special();
    // When a setter runs this state, "?" and "#" stay in the run and the path set escapes them to
    // "%3F" and "%23".
    const bool ends_at_query = !override_;
    append_percent_encoded(buffer_, take_run(run_end([is_special, ends_at_query](unsigned char b) {
                             return b == '/' || (b == '\\' && is_special) || (ends_at_query && (b == '?' || b == '#'));
                           })),
                           PercentEncodeSet::kPath);
    return {};
  }

  // No segments or dots are interpreted here, and spaces are kept because the control set does not
  // include them.
  Status opaque_path(int c) {
    if (c == '?') {
      url_.query = std::string();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment = std::string();
      state_ = State::kFragment;
    } else if (c != kEof) {
      append_percent_encoded(url_.path[0], take_run(run_end([](unsigned char b) { return b == '?' || b == '#'; })),
                             PercentEncodeSet::kC0Control);
    }
    return {};
  }

  Status query(int c) {
    if ((!override_ && c == '#') || c == kEof) {
      // Special schemes also escape the single quote.
      auto set = special() ? PercentEncodeSet::kSpecialQuery : PercentEncodeSet::kQuery;
      if (!url_.query) url_.query = std::string();
      append_percent_encoded(*url_.query, buffer_, set);
      buffer_.clear();
      if (c == '#') {
        url_.fragment = std::string();
        state_ = State::kFragment;
      }
      return {};
    }
    const bool ends_at_fragment = !override_;
    // With a setter nothing stops the run, so a "#" in the value is later escaped to "%23" instead
    // of starting a fragment.
    buffer_ += take_run(run_end([ends_at_fragment](unsigned char b) { return ends_at_fragment && b == '#'; }));
    return {};
  }

  Status fragment(int c) {
    if (c != kEof) {
      // The states that lead here set url_.fragment first, so the optional holds a value. The rest
      // of the input is taken whole, further "#" bytes included.
      append_percent_encoded(*url_.fragment, take_run(input_.size()), PercentEncodeSet::kFragment);
    }
    return {};
  }

  // take_run and remaining return views into this string, so it must not change while the parser
  // runs.
  std::string input_;
  // Filled in as parsing goes, so after a failure it may hold some fields of the rejected input.
  // Callers pass a URL they can discard.
  Url& url_;
  std::optional<State> override_;
  State state_;
  // Signed, because a state may step back from position 0 to -1 before the loop adds one.
  std::ptrdiff_t pointer_ = 0;
  // States empty it before handing over, with two exceptions: scheme_start passes on the first
  // letter, and file_host passes on a drive letter.
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// file is special but has no default port, so it gives nullopt like an unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostname() const { return host.value_or(std::string()); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::host_port() const {
  if (!host) return {};
  return port ? *host + ":" + std::to_string(*port) : *host;
}

// The "/." that href() may write before the path is not part of this result.
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

// A query that is present but empty gives "" here, although href() still writes its "?". The same
// holds for hash() and "#".
std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

std::string Url::href() const {
  // Only an estimate for the reserve; the 16 leaves room for separators and the port.
  std::size_t size = scheme.size() + username.size() + password.size() + 16;
  if (host) size += host->size();
  for (const auto& segment : path) size += segment.size() + 1;
  if (query) size += query->size() + 1;
  if (fragment) size += fragment->size() + 1;
  std::string out;
  out.reserve(size);
  out += scheme;
  out += ':';
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of a host-less path from reading as a host.
    out += "/.";
  }
  if (opaque_path) {
    if (!path.empty()) out += path[0];
  } else {
    for (const auto& segment : path) {
      out += '/';
      out += segment;
    }
  }
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

namespace {

// The bytes of a plain host, as a table: every byte is looked up.
constexpr auto kPlainHostBytes =
    byte_table([](unsigned char b) { return is_ascii_alnum(b) || b == '-' || b == '_' || b == '.'; });

// "%" is refused although most sets would keep it, since escaped dots such as "%2e" need the
// parser's dot handling.
bool keeps_every_byte(std::string_view text, PercentEncodeSet set) {
  for (char c : text) {
    if (c == '%' || in_percent_encode_set(static_cast<unsigned char>(c), set)) return false;
  }
  return true;
}

// The first of "/", "?" and "#" (`with_slash`) or of "?" and "#".
std::size_t find_part_end(std::string_view text, bool with_slash) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '?' || text[i] == '#' || (with_slash && text[i] == '/')) return i;
  }
  return std::string_view::npos;
}

void lower_in_place(std::string& text) {
  for (char& c : text) c = lower(static_cast<unsigned char>(c));
}

// Most URLs read by the program have one plain form, which gives the same
// fields as the parser without going through its states: visible ASCII
// without "\\"; a special scheme other than file, then "//" and no third
// slash; at most one "@", with at most one ":" before it; a host of
// letters, digits, "-", "_" and "." without "xn--", whose last label starts
// with a letter (so it is no IPv4 address); a port of at most five digits;
// and path, query and fragment bytes that their percent-encode sets keep,
// no "%" and no dot segment. Anything else: nullopt, and the parser reads it.
std::optional<Url> parse_plain_url(std::string_view input) {
  if (input.empty() || !is_ascii_alpha(static_cast<unsigned char>(input[0]))) return std::nullopt;
  for (char c : input) {
    // Where char is signed, non-ASCII bytes are negative and caught by the first test; where it is
    // unsigned, the second catches them. What passes is ASCII, so this route needs no UTF-8 check,
    // trimming or removal of tabs.
    if (c <= ' ' || c >= 0x7F || c == '\\') return std::nullopt;
  }
  Url url;
  std::size_t colon = input.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  for (char c : input.substr(0, colon)) {
    if (!is_scheme_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  url.scheme = input.substr(0, colon);
  lower_in_place(url.scheme);
  if (!url.is_special() || url.scheme == "file" || input.substr(colon + 1, 2) != "//") return std::nullopt;
  std::string_view rest = input.substr(colon + 3);
  if (rest.empty() || rest[0] == '/') return std::nullopt;

  std::size_t authority_end = find_part_end(rest, true);
  // With no delimiter authority_end is npos, and substr then takes everything.
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    std::string_view credentials = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::size_t separator = credentials.find(':');
    std::string_view username = credentials.substr(0, separator);
    std::string_view password =
        separator == std::string_view::npos ? std::string_view() : credentials.substr(separator + 1);
    if (password.find(':') != std::string_view::npos || !keeps_every_byte(username, PercentEncodeSet::kUserinfo) ||
        !keeps_every_byte(password, PercentEncodeSet::kUserinfo)) {
      return std::nullopt;
    }
    url.username = username;
    url.password = password;
  }

  std::size_t port_colon = authority.find(':');
  std::string_view host = authority.substr(0, port_colon);
  // One trailing dot is set aside, so "example.com." is judged by "com". If there is no dot, rfind
  // gives npos and adding 1 wraps to 0, which keeps the whole host.
  std::string_view last_label = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
  last_label = last_label.substr(last_label.rfind('.') + 1);
  if (host.empty() ||
      !std::all_of(host.begin(), host.end(), [](char c) { return kPlainHostBytes[static_cast<unsigned char>(c)]; }) ||
      last_label.empty() || !is_ascii_alpha(static_cast<unsigned char>(last_label[0]))) {
    return std::nullopt;
  }
  std::string& lowered = url.host.emplace(host);
  lower_in_place(lowered);
  // Searched after lower-casing so that "XN--" is found too; such labels need the IDNA checks in
  // parse_host.
  if (lowered.find("xn--") != std::string::npos) return std::nullopt;
  if (port_colon != std::string_view::npos) {
    std::string_view digits = authority.substr(port_colon + 1);
    // Five digits cannot overflow `value`. A longer port such as "000080" may still be valid, so
    // it is left to the parser.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); })) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char d : digits) value = value * 10 + static_cast<std::uint32_t>(d - '0');
    if (value > 65535) return std::nullopt;
    if (!digits.empty() && default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
  }

  std::size_t path_end = find_part_end(rest, false);
  std::string_view path = rest.substr(0, path_end);
  rest = path_end == std::string_view::npos ? std::string_view() : rest.substr(path_end);
  if (!keeps_every_byte(path, PercentEncodeSet::kPath)) return std::nullopt;
  if (path.empty()) path = "/";
  // `start` may equal the size, which yields the empty segment after a trailing slash: "/a/" gives
  // "a" and "", and "/" gives a single "".
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    if (segment == "." || segment == "..") return std::nullopt;
    url.path.emplace_back(segment);
    start = slash + 1;
  }
  if (rest.starts_with('?')) {
    std::size_t hash = rest.find('#');
    // `hash` counts from the "?", so the length is one less: in "?a=1#top" it is 4, and three
    // bytes give "a=1".
    std::string_view query = rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1);
    if (!keeps_every_byte(query, PercentEncodeSet::kSpecialQuery)) return std::nullopt;
    url.query = std::string(query);
    rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
  }
  if (rest.starts_with('#')) {
    std::string_view fragment = rest.substr(1);
    if (!keeps_every_byte(fragment, PercentEncodeSet::kFragment)) return std::nullopt;
    url.fragment = std::string(fragment);
  }
  return url;
}

}  // namespace

// The shortcut's nullopt means undecided, not invalid; only the full parser reports an error.
Result<Url> parse_url(std::string_view input) {
  if (std::optional<Url> plain = parse_plain_url(input)) return std::move(*plain);
  return parse_url_without_shortcut(input);
}

Result<Url> parse_url_without_shortcut(std::string_view input) {
  // Checked up front, so the parser can work byte by byte.
  if (!is_valid_utf8(input)) return fail(kInvalidUrl);
  Url url;
  Parser parser(preprocess(input, true), url, std::nullopt);
  auto status = parser.run();
  if (!status) return fail(status.error());
  return url;
}

void strip_trailing_spaces_from_opaque_path(Url& url) {
  // Without a query or fragment after it, a trailing space would be lost
  // on the next parse; drop it now so the URL reads back as itself.
  if (!url.opaque_path || url.query || url.fragment || url.path.empty()) return;
  std::string& path = url.path[0];
  while (!path.empty() && path.back() == ' ') path.pop_back();
}

// Opaque paths cannot be replaced, and an invalid value leaves the URL as it was. The path is
// cleared first because the parser appends segments to what it finds.
void set_pathname(Url& url, std::string_view value) {
  if (url.opaque_path || !is_valid_utf8(value)) return;
  Url updated = url;
  updated.path.clear();
  Parser parser(preprocess(value, false), updated, State::kPathStart);
  if (parser.run()) url = std::move(updated);
}

void set_password(Url& url, std::string_view value) {
  // Without a non-empty host there is no place for credentials, and file URLs do not take them, so
  // the call does nothing.
  if (!url.host || url.host->empty() || url.scheme == "file") return;
  if (!is_valid_utf8(value)) return;
  url.password = percent_encode(value, PercentEncodeSet::kUserinfo);
}

void set_search(Url& url, std::string_view value) {
  if (!is_valid_utf8(value)) return;
  if (value.empty()) {
    url.query.reset();
    strip_trailing_spaces_from_opaque_path(url);
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  Url updated = url;
  // The query state appends to an existing query, so the old text must be cleared first.
  updated.query = std::string();
  Parser parser(preprocess(value, false), updated, State::kQuery);
  if (parser.run()) url = std::move(updated);
}

}  // namespace lumivane::url
