// Whether a relay's model list can be stored as Codex's model catalog
// (`model_catalog_json`). Codex refuses to start with a catalog it cannot
// read, so a list is only stored when every entry carries the fields the
// Codex CLI requires of a catalog entry, with the types it reads them as.
#pragma once

#include "support/json.h"

namespace lumivane {

// True when `model_list` is an object whose `models` array is non-empty and
// every entry holds: `slug`, `display_name` (strings); `visibility` ("list",
// "hide" or "none"); `supported_in_api`, `support_verbosity` (booleans);
// `base_instructions` or `model_messages.instructions_template` (a string);
// `supported_reasoning_levels` (objects with string `effort` and
// `description`); `shell_type` ("default", "local", "shell_command",
// "unified_exec" or "disabled"); `priority` (a 32-bit integer);
// `truncation_policy` (`mode` "bytes" or "tokens", integer `limit`);
// `experimental_supported_tools` (strings).
bool is_loadable_codex_catalog(const Json& model_list);

}  // namespace lumivane
