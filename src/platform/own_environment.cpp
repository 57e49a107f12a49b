/*
 * Records which variables this process added to its own environment, so that a child's environment
 * can be built without them. set_own_variables fills one process-wide list that the other
 * functions read. A child's environment is built first as owned strings, and environment_pointers
 * then lays the pointer array over them.
 */
#include "platform/own_environment.h"

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace lumivane {
namespace {

// Filled before any other thread runs, only read afterwards.
std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_own_variables(std::span<const OwnVariable> variables) {
  for (const OwnVariable& variable : variables) {
    std::string name(variable.name);
    // A variable that is set but empty also counts as present: it keeps its empty value and is not
    // recorded.
    if (std::getenv(name.c_str()) != nullptr) continue;
    if (::setenv(name.c_str(), std::string(variable.value).c_str(), 0) == 0) own_names().push_back(std::move(name));
  }
}

std::span<const std::string> own_variable_names() { return own_names(); }

std::vector<std::string> environment_for_children(const std::vector<std::pair<std::string, std::string>>& changes) {
  const std::vector<std::string>& own = own_names();
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    // Dropping a changed name here leaves one entry for it, the one appended below. It also lets
    // `changes` pass one of the program's own names on to a child.
    const bool dropped = std::find(own.begin(), own.end(), name) != own.end() ||
                         std::any_of(changes.begin(), changes.end(), [&](const auto& change) { return change.first == name; });
    if (!dropped) entries.emplace_back(text);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  pointers.reserve(entries.size() + 1);
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace lumivane
