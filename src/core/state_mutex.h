// The blocking mutexes of AppState. A holder that leaves its critical section
// by an exception leaves the mutex poisoned: the data may be half changed, so
// every later lock_state answers the poisoned message instead (and releases
// the mutex again at once).
#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "core/lock_order.h"
#include "support/result.h"

namespace lumivane {

inline constexpr const char* kPoisonedStateMessage = "操作未完成，请重新打开应用。";

template <class T>
class StateGuard;

template <class T>
class StateMutex {
 public:
  explicit StateMutex(T value = T(), LockRank rank = LockRank::unranked)
      : rank_(rank), value_(std::move(value)) {}
  StateMutex(const StateMutex&) = delete;
  StateMutex& operator=(const StateMutex&) = delete;

  bool is_poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  friend class StateGuard<T>;
  template <class U>
  friend Result<StateGuard<U>> lock_state(StateMutex<U>& mutex);

  mutable std::mutex mutex_;
  const LockRank rank_;
  bool poisoned_ = false;
  T value_;
};

// Holds the mutex; gives access to the guarded value. Movable, not copyable.
template <class T>
class StateGuard {
 public:
  StateGuard(StateGuard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)),
        lock_(std::move(other.lock_)),
        exceptions_(other.exceptions_) {}
  StateGuard& operator=(StateGuard&&) = delete;
  StateGuard(const StateGuard&) = delete;

  ~StateGuard() {
    if (owner_ == nullptr) return;
    if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    lock_order::released(owner_->rank_);
  }

  T& operator*() const { return owner_->value_; }
  T* operator->() const { return &owner_->value_; }

 private:
  template <class U>
  friend Result<StateGuard<U>> lock_state(StateMutex<U>& mutex);

  explicit StateGuard(StateMutex<T>& owner)
      : owner_((lock_order::before_lock(owner.rank_), &owner)),
        lock_(owner.mutex_),
        exceptions_(std::uncaught_exceptions()) {
    lock_order::acquired(owner.rank_);
  }

  StateMutex<T>* owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// Blocks until the mutex is free; the poisoned message when a holder failed.
template <class T>
Result<StateGuard<T>> lock_state(StateMutex<T>& mutex) {
  StateGuard<T> guard(mutex);
  if (mutex.poisoned_) return fail(kPoisonedStateMessage);
  return Result<StateGuard<T>>(std::move(guard));
}

}  // namespace lumivane
