#include "claude/desktop_revision.h"

#include "support/sha256.h"

namespace lumivane {

std::string desktop_files_revision(const FileContents& profile, const FileContents& library_index,
                                   const FileContents& main_config) {
  // Fixed-length parts: the joined text names each file's bytes unambiguously.
  return sha256_hex(fingerprint_contents(profile) + fingerprint_contents(library_index) +
                    fingerprint_contents(main_config));
}

std::string desktop_files_revision(const std::array<FileContents, 4>& files) {
  return desktop_files_revision(files[0], files[1], files[3]);
}

}  // namespace lumivane
