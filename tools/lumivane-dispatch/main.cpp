// lumivane-dispatch: the back end without a window. Runs the real set-up and
// the real dispatcher and speaks JSON lines:
//   in:  {"id":1,"cmd":"inspect","args":{...}}    a command
//        {"deepLink":"lumivane://..."}             a link arriving
//        {"dialogAnswers":[true,false,null]}       answers to the next dialogs
//        {"chooseFile":"/path"} or null            the next file dialog's answer
//        {"sync":true}                             wait until every running task
//                                                  has answered (for scripted runs)
//   out: {"id":1,"ok":true,"value":...} or {"id":1,"ok":false,"error":"..."}
//        {"event":"incoming-changed"}, {"window":"main","do":"show"},
//        {"dialog":{...}} for each dialog asked.
// Arguments on the command line are the links the process was started with.
// End of input is the window closing: running tasks finish, then exit 0.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/deep_link.h"
#include "core/dispatcher.h"
#include "core/setup.h"
#include "driver_host.h"
#include "support/build_settings.h"
#include "support/json_reader.h"

namespace lumivane::driver {
namespace {

void report_bad_line(LineWriter& out, const std::string& why) { out.write(Json{{"driverError", why}}); }

// A file dialog's scripted answer: a local path (a string), a cancel (null),
// a location without a local path ({"location": "sftp://..."}) or a dialog
// that went away without answering ({"ended": true}).
std::optional<FileChoice> read_file_choice(const Json& answer) {
  if (answer.is_string()) return FileChoice{FileChoice::Kind::picked, answer.get<std::string>()};
  if (answer.is_null()) return FileChoice{FileChoice::Kind::cancelled, {}};
  if (!answer.is_object()) return std::nullopt;
  if (answer.contains("location") && answer["location"].is_string()) return FileChoice{FileChoice::Kind::not_local, {}};
  if (answer.contains("ended") && answer["ended"] == true) return FileChoice{FileChoice::Kind::ended, {}};
  return std::nullopt;
}

void handle_command(AppState& state, LineWriter& out, const Json& line) {
  Json id = line.contains("id") ? line["id"] : Json(nullptr);
  CommandCall call;
  call.name = line["cmd"].get<std::string>();
  call.args = line.contains("args") ? line["args"] : Json::object();
  if (line.contains("window") && line["window"].is_string()) call.window = line["window"].get<std::string>();
  const std::string name = call.name;
  auto reply = [&out, id](Result<Json> result) {
    if (result) {
      out.write(Json{{"id", id}, {"ok", true}, {"value", std::move(*result)}});
    } else {
      out.write(Json{{"id", id}, {"ok", false}, {"error", result.error()}});
    }
  };
  if (!dispatch_command(state, std::move(call), reply)) {
    out.write(Json{{"id", id}, {"ok", false}, {"error", "Command " + name + " not found"}});
  }
}

void handle_line(AppState& state, DriverHost& host, LineWriter& out, const std::string& text) {
  // Strict: a duplicate key or a BOM is refused, as no front end sends one.
  JsonReadResult parsed = read_json(text);
  if (!parsed) {
    report_bad_line(out, "the line is not JSON: " + parsed.error().detail);
    return;
  }
  const Json& line = *parsed;
  if (!line.is_object()) {
    report_bad_line(out, "the line is not a JSON object");
  } else if (line.contains("cmd") && line["cmd"].is_string()) {
    handle_command(state, out, line);
  } else if (line.contains("sync") && line["sync"] == true) {
    state.tasks.wait_idle();
  } else if (line.contains("deepLink") && line["deepLink"].is_string()) {
    handle_deep_link(state, line["deepLink"].get<std::string>());
  } else if (line.contains("dialogAnswers") && line["dialogAnswers"].is_array()) {
    for (const Json& answer : line["dialogAnswers"]) {
      if (answer.is_boolean()) {
        host.queue_confirm_answer(answer.get<bool>());
      } else {
        host.queue_confirm_answer(std::nullopt);
      }
    }
  } else if (line.contains("chooseFile") && read_file_choice(line["chooseFile"])) {
    host.queue_file_answer(*read_file_choice(line["chooseFile"]));
  } else {
    report_bad_line(out, "unknown line");
  }
}

int run(int argc, char** argv) {
  LineWriter out(stdout);
  DriverHost host(out);
  SetupInputs inputs;
  inputs.environment = Environment::current();
  inputs.app_identifier = LUMIVANE_APP_IDENTIFIER;
  inputs.dialogs = &host;
  inputs.events = &host;
  for (int i = 1; i < argc; ++i) inputs.startup_links.emplace_back(argv[i]);

  auto state = setup_app(std::move(inputs));
  if (!state) {
    std::fprintf(stderr, "lumivane-dispatch: set-up failed: %s\n", state.error().c_str());
    std::fflush(stderr);
    return 1;
  }

  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(**state, host, out, text);
  }
  (*state)->tasks.wait_idle();
  std::fflush(stdout);
  // Nothing runs after the loop; skip static destructors (see _exit).
  ::_exit(0);
}

}  // namespace
}  // namespace lumivane::driver

int main(int argc, char** argv) { return lumivane::driver::run(argc, argv); }
