/*
 * Takes the pages' calls from JSON text to a reply. handle_message() parses the text for call(),
 * which sends built-in names through the ACL to builtin() and passes other names to the core's
 * dispatcher. The updater commands look up their resources on the calling thread, then hand the
 * network or file work to spawn and reply from there. A check stores an offer in the resource
 * table, a download takes that offer's id and stores a package, and an install needs both ids from
 * the same window.
 */
#include "shell/shell_commands.h"

#include <chrono>

namespace lumivane::shell {

namespace {

constexpr std::chrono::milliseconds kDefaultCheckTimeout{30000};
constexpr std::chrono::milliseconds kDefaultDownloadTimeout{600000};

std::optional<int64_t> integer_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) {
    if (it != args.end() && it->is_number_float()) {
      double d = it->get<double>();
      // The range is tested before the cast, since converting a double that int64_t cannot hold is
      // undefined. 9.0e15 lies just under 2^53, up to which a double holds whole numbers exactly.
      if (d >= 0 && d <= 9.0e15 && static_cast<double>(static_cast<int64_t>(d)) == d) return static_cast<int64_t>(d);
    }
    return std::nullopt;
  }
  return it->get<int64_t>();
}

std::optional<std::string> string_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A missing, fractional, zero or negative timeout gives the fallback: 5000 is kept, 0 is not.
std::chrono::milliseconds timeout_arg(const Json& args, std::chrono::milliseconds fallback) {
  auto ms = integer_arg(args, "timeout");
  return ms && *ms > 0 ? std::chrono::milliseconds(*ms) : fallback;
}

std::string missing(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: command " + std::string(command) + " missing required key " + std::string(key);
}

}  // namespace

std::optional<int64_t> channel_id(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  return integer_arg(value, "__channel__");
}

void ShellCommands::handle_message(const Caller& caller, std::string_view text, CommandReply reply) {
  Json message;
  try {
    message = Json::parse(text);
  } catch (const Json::exception&) {
    reply(fail("invalid IPC message"));
    return;
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply(fail("invalid IPC message"));
    return;
  }
  // Present arguments are passed on whatever their JSON type, so the readers above test for an
  // object themselves.
  Json args = message.contains("args") ? message["args"] : Json::object();
  call(caller, message["cmd"].get<std::string>(), std::move(args), std::move(reply));
}

void ShellCommands::call(const Caller& caller, std::string name, Json args, CommandReply reply) {
  // A built-in name ends here even when the ACL refuses it; it does not go on to the dispatcher.
  if (is_builtin_command(name)) {
    if (auto allowed = authorize_builtin(name, caller); !allowed) {
      reply(fail(allowed.error()));
      return;
    }
    builtin(caller, name, args, std::move(reply));
    return;
  }
  // The application's commands are unchecked by the ACL but still only
  // answered for its own pages in its one window.
  if (!caller.local_origin || caller.window != kGrantedWindow) {
    reply(fail("Command " + name + " not allowed by ACL"));
    return;
  }
  // The name is copied, not moved, because the not-found reply below still needs it.
  CommandCall command{name, std::move(args), caller.window};
  // Shared because two places may need the reply: the dispatcher's callback, and the not-found
  // line when no command has this name. A dispatcher that returns false must not also use its
  // callback, or the caller would be answered twice.
  auto shared_reply = std::make_shared<CommandReply>(std::move(reply));
  bool handled = s_.dispatch && s_.dispatch(std::move(command), [shared_reply](Result<Json> r) {
    (*shared_reply)(std::move(r));
  });
  if (!handled) (*shared_reply)(fail(not_found_message(name)));
}

// Expects a call that call() has already authorized, as the ACL is not asked again here. Each
// branch replies itself or hands the reply to an updater method.
void ShellCommands::builtin(const Caller& caller, const std::string& name, const Json& args, CommandReply reply) {
  if (name == "plugin:app|version") {
    reply(Json(s_.context->package.version));
  } else if (name == "plugin:window|show") {
    s_.windows->show_and_focus(caller.window);
    reply(Json(nullptr));
  } else if (name == "plugin:window|start_dragging") {
    auto started = s_.windows->start_dragging(caller.window);
    reply(started ? Result<Json>(Json(nullptr)) : Result<Json>(fail(started.error())));
  } else if (name == "plugin:event|listen") {
    auto event = string_arg(args, "event");
    auto channel = args.is_object() && args.contains("handler") ? channel_id(args["handler"]) : std::nullopt;
    if (!event) return reply(fail(missing(name, "event")));
    if (!channel) return reply(fail(missing(name, "handler")));
    reply(Json(s_.events->listen(caller.window, *event, *channel)));
  } else if (name == "plugin:event|unlisten") {
    auto event = string_arg(args, "event");
    auto id = integer_arg(args, "eventId");
    if (!event) return reply(fail(missing(name, "event")));
    if (!id) return reply(fail(missing(name, "eventId")));
    s_.events->unlisten(caller.window, *event, *id);
    reply(Json(nullptr));
  } else if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    auto event = string_arg(args, "event");
    if (!event) return reply(fail(missing(name, "event")));
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    std::optional<std::string> target;
    // The target may be a label or an object with a string `label`. Any other form leaves it
    // unset, and emit() then gets a null pointer, as for a plain emit.
    if (name == "plugin:event|emit_to" && args.contains("target")) {
      const Json& t = args["target"];
      if (t.is_string()) target = t.get<std::string>();
      else if (t.is_object() && t.contains("label") && t["label"].is_string()) target = t["label"].get<std::string>();
    }
    s_.events->emit(*event, payload, target ? &*target : nullptr);
    reply(Json(nullptr));
  } else if (name == "plugin:resources|close") {
    auto rid = integer_arg(args, "rid");
    if (!rid) return reply(fail(missing(name, "rid")));
    // The range is tested first because the cast would wrap: 4294967297 would become 1 and close a
    // different resource.
    if (*rid < 0 || *rid > UINT32_MAX || !s_.resources->close(caller.window, static_cast<uint32_t>(*rid))) {
      return reply(fail("resource id " + std::to_string(*rid) + " is invalid"));
    }
    reply(Json(nullptr));
  } else if (name == "plugin:updater|check") {
    updater_check(caller, args, std::move(reply));
  } else if (name == "plugin:updater|download") {
    updater_download(caller, args, std::move(reply));
  } else if (name == "plugin:updater|install") {
    updater_install(caller, args, std::move(reply));
  } else if (name == "plugin:process|restart") {
    auto restarted = s_.process->restart();
    // Control comes back only when the restart did not happen, so even a success status is
    // answered as an error.
    reply(fail(restarted ? std::string("restart failed") : restarted.error()));
  } else {
    reply(fail(not_found_message(name)));
  }
}

