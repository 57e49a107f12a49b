// The single entry point of the front end's named commands.
#pragma once

#include <functional>
#include <string>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

struct AppState;

// The answer when a command body ends by an exception: the call fails with
// this, a group mutex it held stays poisoned, and the program goes on.
inline constexpr const char* kInternalFaultMessage = "程序内部错误，操作未完成。";

struct CommandCall {
  std::string name;
  Json args;                     // the argument object as received
  std::string window = "main";   // label of the calling window
};

// Called exactly once per handled call, from the calling thread (at-once
// commands) or from a task thread; a failure carries the user-facing message.
using CommandReply = std::function<void(Result<Json>)>;

// false: the name is not a command; the host answers
// "Command " + name + " not found" itself.
bool dispatch_command(AppState& state, CommandCall call, CommandReply reply);

}  // namespace lumivane
