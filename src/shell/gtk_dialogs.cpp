/*
 * Shows a confirmation and a file chooser with GTK for callers on task threads, which block until
 * the user answers. Both methods hand a closure to ask_on_main_thread, which passes it to the main
 * loop and waits on a future. The closure builds the dialog, connects its response signal and
 * returns, so the loop keeps running while the dialog is open. The response handler turns the GTK
 * response code into the answer, fulfils the promise and then releases the dialog.
 */
#include "shell/gtk_dialogs.h"

#include <cstdio>
#include <future>
#include <memory>

namespace lumivane::shell {

namespace {

constexpr const char* kDefaultOpenTitle = "打开";

// The promise sits behind a shared_ptr because std::function needs copyable captures and
// std::promise can only be moved.
template <class T>
struct Pending {
  std::promise<T> answer;
};

// Shows on the main loop and blocks the calling task thread until answered.
template <class T>
T ask_on_main_thread(std::function<void(std::shared_ptr<Pending<T>>)> show, T when_misused) {
  // Waiting on the main thread would stop the loop that must answer.
  if (g_main_context_is_owner(g_main_context_default())) {
    // Callers get the fallback at once: nullopt from confirm, the kind ended from choose_file.
    std::fprintf(stderr, "lumivane: a dialog was asked for on the main thread\n");
    return when_misused;
  }
  auto pending = std::make_shared<Pending<T>>();
  std::future<T> future = pending->answer.get_future();
  // The task crosses GLib's C interface as a plain pointer, so it lives on the heap until the
  // destroy callback below deletes it.
  auto* task = new std::function<void()>([pending, show = std::move(show)] { show(pending); });
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One run only: a repeat would show the dialog again.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // A dialog destroyed without answering breaks the promise.
  try {
    return future.get();
  } catch (const std::future_error&) {
    return when_misused;
  }
}

}  // namespace

std::optional<bool> GtkDialogs::confirm(const ConfirmDialog& dialog) {
  // parent_ is called inside the closure, so it runs on the main thread and sees the window as it
  // is when the dialog is built. The "%s" format keeps a percent sign in the message from being
  // read as a conversion.
  return ask_on_main_thread<std::optional<bool>>(
      [this, dialog](std::shared_ptr<Pending<std::optional<bool>>> pending) {
        // Every confirmation guards a change of the user's files: the warning kind.
        GtkWidget* widget = gtk_message_dialog_new(parent_ ? parent_() : nullptr,
                                                   static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                               GTK_DIALOG_DESTROY_WITH_PARENT),
                                                   GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                                   dialog.message.c_str());
        gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
        gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(widget), dialog.confirm_label.c_str(), GTK_RESPONSE_ACCEPT);
        // Enter pressed right away cancels, so confirming takes a deliberate choice.
        gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        // The handler receives only a plain pointer, so a heap copy of the shared_ptr carries the
        // promise; GLib deletes it along with the signal connection.
        auto* holder = new std::shared_ptr<Pending<std::optional<bool>>>(pending);
        g_signal_connect_data(
            widget, "response",
            G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
              auto& p = *static_cast<std::shared_ptr<Pending<std::optional<bool>>>*>(data);
              // Closing from the title bar gives GTK_RESPONSE_DELETE_EVENT, which matches neither
              // case, so the caller can tell it from a pressed cancel button.
              std::optional<bool> answer;
              if (response == GTK_RESPONSE_ACCEPT) answer = true;
              else if (response == GTK_RESPONSE_CANCEL) answer = false;
              // Closing the dialog any other way answers nothing (nullopt).
              p->answer.set_value(answer);
              // Destroying the dialog also ends its signal connection, so no second response
              // reaches set_value, which throws once the promise is fulfilled.
              gtk_widget_destroy(GTK_WIDGET(d));
            }),
            holder,
            [](gpointer data, GClosure*) {
              delete static_cast<std::shared_ptr<Pending<std::optional<bool>>>*>(data);
            },
            static_cast<GConnectFlags>(0));
        gtk_widget_show(widget);
      },
      std::nullopt);
}

FileChoice GtkDialogs::choose_file(const FileDialog& dialog) {
  return ask_on_main_thread<FileChoice>(
      [this, dialog](std::shared_ptr<Pending<FileChoice>> pending) {
        // No title of our own: the system's open-dialog title (GTK would
        // otherwise name the window after the program).
        const char* title = dialog.title.empty() ? kDefaultOpenTitle : dialog.title.c_str();
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent_ ? parent_() : nullptr,
                                                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        for (const auto& [name, extensions] : dialog.filters) {
          GtkFileFilter* filter = gtk_file_filter_new();
          gtk_file_filter_set_name(filter, name.c_str());
          for (const std::string& ext : extensions) {
            // Extensions are expected without a dot: "csv" becomes "*.csv".
            std::string pattern = "*." + ext;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
          }
          gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
        }
        if (dialog.directory) {
          gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dialog.directory->c_str());
        }
        auto* holder = new std::shared_ptr<Pending<FileChoice>>(pending);
        g_signal_connect_data(
            chooser, "response",
            G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
              auto& p = *static_cast<std::shared_ptr<Pending<FileChoice>>*>(data);
              // Any response other than accept returns this value as constructed.
              FileChoice answer;
              if (response == GTK_RESPONSE_ACCEPT) {
                // Holds until a path is found: g_file_get_path gives null for a file that has no
                // local path, and the choice then stays not_local.
                answer.kind = FileChoice::Kind::not_local;
                if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d))) {
                  if (gchar* path = g_file_get_path(file)) {
                    answer.kind = FileChoice::Kind::picked;
                    answer.path = path;
                    g_free(path);
                  }
                  g_object_unref(file);
                }
              }
              p->answer.set_value(std::move(answer));
              g_object_unref(d);  // the reference taken at creation
            }),
            holder,
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending<FileChoice>>*>(data); },
            static_cast<GConnectFlags>(0));
        // Returns without waiting, so the chooser must outlive this closure; the reference from
        // its creation keeps it alive until the handler drops it.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
      },
      FileChoice{FileChoice::Kind::ended, {}});
}

}  // namespace lumivane::shell
