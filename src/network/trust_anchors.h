// The trust anchors compiled into the program (a generated source).
#pragma once

#include <cstddef>

namespace lumivane {

// Mozilla's root certificates as concatenated PEM text.
extern const unsigned char kTrustAnchorsPem[];
extern const std::size_t kTrustAnchorsPemSize;

}  // namespace lumivane
