// A URL as the URL Standard (WHATWG) parses and serialises it.
//
// Subset: absolute URLs only (no base URL), UTF-8 only. Special schemes
// (http, https, ws, wss, ftp, file) get host parsing (lower-casing, IDNA via
// libidn2, IPv4 and IPv6 forms), default-port removal, "\" as "/" and
// dot-segment removal; other schemes ("lumivane://configure/codex?...") keep
// an opaque host and their path as written, apart from dot segments.
//
//   parse_url(text) -> Result<Url>
//       Leading/trailing C0 controls and spaces are dropped and tabs and line
//       breaks removed before parsing, as browsers do. Invalid UTF-8 fails.
//       The failure message is internal ("invalid URL"): callers show their
//       own message.
//   Url fields hold the parsed, already percent-encoded components:
//       scheme        lower-case, without ":"
//       username, password  percent-encoded, "" when absent
//       host          serialised ("example.com", "127.0.0.1", "[::1]"); "" for
//                     "file:///x"; nullopt when the URL has no host at all
//       port          nullopt when absent or equal to the scheme's default
//       opaque_path   true for "mailto:x"-like URLs; path then has one item
//       path          the path segments ("/a/b" -> {"a","b"})
//       query         without "?"; "" for a bare "?"; nullopt when none
//       fragment      without "#"; "" for a bare "#"; nullopt when none
//   The getters give what the browser's URL object gives: href(), protocol()
//   ("https:"), host_port() (the `host` getter: "h:8080"), hostname(),
//   port_text() ("" or "8080"), pathname(), search() ("" or "?q"), hash().
//   set_pathname / set_password / set_search behave like the URL object's
//   setters of the same names (set_search("") removes the query).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lumivane::url {

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  std::string href() const;
  std::string protocol() const;
  std::string host_port() const;
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  friend bool operator==(const Url&, const Url&) = default;
};

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, or nullopt (file and other schemes).
std::optional<std::uint16_t> default_port(std::string_view scheme);

Result<Url> parse_url(std::string_view input);
// The same through the parser's states alone, never the shortcut for plain
// URLs; exposed for the test that compares the two.
Result<Url> parse_url_without_shortcut(std::string_view input);

void set_pathname(Url& url, std::string_view value);
void set_password(Url& url, std::string_view value);
void set_search(Url& url, std::string_view value);
// After the query or fragment of "a:b ?q" is removed: drops the trailing
// spaces of an opaque path (the setters call it; exposed for query rewrites).
void strip_trailing_spaces_from_opaque_path(Url& url);

}  // namespace lumivane::url
