// Update packages as the install check sees them: the ELF header of the
// running test program (a program of this machine) and a program header table
// naming an interpreter, followed by filler; and such headers with one field
// changed.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::shell::testing {

// The first 64 bytes of this test program: its whole ELF header.
inline std::string this_machine_header() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string header(64, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<std::size_t>(in.gcount()));
  return header;
}

// Sets an unsigned field of `width` bytes in the header's own byte order.
inline void set_field(std::string& bytes, std::size_t at, uint64_t value, std::size_t width, bool little) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[little ? at + i : at + width - 1 - i] = static_cast<char>(value >> (8 * i) & 0xff);
  }
}

// Sets a 16-bit header field in the header's own byte order.
inline void set_half(std::string& header, std::size_t at, uint16_t value) {
  set_field(header, at, value, 2, header[EI_DATA] == ELFDATA2LSB);
}

// Where the program header table's place is written in a header of its class.
struct ProgramHeaderFields {
  std::size_t offset, offset_width, entry_size, count, entry_bytes;
};
inline ProgramHeaderFields program_header_fields(const std::string& header) {
  if (header[EI_CLASS] == ELFCLASS64) {
    return {offsetof(Elf64_Ehdr, e_phoff), 8, offsetof(Elf64_Ehdr, e_phentsize), offsetof(Elf64_Ehdr, e_phnum),
            sizeof(Elf64_Phdr)};
  }
  return {offsetof(Elf32_Ehdr, e_phoff), 4, offsetof(Elf32_Ehdr, e_phentsize), offsetof(Elf32_Ehdr, e_phnum),
          sizeof(Elf32_Phdr)};
}

// Points the ELF header at a table of `count` entries of `entry_size` bytes at `at`.
inline void set_program_headers(std::string& header, uint64_t at, uint16_t entry_size, uint16_t count) {
  const ProgramHeaderFields fields = program_header_fields(header);
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  set_field(header, fields.offset, at, fields.offset_width, little);
  set_field(header, fields.entry_size, entry_size, 2, little);
  set_field(header, fields.count, count, 2, little);
}

// The ELF header `header` followed by a program header table of one entry of
// each type (only the types filled in), the header pointing at it.
inline std::string with_program_headers(std::string header, const std::vector<uint32_t>& types) {
  const ProgramHeaderFields fields = program_header_fields(header);
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  set_program_headers(header, header.size(), static_cast<uint16_t>(fields.entry_bytes),
                      static_cast<uint16_t>(types.size()));
  for (uint32_t type : types) {
    std::string entry(fields.entry_bytes, '\0');
    set_field(entry, 0, type, 4, little);
    header += entry;
  }
  return header;
}

// A bare ELF header of any class, byte order, type and machine.
inline std::string elf_header(unsigned char elf_class, unsigned char byte_order, uint16_t type, uint16_t machine) {
  std::string header(elf_class == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr), '\0');
  header.replace(0, SELFMAG, ELFMAG);
  header[EI_CLASS] = static_cast<char>(elf_class);
  header[EI_DATA] = static_cast<char>(byte_order);
  header[EI_VERSION] = EV_CURRENT;
  set_half(header, offsetof(Elf64_Ehdr, e_type), type);
  set_half(header, offsetof(Elf64_Ehdr, e_machine), machine);
  return header;
}

// A program this machine can start, as far as its headers say.
inline std::string this_machine_program(std::string_view filler = "new program") {
  return with_program_headers(this_machine_header(), {PT_PHDR, PT_INTERP, PT_LOAD}) + std::string(filler);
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
