// Errors are values: a result or the user-facing message that explains why not.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace lumivane {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace lumivane
