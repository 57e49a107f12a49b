// A GTK module for the keyboard tests of the real window (loaded through
// GTK_MODULES, never part of the program): on SIGUSR2 it writes what has the
// focus in each web view's page to stderr as one line
//   focus-probe: [busy:]<dialog id or "-"> <element>
// where <element> is "body", "#id" or the tag with its label, and "busy:"
// says the page was busy (all its controls disabled) at some moment since the
// last answer. The test presses real keys and asks after each one, once the
// window has settled.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr char kDescribe[] = R"JS((() => {
  const busyNow = () => document.querySelector(".page[data-busy]") !== null;
  // Seen from the first question on, so a short busy spell between two is not missed.
  const seen = (window.__focusProbe ??= (() => {
    const state = { busy: false };
    new MutationObserver(() => { state.busy ||= busyNow(); })
      .observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ["data-busy"] });
    return state;
  })());
  const busy = seen.busy || busyNow();
  seen.busy = false;
  const a = document.activeElement;
  const dialog = a && a.closest ? a.closest("dialog[open]") : null;
  const where = (busy ? "busy:" : "") + (dialog ? dialog.id || "dialog" : "-");
  if (!a || a === document.body) return `${where} body`;
  if (a.id) return `${where} #${a.id}`;
  const label = a.getAttribute("aria-label") || a.value || a.textContent.trim().slice(0, 24);
  return `${where} ${a.tagName.toLowerCase()}:${label}`;
})())JS";

void print_answer(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "focus-probe: error %s\n", error->message);
    g_error_free(error);
  } else {
    gchar* text = jsc_value_to_string(value);
    std::fprintf(stderr, "focus-probe: %s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  std::fflush(stderr);
}

gboolean report(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* child = GTK_IS_BIN(w->data) ? gtk_bin_get_child(GTK_BIN(w->data)) : nullptr;
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(child), kDescribe, -1, nullptr, nullptr, nullptr,
                                        print_answer, nullptr);
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) { g_unix_signal_add(SIGUSR2, report, nullptr); }
