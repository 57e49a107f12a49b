// Planning and applying a change of the selected Codex configuration. A plan
// holds the complete new text computed from the file as it was read; apply
// proves the plan is fresh (600 s) and the file still the same bytes, backs
// the file up, writes the staged catalog files and then the configuration
// atomically (catalog files rolled back when a write fails), and reads the
// configuration back. At most one plan is pending. Callers hold the Codex
// group mutex, except for check_native_catalog_support (operation lock).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/codex_backups.h"
#include "config/codex_records.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"
#include "support/toml/document.h"

namespace lumivane {

inline constexpr std::string_view kNoReusableKeyMessage = "API 地址已更改或没有可复用密钥，请填写对应密钥。";
inline constexpr std::string_view kNativeCatalogUnsupportedMessage = "所选内核尚不支持原生模型目录，请重新选择版本。";
inline constexpr std::string_view kNoModelsMessage = "没有可用模型。";
inline constexpr std::string_view kCatalogInvalidMessage = "模型目录无效。";
inline constexpr std::string_view kCatalogPathInvalidMessage = "模型目录路径无效。";
inline constexpr std::string_view kPlanExpiredMessage = "配置预览已过期，请重新操作。";
inline constexpr std::string_view kVerifyFailedMessage = "写入后校验失败，请从备份还原。";
inline constexpr std::string_view kModelsCacheFileName = "models_cache_lum.json";
inline constexpr std::chrono::seconds kPlanLifetime{600};
inline constexpr std::string_view kNativeCatalogMinimumVersion = "0.156.0";

struct ConfigSnapshot {
  std::filesystem::path selected_config_path;
  std::string fingerprint;
};

struct RelayCatalogFile {
  std::filesystem::path path;
  std::string bytes;          // the relay's model list, compact JSON
  std::string previous_text;  // JSON string or the text null
};

struct NativeRestoreFile {
  std::filesystem::path path;
  std::string contents;
};

struct ConfigPlan {
  std::filesystem::path path;  // resolved
  FileContents before;
  std::string new_text;
  std::chrono::steady_clock::time_point created;
  Json template_identity;  // {id, version, digest} or null
  std::optional<RelayCatalogFile> relay_catalog;
  std::optional<NativeRestoreFile> native_restore;
};

// The snapshot and the bytes it was taken of, from one read.
struct SnapshotRead {
  ConfigSnapshot snapshot;
  FileContents content;
};
Result<SnapshotRead> read_codex_snapshot(const CodexState& codex);
Result<ConfigSnapshot> snapshot_codex_config(const CodexState& codex);
Status ensure_config_unchanged(const CodexState& codex, const ConfigSnapshot& earlier);

// Official exactly when the channel says so; without one, when the relay
// table holds a valid address and key and `model_provider` is "openai".
bool uses_official_channel(const toml::Document& doc, std::optional<ModelChannel> channel);

// True when `version` parses and is at least 0.156.0.
bool supports_native_catalog(std::optional<std::string_view> version);

// The template for the current selection (operation lock held by the caller).
Result<Json> check_native_catalog_support(const CodexRuntimeState& runtime);

std::string format_plan_id(std::string_view uuid);
void store_pending_plan(CodexState& codex, const std::string& id, ConfigPlan plan);
ConfigPlan* find_pending_plan(CodexState& codex, std::string_view id);

Result<std::filesystem::path> models_cache_path(const CodexState& codex);
Result<std::filesystem::path> native_catalog_restore_path(const CodexState& codex);

struct PlanOptions {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The selection and bytes the caller read earlier: the plan is refused
  // (kConfigChangedMessage) unless the bytes it plans over are the same.
  std::optional<ConfigSnapshot> unchanged_since;
};

// The plan id; nothing is stored on failure. An empty key is the stored key
// of the same address and a missing keep_official_login the relay table's
// own value, both from the bytes the plan is made over.
Result<std::string> plan_codex_config(CodexState& codex, const Connection& connection,
                                      std::optional<bool> keep_official_login,
                                      const Json& template_value, std::optional<ModelChannel> channel,
                                      std::optional<Speed> speed, const PlanOptions& options = {});

Status attach_relay_model_catalog(CodexState& codex, std::string_view plan_id, const Json& model_list);

struct ApplyOptions {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  const FileOps* ops = &posix_file_ops();
  CodexBackupOptions backup;
};

// {file, backupId} (backupId only when a backup was made).
Result<Json> apply_config_plan(CodexState& codex, std::string_view plan_id, bool back_up,
                               const ApplyOptions& options = {});

}  // namespace lumivane
