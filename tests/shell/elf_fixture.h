// Update packages as the install check sees them: the ELF header of the
// running test program (a program of this machine) followed by filler, and
// that header with one field changed.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace lumivane::shell::testing {

// The first 64 bytes of this test program: its whole ELF header.
inline std::string this_machine_header() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string header(64, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<std::size_t>(in.gcount()));
  return header;
}

// A program this machine can start, as far as its header says.
inline std::string this_machine_program(std::string_view filler = "new program") {
  return this_machine_header() + std::string(filler);
}

// Sets a 16-bit header field in the header's own byte order.
inline void set_half(std::string& header, std::size_t at, uint16_t value) {
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  header[at] = static_cast<char>(little ? value & 0xff : value >> 8);
  header[at + 1] = static_cast<char>(little ? value >> 8 : value & 0xff);
}

// A machine that is not this one.
inline uint16_t another_machine() {
  const std::string header = this_machine_header();
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  const auto low = static_cast<unsigned char>(header[18 + (little ? 0 : 1)]);
  const auto high = static_cast<unsigned char>(header[18 + (little ? 1 : 0)]);
  return static_cast<uint16_t>(low | high << 8) == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
}

}  // namespace lumivane::shell::testing
