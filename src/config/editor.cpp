/*
 * Selects the configuration file to work on and opens a file in an editor through replaceable host
 * functions. Opening does not test that the file exists; existing_config_file does, so it belongs
 * before the call.
 */
#include "config/editor.h"

#include <sys/stat.h>

#include <cstdlib>

#include "config/codex_config_path.h"
#include "platform/detached_process.h"

namespace lumivane {
namespace {

constexpr std::string_view kNotepadNotStartedMessage = "无法启动记事本，请检查系统应用是否可用。";
constexpr std::string_view kOpenerNotStartedMessage = "无法打开配置文件，请检查系统默认应用。";

}  // namespace

// If the path does not resolve, the selection and the pending plans stay untouched. On success the
// plans go, since they were made for the earlier selection.
Status apply_chosen_codex_path(CodexState& codex, const std::filesystem::path& picked) {
  auto resolved = resolve_codex_config_path(codex.default_config_path, picked);
  if (!resolved) return fail(resolved.error());
  codex.selected_config_path = std::move(*resolved);
  codex.plans.clear();
  return {};
}

// Turns `\\?\UNC\srv\share\a.toml` into `\\srv\share\a.toml` and `\\?\C:\a.toml` into `C:\a.toml`.
// The UNC prefix must be tested first, because it also begins with the shorter one.
std::string editor_path_text(std::string_view path) {
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kExtended = "\\\\?\\";
  if (path.starts_with(kUnc)) return "\\\\" + std::string(path.substr(kUnc.size()));
  if (path.starts_with(kExtended)) return std::string(path.substr(kExtended.size()));
  return std::string(path);
}

EditorHost default_editor_host() {
  return EditorHost{
      .getenv = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .start = start_detached_process,
  };
}

Status open_in_editor(const std::filesystem::path& file, const EditorHost& host) {
  // Notepad only where Windows is; elsewhere the desktop's default
  // application for the file, started by its absolute path, never through a
  // shell.
  if (auto root = host.getenv("SystemRoot")) {
    const std::string notepad = (std::filesystem::path(*root) / "System32/notepad.exe").string();
    if (!host.start(notepad, {editor_path_text(file.string())})) return fail(std::string(kNotepadNotStartedMessage));
    return {};
  }
  // A relative path would depend on the opener's working directory and could begin with a dash and
  // be read as an option.
  if (!file.is_absolute() || !host.start(host.desktop_opener, {file.string()})) {
    return fail(std::string(kOpenerNotStartedMessage));
  }
  return {};
}

Result<std::filesystem::path> existing_config_file(std::filesystem::path file) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused even when it points to a regular
  // file.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(std::string(kConfigNotCreatedMessage));
  return file;
}

}  // namespace lumivane
