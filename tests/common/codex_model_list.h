// A relay model list whose entries carry every field the Codex CLI needs to
// load them as its model catalog.
#pragma once

#include <string>

#include "support/json.h"

namespace lumivane::testing {

inline Json loadable_model_entry(const std::string& slug) {
  return Json{{"slug", slug},
              {"display_name", slug},
              {"visibility", "list"},
              {"supported_in_api", true},
              {"base_instructions", "You are a coding agent."},
              {"supported_reasoning_levels", Json::array({Json{{"effort", "low"}, {"description", "fast"}}})},
              {"shell_type", "default"},
              {"priority", 1},
              {"support_verbosity", false},
              {"truncation_policy", Json{{"mode", "bytes"}, {"limit", 10000}}},
              {"experimental_supported_tools", Json::array()}};
}

inline Json loadable_model_list(const std::string& slug = "gpt-5") {
  return Json{{"models", Json::array({loadable_model_entry(slug)})}};
}

}  // namespace lumivane::testing
