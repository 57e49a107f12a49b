// The Codex roads of `configure` and `preview`. configure holds the operation
// lock for its whole run (template service and model list included); the
// deep-link and Codex group mutexes only for short file work, never across
// the network.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/commands/commands.h"
#include "support/toml/document.h"

namespace lumivane::commands {

inline constexpr std::string_view kNewLinkArrivedMessage = "收到新的配置链接，请等待新配置完成。";
inline constexpr std::string_view kNoRuntimeVersionMessage = "未识别到内核版本，请先选择 Codex 版本。";
inline constexpr std::string_view kPreviewInvalidMessage = "配置预览无效。";

Result<std::string> require_runtime_version(const std::optional<std::string>& version);

Result<Json> configure_codex(AppState& state, const ConfigureArgs& args);

// configure's Codex road from the operation lock on, shared with `incoming`.
struct CodexConfigureRun {
  std::uint64_t sequence = 0;  // the deep-link sequence noted at the start
  // A link's connection, already checked: used as given, on the relay
  // channel, without reading the stored key or the file's channel.
  bool from_link = false;
  // The answer when a newer link arrived meanwhile (nothing is written).
  Result<Json> newer_link_answer = fail(std::string(kNewLinkArrivedMessage));
  // Called under the Codex group right before the plan reads the file;
  // tests change the file here to play another program.
  std::function<void()> before_plan = nullptr;
};
Result<Json> configure_codex_from(AppState& state, const ConfigureArgs& args, const CodexConfigureRun& run);
Result<Json> preview_codex(AppState& state, const PreviewArgs& args);

}  // namespace lumivane::commands
