#include "core/deep_link.h"

namespace lumivane {

// The intake is not there yet: a link is dropped unread (it may carry a key,
// so nothing of it is kept or printed).
void handle_deep_link(AppState&, std::string_view) {}

}  // namespace lumivane
