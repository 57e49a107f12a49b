#include "shell/gtk_window_icon.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdio>

namespace lumivane {
extern const unsigned char kApplicationIconPng[];
extern const std::size_t kApplicationIconPngSize;
}  // namespace lumivane

namespace lumivane::shell {

void use_application_icon() {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  GdkPixbuf* icon = nullptr;
  // A failed write closes the loader itself.
  if (loader != nullptr && gdk_pixbuf_loader_write(loader, kApplicationIconPng, kApplicationIconPngSize, &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
  }
  if (icon != nullptr) {
    gtk_window_set_default_icon(icon);  // keeps its own reference
  } else {
    std::fprintf(stderr, "lumivane: the application icon could not be decoded: %s\n",
                 error != nullptr ? error->message : "no image");
  }
  if (error != nullptr) g_error_free(error);
  if (loader != nullptr) g_object_unref(loader);
}

}  // namespace lumivane::shell
