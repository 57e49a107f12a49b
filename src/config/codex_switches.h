// The four one-setting switches of the selected Codex configuration: the
// transport, keeping the official login, the speed and the model channel.
// Each edits the file in place (every other byte stays), writes only when the
// rendered text differs, reads the file back, makes no backup and empties the
// pending plans when it writes. Answers {file, changed}. Callers hold the
// Codex group mutex for the whole call.
#pragma once

#include <string_view>

#include "config/codex_records.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kRelayKeyMissingMessage = "请先完成 API 密钥配置。";
inline constexpr std::string_view kInvalidChannelMessage = "模型通道无效。";

Result<Json> switch_codex_transport(CodexState& codex, bool supports_websockets);
Result<Json> switch_codex_login_preference(CodexState& codex, bool enabled);
Result<Json> switch_codex_speed(CodexState& codex, Speed speed);
// `channel` must be exactly "api" or "official".
Result<Json> switch_codex_channel(CodexState& codex, std::string_view channel);

// The stored relay connection (normalised address, stored key, no model)
// that the catalog refresh works with.
Result<Connection> check_relay_key_configured(const CodexState& codex);

}  // namespace lumivane
