#include "core/setup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/deep_link.h"
#include "core/setup_services.h"
#include "platform/known_folders.h"

namespace lumivane {
namespace {

constexpr const char* kNoAppDataFolder = "无法定位应用数据目录。";
constexpr const char* kNoProfileFolder = "无法定位用户目录。";
constexpr const char* kCodexHomeNotAbsolute = "CODEX_HOME 必须使用绝对路径。";
constexpr const char* kTestIdentifier = "测试应用必须设置 LUMIVANE_TEST_ROOT 隔离目录。";
constexpr const char* kClaudeDirNotAbsolute = "Claude 配置目录必须使用绝对路径。";
constexpr const char* kNoBackupsFolder = "无法定位备份目录。";
constexpr const char* kInvalidConfigPath = "配置路径无效。";
constexpr const char* kFileAccess = "无法读写文件，请检查目录和权限。";
constexpr const char* kNotPlainDirectory = "数据目录必须是普通目录。";

// Private until the shared folder guard lands.
Status ensure_plain_directory(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(kFileAccess);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return fail(kFileAccess);
  if (!S_ISDIR(info.st_mode)) return fail(kNotPlainDirectory);
  return {};
}

Result<std::filesystem::path> canonical_folder(const std::filesystem::path& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return fail("canonicalisation failed");
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

bool is_absolute(const std::filesystem::path& path) {
  const std::string& text = path.native();
  return !text.empty() && text.front() == '/';
}

// The path as its named parts: empty parts and "." dropped, ".." kept.
struct PathParts {
  bool absolute = false;
  std::vector<std::string> names;

  static PathParts of(const std::filesystem::path& path) {
    PathParts parts;
    const std::string& text = path.native();
    parts.absolute = !text.empty() && text.front() == '/';
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      std::string_view name(text.data() + start, end - start);
      if (!name.empty() && name != ".") parts.names.emplace_back(name);
      start = end + 1;
    }
    return parts;
  }

  std::filesystem::path join() const {
    std::filesystem::path out = absolute ? "/" : "";
    for (const std::string& name : names) out /= name;
    return out;
  }

  // The last name, unless there is none or it is "..".
  std::optional<std::string> file_name() const {
    if (names.empty() || names.back() == "..") return std::nullopt;
    return names.back();
  }
};

}  // namespace

Result<std::filesystem::path> resolve_through_existing_ancestor(const std::filesystem::path& file,
                                                                 const std::string& canonical_failure) {
  PathParts current = PathParts::of(file);
  if (current.names.empty()) return fail(kInvalidConfigPath);  // no parent folder
  current.names.pop_back();
  std::vector<std::string> missing;
  for (;;) {
    struct stat info {};
    if (::stat(current.join().c_str(), &info) == 0) {
      auto canonical = canonical_folder(current.join());
      if (!canonical) return fail(canonical_failure);
      std::filesystem::path out = std::move(*canonical);
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) out /= *name;
      return out;
    }
    std::optional<std::string> name = current.file_name();
    if (!name) return fail(kInvalidConfigPath);
    missing.push_back(std::move(*name));
    current.names.pop_back();
    if (current.names.empty() && !current.absolute) return fail(kInvalidConfigPath);
  }
}

Result<std::unique_ptr<AppState>> setup_app(SetupInputs inputs) {
  const Environment& env = inputs.environment;

  // 1-2. The known folders.
  std::optional<std::filesystem::path> app_data = local_app_data_folder(env);
  if (!app_data) return fail(kNoAppDataFolder);
  const std::filesystem::path data_dir = *app_data / "Lumivane";
  std::optional<std::filesystem::path> profile = profile_folder(env);
  if (!profile) return fail(kNoProfileFolder);

  // 3. The Codex home; an empty CODEX_HOME counts as set.
  const std::filesystem::path codex_home = env.get("CODEX_HOME").value_or((*profile / ".codex").native());
  const std::filesystem::path config_path = codex_home / "config.toml";
  if (!is_absolute(codex_home)) return fail(kCodexHomeNotAbsolute);

  // 4. A test identifier stops here, before anything is written.
  if (inputs.app_identifier.ends_with(".test")) return fail(kTestIdentifier);

  // 5-7. The cache folder (with the data folder), templates, HTTP client.
  const std::filesystem::path cache_dir = data_dir / "cache";
  if (auto made = ensure_plain_directory(cache_dir); !made) return fail(made.error());
  auto templates = load_setup_template_store(cache_dir);
  if (!templates) return fail(templates.error());
  auto http_client = build_setup_http_client();
  if (!http_client) return fail(http_client.error());

  // 8-10. Claude Code: configuration folder, backups folder, settings path.
  const std::filesystem::path claude_dir = env.get("CLAUDE_CONFIG_DIR").value_or((*profile / ".claude").native());
  const std::filesystem::path settings_path = claude_dir / "settings.json";
  const std::filesystem::path claude_backups = data_dir / "claude-backups";
  if (!is_absolute(settings_path)) return fail(kClaudeDirNotAbsolute);
  if (auto made = ensure_plain_directory(claude_backups); !made) return fail(made.error());
  auto canonical_backups = canonical_folder(claude_backups);
  if (!canonical_backups) return fail(kNoBackupsFolder);
  auto settings_dir = resolve_through_existing_ancestor(settings_path, kInvalidConfigPath);
  if (!settings_dir) return fail(settings_dir.error());
  const std::filesystem::path canonical_settings = *settings_dir / "settings.json";

  // 11. The Claude desktop folder is not created here.
  std::filesystem::path claude_desktop_dir = data_dir / "claude-desktop";

  // 12. The data folder, canonical.
  if (auto made = ensure_plain_directory(data_dir); !made) return fail(made.error());
  auto canonical_data = canonical_folder(data_dir);
  if (!canonical_data) return fail(kFileAccess);

  // 13. The Codex configuration path, canonical.
  auto config_dir = resolve_through_existing_ancestor(config_path, kFileAccess);
  if (!config_dir) return fail(config_dir.error());
  std::optional<std::string> config_name = PathParts::of(config_path).file_name();
  if (!config_name) return fail(kInvalidConfigPath);
  const std::filesystem::path canonical_config = *config_dir / *config_name;

  // 14. The Codex backups folder.
  if (auto made = ensure_plain_directory(*canonical_data / "backups"); !made) return fail(made.error());

  // 15-16. Assemble the state for the host to register.
  CodexState codex{*canonical_data, canonical_config, canonical_config, {}};
  ClaudeState claude{*canonical_backups, canonical_settings, canonical_settings};
  CodexRuntimeState runtime;
  runtime.http_client = std::move(*http_client);
  runtime.templates = std::move(*templates);
  auto state = std::make_unique<AppState>(std::move(codex), std::move(claude), std::move(claude_desktop_dir),
                                          std::move(runtime), *inputs.dialogs, *inputs.events);

  // 18. The links the process was started with, in order.
  for (const std::string& link : inputs.startup_links) handle_deep_link(*state, link);
  return state;
}

}  // namespace lumivane
