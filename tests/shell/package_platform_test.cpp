// Whether a package fits the machine: its ELF header against the running
// program's, and the file name its signature carries.
#include "shell/package_platform.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "elf_fixture.h"

namespace lumivane::shell {
namespace {

// Each row builds a package and compares it with this program's own header. The rows start from
// `own`, the header alone, or from `program`, the header with a table that names an interpreter,
// and change one thing, so a wrong verdict points at one rule.
TEST(PackagePlatform, OnlyAnExecutableOfThisMachinesKindFits) {
  const std::string own = testing::this_machine_header();
  ASSERT_EQ(own.size(), kElfHeaderBytes);
  auto own_header = own_program_header();
  ASSERT_TRUE(own_header) << own_header.error();
  EXPECT_EQ(*own_header, own);
  // The test program is 64-bit, as the table's offsets assume.
  ASSERT_EQ(own[EI_CLASS], ELFCLASS64);
  // Without filler the package ends exactly where its table does: 64 + 3 * 56 = 232 bytes. The
  // rows that cut the table or point past it rely on this.
  const std::string program = testing::this_machine_program("");
  // Changes a single identification byte and leaves the table whole, so only the system named
  // there can decide the verdict.
  auto with_os_abi = [&](unsigned char os_abi) {
    std::string p = program;
    p[EI_OSABI] = static_cast<char>(os_abi);
    return p;
  };

  struct Case {
    const char* what;
    // A function, so that a row can edit its own copy in place.
    std::function<std::string()> package;
    bool fits;
  } cases[] = {
      {"this program's headers and more", [&] { return program + "rest of the program"; }, true},
      {"the headers alone", [&] { return program; }, true},
      {"a fixed-address executable",
       [&] {
         // Offset 16 is the type field. A fixed-address program fits with the header alone: no
         // interpreter is asked of it.
         std::string p = own;
         testing::set_half(p, 16, ET_EXEC);
         return p;
       },
       true},
      {"a position-independent executable",
       [&] {
         std::string p = program;
         // The type is set outright, because the test program itself may have been linked either
         // way.
         testing::set_half(p, 16, ET_DYN);
         return p;
       },
       true},
      {"a shared library: position-independent, no interpreter",
       [&] {
         // Shared libraries and position-independent programs have the same type, ET_DYN. The
         // interpreter entry tells them apart, and here it is left out.
         std::string p = testing::with_program_headers(own, {PT_PHDR, PT_LOAD, PT_DYNAMIC});
         testing::set_half(p, 16, ET_DYN);
         return p;
       },
       false},
      {"a position-independent executable, its program headers cut off",
       [&] {
         // The header still announces a table, but the package ends after 64 bytes, so no
         // interpreter can be found.
         std::string p = own;
         testing::set_half(p, 16, ET_DYN);
         return p;
       },
       false},
      {"the last program header cut short", [&] { return program.substr(0, program.size() - 1); }, false},
      {"a program header table starting past the end",
       [&] {
         std::string p = program;
         // The table would start at 233 in a package of 232 bytes.
         testing::set_program_headers(p, program.size() + 1, sizeof(Elf64_Phdr), 1);
         return p;
       },
       false},
      {"a program header table whose end wraps around",
       [&] {
         std::string p = program;
         // The offset is 2^64 - 57 and the table takes 3 * 56 = 168 bytes, so a plain 64-bit sum
         // wraps to 111. That looks as if it lay inside the 232 bytes, so the bounds must be
         // checked without such a sum.
         testing::set_program_headers(p, ~uint64_t{0} - sizeof(Elf64_Phdr), sizeof(Elf64_Phdr), 3);
         return p;
       },
       false},
      {"program headers of a size no class has (one lands on the interpreter's)",
       [&] {
         std::string p = program;
         // Entries of 28 bytes from offset 64 put the third at 64 + 2 * 28 = 120, exactly where
         // the real interpreter entry begins. Its type would be found there, so the entry size
         // itself has to be refused.
         testing::set_program_headers(p, kElfHeaderBytes, sizeof(Elf64_Phdr) / 2, 6);
         return p;
       },
       false},
      {"a program header table larger than the kernel loads",
       [&] {
         // 1200 entries of 56 bytes are 67200 bytes, over the 65536 that Linux accepts. The table
         // is complete and its second entry names an interpreter, so size is the only reason to
         // refuse it.
         std::vector<uint32_t> types(1200, PT_LOAD);
         types[1] = PT_INTERP;
         return testing::with_program_headers(own, types);
       },
       false},
      {"made for no system in particular", [&] { return with_os_abi(ELFOSABI_NONE); }, true},
      {"made for GNU/Linux", [&] { return with_os_abi(ELFOSABI_GNU); }, true},
      {"made for FreeBSD", [&] { return with_os_abi(ELFOSABI_FREEBSD); }, false},
      {"made for Solaris", [&] { return with_os_abi(ELFOSABI_SOLARIS); }, false},
      {"a standalone program", [&] { return with_os_abi(ELFOSABI_STANDALONE); }, false},
      {"an object file",
       [&] {
         std::string p = own;
         testing::set_half(p, 16, ET_REL);
         return p;
       },
       false},
      {"a core dump",
       [&] {
         std::string p = own;
         testing::set_half(p, 16, ET_CORE);
         return p;
       },
       false},
      {"another machine",
       [&] {
         std::string p = own;
         // Offset 18 is the machine field; the value is picked to differ from this machine's.
         testing::set_half(p, 18, testing::another_machine());
         return p;
       },
       false},
      {"the other class",
       [&] {
         std::string p = own;
         p[EI_CLASS] = p[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
         return p;
       },
       false},
      {"the other byte order, fields swapped to match",
       [&] {
         // Type and machine are swapped along with the marker, so they read as the same values in
         // the new order. Only the byte order itself differs from the reference.
         std::string p = own;
         const char type[2] = {p[16], p[17]};
         const char machine[2] = {p[18], p[19]};
         p[EI_DATA] = p[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
         p[16] = type[1], p[17] = type[0], p[18] = machine[1], p[19] = machine[0];
         return p;
       },
       false},
      {"an unknown ELF version",
       [&] {
         std::string p = own;
         // The one defined version is EV_CURRENT, 1.
         p[EI_VERSION] = 2;
         return p;
       },
       false},
      {"a header cut short", [&] { return own.substr(0, 40); }, false},
      {"the magic alone", [&] { return own.substr(0, 4); }, false},
      {"a broken magic",
       [&] {
         std::string p = own;
         p[1] = 'e';
         return p;
       },
       false},
      {"nothing", [] { return std::string(); }, false},
      {"a Windows program", [] { return std::string("MZ\x90\0\3\0\0\0", 8) + std::string(64, '\0'); }, false},
      {"a script", [] { return std::string("#!/bin/sh\necho new\n") + std::string(64, ' '); }, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_executable_like(c.package(), own), c.fits) << c.what;
  }
  // Nothing fits a reference that is no ELF header.
  EXPECT_FALSE(is_executable_like(own, "MZ"));
}

// Headers are built for all four pairs of class and byte order, and the reference is of the same
// kind, so the verdict doesn't depend on the machine running the test. The interpreter is the
// second entry: it is found only if the entry size of the class is used, 32 bytes or 56, and the
// fields are read in the right order. One byte less cuts the last entry, and the package is
// refused although the interpreter is still there.
TEST(PackagePlatform, ProgramHeadersAreReadInEitherClassAndByteOrder) {
  for (unsigned char elf_class : {ELFCLASS32, ELFCLASS64}) {
    for (unsigned char byte_order : {ELFDATA2LSB, ELFDATA2MSB}) {
      const std::string own = testing::elf_header(elf_class, byte_order, ET_DYN, EM_RISCV);
      const std::string program = testing::with_program_headers(own, {PT_LOAD, PT_INTERP, PT_LOAD});
      const std::string library = testing::with_program_headers(own, {PT_LOAD, PT_DYNAMIC, PT_LOAD});
      const std::string where = std::to_string(elf_class) + "/" + std::to_string(byte_order);
      EXPECT_TRUE(is_executable_like(program, own)) << where;
      EXPECT_FALSE(is_executable_like(library, own)) << where;
      EXPECT_FALSE(is_executable_like(program.substr(0, program.size() - 1), own)) << where;
    }
  }
}

// The name is judged by its parts, whatever their case, against the given architecture. "winter"
// must not count as "win", while "win64" does name Windows. "x86-64" is this architecture although
// "x86" alone is another one, and arm64 and aarch64 mean the same. A name that says nothing of a
// platform, even an empty one, fits.
TEST(PackagePlatform, SignedFileNamesThatNameAnotherPlatformAreRefused) {
  struct Case {
    const char* name;
    const char* arch;
    bool fits;
  } cases[] = {
      // Nothing of a platform, or this one.
      {"lumivane-0.3.0", "x86_64", true},
      {"pkg", "x86_64", true},
      {"", "x86_64", true},
      {"lumivane-0.3.0-linux-x86_64", "x86_64", true},
      {"lumivane_0.3.0_amd64", "x86_64", true},
      {"Lumivane-0.3.0-X64", "x86_64", true},
      {"lumivane-x86-64", "x86_64", true},
      {"lumivane-0.3.0-x86_64.AppImage", "x86_64", true},
      {"lumivane-winter-edition", "x86_64", true},
      {"lumivane-0.3.0-linux-arm64", "aarch64", true},
      // Another system's installer, image or archive.
      {"lumivane_0.3.0_x64-setup.exe", "x86_64", false},
      {"Lumivane.EXE", "x86_64", false},
      {"lumivane_0.3.0_x64_en-US.msi", "x86_64", false},
      {"lumivane_0.3.0_universal.dmg", "x86_64", false},
      {"lumivane.app.tar.gz", "x86_64", false},
      {"lumivane-0.3.0-windows-x86_64", "x86_64", false},
      {"lumivane-win64", "x86_64", false},
      {"lumivane-0.3.0-darwin-x86_64", "x86_64", false},
      {"lumivane-macos", "x86_64", false},
      // Another architecture.
      {"lumivane-0.3.0-linux-arm64", "x86_64", false},
      {"lumivane-0.3.0-linux-aarch64", "x86_64", false},
      {"lumivane_0.3.0_armhf", "x86_64", false},
      {"lumivane-0.3.0-i686", "x86_64", false},
      {"lumivane-0.3.0-x86", "x86_64", false},
      {"lumivane-0.3.0-riscv64", "x86_64", false},
      {"lumivane-0.3.0-linux-x86_64", "aarch64", false},
  };
  // The architecture is passed in, so names for both are checked on any machine.
  for (const Case& c : cases) {
    EXPECT_EQ(file_name_fits_platform(c.name, c.arch), c.fits) << c.name << " on " << c.arch;
  }
}

}  // namespace
}  // namespace lumivane::shell
