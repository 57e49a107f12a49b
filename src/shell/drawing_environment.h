// The window draws without GL. Its web view never composites (see the view's
// settings), and nothing else in the program draws with GL; left alone, GTK
// (when it opens the display), WebKit's context and the web process would
// each still load the GL driver at start, and with a software driver that is
// the largest single cost before the window shows.
#pragma once

namespace lumivane::shell {

// Tells GTK and WebKit (and the web process, which inherits it) to leave GL
// alone, unless the user set those variables; the programs we start do not
// inherit them. Call first thing, before any other thread runs.
void draw_without_gl();

}  // namespace lumivane::shell
