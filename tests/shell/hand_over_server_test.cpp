// The single-instance server under a slow sender: the main loop keeps
// running, a real later start is served meanwhile, and the trickling sender
// is cut off at the overall limit without being acknowledged.
#include "shell/hand_over_server.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "platform/unique_fd.h"

namespace lumivane::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

UniqueFd connect_to(const fs::path& socket_path) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  return fd;
}

// Sends "[" and then a space about every 300 ms, never finishing, until the
// other side closes (true) or 10 s have passed (false). Any byte read back
// would be an acknowledgement.
struct SlowSender {
  std::atomic<bool> cut{false};
  std::atomic<bool> acknowledged{false};
  std::atomic<int> sent{0};

  bool run(const fs::path& socket_path) {
    UniqueFd fd = connect_to(socket_path);
    if (!fd) return false;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    for (char byte = '['; Clock::now() < give_up; byte = ' ') {
      if (send(fd.get(), &byte, 1, MSG_NOSIGNAL) != 1) break;
      ++sent;
      pollfd entry{fd.get(), POLLIN, 0};
      if (poll(&entry, 1, 300) == 1) {
        char back = 0;
        if (recv(fd.get(), &back, 1, 0) == 1) acknowledged = true;
        break;
      }
    }
    cut = Clock::now() < give_up;
    return cut;
  }
};

TEST(HandOverServer, SlowSenderNeitherBlocksTheLoopNorOtherStarts) {
  testing::TempDir temp;
  auto claim = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(claim.has_value()) << claim.error();
  GMainContext* context = g_main_context_new();

  struct Delivered {
    std::vector<std::string> args;
    bool slow_sender_still_connected = false;
  };
  std::vector<Delivered> delivered;
  SlowSender slow;
  {
    HandOverServer server(std::move(std::get<InstanceListener>(*claim)), context,
                          [&](std::vector<std::string> args) {
                            delivered.push_back({std::move(args), !slow.cut.load()});
                          });
    auto slow_done = std::async(std::launch::async, [&] { return slow.run(temp.path() / "lumivane.sock"); });
    while (slow.sent.load() < 2 && slow_done.wait_for(milliseconds(10)) != std::future_status::ready) {
    }
    ASSERT_GE(slow.sent.load(), 2) << "the slow sender could not connect";
    // A real later start, while the slow one still trickles.
    const std::vector<std::string> argv = {"lumivane", "lumivane://configure/codex?a=1"};
    auto later = std::async(std::launch::async, [&] { return claim_single_instance(temp.path(), argv); });

    // The loop is turned here, as the window's would be, with a probe that
    // notes the longest time it went unserved.
    auto last_tick = Clock::now();
    Clock::duration longest_gap{};
    GSource* probe = g_timeout_source_new(20);
    struct Probe {
      Clock::time_point* last;
      Clock::duration* longest;
    } probe_data{&last_tick, &longest_gap};
    g_source_set_callback(
        probe,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Probe*>(data);
          const auto now = Clock::now();
          *p->longest = std::max(*p->longest, now - *p->last);
          *p->last = now;
          return G_SOURCE_CONTINUE;
        },
        &probe_data, nullptr);
    g_source_attach(probe, context);
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < until &&
           (delivered.empty() || slow_done.wait_for(milliseconds(0)) != std::future_status::ready)) {
      g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(probe);
    g_source_unref(probe);

    auto handed = later.get();
    ASSERT_TRUE(handed.has_value()) << handed.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].args, argv);
    EXPECT_TRUE(delivered[0].slow_sender_still_connected);
    EXPECT_TRUE(slow_done.get()) << "the slow sender was never cut off";
    EXPECT_FALSE(slow.acknowledged.load());
    // Nothing waited on the loop: it turned the whole time.
    EXPECT_LT(longest_gap, std::chrono::seconds(1));
  }
  g_main_context_unref(context);
}

}  // namespace
}  // namespace lumivane::shell
