/*
 * Keeps per-thread counts of held ranks and aborts the process when a lock is about to be taken
 * out of order. before_lock must run ahead of the wait, so that a wrong order is named instead of
 * hanging; acquired and released keep the counts it reads.
 */
#include "core/lock_order.h"

#if defined(LUMIVANE_TEST_HOOKS)

#include <cstdio>
#include <cstdlib>

namespace lumivane::lock_order {
namespace {

constexpr int kRanks = 3;
// Indexed by rank value, so the order must match LockRank.
constexpr const char* kNames[kRanks] = {"the operation lock", "the deep-link intake mutex", "a group mutex"};

thread_local int held[kRanks] = {0, 0, 0};
thread_local int at_once = 0;

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "lock order violated: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void before_lock(LockRank rank) {
  const int wanted = static_cast<int>(rank);
  if (wanted < 0) return;
  if (rank == LockRank::operation && at_once > 0) {
    violated("taking the operation lock in a command that runs at once");
  }
  // Holding rank 2 and wanting 1 aborts at r = 2; holding 0 and wanting 1 passes, as lower ranks
  // are not looked at.
  for (int r = wanted; r < kRanks; ++r) {
    if (held[r] > 0) {
      std::fprintf(stderr, "lock order violated: taking %s while holding %s\n", kNames[wanted], kNames[r]);
      std::fflush(stderr);
      std::abort();
    }
  }
}

void acquired(LockRank rank) {
  if (static_cast<int>(rank) >= 0) ++held[static_cast<int>(rank)];
}

void released(LockRank rank) {
  if (static_cast<int>(rank) >= 0) --held[static_cast<int>(rank)];
}

void enter_at_once() { ++at_once; }
void leave_at_once() { --at_once; }

}  // namespace lumivane::lock_order

#endif
