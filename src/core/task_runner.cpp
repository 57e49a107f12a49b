#include "core/task_runner.h"

#include <thread>
#include <utility>

namespace lumivane {

TaskRunner::~TaskRunner() { wait_idle(); }

void TaskRunner::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, task = std::move(task)]() mutable {
    // An exception must not end the process from a thread of its own; the
    // dispatcher answers its calls before this, so there is no one to tell.
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // release what the task holds before reporting idle
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::size_t TaskRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace lumivane
