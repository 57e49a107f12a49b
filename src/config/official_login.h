// The official sign-in through the Codex command-line tool: which installed
// Codex can sign in, the command lines of the sign-in and of its status
// probe, and the verdicts read from `auth.json` and from the probe's output.
// Only the kind of sign-in is ever reported, never a value of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/runtime_detection.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kLoginFolderMissingMessage = "无法定位 Codex 配置目录。";
inline constexpr std::chrono::seconds kLoginHelpLimit{4};
inline constexpr std::chrono::seconds kLoginStatusLimit{8};
inline constexpr std::chrono::seconds kLoginLimit{600};

// "chatgpt", "apiKey" or "missing".
std::string auth_file_verdict(const std::optional<Json>& auth);

// The first line of the probe's standard error, then of its standard
// output, that names a state; none when no line does.
std::optional<std::string> login_status_verdict(std::string_view errors, std::string_view output, int exit_code);

struct LoginCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// `login` (with `status` for the probe) with CODEX_HOME set to the folder of
// the configuration. A profile file is not named with `--profile`: the CLI
// refuses that option for `login`, and its credentials live in CODEX_HOME
// whichever file is selected.
Result<LoginCommand> build_codex_login_command(const std::string& executable,
                                               const std::filesystem::path& config_path, bool status);

// The first executable found by runtime detection whose `login --help` names
// both "login" and "status"; none when there is none or a stop was
// requested. `host.run` is used for every probe.
std::optional<std::string> find_login_capable_codex(const DetectionHost& host,
                                                    const std::function<bool()>& stop_requested = nullptr);

}  // namespace lumivane

namespace lumivane {

// Detection's own host, whose every probe ends early (as a failure) once a
// stop is requested.
DetectionHost stoppable_detection_host(std::function<bool()> stop_requested);

}  // namespace lumivane
