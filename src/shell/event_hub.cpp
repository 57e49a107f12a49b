/*
 * Keeps a locked list of page subscriptions and turns each emitted event into one message per
 * matching listener, passed to the sink.
 */
#include "shell/event_hub.h"

#include <algorithm>

namespace lumivane::shell {

int64_t EventHub::listen(std::string_view window, std::string event, int64_t channel) {
  std::lock_guard lock(mutex_);
  int64_t id = next_id_++;
  listeners_.push_back({std::string(window), std::move(event), id, channel});
  return id;
}

void EventHub::unlisten(std::string_view window, std::string_view event, int64_t id) {
  std::lock_guard lock(mutex_);
  // Window and event must match too, so an id held by another window removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.window == window && l.event == event && l.id == id;
  });
}

void EventHub::forget_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

void EventHub::emit(std::string_view event, const Json& payload, const std::string* window) {
  // Matches are copied under the lock and sent after its release: a sink that called back into the
  // hub would otherwise deadlock on the non-recursive mutex.
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& l : listeners_) {
      if (l.event == event && (window == nullptr || l.window == *window)) targets.push_back(l);
    }
  }
  for (const Listener& l : targets) {
    Json message = Json::object();
    message["event"] = std::string(event);
    message["payload"] = payload;
    message["id"] = l.id;
    sink_.send(l.window, l.channel, message);
  }
}

}  // namespace lumivane::shell
