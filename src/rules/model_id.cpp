#include "rules/model_id.h"

namespace lumivane {

Result<std::string> validate_model_id(std::string_view text) {
  auto is_alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (text.empty() || text.size() > 200 || !is_alnum(text.front())) {
    return fail(std::string(kInvalidModelMessage));
  }
  for (char c : text) {
    if (!is_alnum(c) && c != '.' && c != '_' && c != ':' && c != '/' && c != '-') {
      return fail(std::string(kInvalidModelMessage));
    }
  }
  return std::string(text);
}

}  // namespace lumivane
