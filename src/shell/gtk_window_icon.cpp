#include "shell/gtk_window_icon.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdio>

namespace lumivane {
extern const unsigned char kApplicationIconPng[];
extern const std::size_t kApplicationIconPngSize;
}  // namespace lumivane

namespace lumivane::shell {

namespace {

// Decodes the compiled-in PNG; nullptr (and a line on stderr) when it cannot.
GdkPixbuf* decode_application_icon() {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  GdkPixbuf* icon = nullptr;
  // A failed write closes the loader itself.
  if (loader != nullptr && gdk_pixbuf_loader_write(loader, kApplicationIconPng, kApplicationIconPngSize, &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon != nullptr) g_object_ref(icon);
  }
  if (icon == nullptr) {
    std::fprintf(stderr, "lumivane: the application icon could not be decoded: %s\n",
                 error != nullptr ? error->message : "no image");
  }
  if (error != nullptr) g_error_free(error);
  if (loader != nullptr) g_object_unref(loader);
  return icon;
}

// Runs when the loop is idle after the first map; holds a reference to the window.
gboolean set_icon(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  if (GdkPixbuf* icon = decode_application_icon()) {
    gtk_window_set_default_icon(icon);  // for the dialogs to come
    gtk_window_set_icon(window, icon);  // the default reaches no window realized without one
    g_object_unref(icon);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_first_map), nullptr);
  g_idle_add_full(G_PRIORITY_LOW, set_icon, g_object_ref(widget), g_object_unref);
  return FALSE;
}

}  // namespace

void use_application_icon_after_map(GtkWindow* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(&on_first_map), nullptr);
}

}  // namespace lumivane::shell
