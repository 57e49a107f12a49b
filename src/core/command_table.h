// The 36 commands of the front end: name, how each runs, and how its
// arguments are read (in the documented order; the first failing argument
// decides the answer) before its body runs.
#pragma once

#include <span>
#include <string_view>

#include "core/app_state.h"
#include "core/arguments.h"
#include "core/dispatcher.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

enum class CommandMode { at_once, task };

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  // Decodes the arguments, then runs the body. With a null state it only
  // decodes (the decoding error, or null).
  Result<Json> (*run)(AppState* state, const CommandArgs& args);
};

std::span<const CommandEntry> command_table();

// Exact, case-sensitive match; null when the name is not a command.
const CommandEntry* find_command(std::string_view name);

// Runs one entry as the dispatcher does: at once (answered before it
// returns) or as a task that decodes, runs and answers on its own thread.
void dispatch_entry(AppState& state, const CommandEntry& entry, Json args, CommandReply reply,
                    std::string window = "main");

}  // namespace lumivane
