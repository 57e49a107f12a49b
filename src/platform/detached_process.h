// Starts a program the caller does not wait for (an editor, the desktop's
// file opener): no shell, standard streams on the null device, no other
// descriptor of ours, its own session and process group. The child is reaped in the
// background so it never lingers as a zombie.
#pragma once

#include <string>
#include <vector>

namespace lumivane {

// false when the program could not be started.
bool start_detached_process(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace lumivane
