#include "shell/gtk_shell.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/dispatcher.h"
#include "network/latency.h"
#include "shell/bridge_script.h"
#include "shell/gtk_window_icon.h"
#include "support/build_settings.h"
#include "shell/process_restart.h"

namespace lumivane::shell {

namespace {

// Runs `fn` on the main loop's thread (at once when already there).
void on_main_thread(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The desktop's dark preference, where the desktop publishes one.
void follow_color_scheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    gchar* scheme = g_settings_get_string(settings, "color-scheme");
    if (g_strcmp0(scheme, "prefer-dark") == 0) {
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
    g_free(scheme);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
}

// Unless something in the page has the focus, focuses the first (`forward`)
// or last Tab stop of the page, or of its open modal dialog, by the engine's
// rules: natively focusable or tabindex >= 0, enabled, rendered, not inert,
// one stop per radio group (its checked button, or each when none is
// checked), positive tabindex first.
std::string_view wrap_focus_script(bool forward) {
  static constexpr std::string_view kWrap = "(forward => {" R"JS(
if (document.activeElement && document.activeElement !== document.body) return;
const modal = [...document.querySelectorAll("dialog[open]")].filter((d) => d.matches(":modal")).pop();
const scope = modal ?? document;
const candidates = [...scope.querySelectorAll(
  "a[href], area[href], button, input, select, textarea, iframe, summary, [contenteditable], [tabindex]")];
const stops = candidates.filter((el) => {
  if (el.tabIndex < 0 || el.matches(":disabled") || el.closest("[inert]")) return false;
  if (el.getClientRects().length === 0 || getComputedStyle(el).visibility !== "visible") return false;
  if (el.type === "radio" && el.name && !el.checked) {
    const group = (el.form ?? el.getRootNode()).querySelectorAll(`input[type=radio][name="${CSS.escape(el.name)}"]`);
    return ![...group].some((other) => other.checked && other.form === el.form);
  }
  return true;
});
const order = (el) => (el.tabIndex > 0 ? el.tabIndex : Infinity);
stops.sort((a, b) => order(a) - order(b));
const target = forward ? stops[0] : stops[stops.length - 1];
if (target) target.focus();
}))JS";
  static const std::string forward_script = std::string(kWrap) + "(true);";
  static const std::string backward_script = std::string(kWrap) + "(false);";
  return forward ? forward_script : backward_script;
}

#ifdef LUMIVANE_TEST_HOOKS
bool automation_requested(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--automation") return true;
  }
  return false;
}
#endif

}  // namespace

GtkShell::GtkShell(const ApplicationContext& context, std::vector<std::string> argv,
                   std::filesystem::path executable, std::filesystem::path data_folder)
    : context_(context),
      argv_(std::move(argv)),
      executable_(std::move(executable)),
      data_folder_(std::move(data_folder)),
      updater_(context.updater, context.package.version, fetcher_),
      release_updates_(updater_, resources_),
      events_(*this) {
  ShellServices services;
  services.context = &context_;
  services.windows = this;
  services.channels = this;
  services.events = &events_;
  services.resources = &resources_;
  services.updater = &updater_;
  services.process = this;
  services.executable = executable_;
  services.dispatch = [this](CommandCall call, CommandReply reply) {
    return dispatch_ && dispatch_(std::move(call), std::move(reply));
  };
  services.spawn = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  commands_ = std::make_unique<ShellCommands>(std::move(services));
#ifdef LUMIVANE_TEST_HOOKS
  automation_ = automation_requested(argv_);
#endif
}

GtkShell::~GtkShell() = default;

void GtkShell::set_dispatch(std::function<bool(CommandCall, CommandReply)> dispatch) {
  dispatch_ = std::move(dispatch);
}

Status GtkShell::create_main_window() {
  const WindowSettings& ws = context_.window;
  follow_color_scheme();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  use_application_icon_after_map(window_);
  gtk_window_set_title(window_, ws.title.c_str());
  gtk_window_set_default_size(window_, ws.width, ws.height);
  GdkGeometry hints{};
  hints.min_width = ws.min_width;
  hints.min_height = ws.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, ws.resizable);
  gtk_window_set_decorated(window_, ws.decorations);
  gtk_window_set_accept_focus(window_, ws.focus);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::on_delete), this);
  g_signal_connect(window_, "focus", G_CALLBACK(&GtkShell::on_window_focus), this);
  return {};
}

// The web view comes after set-up: nothing is written to the data folder
// and no page can call a command before set-up has succeeded.
void GtkShell::load_start_page() {
  // Persistent storage (local storage, caches) under the program's data folder.
  std::string data_dir = (data_folder_ / "webview" / "data").string();
  std::string cache_dir = (data_folder_ / "webview" / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // One page from our own scheme and no navigation: nothing worth caching.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &GtkShell::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
#ifdef LUMIVANE_TEST_HOOKS
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
  }
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string bridge = bridge_script(builtin_relay_origins(), LUMIVANE_SERVICE_ORIGIN);
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string handler(kBridgeHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkShell::on_script_message), this);

  // A view driven by a WebDriver session must say so when it is created.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page of forms gains nothing from GPU compositing; without it the web
  // process sets up no GL stack, which is most of its memory.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef LUMIVANE_TEST_HOOKS
  // Test builds write the page console (errors, policy violations) to stderr.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkShell::on_button_press), this);
