// The preview of one Codex backup: its record, the summary of its content and
// the content with its secrets masked. The unmasked content never leaves.
// The caller holds the Codex group mutex.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// {id, file, created, kind, existed, baseUrl, keepOfficialLogin, model,
//  content}; content is null for a backup of a missing file. A backup that
// does not verify answers the store's message, content that does not mask
// the masking's message.
Result<Json> preview_codex_backup(const std::filesystem::path& data_dir, std::string_view id);

}  // namespace lumivane
