// A command body that throws (test build only) fails its call with the
// internal-fault message, leaves the group mutex it held poisoned, and the
// program goes on answering: at once and as a task.
#include <gtest/gtest.h>

#include "common/driver_session.h"
#include "core/dispatcher.h"
#include "core/state_mutex.h"

namespace lumivane {
namespace {

using testing::cmd;

TEST(ErrorBoundaryDriver, AThrowingBodyFailsItsCallPoisonsItsMutexAndTheProgramGoesOn) {
  testing::DriverHome home;
  testing::DriverRun run = home.run_lines({
      cmd("test_throw"),                           // at once, holding the Claude Code group
      cmd("backups", {{"tool", "claude"}}),
      cmd("test_throw_task"),                      // a task, holding the Codex group
      cmd("backups", {{"tool", "codex"}}),
      cmd("claude_desktop_status"),                // a group neither body held
  });
  const Json fault = {{"ok", false}, {"error", kInternalFaultMessage}};
  const Json poisoned = {{"ok", false}, {"error", kPoisonedStateMessage}};
  for (int id : {1, 3}) {
    ASSERT_TRUE(run.answers.contains(id)) << id;
    Json answer = run.answers[id];
    answer.erase("id");
    EXPECT_EQ(answer, fault) << id;
  }
  for (int id : {2, 4}) {
    ASSERT_TRUE(run.answers.contains(id)) << id;
    Json answer = run.answers[id];
    answer.erase("id");
    EXPECT_EQ(answer, poisoned) << id;
  }
  ASSERT_TRUE(run.answers.contains(5));
  EXPECT_EQ(run.answers[5]["ok"], true) << run.answers[5].dump();
}

}  // namespace
}  // namespace lumivane
