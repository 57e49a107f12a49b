/*
 * Accepts a model id by testing its bytes against a fixed set; emptiness is tested first because
 * front() needs at least one byte.
 */
#include "rules/model_id.h"

#include "support/ascii.h"

namespace lumivane {

Result<std::string> validate_model_id(std::string_view text) {
  if (text.empty() || text.size() > 200 || !is_ascii_alnum(text.front())) {
    return fail(std::string(kInvalidModelMessage));
  }
  for (char c : text) {
    if (!is_ascii_alnum(c) && c != '.' && c != '_' && c != ':' && c != '/' && c != '-') {
      return fail(std::string(kInvalidModelMessage));
    }
  }
  return std::string(text);
}

}  // namespace lumivane
