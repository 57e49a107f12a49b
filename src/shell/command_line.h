// The program's own command line. Links on it carry keys, and
// /proc/<pid>/cmdline is readable by every local user: once the arguments are
// copied, every link argument is overwritten in place with zero bytes.
#pragma once

#include <string>
#include <vector>

namespace lumivane::shell {

// A copy of argv[0..argc) as it was; the link arguments in `argv` are blanked.
std::vector<std::string> take_command_line(int argc, char** argv);

// The arguments that are not links (the program's path first).
std::vector<std::string> without_link_arguments(const std::vector<std::string>& argv);

}  // namespace lumivane::shell
