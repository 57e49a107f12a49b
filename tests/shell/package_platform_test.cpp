// Whether a package fits the machine: its ELF header against the running
// program's, and the file name its signature carries.
#include "shell/package_platform.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "elf_fixture.h"

namespace lumivane::shell {
namespace {

TEST(PackagePlatform, OnlyAnExecutableOfThisMachinesKindFits) {
  const std::string own = testing::this_machine_header();
  ASSERT_EQ(own.size(), kElfHeaderBytes);
  auto own_header = own_program_header();
  ASSERT_TRUE(own_header) << own_header.error();
  EXPECT_EQ(*own_header, own);

  struct Case {
    const char* what;
    std::function<std::string()> package;
    bool fits;
  } cases[] = {
      {"this program's header and more", [&] { return own + "rest of the program"; }, true},
      {"the header alone", [&] { return own; }, true},
      {"a fixed-address executable",
       [&] {
         std::string p = own;
         testing::set_half(p, 16, ET_EXEC);
         return p;
       },
       true},
      {"a position-independent executable",
       [&] {
         std::string p = own;
         testing::set_half(p, 16, ET_DYN);
         return p;
       },
       true},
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
  for (const Case& c : cases) {
    EXPECT_EQ(file_name_fits_platform(c.name, c.arch), c.fits) << c.name << " on " << c.arch;
  }
}

}  // namespace
}  // namespace lumivane::shell
