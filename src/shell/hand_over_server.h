// Serves the hand-overs of later starts without ever blocking the window's
// main loop: a thread waits for connections, each connection is read on a
// thread of its own within kHandOverLimit, and only a complete argument list
// reaches the main loop, where `deliver` runs. A sender that trickles its
// bytes is cut off at the limit and delays nobody else.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/unique_fd.h"

namespace lumivane::shell {

class HandOverServer {
 public:
  using Deliver = std::function<void(std::vector<std::string>)>;

  // `context` is the loop `deliver` runs on (nullptr: the default one).
  HandOverServer(InstanceListener listener, GMainContext* context, Deliver deliver);
  // Stops taking connections and waits for the readers still running.
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

  struct Shared;

 private:
  InstanceListener listener_;
  std::shared_ptr<Shared> shared_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::thread acceptor_;
};

}  // namespace lumivane::shell
