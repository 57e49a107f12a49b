/*
 * Tries two launchers in turn and stops at the first one that reports a start. GIO comes first and
 * gets a launch context without the program's own variables; the fallback program is started only
 * when GIO reports failure.
 */
#include "platform/open_url.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>

#include "platform/detached_process.h"
#include "platform/hidden_command.h"
#include "platform/own_environment.h"

namespace lumivane {
namespace {

bool launch_default_handler(const std::string& url) {
  GAppLaunchContext* context = g_app_launch_context_new();
  // Without this the handler would inherit variables meant for this program's own libraries. The
  // unsetting applies to the context, so this process's environment stays as it is.
  for (const std::string& name : own_variable_names()) g_app_launch_context_unsetenv(context, name.c_str());
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(context);
  return launched;
}

}  // namespace

Status open_url(std::string_view url, const std::string& fallback_program) {
  // GIO takes a null-terminated string, which a string_view does not promise.
  const std::string text(url);
#ifdef LUMIVANE_TEST_HOOKS
  // Test builds: a stand-in named by LUMIVANE_TEST_URL_LAUNCHER takes the
  // address instead, and its exit code is the outcome.
  if (const char* stand_in = std::getenv("LUMIVANE_TEST_URL_LAUNCHER"); stand_in != nullptr && *stand_in != '\0') {
    if (!run_hidden_command(stand_in, {text}, std::chrono::seconds(4))) return fail("the URL launcher failed");
    return {};
  }
#endif
  if (launch_default_handler(text)) return {};
  if (start_detached_process(fallback_program, {text})) return {};
  return fail("no launcher could be started");
}

}  // namespace lumivane
