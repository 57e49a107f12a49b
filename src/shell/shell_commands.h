// Routes every call of the pages: the shell's own commands through the ACL,
// everything else to the core's dispatcher.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/dispatcher.h"
#include "shell/acl.h"
#include "shell/app_context.h"
#include "shell/event_hub.h"
#include "shell/resource_table.h"
#include "shell/updater.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane::shell {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void show_and_focus(std::string_view label) = 0;
  virtual Status start_dragging(std::string_view label) = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Starts the installed program anew in place of this one; returns only on failure.
  virtual Status restart() = 0;
};

struct ShellServices {
  const ApplicationContext* context = nullptr;
  WindowControl* windows = nullptr;
  ChannelSink* channels = nullptr;
  EventHub* events = nullptr;
  ResourceTable* resources = nullptr;
  Updater* updater = nullptr;
  ProcessControl* process = nullptr;
  std::filesystem::path executable;  // the installed program, replaced by an update
  // The core's command entry; false when the name is no command.
  std::function<bool(CommandCall, CommandReply)> dispatch;
  // Runs blocking work (network, file replace) off the calling thread.
  std::function<void(std::function<void()>)> spawn;
};

class ShellCommands {
 public:
  explicit ShellCommands(ShellServices services) : s_(std::move(services)) {}

  // One raw message of the bridge: {"cmd": name, "args": {...}}.
  void handle_message(const Caller& caller, std::string_view text, CommandReply reply);
  // Answers exactly once, possibly later and from another thread.
  void call(const Caller& caller, std::string name, Json args, CommandReply reply);

 private:
  void builtin(const Caller& caller, const std::string& name, const Json& args, CommandReply reply);
  void updater_check(const Caller& caller, const Json& args, CommandReply reply);
  void updater_download(const Caller& caller, const Json& args, CommandReply reply);
  void updater_install(const Caller& caller, const Json& args, CommandReply reply);

  ShellServices s_;
};

// The channel id of a {"__channel__": id} argument.
std::optional<int64_t> channel_id(const Json& value);

}  // namespace lumivane::shell
