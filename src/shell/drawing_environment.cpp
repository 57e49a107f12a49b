/*
 * Hands set_own_variables the two settings that keep GTK and WebKit off GL.
 */
#include "shell/drawing_environment.h"

#include "platform/own_environment.h"

namespace lumivane::shell {

void draw_without_gl() {
  static constexpr OwnVariable kVariables[] = {
      {"GDK_GL", "disable"},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
  };
  set_own_variables(kVariables);
}

}  // namespace lumivane::shell
