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

}  // namespace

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
