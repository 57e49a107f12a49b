// The application's icon on every window of the program, from the PNG
// compiled in at build time: the window has its icon whether or not the
// desktop entry and its icons were ever installed.
#pragma once

namespace lumivane::shell {

// Makes the compiled-in icon the default of every window created afterwards.
// An icon that cannot be decoded is reported on stderr and leaves the
// windows without one.
void use_application_icon();

}  // namespace lumivane::shell
