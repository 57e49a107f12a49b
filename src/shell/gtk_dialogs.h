// The core's dialogs shown with GTK: asked from a task thread, shown on the
// main thread, the answer handed back to the waiting thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "core/host.h"

namespace lumivane::shell {

class GtkDialogs final : public Dialogs {
 public:
  // `parent` gives the window the dialogs belong to (may be null).
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  std::optional<bool> confirm(const ConfirmDialog& dialog) override;
  FileChoice choose_file(const FileDialog& dialog) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace lumivane::shell
