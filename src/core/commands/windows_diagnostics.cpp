/*
 * Builds a Windows diagnostics report and attaches the redacted text of the selected Codex config
 * and, if its path differs, of the default one. The Codex mutex is held just long enough to copy
 * the selected path, so the diagnostics and file reads do not block other commands.
 */
#include <filesystem>
#include <optional>

#include "store/redact.h"
#include "core/commands/commands.h"
#include "network/diagnostics.h"
#include "platform/env.h"
#include "platform/known_folders.h"

namespace lumivane::commands {

namespace {

constexpr char kSelectedSource[] = "Lumivane 当前选择的已保存配置";
constexpr char kDefaultSource[] = "当前进程 CODEX_HOME 下的默认配置（可能与所选配置相同）";

// config.toml in this process's Codex home: CODEX_HOME as it is (an empty
// value counts as unset), else ".codex" in the profile folder.
std::optional<std::filesystem::path> default_codex_config(const Environment& env) {
  // With CODEX_HOME set to "D:/codex" the result is "D:/codex/config.toml"; unset, with the
  // profile "C:/Users/me", it is "C:/Users/me/.codex/config.toml".
  if (auto home = env.get("CODEX_HOME"); home && !home->empty()) return std::filesystem::path(*home) / "config.toml";
  auto profile = profile_folder(env);
  if (!profile) return std::nullopt;
  return *profile / ".codex" / "config.toml";
}

Json configuration(const std::filesystem::path& path, const char* source) {
  RedactedConfiguration attached = read_redacted_config_for_report(path, source);
  return Json{{"source", std::move(attached.source)}, {"content", std::move(attached.content)}};
}

}  // namespace

Result<Json> windows_diagnostics(AppState& state, const std::string& base_url) {
  std::filesystem::path selected;
  {
    auto codex = lock_state(state.codex);
    if (!codex) return fail(codex.error());
    selected = (*codex)->selected_config_path;
  }
  const Environment env = Environment::current();
  auto report = run_windows_diagnostics(env, base_url, selected.string());
  if (!report) return fail(report.error());
  // A reference into the report, so the entries pushed below land in the answer itself.
  Json& configurations = (*report)["configurations"];
  configurations.push_back(configuration(selected, kSelectedSource));
  // Compared component by component, letter case significant.
  if (auto fallback = default_codex_config(env); fallback && *fallback != selected) {
    // Skipped when both paths are equal, so the same file is not attached twice; without a profile
    // folder there may be no default at all.
    configurations.push_back(configuration(*fallback, kDefaultSource));
  }
  return std::move(*report);
}

}  // namespace lumivane::commands
