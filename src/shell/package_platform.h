// Whether a signed update package is meant for the machine this program runs
// on. The signature binds the bytes and a version, not a platform: a package
// the publisher signed for another system would verify, and installing it
// would replace the program with one that cannot start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::shell {

// Bytes that hold any ELF file header (64-bit headers are the larger).
inline constexpr std::size_t kElfHeaderBytes = 64;

// The first kElfHeaderBytes (or fewer) of the running program.
Result<std::string> own_program_header();

// Whether `package` starts with the header of an ELF executable (or
// position-independent executable, one with a program interpreter) of the
// class, byte order and machine of the ELF header `own`, made for Linux or
// for no system in particular. Anything that is not such a header is refused.
bool is_executable_like(std::string_view package, std::string_view own);

// Whether a package file name the publisher signed may hold a Linux build for
// `arch` (update_arch()'s spelling): false when it names another operating
// system's package (an installer, a disk image) or another architecture.
// Names that say nothing of a platform fit.
bool file_name_fits_platform(std::string_view name, std::string_view arch);

}  // namespace lumivane::shell
