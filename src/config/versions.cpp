/*
 * Parses version numbers out of text, and builds or compares paths purely as text without touching
 * the file system. The two splitters return views into their input, so a result that must outlive
 * it has to be copied. The two npm lookups share one builder, which lists candidate paths in a
 * fixed order and does not check that they exist. Bad version text gives an empty optional.
 */
#include "config/versions.h"

#include <charconv>
#include <initializer_list>

#include "support/semver/version.h"
#include "support/white_space.h"

namespace lumivane {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Runs of white space give no empty words.
std::vector<std::string_view> split_unicode_whitespace(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t space = unicode_white_space_length_at(s, i);
    if (space > 0) {
      if (start != std::string_view::npos) words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    // A white space character may take several bytes, so the step covers its full length.
    i += space > 0 ? space : 1;
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

// Empty and "." parts are dropped while ".." stays: "a//b/./c\" gives a, b, c.
std::vector<std::string_view> path_components(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || is_separator(p[i])) {
      std::string_view part = p.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// The search path split the way this platform splits it.
}  // namespace

std::optional<AppVersion> parse_app_version(std::string_view text) {
  if (text.size() > 64) return std::nullopt;
  AppVersion value{0, 0, 0, 0};
  std::size_t count = 0;
  std::size_t start = 0;
  // The position one past the end acts as a final dot and closes the last number. Empty text or a
  // trailing dot therefore leaves an empty part, which is refused.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') continue;
    std::string_view part = text.substr(start, i - start);
    start = i + 1;
    if (count == 4 || part.empty() || part.size() > 16) return std::nullopt;
    if (part.size() > 1 && part[0] == '0') return std::nullopt;
    std::uint64_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // At most 16 digits, all checked above, fit in 64 bits, so the conversion cannot overflow and
    // the limit below decides on large values.
    std::from_chars(part.data(), part.data() + part.size(), n);
    if (n > 9007199254740991ULL) return std::nullopt;
    value[count++] = n;
  }
  if (count < 3) return std::nullopt;
  return value;
}

// Words after the second are ignored.
std::optional<std::string> parse_codex_version_output(std::string_view output) {
  auto words = split_unicode_whitespace(output);
  if (words.size() < 2 || (words[0] != "codex" && words[0] != "codex-cli")) return std::nullopt;
  if (!is_valid_version_text(words[1])) return std::nullopt;
  return std::string(words[1]);
}

std::string join_path_text(std::string_view left, std::string_view relative) {
  std::string out(left);
  if (out.empty() || !is_separator(out.back())) out += '/';
  out += relative;
  return out;
}

namespace {

// `launcher` first, then where npm puts the native executable `exe` below
// `modules` (the folder holding node_modules): the package's own vendor
// folders, then each platform package's, nested in the package and beside it.
std::vector<std::string> npm_codex_executables(std::string launcher, std::string_view modules,
                                               std::initializer_list<const char*> triples,
                                               std::initializer_list<const char*> packages, std::string_view exe) {
  std::vector<std::string> out{std::move(launcher)};
  const std::string base = join_path_text(modules, "node_modules/@openai/codex");
  // Each triple is paired with every package, matching or not. Two triples times two folders times
  // five places (one in `base`, two for each of two packages) make 20 paths, 21 with the launcher.
  for (const char* triple : triples) {
    for (const char* sub : {"codex", "bin"}) {
      const std::string vendored = std::string("vendor/") + triple + "/" + sub + "/" + std::string(exe);
      out.push_back(join_path_text(base, vendored));
      for (const char* package : packages) {
        const std::string relative = std::string("node_modules/@openai/") + package + "/" + vendored;
        out.push_back(join_path_text(base, relative));
        out.push_back(join_path_text(modules, relative));
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> find_npm_codex_executables(std::string_view folder) {
  return npm_codex_executables(join_path_text(folder, "codex.exe"), folder,
                               {"x86_64-pc-windows-msvc", "aarch64-pc-windows-msvc"},
                               {"codex-win32-x64", "codex-win32-arm64"}, "codex.exe");
}

std::vector<std::string> find_npm_codex_executables_in_prefix(std::string_view prefix) {
  // Here node_modules lies under lib and the launcher under bin, so the two arguments differ.
  return npm_codex_executables(join_path_text(prefix, "bin/codex"), join_path_text(prefix, "lib"),
                               {"x86_64-unknown-linux-musl", "aarch64-unknown-linux-musl"},
                               {"codex-linux-x64", "codex-linux-arm64"}, "codex");
}

// Letter case counts, and ".." is not resolved.
bool same_path_components(std::string_view a, std::string_view b) {
  return path_components(a) == path_components(b);
}

}  // namespace lumivane
