// Finds the Codex runtimes installed on this machine and reads their versions.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/runtime_records.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// The JSON form in answers: id, kind, runtimeVersion (or null), appVersion
// only when present.
Json installation_to_json(const Installation& installation);

struct DetectionResult {
  std::vector<Installation> installations;
  std::vector<std::string> runtimes;  // executables that answered a version
};

// What detection needs from outside: the child runner and the environment.
struct DetectionHost {
  std::function<Result<std::string>(const std::string& program, const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds limit)>
      run;
  std::function<std::optional<std::string>(std::string_view name)> getenv;
};

// The real runner and the process environment.
DetectionHost default_detection_host();

// A program name looked up only in the absolute folders of PATH (never the
// current folder, never a relative entry); none when no such file exists.
std::optional<std::string> find_on_search_path(const DetectionHost& host, std::string_view name);

// Windows PowerShell under SystemRoot; none when SystemRoot is unset or not
// absolute (on Linux: no such facility, so the Windows queries find nothing).
std::optional<std::string> windows_powershell_path(const DetectionHost& host);

Result<DetectionResult> detect_codex_installations(const DetectionHost& host);

// "2.0.31 (Claude Code)" with surrounding white space -> "2.0.31".
std::optional<std::string> parse_claude_code_version_output(std::string_view output);

// The Claude Code command-line tool: "claude.exe" (and the Linux "claude")
// on the absolute PATH folders, then in the profile's ".local/bin"; the
// first that answers a version.
std::optional<Installation> detect_claude_code(const DetectionHost& host);

// The fixed answer of `check` for Claude Code.
Json claude_code_check_answer(const std::optional<Installation>& installation);

}  // namespace lumivane
