/*
 * Decides the kind of sign-in from two sources, the parsed auth.json and the text of a status
 * probe, and prepares the commands that a sign-in needs. For the probe, the output is split into
 * lines and the first line that line_verdict recognises settles the answer. Finding a usable
 * executable builds on runtime detection: its runtimes are asked for their login help in list
 * order, and a stop request ends the search.
 */
#include "config/official_login.h"

#include <algorithm>
#include <cctype>

#include "config/official_auth.h"
#include "platform/hidden_command.h"
#include "support/url/percent_encoding.h"

namespace lumivane {
namespace {

std::string_view trim(std::string_view line) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!line.empty() && space(line.front())) line.remove_prefix(1);
  while (!line.empty() && space(line.back())) line.remove_suffix(1);
  return line;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The order of the tests matters. "Logged in using an API key" must be matched before the general
// "Logged in using " prefix, which turns other methods into "missing". That prefix also catches
// "Logged in using ChatGPT" when the exit code is not 0, so a failed probe never yields "chatgpt".
std::optional<std::string> line_verdict(std::string_view line, int exit_code) {
  if (line == "Logged in using ChatGPT" && exit_code == 0) return "chatgpt";
  if (line.starts_with("API key configured") || line.starts_with("Logged in using an API key")) return "apiKey";
  if (equals_ignoring_ascii_case(line, "Not logged in")) return "missing";
  if (line.starts_with("Logged in using ")) return "missing";
  return std::nullopt;
}

std::optional<std::string> first_verdict(std::string_view text, int exit_code) {
  const std::string readable = url::utf8_decode_lossy(text);
  // A view into `readable`, which therefore has to live until the loop ends; the verdicts are
  // returned as strings of their own.
  std::string_view rest = readable;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (auto verdict = line_verdict(trim(rest.substr(0, end)), exit_code)) return verdict;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace

std::string auth_file_verdict(const std::optional<Json>& auth) {
  if (!auth || !auth->is_object()) return "missing";
  auto mode = auth->find("auth_mode");
  // A text auth_mode is decisive: with "chatgpt" and incomplete tokens the verdict is "missing",
  // even if an API key is also stored. The key is consulted only when the mode is absent or not a
  // text.
  if (mode != auth->end() && mode->is_string()) {
    const std::string& name = mode->get_ref<const std::string&>();
    if (name == "chatgpt" || name == "chatgptAuthTokens") return has_chatgpt_credentials(*auth) ? "chatgpt" : "missing";
    if (name == "apikey") return "apiKey";
    return "missing";
  }
  if (has_auth_text(*auth, "OPENAI_API_KEY")) return "apiKey";
  return has_chatgpt_credentials(*auth) ? "chatgpt" : "missing";
}

std::optional<std::string> login_status_verdict(std::string_view errors, std::string_view output, int exit_code) {
  if (auto verdict = first_verdict(errors, exit_code)) return verdict;
  return first_verdict(output, exit_code);
}

Result<LoginCommand> build_codex_login_command(const std::string& executable,
                                               const std::filesystem::path& config_path, bool status) {
  const std::filesystem::path folder = config_path.parent_path();
  // A bare "config.toml" has no parent folder and a path ending in a slash has no file name; both
  // are refused because CODEX_HOME could not be derived from them.
  if (folder.empty() || !config_path.has_filename()) return fail(std::string(kLoginFolderMissingMessage));
  LoginCommand command{executable, {"login"}, {{"CODEX_HOME", folder.string()}}};
  if (status) command.arguments.emplace_back("status");
  return command;
}

std::optional<std::string> find_login_capable_codex(const DetectionHost& host,
                                                    const std::function<bool()>& stop_requested) {
  const auto stopped = [&] { return stop_requested && stop_requested(); };
  auto detected = detect_codex_installations(host);
  // Detection may still succeed with a partial list after its probes were cut short, so the stop
  // is tested again before the list is used.
  if (!detected || stopped()) return std::nullopt;
  for (const std::string& executable : detected->runtimes) {
    if (stopped()) return std::nullopt;
    auto help = host.run(executable, {"login", "--help"}, kLoginHelpLimit);
    if (help && help->find("login") != std::string::npos && help->find("status") != std::string::npos) {
      return executable;
    }
  }
  return std::nullopt;
}

}  // namespace lumivane

namespace lumivane {

DetectionHost stoppable_detection_host(std::function<bool()> stop_requested) {
  DetectionHost host = default_detection_host();
  // Only `run` is replaced, so environment lookups stay those of the default host. The stop
  // function is moved into the closure and lives as long as the host's copy of it.
  host.run = [stop = std::move(stop_requested)](const std::string& program, const std::vector<std::string>& arguments,
                                                std::chrono::milliseconds limit) {
    return run_stoppable_hidden_command(program, arguments, limit, stop);
  };
  return host;
}

}  // namespace lumivane
