/*
 * Joins a path to the root named by the environment, accepting only a root that starts with "/"; a
 * value such as "C:\Windows" gives none.
 */
#include "platform/system_root.h"

namespace lumivane {

std::optional<std::filesystem::path> resolve_system_path(const Environment& env, std::string_view relative) {
  auto root = env.get("SystemRoot");
  if (!root || root->empty() || root->front() != '/') return std::nullopt;
  // An absolute `relative` would replace the root in this join, so pass it without a leading "/".
  return std::filesystem::path(*root) / std::filesystem::path(relative);
}

}  // namespace lumivane
