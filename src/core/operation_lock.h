// The operation lock: one holder at a time, which may keep it across waits
// for the network, a child process or a dialog. It guards the runtime state.
// The holder is a task thread and releases it on that same thread. It is
// taken before the deep-link intake and before any group mutex, never after.
#pragma once

#include <mutex>
#include <utility>

#include "core/lock_order.h"

namespace lumivane {

template <class T>
class OperationLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : lock_(std::move(other.lock_)), value_(std::exchange(other.value_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (value_ != nullptr) lock_order::released(LockRank::operation);
    }

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class OperationLock;
    Guard(std::mutex& mutex, T& value)
        : lock_((lock_order::before_lock(LockRank::operation), mutex)), value_(&value) {
      lock_order::acquired(LockRank::operation);
    }
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  explicit OperationLock(T value = T()) : value_(std::move(value)) {}
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;

  // Waits without a time-out.
  Guard lock() { return Guard(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace lumivane
