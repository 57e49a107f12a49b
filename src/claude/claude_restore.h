// Putting a Claude Code backup back over settings.json, in two steps around
// the user's confirmation (no lock held in between): the plan names the file
// and its fingerprint; the restore loads the backup again, proves the file
// still has the confirmed fingerprint right before it hands the bytes to
// write_claude_settings_with_backup (which keeps the current file as a
// backup of kind "restore", writes or removes, verifies and prunes). Callers
// hold the Claude Code group mutex during each call.
#pragma once

#include <string_view>

#include "claude/claude_code_write.h"
#include "store/restore_plan.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// Verifies the backup; its `file` must still resolve to itself by the
// settings path rule ("备份对应目录已改变，已停止还原。" otherwise).
Result<RestorePlan> prepare_claude_restore(const ClaudeCodePaths& paths, std::string_view id);

// {file, backupId} and `warning` when pruning failed, or a message.
Result<Json> restore_claude_backup(const ClaudeCodePaths& paths, std::string_view id,
                                   std::string_view confirmed_fingerprint, const ClaudeWriteOptions& options = {});

}  // namespace lumivane
