/*
 * An acceptor thread polls the listening socket together with a stop pipe and gives each accepted
 * connection to a detached reader thread, which posts the finished arguments to the GLib context.
 * Readers hold Shared through a shared_ptr and touch nothing else of the server. The acceptor
 * raises the reader count and each reader lowers its own, so the destructor must end the acceptor
 * first; from then on the count can only fall, and waiting for zero is final.
 */
#include "shell/hand_over_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace lumivane::shell {

struct HandOverServer::Shared {
  GMainContext* context = nullptr;
  Deliver deliver;
  // Guards `readers` alone; `context` and `deliver` are set before the acceptor thread starts and
  // are not written afterwards.
  std::mutex mutex;
  std::condition_variable idle;
  int readers = 0;
};

namespace {

// Messages never carry the arguments: links hold keys.
void report(const std::string& message) {
  std::fprintf(stderr, "Lumivane: %s\n", message.c_str());
  std::fflush(stderr);
}

void post_to_loop(const std::shared_ptr<HandOverServer::Shared>& shared, std::vector<std::string> args) {
  struct Delivery {
    std::shared_ptr<HandOverServer::Shared> shared;
    std::vector<std::string> args;
  };
  // GLib runs the second lambda once the callback is done with, which frees the Delivery and its
  // hold on Shared.
  g_main_context_invoke_full(
      shared->context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* delivery = static_cast<Delivery*>(data);
        delivery->shared->deliver(std::move(delivery->args));
        return G_SOURCE_REMOVE;
      },
      new Delivery{shared, std::move(args)}, [](gpointer data) { delete static_cast<Delivery*>(data); });
}

void read_connection(std::shared_ptr<HandOverServer::Shared> shared, UniqueFd connection) {
  auto args = read_hand_over(connection, std::chrono::steady_clock::now() + kHandOverLimit);
  connection.reset();
  if (args) {
    post_to_loop(shared, std::move(*args));
  } else {
    report(args.error());
  }
  // Counted down only after the post or the report, so the destructor's wait covers those too.
  std::lock_guard lock(shared->mutex);
  --shared->readers;
  shared->idle.notify_all();
}

void accept_loop(const InstanceListener& listener, int stop, const std::shared_ptr<HandOverServer::Shared>& shared) {
  while (true) {
    pollfd entries[2] = {{listener.fd(), POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      report("the single-instance socket cannot be watched");
      return;
    }
    // Looked at before the listener, so waiting connections cannot put off a stop.
    if (entries[1].revents != 0) return;
    if (entries[0].revents == 0) continue;
    auto connection = listener.accept_connection();
    if (!connection) {
      report(connection.error());
      continue;
    }
    {
      // Counted before the thread exists: a reader that has not run yet is already visible to the
      // destructor.
      std::lock_guard lock(shared->mutex);
      ++shared->readers;
    }
    std::thread(read_connection, shared, std::move(*connection)).detach();
  }
}

}  // namespace

HandOverServer::HandOverServer(InstanceListener listener, GMainContext* context, Deliver deliver)
    : listener_(std::move(listener)), shared_(std::make_shared<Shared>()) {
  shared_->context = context;
  shared_->deliver = std::move(deliver);
  int ends[2];
  // Without the pipe no acceptor is started, and the destructor finds nothing to join.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report("the single-instance server cannot start");
    return;
  }
  stop_read_ = UniqueFd(ends[0]);
  stop_write_ = UniqueFd(ends[1]);
  acceptor_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "hand-over");
    accept_loop(listener_, stop_read_.get(), shared_);
  });
}

HandOverServer::~HandOverServer() {
  if (acceptor_.joinable()) {
    const char byte = 0;
    (void)!write(stop_write_.get(), &byte, 1);
    acceptor_.join();
  }
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [&] { return shared_->readers == 0; });
}

}  // namespace lumivane::shell
