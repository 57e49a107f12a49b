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

}  // namespace

void dispatch_entry(AppState& state, const CommandEntry& entry, Json args, CommandReply reply) {
  if (entry.mode == CommandMode::at_once) {
    const lock_order::AtOnceScope at_once;
    const CommandArgs decoded(entry.name, args);
    respond_command_result(reply, entry.run(&state, decoded));
    return;
  }
  // The task decodes its own arguments and answers when its body is done.
  state.tasks.spawn([&state, &entry, args = std::move(args), reply = std::move(reply)] {
    const CommandArgs decoded(entry.name, args);
    respond_command_result(reply, entry.run(&state, decoded));
  });
}

bool dispatch_command(AppState& state, CommandCall call, CommandReply reply) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;
  dispatch_entry(state, *entry, std::move(call.args), std::move(reply));
  return true;
}

}  // namespace lumivane
