// The program's entry: hands its command line to a running instance and ends,
// or builds the application context, creates the window "main" hidden, runs
// set-up on the loop's first turn, then serves the page.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/deep_link.h"
#include "core/dispatcher.h"
#include "core/setup.h"
#include "platform/env.h"
#include "platform/single_instance.h"
#include "shell/app_context.h"
#include "shell/command_line.h"
#include "shell/data_folder.h"
#include "shell/drawing_environment.h"
#include "shell/embedded_assets.h"
#include "shell/gtk_dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/hand_over_server.h"
#include "shell/process_restart.h"

namespace lumivane::shell {
namespace {

constexpr size_t kContextStack = 8u << 20;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  _exit(1);
}

// The context is a large value: it is built on a thread with an 8 MiB stack.
ApplicationContext build_context() {
  struct Job {
    std::optional<Result<ApplicationContext>> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "generate-context");
        static_cast<Job*>(data)->result = generate_app_context(embedded_asset_table());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    fatal("Lumivane failed to start: " + (job.result ? job.result->error() : std::string("no context")));
  }
  return std::move(**job.result);
}

struct Program {
  ApplicationContext context;
  std::vector<std::string> argv;
  std::unique_ptr<HandOverServer> hand_overs;
  // Links handed over before set-up finished.
  std::vector<std::string> queued_links;
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<GtkDialogs> dialogs;
  std::unique_ptr<AppState> state;
};

// The loop's first turn: the window exists (hidden) before set-up, and the
// page that sends commands loads only after it.
gboolean first_turn(gpointer data) {
  auto& program = *static_cast<Program*>(data);
  if (auto created = program.shell->create_main_window(); !created) {
    fatal("Lumivane failed to start: " + created.error());
  }
  program.dialogs = std::make_unique<GtkDialogs>([shell = program.shell.get()] { return shell->main_window(); });

  SetupInputs inputs;
  inputs.environment = Environment::current();
  inputs.app_identifier = program.context.package.identifier;
  inputs.dialogs = program.dialogs.get();
  inputs.events = program.shell.get();
  inputs.updates = &program.shell->updates();
  inputs.startup_links = deep_links_in_arguments(program.argv);
#ifdef LUMIVANE_TEST_HOOKS
  std::fprintf(stderr, "lumivane: start-up with %zu link(s)\n", inputs.startup_links.size());
  std::fflush(stderr);
#endif
  inputs.startup_links.insert(inputs.startup_links.end(), program.queued_links.begin(), program.queued_links.end());
  program.queued_links.clear();
  auto state = setup_app(std::move(inputs));
  // The window was never shown; nothing but this line tells why.
  if (!state) fatal("Lumivane set-up failed: " + state.error());
  program.state = std::move(*state);
  program.shell->set_dispatch([state = program.state.get()](CommandCall call, CommandReply reply) {
    return dispatch_command(*state, std::move(call), std::move(reply));
  });
  program.shell->load_start_page();
  return G_SOURCE_REMOVE;
}

// A later start of the program, its arguments complete, on the main loop:
// its links go to the intake, then the window comes forward.
void on_hand_over(Program& program, const std::vector<std::string>& args) {
  std::vector<std::string> links = deep_links_in_arguments(args);
#ifdef LUMIVANE_TEST_HOOKS
  std::fprintf(stderr, "lumivane: hand-over with %zu link(s)\n", links.size());
  std::fflush(stderr);
#endif
  if (!program.state) {
    program.queued_links.insert(program.queued_links.end(), links.begin(), links.end());
    return;
  }
  for (const std::string& link : links) handle_deep_link(*program.state, link);
  program.shell->show_and_focus("main");
}

// Ends the process with 0 when a running instance took the command line.
// Without a private runtime folder the program still starts, on its own; a
// running instance that does not take the hand-over ends this start.
std::optional<InstanceListener> claim_instance(const std::vector<std::string>& argv) {
  auto folder = instance_runtime_folder(Environment::current(), getuid());
  if (!folder) {
    std::fprintf(stderr, "Lumivane: starting without the single-instance check: %s\n", folder.error().c_str());
    return std::nullopt;
  }
  auto claim = claim_single_instance(*folder, argv);
  if (!claim) fatal("Lumivane failed to start: " + claim.error());
  if (std::holds_alternative<HandedOver>(*claim)) {
    std::fflush(stdout);
    _exit(0);
  }
  return std::move(std::get<InstanceListener>(*claim));
}

int run(int argc, char** argv) {
  draw_without_gl();
  static Program program;
  program.argv = take_command_line(argc, argv);
  // Later starts are answered from here on, whatever the main loop is doing.
  if (auto listener = claim_instance(program.argv)) {
    program.hand_overs = std::make_unique<HandOverServer>(
        std::move(*listener), nullptr, [](std::vector<std::string> args) { on_hand_over(program, args); });
  }
  program.context = build_context();
  if (!gtk_init_check(&argc, &argv)) fatal("Lumivane failed to start: cannot open the display");
  auto executable = installed_executable();
  if (!executable) fatal("Lumivane failed to start: " + executable.error());
  auto data_folder = program_data_folder();
  if (!data_folder) fatal("Lumivane failed to start: " + data_folder.error());
  // A restart starts the program with its other arguments, never its links.
  program.shell = std::make_unique<GtkShell>(program.context, without_link_arguments(program.argv), *executable,
                                             *data_folder);
  g_idle_add_full(G_PRIORITY_HIGH, first_turn, &program, nullptr);
  gtk_main();
  // Task threads may still run: end without static destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace
}  // namespace lumivane::shell

int main(int argc, char** argv) { return lumivane::shell::run(argc, argv); }