#ifdef LUMIVANE_TEST_HOOKS
  if (automation_) g_signal_connect(view_, "close", G_CALLBACK(&GtkShell::on_automation_close), this);
#endif

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden

  std::string uri = std::string(kAppOrigin) + "/" + context_.window.start_page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool GtkShell::is_app_uri(const char* uri) const {
  if (uri == nullptr) return false;
  std::string_view u(uri);
  return u.starts_with(kAppOrigin) && (u.size() == kAppOrigin.size() || u[kAppOrigin.size()] == '/');
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  // Only the application's own pages in the window "main" reach the commands.
  Caller caller{self->is_app_uri(webkit_web_view_get_uri(self->view_)), self->context_.window.label};
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  // Answered once: a call that throws after it was answered keeps that answer.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto answer = [js, reply, answered](Result<Json> result) {
    if (answered->exchange(true)) return;
    std::string text = reply_text(result);
    on_main_thread([js, reply, text = std::move(text)] {
      JSCValue* v = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  };
  if (!jsc_value_is_string(value)) {
    answer(fail("invalid IPC message"));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  // No exception may unwind into GTK's C frames: the call fails instead.
  try {
    self->commands_->handle_message(caller, message, answer);
  } catch (...) {
    answer(fail(kInternalFaultMessage));
  }
  return TRUE;
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serve(request);
}

void GtkShell::serve(WebKitURISchemeRequest* request) {
  const AssetTable& assets = *context_.assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> key = resolve_asset_key(assets, path != nullptr ? path : "/");
  std::optional<Result<std::string>> bytes;
  if (key) bytes = assets.get(*key);
  if (!key || !bytes || !*bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(**bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  std::string mime(mime_type_for(*key));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (key->ends_with(".html") && !context_.policy.empty()) {
    std::string policy = content_security_policy(context_.policy, assets.script_hashes_for(*key));
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Dropped files, links and scripts never take the page elsewhere.
    if (!self->is_app_uri(uri) && g_strcmp0(uri, "about:blank") != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->events_.forget_window(self->context_.window.label);
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->press_button_ = event->button;
  self->press_x_ = static_cast<gint>(event->x_root);
  self->press_y_ = static_cast<gint>(event->y_root);
  self->press_time_ = event->time;
  return FALSE;
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer) {
  gtk_main_quit();
  return FALSE;
}

// Tab past the page's last Tab stop (Shift+Tab before its first) makes WebKit
// drop the page's focus and offer the focus to the window. The window has no
// other widget: it would unset its focus and give it back to the view, with
// nothing focused in the page, so one key press would land nowhere. The page
// wraps instead, inside its open modal dialog if it has one.
gboolean GtkShell::on_window_focus(GtkWidget*, GtkDirectionType direction, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  if (self->view_ == nullptr || gtk_window_get_focus(self->window_) != GTK_WIDGET(self->view_)) return FALSE;
  std::string_view script = wrap_focus_script(direction == GTK_DIR_TAB_FORWARD);
  webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return TRUE;
}

#ifdef LUMIVANE_TEST_HOOKS
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.package.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(self->context_.package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_view), self);
}

// The session drives the one window "main"; it never gets a second view.
WebKitWebView* GtkShell::on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->view_;
}

// Deleting the session closes its view: the program ends as if the window closed.
void GtkShell::on_automation_close(WebKitWebView*, gpointer) { gtk_main_quit(); }
#endif

void GtkShell::show_and_focus(std::string_view label) {
  if (label != context_.window.label) return;
  // Deep links ask from task threads; GTK calls belong on the main thread.
  on_main_thread([this] {
    if (window_ == nullptr) return;
#ifdef LUMIVANE_TEST_HOOKS
    std::fprintf(stderr, "lumivane: window %s shown on request\n", context_.window.label.c_str());
    std::fflush(stderr);
#endif
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_deiconify(window_);
    gtk_window_present(window_);
  });
}

Status GtkShell::start_dragging(std::string_view label) {
  if (label != context_.window.label || window_ == nullptr) return fail("window not found");
  if (press_button_ == 0) return fail("no pointer press to drag from");
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_, press_y_, press_time_);
  return {};
}

void GtkShell::send(std::string_view window, int64_t channel, const Json& message) {
  if (window != context_.window.label) return;
  std::string script = channel_delivery_script(channel, message);
  on_main_thread([this, script = std::move(script)] {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

void GtkShell::emit(std::string_view event, const Json& payload) { events_.emit(event, payload); }

// argv_ holds no link (see main.cpp): a link taken in or declined must never
// be back on a command line.
Status GtkShell::restart() { return exec_program(executable_, argv_); }

}  // namespace lumivane::shell
