/*
 * Exercises the locks around the application state: when a mutex becomes poisoned, how guards
 * behave when moved, and in which order locks may be taken. lock_state gives a result that holds
 * either a guard or an error, while the operation lock hands out its guard directly. The permitted
 * order is operation lock, deep-link intake mutex, then a single group mutex; the sign-in slot
 * stands outside it. Breaking the order ends the process, so those cases run as death tests and
 * need LUMIVANE_TEST_HOOKS.
 */
#include "core/state_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/app_state.h"
#include "core/command_table.h"
#include "core/fake_host.h"

namespace lumivane {
namespace {

// The exception destroys the guard while the stack unwinds, and that is what marks the mutex: the
// value may be half changed, so later callers get an error instead of the 2.
TEST(StateMutex, AHolderThatFailsMidwayPoisonsTheMutexForEveryLaterCaller) {
  StateMutex<int> mutex(1);
  try {
    auto guard = lock_state(mutex);
    ASSERT_TRUE(guard);
    **guard = 2;  // half done
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.is_poisoned());
  // Two attempts, because a refused lock must neither clear the mark nor keep the mutex locked.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = lock_state(mutex);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "操作未完成，请重新打开应用。");
  }
  // The failed lock released the mutex: another thread is not blocked.
  std::thread other([&] { EXPECT_FALSE(lock_state(mutex)); });
  // Would hang if a refused attempt above had left the mutex locked.
  other.join();
}

// Four threads add 1 a thousand times each, so 4000 at the end means that no update was lost.
TEST(StateMutex, AnOrdinaryHolderLeavesItUsableAndExcludesOthers) {
  StateMutex<int> mutex(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        auto guard = lock_state(mutex);
        ASSERT_TRUE(guard);
        // Reading and writing are separate steps, so two threads inside together could both see
        // the same number and lose one addition.
        int seen = **guard;
        **guard = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(mutex.is_poisoned());
  auto guard = lock_state(mutex);
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 4000);
}

// After the move the result still holds an emptied guard. Its destructor runs after that of moved
// and must neither unlock a second time nor poison the mutex.
TEST(StateMutex, AGuardMovedOutOfItsCriticalSectionDoesNotPoison) {
  StateMutex<int> mutex(0);
  {
    auto guard = lock_state(mutex);
    ASSERT_TRUE(guard);
    auto moved = std::move(*guard);
    *moved = 5;
  }
  EXPECT_FALSE(mutex.is_poisoned());
  auto guard = lock_state(mutex);
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 5);
}

// Each of the 4 threads takes the lock 20 times and sleeps while holding it, which gives the
// others time to get in if the lock let them. The total must be 80.
TEST(OperationLock, OneHolderAtATimeAcrossWaits) {
  OperationLock<int> lock(0);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        auto held = lock.lock();
        // Counts this holder too, so a value above 1 means that two were inside together.
        int now = ++inside;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a wait while held
        ++*held;
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(*lock.lock(), 80);
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

#if defined(LUMIVANE_TEST_HOOKS)
// EXPECT_DEATH runs its block in a child process, so the locks taken there never touch this state
// and it can serve three cases.
TEST(LockOrderDeathTest, LocksTakenOutOfOrderEndTheProcess) {
  testing::FakeHost host;
  AppState state(CodexState{}, ClaudeState{}, "/nonexistent", CodexRuntimeState{}, host, host);
  EXPECT_DEATH(
      {
        auto group = lock_state(state.codex);
        auto incoming = lock_incoming_state(state.incoming);
      },
      "taking the deep-link intake mutex while holding a group mutex");
  EXPECT_DEATH(
      {
        auto codex = lock_state(state.codex);
        auto claude = lock_state(state.claude);
      },
      "taking a group mutex while holding a group mutex");
  EXPECT_DEATH(
      {
        auto incoming = lock_incoming_state(state.incoming);
        auto runtime = state.runtime.lock();
      },
      "taking the operation lock while holding the deep-link intake mutex");
}

// Takes the lock and drops it on return, so what differs between the two dispatches below is the
// mode alone.
Result<Json> waits_for_the_operation_lock(AppState* state, const CommandArgs&) {
  auto runtime = state->runtime.lock();
  return Json(nullptr);
}

TEST(LockOrderDeathTest, ACommandThatRunsAtOnceNeverWaitsForTheOperationLock) {
  testing::FakeHost host;
  AppState state(CodexState{}, ClaudeState{}, "/nonexistent", CodexRuntimeState{}, host, host);
  // As a task it may.
  const CommandEntry task{"fake", CommandMode::task, waits_for_the_operation_lock};
  bool answered = false;
  dispatch_entry(state, task, Json::object(), [&](Result<Json>) { answered = true; });
  // Must come before answered is read: the task may run on another thread, and its callback refers
  // to this local variable.
  state.tasks.wait_idle();
  EXPECT_TRUE(answered);
  const CommandEntry at_once{"fake", CommandMode::at_once, waits_for_the_operation_lock};
  // Nobody holds the lock here, so the process ends because of the command's mode and not because
  // of a real wait.
  EXPECT_DEATH(dispatch_entry(state, at_once, Json::object(), [](Result<Json>) {}),
               "taking the operation lock in a command that runs at once");
}
#endif

TEST(LockOrder, TheDocumentedOrderAndSequentialLocksAreFine) {
  testing::FakeHost host;
  AppState state(CodexState{}, ClaudeState{}, "/nonexistent", CodexRuntimeState{}, host, host);
  {
    auto runtime = state.runtime.lock();
    auto incoming = lock_incoming_state(state.incoming);
    ASSERT_TRUE(incoming);
    auto codex = lock_state(state.codex);
    ASSERT_TRUE(codex);
    auto cancel = lock_state(state.sign_in_cancel);  // outside the order
    ASSERT_TRUE(cancel);
  }
  // Moves the guard in each round: if the order check still counted a moved guard as held, the
  // next round would end the process.
  for (int i = 0; i < 3; ++i) {
    auto codex = lock_state(state.codex);
    ASSERT_TRUE(codex);
    auto moved = std::move(*codex);
  }
  {
    auto claude = lock_state(state.claude);
    ASSERT_TRUE(claude);
  }
  auto runtime_moved = state.runtime.lock();
  auto runtime_again = std::move(runtime_moved);
}

}  // namespace
}  // namespace lumivane
