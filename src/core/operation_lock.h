// The operation lock: one holder at a time, which may keep it across waits
// for the network, a child process or a dialog. It guards the runtime state.
// The holder is a task thread and releases it on that same thread. It is
// taken before the deep-link intake and before any group mutex, never after.
#pragma once

#include <mutex>

namespace lumivane {

template <class T>
class OperationLock {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class OperationLock;
    Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <class... Args>
  explicit OperationLock(Args&&... args) : value_(std::forward<Args>(args)...) {}
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;

  // Waits without a time-out.
  Guard lock() { return Guard(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace lumivane
