// Eight bytes at a time: tests on a 64-bit word of text that tell whether
// any of its bytes has a property, so scans skip long runs without one whole.
#pragma once

#include <cstdint>
#include <cstring>

namespace lumivane {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ull;  // 1 in every byte
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;  // the high bit of every byte

// The eight bytes at `bytes`, of any alignment.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether a byte of `word` is above 0x7F.
constexpr bool has_high_byte(std::uint64_t word) { return (word & kHighBits) != 0; }

// Whether a byte of `word` is below `limit` (at most 0x80).
constexpr bool has_byte_below(std::uint64_t word, unsigned char limit) {
  return ((word - kEachByte * limit) & ~word & kHighBits) != 0;
}

// Whether a byte of `word` is 0.
constexpr bool has_zero_byte(std::uint64_t word) { return has_byte_below(word, 1); }

// Whether a byte of `word` is `byte`.
constexpr bool has_byte(std::uint64_t word, unsigned char byte) { return has_zero_byte(word ^ (kEachByte * byte)); }

}  // namespace lumivane
