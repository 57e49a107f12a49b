// Whether the Claude desktop app takes a model name as a direct model.
#pragma once

#include <string_view>

namespace lumivane {

// One trailing "[1m]" (any case) is cut; the rest must pass the model-id
// rule and, after one leading "anthropic/", read "claude-<family>-<digit>..."
// with family sonnet, opus, haiku, fable or mythos.
bool is_claude_desktop_model_name(std::string_view name);

}  // namespace lumivane
