#include "core/deep_link.h"

#include <string>

#include "core/deep_link_check.h"
#include "support/sha256.h"

namespace lumivane {
namespace {

bool is_repeat(const IncomingState& incoming, const std::string& hash, std::chrono::steady_clock::time_point now) {
  return incoming.last && incoming.last->first == hash && now - incoming.last->second < kDeepLinkRepeatWindow;
}

}  // namespace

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
