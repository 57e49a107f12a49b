// What the Claude desktop app is configured with, read from its profile,
// library index and main app configuration (the 3p app configuration plays
// no part). The key comes back in clear for the page's own form.
#pragma once

#include "claude/desktop_paths.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// {profilePath, configured, models, baseUrl, model, hasKey, apiKey,
//  modelDiscovery, context1m, allowAllWebsites, revision}; the revision is
// desktop_files_revision of the very bytes the rest was read from.
Result<Json> read_claude_desktop_status(const ClaudeDesktopPaths& paths, const FileOps& ops = posix_file_ops());

}  // namespace lumivane
