#include "shell/package_platform.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/safe_open.h"
#include "platform/unique_fd.h"
#include "support/ascii.h"

namespace lumivane::shell {
namespace {

struct ElfIdentity {
  unsigned char elf_class = 0;
  unsigned char byte_order = 0;
  unsigned char os_abi = 0;
  uint16_t type = 0;
  uint16_t machine = 0;
  uint64_t program_headers_at = 0;
  uint16_t program_header_size = 0;
  uint16_t program_header_count = 0;
};

// The largest program header table the kernel loads.
constexpr uint64_t kMaxProgramHeaderBytes = 64 * 1024;

// An unsigned field of `width` bytes at `at` in the file's own byte order;
// the caller has checked that the bytes are there.
uint64_t read_unsigned(std::string_view bytes, std::size_t at, std::size_t width, unsigned char byte_order) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t from = byte_order == ELFDATA2LSB ? at + width - 1 - i : at + i;
    value = value << 8 | static_cast<unsigned char>(bytes[from]);
  }
  return value;
}

uint16_t read_half(std::string_view bytes, std::size_t at, unsigned char byte_order) {
  return static_cast<uint16_t>(read_unsigned(bytes, at, 2, byte_order));
}

// The fields that tie an ELF file to a machine; none when `bytes` does not
// start with a whole, well-formed ELF header.
std::optional<ElfIdentity> read_identity(std::string_view bytes) {
  if (bytes.size() < EI_NIDENT || bytes.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG)) return std::nullopt;
  ElfIdentity identity;
  identity.elf_class = static_cast<unsigned char>(bytes[EI_CLASS]);
  identity.byte_order = static_cast<unsigned char>(bytes[EI_DATA]);
  identity.os_abi = static_cast<unsigned char>(bytes[EI_OSABI]);
  if (static_cast<unsigned char>(bytes[EI_VERSION]) != EV_CURRENT) return std::nullopt;
  if (identity.byte_order != ELFDATA2LSB && identity.byte_order != ELFDATA2MSB) return std::nullopt;
  std::size_t header_size = 0;
  if (identity.elf_class == ELFCLASS32) header_size = sizeof(Elf32_Ehdr);
  if (identity.elf_class == ELFCLASS64) header_size = sizeof(Elf64_Ehdr);
  if (header_size == 0 || bytes.size() < header_size) return std::nullopt;
  // e_type and e_machine sit at the same offsets in both classes.
  static_assert(offsetof(Elf32_Ehdr, e_type) == offsetof(Elf64_Ehdr, e_type));
  static_assert(offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));
  identity.type = read_half(bytes, offsetof(Elf64_Ehdr, e_type), identity.byte_order);
  identity.machine = read_half(bytes, offsetof(Elf64_Ehdr, e_machine), identity.byte_order);
  if (identity.elf_class == ELFCLASS64) {
    identity.program_headers_at = read_unsigned(bytes, offsetof(Elf64_Ehdr, e_phoff), 8, identity.byte_order);
    identity.program_header_size = read_half(bytes, offsetof(Elf64_Ehdr, e_phentsize), identity.byte_order);
    identity.program_header_count = read_half(bytes, offsetof(Elf64_Ehdr, e_phnum), identity.byte_order);
  } else {
    identity.program_headers_at = read_unsigned(bytes, offsetof(Elf32_Ehdr, e_phoff), 4, identity.byte_order);
    identity.program_header_size = read_half(bytes, offsetof(Elf32_Ehdr, e_phentsize), identity.byte_order);
    identity.program_header_count = read_half(bytes, offsetof(Elf32_Ehdr, e_phnum), identity.byte_order);
  }
  return identity;
}

