#include "core/setup.h"

#include <utility>

#include "core/deep_link.h"
#include "core/setup_services.h"
#include "platform/file_access.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "rules/plain_directory.h"

namespace lumivane {
namespace {

constexpr const char* kNoAppDataFolder = "无法定位应用数据目录。";
constexpr const char* kNoProfileFolder = "无法定位用户目录。";
constexpr const char* kCodexHomeNotAbsolute = "CODEX_HOME 必须使用绝对路径。";
constexpr const char* kTestIdentifier = "测试应用必须设置 LUMIVANE_TEST_ROOT 隔离目录。";
constexpr const char* kClaudeDirNotAbsolute = "Claude 配置目录必须使用绝对路径。";
constexpr const char* kNoBackupsFolder = "无法定位备份目录。";
constexpr const char* kInvalidConfigPath = "配置路径无效。";
bool is_absolute(const std::filesystem::path& path) {
  const std::string& text = path.native();
  return !text.empty() && text.front() == '/';
}

}  // namespace

Result<std::unique_ptr<AppState>> setup_app(SetupInputs inputs) {
  const Environment& env = inputs.environment;

  // The local application data and profile folders.
  std::optional<std::filesystem::path> app_data = local_app_data_folder(env);
  if (!app_data) return fail(kNoAppDataFolder);
  const std::filesystem::path data_dir = *app_data / "Lumivane";
  std::optional<std::filesystem::path> profile = profile_folder(env);
  if (!profile) return fail(kNoProfileFolder);

  // The Codex home; an empty CODEX_HOME counts as set.
  const std::filesystem::path codex_home = env.get("CODEX_HOME").value_or((*profile / ".codex").native());
  const std::filesystem::path config_path = codex_home / "config.toml";
  if (!is_absolute(codex_home)) return fail(kCodexHomeNotAbsolute);

  // A test identifier stops here, before anything is written.
  if (inputs.app_identifier.ends_with(".test")) return fail(kTestIdentifier);

  // The cache folder (with the data folder), templates, HTTP client.
  const std::filesystem::path cache_dir = data_dir / "cache";
  if (auto made = ensure_plain_directory(cache_dir); !made) return fail(made.error());
  auto templates = load_setup_template_store(cache_dir);
  if (!templates) return fail(templates.error());
  auto http_client = build_setup_http_client();
  if (!http_client) return fail(http_client.error());

  // Claude Code: configuration folder, backups folder, settings path.
  const std::filesystem::path claude_dir = env.get("CLAUDE_CONFIG_DIR").value_or((*profile / ".claude").native());
  const std::filesystem::path settings_path = claude_dir / "settings.json";
  const std::filesystem::path claude_backups = data_dir / "claude-backups";
  if (!is_absolute(settings_path)) return fail(kClaudeDirNotAbsolute);
  if (auto made = ensure_plain_directory(claude_backups); !made) return fail(made.error());
  auto canonical_backups = canonical_path(claude_backups);
  if (!canonical_backups) return fail(kNoBackupsFolder);
  auto settings_dir = resolve_through_existing_ancestor(settings_path, kInvalidConfigPath);
  if (!settings_dir) return fail(settings_dir.error());
  const std::filesystem::path canonical_settings = *settings_dir / "settings.json";

  // The Claude desktop folder is not created here.
  std::filesystem::path claude_desktop_dir = data_dir / "claude-desktop";

  // The data folder, canonical.
  if (auto made = ensure_plain_directory(data_dir); !made) return fail(made.error());
  auto canonical_data = canonical_path(data_dir);
  if (!canonical_data) return fail(std::string(kFileAccessMessage));

  // The Codex configuration path, canonical.
  auto config_dir = resolve_through_existing_ancestor(config_path, kFileAccessMessage);
  if (!config_dir) return fail(config_dir.error());
  const std::filesystem::path config_name = last_name(config_path);
  if (config_name.empty()) return fail(kInvalidConfigPath);
  const std::filesystem::path canonical_config = *config_dir / config_name;

  // The Codex backups folder.
  if (auto made = ensure_plain_directory(*canonical_data / "backups"); !made) return fail(made.error());

  // Assemble the state for the host to register.
  CodexState codex{*canonical_data, canonical_config, canonical_config, {}};
  ClaudeState claude{*canonical_backups, canonical_settings, canonical_settings};
  CodexRuntimeState runtime;
  runtime.http_client = std::move(*http_client);
  runtime.templates = std::move(*templates);
  auto state = std::make_unique<AppState>(std::move(codex), std::move(claude), std::move(claude_desktop_dir),
                                          std::move(runtime), *inputs.dialogs, *inputs.events);
  state->updates = inputs.updates;

  // Handle the links the process was started with, in order.
  for (const std::string& link : inputs.startup_links) handle_deep_link(*state, link);
  return state;
}

}  // namespace lumivane
