// Whether the Claude desktop app is installed, and whether the Claude Code
// runtime it hosts for its gateway mode is missing: program folders first,
// then the Store package (through Windows PowerShell, only where there is a
// SystemRoot), then the hosted runtime folders and the app's recent logs.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kDesktopDetectionFailedMessage = "无法检测 Claude 桌面版安装状态，请点击重新检测。";
inline constexpr std::chrono::milliseconds kDesktopPackageQueryLimit{4000};
inline constexpr std::size_t kDesktopLogTailBytes = 262'144;

// The Store package check handed to PowerShell: prints "installed" or
// "missing"; any error exits 1 without output.
extern const std::string_view kDesktopPackageScript;

// What detection needs from outside; tests hand in their own.
struct DesktopDetectionHost {
  std::function<std::optional<std::string>(std::string_view name)> getenv;
  std::function<Result<std::string>(const std::string& program, const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds limit)>
      run;
  std::function<std::time_t()> now;
};

// The process environment, the hidden command runner and the system clock.
DesktopDetectionHost default_desktop_detection_host();

struct DesktopInstallation {
  bool installed = false;
  bool runtime_missing = false;
};

Result<DesktopInstallation> detect_claude_desktop(const DesktopDetectionHost& host);

// {installed, platform, runtimeMissing}
Json desktop_installation_to_json(const DesktopInstallation& installation, std::string_view platform);

enum class LogVerdict { none, fine, missing };

// The newest line at or after `cutoff` (local time of its first 19 bytes)
// that holds a marker decides.
LogVerdict scan_desktop_log(std::string_view text, std::time_t cutoff);

}  // namespace lumivane