// Whether the program header table of `bytes` names an interpreter. A table
// that does not lie whole within the bytes, whose entries are not of its
// class's size, or that the kernel would not load, names none.
bool has_interpreter(std::string_view bytes, const ElfIdentity& identity) {
  const std::size_t entry_size = identity.elf_class == ELFCLASS64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  if (identity.program_header_size != entry_size) return false;
  const uint64_t table_size = uint64_t{identity.program_header_count} * entry_size;
  const uint64_t at = identity.program_headers_at;
  if (table_size > kMaxProgramHeaderBytes || at > bytes.size() || table_size > bytes.size() - at) return false;
  // p_type opens an entry in both classes.
  static_assert(offsetof(Elf32_Phdr, p_type) == 0 && offsetof(Elf64_Phdr, p_type) == 0);
  for (uint64_t entry = at; entry < at + table_size; entry += entry_size) {
    if (read_unsigned(bytes, static_cast<std::size_t>(entry), 4, identity.byte_order) == PT_INTERP) return true;
  }
  return false;
}

// The spellings of one architecture in release file names.
using ArchNames = std::array<std::string_view, 4>;
constexpr std::array<ArchNames, 9> kArchitectures = {{
    {"x86_64", "amd64", "x64", ""},
    {"aarch64", "arm64", "", ""},
    {"i686", "i386", "x86", "ia32"},
    {"armv7", "armv7l", "armhf", "arm"},
    {"riscv64", "", "", ""},
    {"ppc64le", "ppc64", "", ""},
    {"s390x", "", "", ""},
    {"loongarch64", "", "", ""},
    {"mips64", "mips64el", "", ""},
}};

// Words that name another operating system.
constexpr std::array<std::string_view, 12> kForeignSystems = {
    "windows", "win", "win32", "win64", "darwin", "macos", "mac", "osx", "apple", "android", "ios", "freebsd",
};

// Endings of other systems' packages and installers.
constexpr std::array<std::string_view, 10> kForeignEndings = {
    "exe", "msi", "msix", "appx", "msixbundle", "appxbundle", "dmg", "pkg", "app", "apk",
};

bool contains(std::span<const std::string_view> words, std::string_view word) {
  return !word.empty() && std::find(words.begin(), words.end(), word) != words.end();
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The name's words: runs of letters and digits.
std::vector<std::string_view> words_of(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && is_ascii_alnum(static_cast<unsigned char>(name[i]))) continue;
    if (i > start) words.push_back(name.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

// The parts after each dot but the first part, where endings stand.
std::vector<std::string_view> endings_of(std::string_view name) {
  std::vector<std::string_view> endings;
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    const std::size_t next = name.find('.', dot + 1);
    endings.push_back(name.substr(dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1));
  }
  return endings;
}

}  // namespace

Result<std::string> own_program_header() {
  UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (!fd) return fail("cannot read the running program");
  std::string header;
  if (!read_at_most(fd.get(), kElfHeaderBytes, header)) return fail("cannot read the running program");
  return header;
}

bool is_executable_like(std::string_view package, std::string_view own) {
  const std::optional<ElfIdentity> mine = read_identity(own);
  const std::optional<ElfIdentity> theirs = read_identity(package);
  if (!mine || !theirs) return false;
  if (theirs->os_abi != ELFOSABI_NONE && theirs->os_abi != ELFOSABI_GNU) return false;
  // A position-independent object without an interpreter is a shared library,
  // not a program like this one.
  if (theirs->type == ET_DYN && !has_interpreter(package, *theirs)) return false;
  if (theirs->type != ET_EXEC && theirs->type != ET_DYN) return false;
  return theirs->elf_class == mine->elf_class && theirs->byte_order == mine->byte_order &&
         theirs->machine == mine->machine;
}

bool file_name_fits_platform(std::string_view name, std::string_view arch) {
  std::string lowered = lower_ascii(name);
  for (std::string_view ending : endings_of(lowered)) {
    if (contains(kForeignEndings, ending)) return false;
  }
  // "x86_64" is one word, not "x86" (another architecture) and "64".
  replace_all(lowered, "x86_64", "amd64");
  replace_all(lowered, "x86-64", "amd64");
  const std::string own = lower_ascii(arch);
  for (std::string_view word : words_of(lowered)) {
    if (contains(kForeignSystems, word)) return false;
    for (const ArchNames& names : kArchitectures) {
      if (!contains(names, own) && contains(names, word)) return false;
    }
  }
  return true;
}

}  // namespace lumivane::shell
