// The records of the runtime the Codex configuration is made for: a detected
// installation and the user's choice among them.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

struct Installation {
  std::string id;
  std::string kind;  // "cli", "desktop" or "claude"
  std::optional<std::string> runtime_version;  // none when no version was read
  std::optional<std::string> app_version;      // the desktop app only
};

struct SelectionAuto {};
struct SelectionInstalled {
  std::string id;
};
struct SelectionManual {
  std::string kind;
  std::string runtime_version;
  std::optional<std::string> app_version;
};

// Tagged by "mode" on the wire: "auto", "installed" or "manual".
using Selection = std::variant<SelectionAuto, SelectionInstalled, SelectionManual>;

// The answer form, keys in the documented order.
Json selection_to_json(const Selection& selection);

// Reads the JSON form; the values are not judged here. The failure is the
// JSON reader's text for the argument error.
Result<Selection> decode_selection(const Json& value);

}  // namespace lumivane
