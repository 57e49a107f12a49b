/*
 * Walks a folder through a directory stream that owns the descriptor it was given and closes it on
 * destruction.
 */
#include "platform/folder_listing.h"

#include <cerrno>
#include <string_view>

namespace lumivane {

FolderListing::FolderListing(int fd, const FileOps& ops) {
  if (fd < 0) return;
  listing_ = ::fdopendir(fd);
  // A failed fdopendir leaves the descriptor open, so it is closed here.
  if (listing_ == nullptr) ops.close(fd);
}

FolderListing::~FolderListing() {
  if (listing_ != nullptr) ::closedir(listing_);
}

const dirent* FolderListing::next() {
  if (listing_ == nullptr) return nullptr;
  for (;;) {
    // readdir returns null both at the end and on error; clearing errno first tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing_);
    if (entry == nullptr) {
      failed_ = errno != 0;
      return nullptr;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return entry;
  }
}

}  // namespace lumivane
