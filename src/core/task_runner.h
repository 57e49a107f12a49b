// Runs the commands that run as tasks, each on a thread of its own: a task
// may wait on the operation lock, a dialog, a child process or the network
// for minutes, and a bounded pool would let such waits starve the others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace lumivane {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // Waits for the running tasks: they may use whatever owns the runner.
  ~TaskRunner();

  // Starts the task at once. A thread that cannot be started ends the
  // process (an internal fault).
  void spawn(std::function<void()> task);

  // Blocks until no task runs.
  void wait_idle();
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace lumivane
