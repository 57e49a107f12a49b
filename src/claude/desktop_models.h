// The model entries of the Claude desktop app's inference profile: which
// names the app can reach directly, the entry each becomes, and the one order
// of the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kNotClaudeDesktopModelMessage =
    "Claude 桌面版直连需要完整的 Claude 模型名称（如 claude-sonnet-4-6）；当前模型需要额外的模型映射网关。";

// One trailing "[1m]" (any case) is cut and marks the entry `supports1m`;
// the rest must pass the model-id rule and, after one leading "anthropic/",
// read "claude-<family>-<digit>..." with family sonnet, opus, haiku, fable or
// mythos. Gives {"name"[, "supports1m": true]}.
Result<Json> build_desktop_model_entry(std::string_view name);

// Whether build_desktop_model_entry accepts the name.
bool is_claude_desktop_model_name(std::string_view name);

// The names the entry rule accepts, as given (a "[1m]" suffix stays).
std::vector<std::string> filter_desktop_model_names(const std::vector<std::string>& names);

struct ModelSortKey {
  int family_rank = 5;  // fable, opus, sonnet, haiku, mythos, other
  std::vector<std::uint32_t> versions;
  std::string name;
};

ModelSortKey build_model_sort_key(const Json& entry);

// Family first, then higher versions first (a longer list before its own
// beginning), then the name byte by byte. Stable.
void sort_desktop_models(std::vector<Json>& entries);

// The text `name`s of an `inferenceModels` array, in order; other items are
// skipped.
std::vector<std::string> collect_model_names(const Json& models);

}  // namespace lumivane
