// Opening a file only when it is a regular file: the path's own metadata is
// examined without following a link, the open uses O_NOFOLLOW | O_NONBLOCK |
// O_CLOEXEC (a FIFO or device can neither block us nor be read), and fstat on
// the opened descriptor confirms a regular file (closing the swap race).
// read_at_most stops after a byte cap even if the file keeps growing.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "platform/unique_fd.h"

namespace lumivane {

enum class OpenFailure {
  missing,      // the file, or a folder on its path, does not exist
  not_regular,  // a folder, symbolic link (also dangling), FIFO, device, socket
  io_error,     // any other failure
};

struct OpenedFile {
  UniqueFd fd;
  struct stat status {};
};

std::expected<OpenedFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                         const FileOps& ops = posix_file_ops());

// Reads until end of file or until max_bytes have been read, whichever comes
// first; false on a read error (errno kept). size_hint (e.g. st_size) only
// sizes the first buffer.
bool read_at_most(int fd, std::size_t max_bytes, std::string& out, std::size_t size_hint = 0,
                  const FileOps& ops = posix_file_ops());

}  // namespace lumivane
