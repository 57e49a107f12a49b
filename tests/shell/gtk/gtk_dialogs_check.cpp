// The GTK dialogs of the core, asked from a task thread the way commands ask
// them, answered here on the main loop as a user would. Needs a display: run
// under Xvfb by scripts/tests.d/shell-smoke.sh.
#include "shell/gtk_dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace lumivane::shell {
namespace {

// Runs the main loop until a toplevel of `type` is shown, then hands it over.
GtkWidget* wait_for_toplevel(GType type) {
  // Ten seconds is the limit for a dialog that never appears: the result is then nullptr, which
  // the callers assert on, so the test fails instead of hanging. The steady clock keeps the limit
  // free of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration();
    // GTK hands over the list but no reference to its windows, so only the list is freed and the
    // returned widget stays GTK's. The scan doesn't stop at a match: with several visible ones,
    // the last in the list is returned.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w != nullptr; w = w->next) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        found = GTK_WIDGET(w->data);
      }
    }
    g_list_free(windows);
    if (found != nullptr) return found;
    // Gives the task thread time to ask before the events are turned again.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

// The dialog's answer only reaches the task thread while this thread turns GTK's events, so a
// plain get() here would leave both waiting. Short waits of 10 ms alternate with event handling
// until the future is ready. There is no overall limit.
template <class T>
T wait_for(std::future<T>& answer) {
  while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    while (gtk_events_pending()) gtk_main_iteration();
  }
  return answer.get();
}

// Gives "" when the dialog has no button for `response`, so a missing button shows up as a failed
// comparison with the expected label.
std::string button_label(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(GtkDialogs, ConfirmAnswersTheButtonPressedAndNothingWhenClosed) {
  // The callback gives no parent window, so the dialogs stand alone.
  GtkDialogs dialogs([] { return static_cast<GtkWindow*>(nullptr); });
  ConfirmDialog ask{"恢复备份", "确定恢复这个备份吗？", "恢复", "取消"};
  struct Case {
    const char* what;
    int response;  // 0: close the window
    // Closing must stay apart from cancelling: an empty optional is no answer, false is the cancel
    // button.
    std::optional<bool> expected;
  } cases[] = {{"confirm", GTK_RESPONSE_ACCEPT, true}, {"cancel", GTK_RESPONSE_CANCEL, false}, {"close", 0, std::nullopt}};
  for (const Case& c : cases) {
    // The lambda borrows `dialogs` and `ask`. Both outlive the task, because each turn waits for
    // its answer before the next one starts.
    auto answer = std::async(std::launch::async, [&] { return dialogs.confirm(ask); });
    GtkWidget* dialog = wait_for_toplevel(GTK_TYPE_MESSAGE_DIALOG);
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "恢复备份");
    // Every confirmation guards a change of the user's files: a warning.
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // `type` starts as a value other than the expected one, so a property that was not read can't
    // pass as a warning.
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_WARNING) << c.what;
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "恢复");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "取消");
    // GTK's own response ids are negative, so 0 is free to mean the window itself.
    // gtk_window_close takes the same path as the window's close button, with no button response
    // sent by the test.
    if (c.response == 0) {
      gtk_window_close(GTK_WINDOW(dialog));
    } else {
      gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    }
    EXPECT_EQ(wait_for(answer), c.expected) << c.what;
  }
}

TEST(GtkDialogs, ChooseFileAnswersThePathOrNothing) {
  // mkdtemp writes the real name over the X's in this very string, so `file` can only be built
  // after the call.
  std::string folder = (std::filesystem::temp_directory_path() / "lumivane-dialog-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::string file = folder + "/config.toml";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // chooser opens.
  std::ofstream(file) << "model = \"x\"\n";
  GtkDialogs dialogs([] { return static_cast<GtkWindow*>(nullptr); });
  FileDialog ask{"选择配置文件", {{"TOML", {"toml"}}, {"JSON", {"json"}}}, folder};

  // One turn accepts a file, the other cancels; each opens a new chooser on the same request.
  for (bool accept : {true, false}) {
    auto answer = std::async(std::launch::async, [&] { return dialogs.choose_file(ask); });
    GtkWidget* chooser = wait_for_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "选择配置文件");
    // One filter is expected for each named group of extensions. The list belongs to the caller,
    // the filters in it to the chooser, so only the list is freed.
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    EXPECT_EQ(g_slist_length(filters), 2u);
    g_slist_free(filters);
    if (accept) {
      // The chooser takes up a selection through the main loop, so pending events are run before
      // the accept response; answered too early, it might not have the file yet.
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
      while (gtk_events_pending()) gtk_main_iteration();
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      FileChoice chosen = wait_for(answer);
      EXPECT_EQ(chosen.kind, FileChoice::Kind::picked);
      EXPECT_EQ(chosen.path, file);
    } else {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      EXPECT_EQ(wait_for(answer).kind, FileChoice::Kind::cancelled);
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(GtkDialogs, ChooseFileWithoutATitleHasTheSystemOpenTitle) {
  GtkDialogs dialogs([] { return static_cast<GtkWindow*>(nullptr); });
  // An empty title, no filters and no folder: the least a request can hold.
  auto answer = std::async(std::launch::async, [&] { return dialogs.choose_file(FileDialog{"", {}, std::nullopt}); });
  GtkWidget* chooser = wait_for_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "打开");
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(wait_for(answer).kind, FileChoice::Kind::cancelled);
}

TEST(GtkDialogs, AskedOnTheMainThreadAnswerNothingInsteadOfBlocking) {
  GtkDialogs dialogs([] { return static_cast<GtkWindow*>(nullptr); });
  // The dialogs would need this thread's loop to be answered, while the thread itself would be
  // waiting in the call. Owning the default context marks it as the main thread. Ownership is
  // counted, so this nests inside the one taken in main and needs its own release.
  g_main_context_acquire(g_main_context_default());
  EXPECT_EQ(dialogs.confirm(ConfirmDialog{"t", "m", "ok", "no"}), std::nullopt);
  // `ended` is not `cancelled`: no user was asked.
  EXPECT_EQ(dialogs.choose_file(FileDialog{"t", {}, std::nullopt}).kind, FileChoice::Kind::ended);
  g_main_context_release(g_main_context_default());
}

}  // namespace
}  // namespace lumivane::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // gtk_init_check reports a missing display instead of ending the process, so the reason can be
  // printed and a failing status returned before a test runs.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // The test thread owns the main context, as the GTK main loop would.
  g_main_context_acquire(g_main_context_default());
  // The result is kept so that the context can be released before returning it.
  int result = RUN_ALL_TESTS();
  g_main_context_release(g_main_context_default());
  return result;
}
