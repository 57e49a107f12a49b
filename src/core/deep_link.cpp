/*
 * Picks links of the lumivane scheme out of command-line arguments and takes an incoming link into
 * the shared state. Under the intake lock a link is hashed, compared with the last one taken, then
 * recorded and checked; the front end is told after the lock is released. For the comparison only
 * the last link's hash and time are kept, not its text.
 */
#include "core/deep_link.h"

#include <string>

#include "core/deep_link_check.h"
#include "support/sha256.h"
#include "support/url/url.h"

namespace lumivane {
namespace {

bool is_repeat(const IncomingState& incoming, const std::string& hash, std::chrono::steady_clock::time_point now) {
  return incoming.last && incoming.last->first == hash && now - incoming.last->second < kDeepLinkRepeatWindow;
}

// What the URL parser ignores: tabs and newlines anywhere, control
// characters and spaces at the start.
bool starts_with_our_scheme(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (kept.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    kept.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    // Nine characters are the length of "lumivane:", so the rest of a long argument is not copied.
    if (kept.size() == 9) break;
  }
  return kept == "lumivane:";
}

}  // namespace

bool is_deep_link_argument(std::string_view argument) {
  auto parsed = url::parse_url(argument);
  if (parsed) return parsed->scheme == "lumivane";
  // Not taken in, but it may still carry a key.
  return starts_with_our_scheme(argument);
}

std::vector<std::string> deep_links_in_arguments(const std::vector<std::string>& argv) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    auto parsed = url::parse_url(argv[i]);
    if (parsed && parsed->scheme == "lumivane") links.push_back(parsed->href());
  }
  return links;
}

void handle_deep_link(AppState& state, std::string_view link) {
  handle_deep_link(state, link, std::chrono::steady_clock::now());
}

void handle_deep_link(AppState& state, std::string_view link, std::chrono::steady_clock::time_point now) {
  {
    auto incoming = lock_incoming_state(state.incoming);
    if (incoming) {
      std::string hash = sha256_hex(link);
      // A repeat leaves the stored time alone, so the window runs from the last link taken: copies
      // at 0, 1.5 and 2.5 s are taken, dropped and taken.
      if (is_repeat(**incoming, hash, now)) return;
      (*incoming)->last.emplace(std::move(hash), now);
      ++(*incoming)->sequence;
      (*incoming)->pending = check_deep_link(link);
    }
  }
  state.events.emit("incoming-changed", Json());
  state.events.show_and_focus("main");
}

}  // namespace lumivane
