// A snapshot of environment variables. Set-up and the folder lookups read
// through it, so tests hand in their own values instead of touching the
// process environment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

class Environment {
 public:
  Environment() = default;

  // The variables of this process as they are now.
  static Environment current();

  // A set variable with an empty value is "" (it counts as set).
  std::optional<std::string> get(std::string_view name) const;
  void set(std::string name, std::string value);
  void unset(std::string_view name);

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace lumivane
