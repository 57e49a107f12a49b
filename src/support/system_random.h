// Bytes from the operating system's random source (getrandom), for ids and
// temporary names.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// Fills the buffer; aborts only if the kernel refuses outright (never on a
// working system).
void fill_system_random(std::span<unsigned char> out);

// The 62 characters random_alphanumeric draws from.
inline constexpr std::string_view kAlphanumericAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `length` characters drawn uniformly from kAlphanumericAlphabet.
std::string random_alphanumeric(std::size_t length);

}  // namespace lumivane
