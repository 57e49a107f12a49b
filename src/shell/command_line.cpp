/*
 * Copies the arguments, wipes links from the originals and filters links out of a copy.
 */
#include "shell/command_line.h"

#include <cstring>

#include "core/deep_link.h"

namespace lumivane::shell {

std::vector<std::string> take_command_line(int argc, char** argv) {
  std::vector<std::string> copy(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    // The test reads the copy. Overwriting strlen bytes stays within the argument and keeps its
    // terminator.
    if (is_deep_link_argument(copy[static_cast<std::size_t>(i)])) std::memset(argv[i], 0, std::strlen(argv[i]));
  }
  return copy;
}

std::vector<std::string> without_link_arguments(const std::vector<std::string>& argv) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // The first entry is kept without a test.
    if (i == 0 || !is_deep_link_argument(argv[i])) kept.push_back(argv[i]);
  }
  return kept;
}

}  // namespace lumivane::shell
