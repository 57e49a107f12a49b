// Bytes from the operating system's random source (getrandom), for ids and
// temporary names.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace lumivane {

// Fills the buffer; aborts only if the kernel refuses outright (never on a
// working system).
void fill_system_random(std::span<unsigned char> out);

// `length` characters drawn uniformly from A-Z, a-z and 0-9.
std::string random_alphanumeric(std::size_t length);

}  // namespace lumivane
