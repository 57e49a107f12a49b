// The Windows diagnostics run: the embedded read-only script written to a
// private temporary file, run under Windows PowerShell with a deadline and an
// output cap, and its output read strictly as a report.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr char kDiagnosticsPrepareFailed[] = "无法准备排查脚本。";
inline constexpr char kDiagnosticsNoSystemRoot[] = "无法定位 Windows 系统目录。";
inline constexpr char kDiagnosticsStartFailed[] = "无法启动 Windows 排查；请检查 PowerShell 是否被系统策略禁用。";
inline constexpr char kDiagnosticsTimedOut[] = "排查超过 55 秒，已停止；请检查 PowerShell 或安全软件限制。";
inline constexpr char kDiagnosticsIncomplete[] = "排查未完成；请检查 PowerShell 或安全软件限制。";
inline constexpr char kDiagnosticsReportUnreadable[] = "无法读取排查报告。";

inline constexpr std::chrono::milliseconds kDiagnosticsDeadline{55000};
inline constexpr std::size_t kDiagnosticsOutputCap = 131072;

// The script as compiled in (UTF-8, CRLF, no byte-order mark).
std::string_view embedded_diagnostics_script();
// The script as it is run: the relay's default API base URL filled in.
std::string diagnostics_script();

// The strict reader: {schemaVersion (u32), hasDotEnvProxy (bool), checks
// [{name, status, detail}], configurations? [{source, content}]} and nothing
// else, surrounded by nothing but white space. Answers it with its keys in
// that order (configurations [] when absent), or kDiagnosticsReportUnreadable.
Result<Json> read_diagnostics_report(std::string_view output);

// Normalises `base_url`, writes the script to "lumivane-diagnostics-XXXXXX.ps1"
// in the temporary folder (created exclusively, 0600, removed again on every
// way out), runs `SystemRoot`'s Windows PowerShell on it with the address and
// `config_path`, and reads its report. The run is killed at the deadline or
// as soon as its output passes the cap.
Result<Json> run_windows_diagnostics(const Environment& env, std::string_view base_url,
                                     const std::string& config_path,
                                     std::chrono::milliseconds deadline = kDiagnosticsDeadline);

}  // namespace lumivane
