// A host for tests: records what the core asks of the window.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"

namespace lumivane::testing {

// Stands in for the window: it answers dialogs with preset values and records dialogs, events and
// activations in the order they arrive. The methods take the mutex, so a test reading the records
// while other threads run must hold it too.
class FakeHost : public Dialogs, public EventSink {
 public:
  std::optional<bool> confirm(const ConfirmDialog& dialog) override {
    std::lock_guard lock(mutex);
    confirms.push_back(dialog.message);
    return confirm_answer;
  }
  FileChoice choose_file(const FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    file_dialogs.push_back(dialog);
    return file_answer;
  }
  void emit(std::string_view event, const Json&) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event);
  }
  void show_and_focus(std::string_view window) override {
    std::lock_guard lock(mutex);
    shown.emplace_back(window);
  }

  std::mutex mutex;
  // Empty by default, which answers like a dialog closed without a choice.
  std::optional<bool> confirm_answer;
  FileChoice file_answer;
  std::vector<FileDialog> file_dialogs;
  std::vector<std::string> confirms;
  std::vector<std::string> events;
  std::vector<std::string> shown;
};

}  // namespace lumivane::testing
