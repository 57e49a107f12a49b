// The headless host: dialogs answered from a script, events and window
// requests written out as JSON lines.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "core/host.h"
#include "support/json.h"

namespace lumivane::driver {

// Standard output, one JSON value per line, from any thread.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  void write(const Json& line);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

class DriverHost : public Dialogs, public EventSink {
 public:
  explicit DriverHost(LineWriter& out) : out_(out) {}

  // true = the confirming button, false = the other, none = closed.
  void queue_confirm_answer(std::optional<bool> answer);
  // A path, or none for a cancelled dialog.
  void queue_file_answer(FileChoice answer);

  std::optional<bool> confirm(const ConfirmDialog& dialog) override;
  FileChoice choose_file(const FileDialog& dialog) override;
  void emit(std::string_view event, const Json& payload) override;
  void show_and_focus(std::string_view window_label) override;

 private:
  LineWriter& out_;
  std::mutex mutex_;
  std::deque<std::optional<bool>> confirm_answers_;
  std::deque<FileChoice> file_answers_;
};

}  // namespace lumivane::driver
