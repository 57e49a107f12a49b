// Native model discovery: Codex asks the relay for its models itself
// (`model_catalog_url` on the relay provider, `features.api_key_model_discovery`).
// The record "<stem>.native.previous.json" beside the configuration remembers
// what the program replaced, so that leaving discovery puts the user's values
// back. Also the test that tells the program's own catalog files from a
// user's. Callers hold the Codex group mutex; nothing here writes a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/codex_records.h"
#include "support/result.h"
#include "support/toml/document.h"

namespace lumivane {

inline constexpr std::string_view kNativeStateInvalidMessage = "原生模型目录恢复信息无效。";
inline constexpr std::string_view kNotApiChannelMessage = "当前未使用 API 通道。";
inline constexpr std::string_view kUserCatalogMessage =
    "检测到自定义 model_catalog_json，请先移除该设置后使用原生模型发现。";
inline constexpr std::string_view kProviderInvalidMessage = "模型提供商配置无效。";
inline constexpr std::string_view kFeaturesInvalidMessage = "功能配置无效。";
inline constexpr std::string_view kCatalogRestoreMissingMessage = "模型目录恢复信息缺失，已保留配置。";
inline constexpr std::string_view kCatalogRestoreInvalidMessage = "模型目录恢复信息无效。";
inline constexpr std::string_view kPlanGoneMessage = "配置预览已过期。";
inline constexpr std::string_view kNativeStateExtension = "native.previous.json";
inline constexpr std::string_view kCatalogRestoreExtension = "previous.json";

struct NativeCatalogState {
  std::string provider;
  std::string url;
  std::optional<std::string> previous_url;
  std::optional<bool> previous_feature;
  std::optional<std::string> previous_catalog;
};

// The configuration path with its extension replaced by "native.previous.json".
Result<std::filesystem::path> native_catalog_state_path(const CodexState& codex);

// Compact JSON, five members in field order, absent values null.
std::string serialize_native_catalog_state(const NativeCatalogState& state);

// No record for a missing file or the content `null`.
Result<std::optional<NativeCatalogState>> parse_native_catalog_state_text(std::string_view text);
Result<std::optional<NativeCatalogState>> parse_native_catalog_state(const CodexState& codex);

// Whether a `model_catalog_json` value names a catalog file of the program
// (with its "previous.json" restore file beside it).
bool is_managed_catalog_path(const CodexState& codex, std::string_view path_text);

// The `model_catalog_json` value a managed catalog replaced, the user's own
// value, or none.
Result<std::optional<std::string>> restore_previous_model_catalog(const CodexState& codex,
                                                                  const toml::Document& doc);

// Puts back what discovery replaced while the record still matches.
Status clear_native_model_discovery(const CodexState& codex, toml::Document& doc);

// Leaves discovery and a managed catalog file, restoring the previous values.
Status leave_native_catalog(const CodexState& codex, toml::Document& doc);

// Switches the pending plan to native discovery; whether it changes the file.
Result<bool> enable_native_model_discovery(CodexState& codex, std::string_view plan_id, std::string_view base_url);

}  // namespace lumivane
