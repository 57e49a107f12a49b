// The window "main": a GTK window around a WebKit view that serves the
// embedded front end and carries the IPC bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "shell/app_context.h"
#include "shell/event_hub.h"
#include "shell/release_updates.h"
#include "shell/resource_table.h"
#include "shell/shell_commands.h"
#include "shell/updater.h"

namespace lumivane::shell {

class GtkShell final : public WindowControl, public ChannelSink, public EventSink, public ProcessControl {
 public:
  GtkShell(const ApplicationContext& context, std::vector<std::string> argv, std::filesystem::path executable,
           std::filesystem::path data_folder);
  ~GtkShell() override;

  // Creates the window "main", hidden, and its web view (no page yet).
  Status create_main_window();
  // Adds the web view and loads the start page; calls are answered from then on.
  void load_start_page();

  GtkWindow* main_window() const { return window_; }
  Updates& updates() { return release_updates_; }
  void set_dispatch(std::function<bool(CommandCall, CommandReply)> dispatch);

  // WindowControl
  void show_and_focus(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  // ChannelSink (any thread)
  void send(std::string_view window, int64_t channel, const Json& message) override;
  // EventSink (any thread)
  void emit(std::string_view event, const Json& payload) override;
  // ProcessControl
  Status restart() override;

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_window_focus(GtkWidget* widget, GtkDirectionType direction, gpointer self);
#ifdef LUMIVANE_TEST_HOOKS
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession* session, gpointer self);
  static void on_automation_close(WebKitWebView* view, gpointer self);
#endif

  bool is_app_uri(const char* uri) const;
  void serve(WebKitURISchemeRequest* request);

  const ApplicationContext& context_;
  std::vector<std::string> argv_;
  std::filesystem::path executable_;
  std::filesystem::path data_folder_;
  CurlFetcher fetcher_;
  Updater updater_;
  ResourceTable resources_;
  ReleaseUpdates release_updates_;
  EventHub events_;
  std::unique_ptr<ShellCommands> commands_;
  std::function<bool(CommandCall, CommandReply)> dispatch_;

  // Test builds started with --automation hand their view to a WebDriver
  // session (WebKitWebDriver); never in the released program.
  bool automation_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  // The pointer press that a drag of the header starts from.
  guint press_button_ = 0;
  gint press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = 0;
};

}  // namespace lumivane::shell
