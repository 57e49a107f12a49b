/*
 * Checks the parsing of version texts and the building of path lists for a codex command installed
 * through npm. Version texts are either turned into comparable numbers or rejected with a false
 * result, and a folder is expanded into a fixed, ordered list of places for the executable. The
 * tests pass literals to free functions and share no state, so they can run in any order.
 */
#include "config/versions.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

TEST(AppVersion, ThreeOrFourSafeNumbersWithoutLeadingZeros) {
  EXPECT_EQ(parse_app_version("1.2.3"), (AppVersion{1, 2, 3, 0}));
  EXPECT_EQ(parse_app_version("1.2025.1234.0"), (AppVersion{1, 2025, 1234, 0}));
  // 9007199254740991 is 2^53 - 1, the largest value accepted for a part; the list below rejects
  // the next number up.
  EXPECT_EQ(parse_app_version("0.0.0.9007199254740991"), (AppVersion{0, 0, 0, 9007199254740991ULL}));
  for (const char* bad : {"1.2", "01.2.3", "1.2.3.4.5", "1..3", "1.2.3.", "1.2.-3", "1.2.3a", "",
                          "0.0.0.9007199254740992", "1.2.99999999999999999999"}) {
    EXPECT_FALSE(parse_app_version(bad)) << bad;
  }
  // Seventy digits overflow every built-in integer type, so this must be refused and not wrapped
  // to a small number.
  EXPECT_FALSE(parse_app_version("1.2.3." + std::string(70, '1')));
  // 1.2.3 and 1.2.3.0 are the same app version.
  EXPECT_EQ(parse_app_version("1.2.3"), parse_app_version("1.2.3.0"));
}

TEST(CodexVersionOutput, FirstWordNamesTheToolSecondIsTheVersion) {
  EXPECT_EQ(parse_codex_version_output("codex-cli 0.56.0\n"), "0.56.0");
  EXPECT_EQ(parse_codex_version_output("codex 0.56.0 (extra words)"), "0.56.0");
  // Non-breaking space and ideographic space separate words too.
  EXPECT_EQ(parse_codex_version_output("codex-cli\xc2\xa0" "0.56.0"), "0.56.0");
  // The literal is split because the c of codex is a hex digit and would otherwise join the \x80
  // escape.
  EXPECT_EQ(parse_codex_version_output("\xe3\x80\x80" "codex\t\t0.1.0"), "0.1.0");
  for (const char* bad : {"Codex 0.56.0", "codex-cli v0.56.0", "WARNING: x\ncodex-cli 0.56.0", "codex-cli",
                          "codex-cli 0.5", ""}) {
    EXPECT_FALSE(parse_codex_version_output(bad)) << bad;
  }
}

TEST(NpmCandidates, TwentyOneWindowsPlacesInOrder) {
  auto c = find_npm_codex_executables("/r/npm");
  // 21 is codex.exe in the folder itself plus 5 package places x 2 targets x 2 subfolders (codex
  // and bin).
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(c[0], "/r/npm/codex.exe");
  EXPECT_EQ(c[1], "/r/npm/node_modules/@openai/codex/vendor/x86_64-pc-windows-msvc/codex/codex.exe");
  EXPECT_EQ(c[2], "/r/npm/node_modules/@openai/codex/node_modules/@openai/codex-win32-x64/vendor/"
                  "x86_64-pc-windows-msvc/codex/codex.exe");
  EXPECT_EQ(c[3], "/r/npm/node_modules/@openai/codex-win32-x64/vendor/x86_64-pc-windows-msvc/codex/codex.exe");
  EXPECT_EQ(c[4], "/r/npm/node_modules/@openai/codex/node_modules/@openai/codex-win32-arm64/vendor/"
                  "x86_64-pc-windows-msvc/codex/codex.exe");
  EXPECT_EQ(c[5], "/r/npm/node_modules/@openai/codex-win32-arm64/vendor/x86_64-pc-windows-msvc/codex/codex.exe");
  EXPECT_EQ(c[6], "/r/npm/node_modules/@openai/codex/vendor/x86_64-pc-windows-msvc/bin/codex.exe");
  EXPECT_EQ(c[20], "/r/npm/node_modules/@openai/codex-win32-arm64/vendor/aarch64-pc-windows-msvc/bin/codex.exe");
  // A folder that already ends in a separator gets none added.
  EXPECT_EQ(find_npm_codex_executables("/r/npm/")[0], "/r/npm/codex.exe");
}

TEST(NpmCandidates, LinuxPrefixLayout) {
  auto c = find_npm_codex_executables_in_prefix("/p");
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(c[0], "/p/bin/codex");
  EXPECT_EQ(c[2], "/p/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/"
                  "x86_64-unknown-linux-musl/codex/codex");
}

TEST(PathText, ComponentEqualityIgnoresSlashKindAndDotParts) {
  EXPECT_TRUE(same_path_components("/a/b/codex.exe", "/a/./b//codex.exe"));
  EXPECT_TRUE(same_path_components("C:\\x\\codex.exe", "C:/x/codex.exe"));
  EXPECT_FALSE(same_path_components("/a/b/codex.exe", "/a/B/codex.exe"));
  // A ".." part is compared as text and not resolved, unlike ".".
  EXPECT_FALSE(same_path_components("/a/b/../codex.exe", "/a/codex.exe"));
}

}  // namespace
}  // namespace lumivane
