// Claude Code's connection: the summary `inspect` shows, the address and key
// to use (a stored key is reused only for the very address it was stored
// with), and configure, which writes the connection through the backed-up
// write. Callers hold the Claude Code group mutex; no network, no waits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "claude/claude_code_write.h"
#include "claude/claude_settings.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// {file, revision, baseUrl, apiKey, hasKey, model, mapping, keepOfficialLogin,
//  modelChannel, platform}; `apiKey` is the stored key itself.
Result<Json> inspect_claude_settings(const ClaudeCodePaths& paths, const FileOps& ops = posix_file_ops());

// The normalised address and the key to use (typed and trimmed, or the stored
// one when none was typed); `model` stays empty.
Result<ClaudeEnvConnection> resolve_claude_connection(const ClaudeCodePaths& paths, std::string_view api_key,
                                                      std::string_view base_url,
                                                      const FileOps& ops = posix_file_ops());

// The answer of write_claude_settings_with_backup, kind "configure". The key,
// the check of a given revision (inspect's) and the new text all come from
// one read of the file.
Result<Json> configure_claude_code(const ClaudeCodePaths& paths, const ClaudeEnvConnection& connection,
                                   const ClaudeTierModels& tiers,
                                   const std::optional<std::string>& revision = std::nullopt,
                                   const ClaudeWriteOptions& options = {});

}  // namespace lumivane
