// A new relay address and key for the settings.json the caller last read
// (its path and revision): the two `env` entries change and ANTHROPIC_API_KEY
// goes, nothing else. Backed
// up and verified by the settings writer; nothing is written when the text
// stays the same. The caller holds the Claude Code group mutex.
#pragma once

#include <string>
#include <string_view>

#include "claude/claude_code_write.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kClaudeChangedDuringOperationMessage = "配置在操作期间已变化，请重新读取后重试。";

struct SettingsUpdate {
  std::string file;      // the path the caller read
  std::string revision;  // its fingerprint then
  std::string base_url;
  std::string api_key;
};

Status update_claude_connection(const ClaudeCodePaths& paths, const SettingsUpdate& update,
                                const ClaudeWriteOptions& options = {});

}  // namespace lumivane
