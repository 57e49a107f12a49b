// The least a GTK + WebKitGTK window can be: one page from a custom scheme
// asks one question over a script message, and the window is shown once the
// answer is sent. The yardstick for the program's own start (see
// window_startup.sh).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// postMessage returns a promise here because the handler is registered with a reply. The page asks
// as soon as its script runs, after the root div has been parsed.
static const char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head><body><div id=root></div><script>"
    "window.webkit.messageHandlers.bare.postMessage('inspect').then(function (answer) {"
    "  document.getElementById('root').textContent = answer; });"
    "</script></body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  // The length leaves out the terminating NUL. No free function is given because kPage is static
  // and outlives the stream.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  // The request holds its own reference to the stream, so only the local one is dropped.
  g_object_unref(stream);
}

static gboolean answer(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                       gpointer window) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":true}");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // Nothing else shows the window, so its appearance means that the page loaded, its script ran
  // and the question arrived.
  gtk_widget_show(GTK_WIDGET(window));
  // TRUE tells WebKit that this handler has dealt with the reply.
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 570);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), NULL);

  WebKitWebContext* context = webkit_web_context_new();
  // The scheme must be known to the context before the page is loaded from it below.
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name "bare" has to agree in three places: here, in the signal detail after "::", and in
  // messageHandlers.bare in the page.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", NULL);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer), window);
  // The context and the content manager can only be set while the view is constructed, hence
  // g_object_new with properties.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_main();
  return 0;
}
