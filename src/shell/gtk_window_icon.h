// The application's icon on every window of the program, from the PNG
// compiled in at build time: the window has its icon whether or not the
// desktop entry and its icons were ever installed.
#pragma once

#include <gtk/gtk.h>

namespace lumivane::shell {

// Once `window` has first been mapped, gives it the compiled-in icon and makes
// that icon the default of every window created afterwards. The icon waits for
// the map because its conversion to the window's property (a 256-pixel image)
// would otherwise take its time inside the first show. An icon that cannot be
// decoded is reported on stderr and leaves the windows without one.
void use_application_icon_after_map(GtkWindow* window);

}  // namespace lumivane::shell
