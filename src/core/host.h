// What the core needs of whoever hosts it (the GTK shell or the headless
// driver). The core never includes GTK; the host implements these.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// A message dialog with two custom button labels.
struct ConfirmDialog {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
};

// The native open-file dialog.
struct FileDialog {
  std::string title;  // empty: the system's own title
  // (filter name, extensions without the dot)
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::optional<std::string> directory;
};

// What the open-file dialog answered.
struct FileChoice {
  enum class Kind {
    picked,     // a local file: `path`
    cancelled,  // cancelled or closed by the user
    not_local,  // a location without a local path
    ended,      // the dialog went away without an answer
  };
  Kind kind = Kind::cancelled;
  std::string path;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Blocks the calling task thread until answered; never call on the main
  // thread. true = confirming button, false = the other, nullopt = closed.
  virtual std::optional<bool> confirm(const ConfirmDialog& dialog) = 0;
  // Blocks like confirm().
  virtual FileChoice choose_file(const FileDialog& dialog) = 0;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Emits an event to the front end ("incoming-changed").
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Shows the window with this label (un-minimises it) and gives it focus.
  virtual void show_and_focus(std::string_view window_label) = 0;
};

// A newer version that the host's updater found; `handle` is the updater's
// own object, kept when the offer is stored.
struct UpdateOffer {
  std::string current_version;
  std::string version;
  Json body;      // release notes, or null
  Json raw_json;  // the manifest as received
  std::shared_ptr<void> handle;
};

// The host's updater, for the release check (`check_github_update`).
class Updates {
 public:
  virtual ~Updates() = default;
  // Runs the updater's check against one manifest address; nullopt when it
  // offers nothing newer than the running version. Failures carry the
  // updater's own text.
  virtual Result<std::optional<UpdateOffer>> check(std::string_view manifest_url,
                                                   std::chrono::milliseconds timeout) = 0;
  // Stores the offer in the window's resource table; answers its id (`rid`),
  // by which the page downloads and installs it.
  virtual uint32_t store(std::string_view window_label, UpdateOffer offer) = 0;
};

}  // namespace lumivane
