#include "store/incomplete_backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_listing.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// What an unfinished backup folder holds: its files, and the newest change
// of the folder and of them.
struct Leftovers {
  std::vector<std::string> files;
  TimePoint newest;
};

// The leftovers of an opened backup folder of ours that holds regular files
// only and no record; nullopt for anything else, also when the folder cannot
// be read to the end (a record might be among the entries not seen).
std::optional<Leftovers> leftovers_in(FolderListing& listing, std::string_view record_file_name,
                                      const FileOps& ops) {
  struct stat folder {};
  if (ops.fstat(listing.fd(), &folder) != 0 || folder.st_uid != ::geteuid()) return std::nullopt;
  Leftovers found{{}, last_changed(folder)};
  while (const dirent* entry = listing.next()) {
    // A record, even one that no longer reads, makes a backup the user removes.
    if (entry->d_name == record_file_name) return std::nullopt;
    struct stat file {};
    if (ops.fstatat(listing.fd(), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) {
      return std::nullopt;
    }
    found.newest = std::max(found.newest, last_changed(file));
    found.files.emplace_back(entry->d_name);
  }
  if (!listing.read_to_end()) return std::nullopt;
  return found;
}

// Opened by name inside the store without following a link, so every check
// and removal is of the folder that was checked.
void remove_if_incomplete(int store_fd, const char* name, std::string_view record_file_name, TimePoint now,
                          std::chrono::seconds stale_after, const FileOps& ops) {
  FolderListing listing(::openat(store_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), ops);
  if (!listing) return;
  std::optional<Leftovers> leftovers = leftovers_in(listing, record_file_name, ops);
  if (!leftovers || now - leftovers->newest <= stale_after) return;
  const bool emptied = std::all_of(leftovers->files.begin(), leftovers->files.end(), [&](const std::string& file) {
    return ops.unlinkat(listing.fd(), file.c_str(), 0) == 0;
  });
  // Fails, and the folder stays, when something new came in meanwhile.
  if (emptied) (void)ops.unlinkat(store_fd, name, AT_REMOVEDIR);
}

}  // namespace

void remove_incomplete_backup_folders(const std::filesystem::path& store, std::string_view record_file_name,
                                      const FileOps& ops, std::chrono::seconds stale_after) {
  FolderListing listing(ops.open(store.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), ops);
  const TimePoint now = std::chrono::system_clock::now();
  while (const dirent* entry = listing.next()) {
    if (is_canonical_uuid(entry->d_name)) {
      remove_if_incomplete(listing.fd(), entry->d_name, record_file_name, now, stale_after, ops);
    }
  }
}

}  // namespace lumivane
