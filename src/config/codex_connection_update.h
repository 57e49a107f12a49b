// A new relay address and key for the Codex configuration the caller last
// read (its path and revision). The relay provider's address and key change;
// when the address moves, so do the catalog URL of native discovery (and its
// restore record) and the actor header that held the old address. Applied at
// once as a plan with a backup; nothing is written when the text stays the
// same. The caller holds the Codex group mutex.
#pragma once

#include <string>

#include "config/codex_records.h"
#include "support/result.h"

namespace lumivane {

// The caller's view of the file and the new address and key.
struct CodexConnectionUpdate {
  std::string file;
  std::string revision;
  std::string base_url;
  std::string api_key;
};

Status update_codex_connection(CodexState& codex, const CodexConnectionUpdate& update);

}  // namespace lumivane
