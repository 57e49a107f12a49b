#include "core/dispatcher.h"

#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/command_table.h"
#include "core/lock_order.h"

namespace lumivane {

namespace {

// A success goes back as its JSON value, a failure as its message.
void respond_command_result(const CommandReply& reply, Result<Json> result) { reply(std::move(result)); }

// The error boundary of every command: no exception leaves a body. A state
// mutex held when it was thrown is poisoned while the stack unwinds here.
Result<Json> run_entry(AppState& state, const CommandEntry& entry, const Json& args, const std::string& window) {
  try {
    const CommandArgs decoded(entry.name, args, window);
    return entry.run(&state, decoded);
  } catch (...) {
    return fail(kInternalFaultMessage);
  }
}

}  // namespace

void dispatch_entry(AppState& state, const CommandEntry& entry, Json args, CommandReply reply, std::string window) {
  if (entry.mode == CommandMode::at_once) {
    const lock_order::AtOnceScope at_once;
    respond_command_result(reply, run_entry(state, entry, args, window));
    return;
  }
  // The task decodes its own arguments and answers when its body is done.
  state.tasks.spawn([&state, &entry, args = std::move(args), reply = std::move(reply), window = std::move(window)] {
    respond_command_result(reply, run_entry(state, entry, args, window));
  });
}

bool dispatch_command(AppState& state, CommandCall call, CommandReply reply) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;
  dispatch_entry(state, *entry, std::move(call.args), std::move(reply), std::move(call.window));
  return true;
}

}  // namespace lumivane
