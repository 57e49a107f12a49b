// Properties of bytes as 256-entry tables made at compile time: a scan that
// looks at every byte then pays one lookup for it.
#pragma once

#include <array>
#include <string_view>

namespace lumivane {

// has(byte) for every byte.
template <class Predicate>
constexpr std::array<bool, 256> byte_table(Predicate has) {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = has(static_cast<unsigned char>(b));
  return table;
}

// Which bytes are among `bytes`.
constexpr std::array<bool, 256> byte_set_table(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

}  // namespace lumivane
