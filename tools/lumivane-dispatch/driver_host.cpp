/*
 * Turns dialogs, events and window requests into JSON lines, and answers the dialogs from two
 * queues, one for confirmations and one for file choices. A dialog is first written out, then
 * takes the oldest answer of its kind. It does not wait for one, so answers must be queued before
 * the dialog is asked. The queues share one mutex and the writer has its own; the two are not held
 * together.
 */
#include "driver_host.h"

namespace lumivane::driver {

void LineWriter::write(const Json& line) {
  // Invalid UTF-8 (say, in a path) must not end the driver.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Held over text, newline and flush, so lines from different threads cannot mix.
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void DriverHost::queue_confirm_answer(std::optional<bool> answer) {
  std::lock_guard lock(mutex_);
  // A queued nullopt uses up one turn, so later answers stay matched to later dialogs.
  confirm_answers_.push_back(answer);
}

void DriverHost::queue_file_answer(FileChoice answer) {
  std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(answer));
}

std::optional<bool> DriverHost::confirm(const ConfirmDialog& dialog) {
  Json shown = {{"kind", "confirm"},
                {"title", dialog.title},
                {"message", dialog.message},
                {"confirmLabel", dialog.confirm_label},
                {"cancelLabel", dialog.cancel_label}};
  out_.write(Json{{"dialog", shown}});
  std::lock_guard lock(mutex_);
  if (confirm_answers_.empty()) return std::nullopt;  // no answer: closed
  std::optional<bool> answer = confirm_answers_.front();
  confirm_answers_.pop_front();
  return answer;
}

FileChoice DriverHost::choose_file(const FileDialog& dialog) {
  // Starting as an array makes a dialog without filters show [] and not null.
  Json filters = Json::array();
  for (const auto& [name, extensions] : dialog.filters) filters.push_back({{"name", name}, {"extensions", extensions}});
  Json shown = {{"kind", "file"},
                {"title", dialog.title},
                {"filters", filters},
                {"directory", dialog.directory ? Json(*dialog.directory) : Json(nullptr)}};
  out_.write(Json{{"dialog", shown}});
  std::lock_guard lock(mutex_);
  if (file_answers_.empty()) return {};  // no answer: cancelled
  FileChoice answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

void DriverHost::emit(std::string_view event, const Json& payload) {
  Json line = {{"event", std::string(event)}};
  // A null payload leaves the key out altogether.
  if (!payload.is_null()) line["payload"] = payload;
  out_.write(line);
}

void DriverHost::show_and_focus(std::string_view window_label) {
  out_.write(Json{{"window", std::string(window_label)}, {"do", "show"}});
}

}  // namespace lumivane::driver
