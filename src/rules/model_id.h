// validate_model_id: the one rule for model ids, shared by every tool.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kInvalidModelMessage = "请选择有效的模型。";

// 1 to 200 bytes, first an ASCII letter or digit, then letters, digits or
// "._:/-". The text is returned unchanged (no trimming).
Result<std::string> validate_model_id(std::string_view text);

}  // namespace lumivane
