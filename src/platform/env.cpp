/*
 * Copies the process environment into a map once; later lookups and edits touch that copy alone,
 * so neither side sees the other's changes.
 */
#include "platform/env.h"

#include <unistd.h>

#include <cstring>

extern char** environ;

namespace lumivane {

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    // The split is at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) continue;
    // The first definition wins, as getenv() sees it.
    env.vars_.emplace(std::string(text, equals), std::string(equals + 1));
  }
  return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

void Environment::set(std::string name, std::string value) {
  // Unlike emplace in current(), this replaces an existing value.
  vars_.insert_or_assign(std::move(name), std::move(value));
}

void Environment::unset(std::string_view name) {
  auto it = vars_.find(name);
  if (it != vars_.end()) vars_.erase(it);
}

}  // namespace lumivane
