// The entries of a folder opened as a descriptor, so that everything done
// with them can be done relative to that very folder (fstatat, unlinkat)
// instead of by a path that could change meanwhile.
#pragma once

#include <dirent.h>

#include "platform/file_ops.h"

namespace lumivane {

class FolderListing {
 public:
  // Takes over `fd`, an open folder (a negative fd gives an empty listing).
  FolderListing(int fd, const FileOps& ops);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // Whether the folder could be listed at all.
  explicit operator bool() const { return listing_ != nullptr; }
  int fd() const { return ::dirfd(listing_); }

  // The next entry but "." and ".."; nullptr at the end or on a failure.
  const dirent* next();
  // False when reading failed before the end: entries may be missing.
  bool read_to_end() const { return !failed_; }

 private:
  DIR* listing_ = nullptr;
  bool failed_ = false;
};

}  // namespace lumivane
