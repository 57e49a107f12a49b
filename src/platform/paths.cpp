/*
 * Trims, splits and canonicalises paths. The name helpers work on the text alone, while realpath
 * and stat ask the file system. resolve_through_existing_ancestor uses both: it climbs by text
 * until stat succeeds, then rebuilds the path downwards from the names it collected.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_access.h"

namespace lumivane {

std::filesystem::path without_trailing_separators(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::filesystem::path last_name(const std::filesystem::path& path) {
  // Trimming comes first because filename() of "a/b/" is empty.
  std::filesystem::path name = without_trailing_separators(path).filename();
  if (name == "." || name == "..") return {};
  return name;
}

std::filesystem::path parent_folder(const std::filesystem::path& path) {
  std::filesystem::path trimmed = without_trailing_separators(path);
  // parent_path() of "/" is "/" again, which would keep a climbing caller in place; an empty
  // result tells it to stop.
  if (!trimmed.has_relative_path()) return {};  // "/" or "": its own parent
  return trimmed.parent_path();
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(std::string(kFileAccessMessage));
  return std::filesystem::path(resolved.get());
}

Result<std::filesystem::path> resolve_through_existing_ancestor(const std::filesystem::path& file_path,
                                                                std::string_view canonicalize_failure) {
  std::filesystem::path current = parent_folder(file_path);
  if (current.empty()) return fail(std::string(kInvalidConfigPathMessage));
  std::vector<std::filesystem::path> missing;
  // Each step drops one name, so the walk ends; the cap is a second guard.
  for (int step = 0; step < 4096; ++step) {
    struct stat status {};
    if (::stat(current.c_str(), &status) == 0) {
      auto canonical = canonical_path(current);
      if (!canonical) return fail(std::string(canonicalize_failure));
      std::filesystem::path result = *canonical;
      // The names were collected from the deepest upwards, so they are appended in reverse. For
      // "/a/b/c/f" where only "/a" exists, `missing` holds "c", "b" and the result is the
      // canonical "/a" followed by "b/c".
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) result /= *it;
      return result;
    }
    std::filesystem::path name = last_name(current);
    std::filesystem::path parent = parent_folder(current);
    // A "." or ".." cannot be appended again as a plain folder name, so the walk ends here.
    if (name.empty() || parent.empty()) return fail(std::string(kInvalidConfigPathMessage));
    missing.push_back(name);
    current = parent;
  }
  return fail(std::string(kInvalidConfigPathMessage));
}

}  // namespace lumivane
