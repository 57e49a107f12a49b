// Event subscriptions of the pages: each listener is a channel of a window.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace lumivane::shell {

// Delivers a message to a page's channel; callable from any thread.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void send(std::string_view window, int64_t channel, const Json& message) = 0;
};

class EventHub {
 public:
  explicit EventHub(ChannelSink& sink) : sink_(sink) {}

  // Answers the listener's id.
  int64_t listen(std::string_view window, std::string event, int64_t channel);
  void unlisten(std::string_view window, std::string_view event, int64_t id);
  // A new page in the window: its channels start over, so the old
  // subscriptions must not reach them.
  void forget_window(std::string_view window);
  // Every listener of the event, or only those of one window.
  void emit(std::string_view event, const Json& payload, const std::string* window = nullptr);

 private:
  struct Listener {
    std::string window;
    std::string event;
    int64_t id;
    int64_t channel;
  };
  ChannelSink& sink_;
  std::mutex mutex_;
  int64_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace lumivane::shell
