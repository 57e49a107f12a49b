// The program's entry: builds the application context, creates the window
// "main" hidden, runs set-up on the loop's first turn, then serves the page.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/setup.h"
#include "platform/env.h"
#include "shell/app_context.h"
#include "shell/data_folder.h"
#include "shell/embedded_assets.h"
#include "shell/gtk_dialogs.h"
#include "shell/gtk_shell.h"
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

// The deep links among the command-line arguments: none are taken yet.
std::vector<std::string> startup_links(const std::vector<std::string>& argv) { return {}; }

struct Program {
  ApplicationContext context;
  std::vector<std::string> argv;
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
  inputs.startup_links = startup_links(program.argv);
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

int run(int argc, char** argv) {
  static Program program;
  program.argv.assign(argv, argv + argc);
  program.context = build_context();
  if (!gtk_init_check(&argc, &argv)) fatal("Lumivane failed to start: cannot open the display");
  auto executable = installed_executable();
  if (!executable) fatal("Lumivane failed to start: " + executable.error());
  auto data_folder = program_data_folder();
  if (!data_folder) fatal("Lumivane failed to start: " + data_folder.error());
  program.shell = std::make_unique<GtkShell>(program.context, program.argv, *executable, *data_folder);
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
