/*
 * Makes names for temporary files and clears out old ones. The name maker and the name check share
 * one prefix and one length, so the sweep recognises what was named here. The sweep filters by
 * name first, then by the file's status, and deletes relative to the opened folder, so a folder
 * renamed meanwhile does not redirect it.
 */
#include "store/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_listing.h"
#include "support/system_random.h"

namespace lumivane {

std::chrono::system_clock::time_point last_changed(const struct stat& status) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

namespace {

// The age must exceed the limit: with a limit of 300 seconds, a file aged exactly 300 stays. A
// modification time in the future gives a negative age, so such a file stays too.
bool is_left_behind(const struct stat& status, std::chrono::system_clock::time_point now,
                    std::chrono::seconds stale_after) {
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && now - last_changed(status) > stale_after;
}

}  // namespace

std::string temporary_file_name() {
  return std::string(kTemporaryPrefix) + random_alphanumeric(kTemporaryRandomLength);
}

bool is_temporary_file_name(std::string_view name) {
  // The prefix has 10 bytes, so a name needs exactly 16. The test also keeps remove_prefix within
  // bounds.
  if (name.size() != kTemporaryPrefix.size() + kTemporaryRandomLength || !name.starts_with(kTemporaryPrefix)) {
    return false;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  return name.find_first_not_of(kAlphanumericAlphabet) == std::string_view::npos;
}

void remove_stale_temporary_files(const std::filesystem::path& folder, const FileOps& ops,
                                  std::chrono::seconds stale_after) {
  FolderListing listing(ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), ops);
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = listing.next()) {
    if (!is_temporary_file_name(entry->d_name)) continue;
    // Checked by name inside the opened folder, without following a link.
    struct stat status {};
    if (ops.fstatat(listing.fd(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!is_left_behind(status, now, stale_after)) continue;
    (void)ops.unlinkat(listing.fd(), entry->d_name, 0);
  }
}

}  // namespace lumivane
