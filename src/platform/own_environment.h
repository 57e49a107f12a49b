// Variables the program sets for its own libraries when it starts, kept from
// every program it starts in turn: those get the environment the user gave.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivane {

struct OwnVariable {
  std::string_view name;
  std::string_view value;
};

// Sets each variable the environment does not hold yet and remembers it as
// the program's own; a variable the user set keeps the user's value. Call at
// start, before any other thread runs: the record is read without a lock.
void set_own_variables(std::span<const OwnVariable> variables);

// The names set_own_variables added.
std::span<const std::string> own_variable_names();

// This process's environment without the program's own variables, with
// `changes` set or replaced, as "NAME=value" entries: the environment of the
// programs it starts.
std::vector<std::string> environment_for_children(
    const std::vector<std::pair<std::string, std::string>>& changes = {});

// Entries as a null-terminated array for exec and spawn; points into `entries`.
std::vector<char*> environment_pointers(std::vector<std::string>& entries);

}  // namespace lumivane
