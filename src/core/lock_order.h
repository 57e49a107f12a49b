// The lock order of AppState: the operation lock, then the deep-link intake
// mutex, then one group mutex; and a command that runs at once (on the
// window's thread) never waits for the operation lock. Test builds check both
// on every lock taken and end the process at the first violation, naming it;
// released builds do nothing here.
#pragma once

namespace lumivane {

enum class LockRank { unranked = -1, operation = 0, incoming = 1, group = 2 };

namespace lock_order {

#if defined(LUMIVANE_TEST_HOOKS)
// Before waiting for a lock of this rank: ends the process when this thread
// already holds one of the same or a later rank.
void before_lock(LockRank rank);
void acquired(LockRank rank);
void released(LockRank rank);
void enter_at_once();
void leave_at_once();
#else
inline void before_lock(LockRank) {}
inline void acquired(LockRank) {}
inline void released(LockRank) {}
inline void enter_at_once() {}
inline void leave_at_once() {}
#endif

// Marks the running command as one that runs at once, for its lifetime.
class AtOnceScope {
 public:
  AtOnceScope() { enter_at_once(); }
  ~AtOnceScope() { leave_at_once(); }
  AtOnceScope(const AtOnceScope&) = delete;
  AtOnceScope& operator=(const AtOnceScope&) = delete;
};

}  // namespace lock_order
}  // namespace lumivane