void ShellCommands::updater_check(const Caller& caller, const Json& args, CommandReply reply) {
  auto timeout = timeout_arg(args, kDefaultCheckTimeout);
  // The services and the window label are copied because the work may run after this method has
  // returned and `caller` is gone.
  s_.spawn([s = s_, window = caller.window, timeout, reply = std::move(reply)] {
    auto offer = s.updater->check(timeout);
    if (!offer) return reply(fail(offer.error()));
    // The page gets null when there is nothing newer, and a descriptor with an id otherwise.
    if (!*offer) return reply(Json(nullptr));
    auto stored = std::make_shared<PendingUpdate>(std::move(**offer));
    uint32_t rid = s.resources->add(window, stored);
    reply(update_descriptor(*stored, rid));
  });
}

void ShellCommands::updater_download(const Caller& caller, const Json& args, CommandReply reply) {
  const std::string name = "plugin:updater|download";
  auto rid = integer_arg(args, "rid");
  if (!rid) return reply(fail(missing(name, "rid")));
  // An id out of range is answered like an unknown one, and so is the id of a downloaded package,
  // which get() rejects by type.
  auto offer = *rid >= 0 && *rid <= UINT32_MAX ? s_.resources->get<PendingUpdate>(caller.window, static_cast<uint32_t>(*rid))
                                               : nullptr;
  if (!offer) return reply(fail("resource id " + std::to_string(*rid) + " is invalid"));
  std::optional<int64_t> channel = args.contains("onEvent") ? channel_id(args["onEvent"]) : std::nullopt;
  auto timeout = timeout_arg(args, kDefaultDownloadTimeout);
  // The captured pointer keeps the offer alive through the download even if the page closes its id
  // meanwhile. Without a channel the download runs the same but reports no progress.
  s_.spawn([s = s_, window = caller.window, offer, channel, timeout, reply = std::move(reply)] {
    auto progress = [&](const Json& message) {
      if (channel) s.channels->send(window, *channel, message);
    };
    auto package = s.updater->download(*offer, timeout, progress);
    if (!package) return reply(fail(package.error()));
    reply(Json(s.resources->add(window, *package)));
  });
}

void ShellCommands::updater_install(const Caller& caller, const Json& args, CommandReply reply) {
  const std::string name = "plugin:updater|install";
  auto update_rid = integer_arg(args, "updateRid");
  auto bytes_rid = integer_arg(args, "bytesRid");
  if (!update_rid) return reply(fail(missing(name, "updateRid")));
  if (!bytes_rid) return reply(fail(missing(name, "bytesRid")));
  auto lookup = [&](int64_t id) { return id >= 0 && id <= UINT32_MAX; };
  auto offer = lookup(*update_rid) ? s_.resources->get<PendingUpdate>(caller.window, static_cast<uint32_t>(*update_rid))
                                   : nullptr;
  auto package = lookup(*bytes_rid)
                     ? s_.resources->get<VerifiedPackage>(caller.window, static_cast<uint32_t>(*bytes_rid))
                     : nullptr;
  if (!offer) return reply(fail("resource id " + std::to_string(*update_rid) + " is invalid"));
  if (!package) return reply(fail("resource id " + std::to_string(*bytes_rid) + " is invalid"));
  // Both ids can be valid and still not belong together: a package downloaded for 1.2.0 is refused
  // with an offer of 1.3.0.
  if (package->version() != offer->version) return reply(fail("the downloaded package belongs to another update"));
  // A success reply means the file was replaced. Nothing here restarts the process; the page asks
  // for that separately.
  s_.spawn([executable = s_.executable, package, reply = std::move(reply)] {
    auto installed = install_package(*package, executable);
    reply(installed ? Result<Json>(Json(nullptr)) : Result<Json>(fail(installed.error())));
  });
}

}  // namespace lumivane::shell
