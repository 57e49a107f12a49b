/*
 * Moves an item into the user's Trash in two steps: an info record is created to reserve a name,
 * then the item is renamed to the matching name. A name already taken leads to the next number,
 * and an item on another file system is left to GIO. When the write or the rename fails, the
 * record is removed again, so that no record stays behind without its item. Failures all end in
 * the same file-access message.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file_access.h"
#include "platform/file_modes.h"
#include "platform/file_ops.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/private_folders.h"
#include "platform/unique_fd.h"

namespace lumivane {

namespace {

namespace fs = std::filesystem;

// Names tried in the Trash before giving up: "name", "name.2", ...
constexpr int kMaxTrashNames = 1000;

Status trash_failed() { return fail(std::string(kFileAccessMessage)); }

// The Trash writes paths as URI paths: every byte but the unreserved ones
// and "/" is %XX.
std::string escaped_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative char would give a negative index into kHex after the
  // shift.
  for (unsigned char byte : path) {
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                 byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('%');
      // The high half comes first: a space, 0x20, becomes "%20", and the byte 0xE4 becomes "%E4".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

// Local time without a zone, as the Trash records it.
std::optional<std::string> deletion_date() {
  time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) return std::nullopt;
  char text[32];
  if (::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) return std::nullopt;
  return std::string(text);
}

// "settings.json" -> "settings.2.json"; "backup" -> "backup.2".
std::string numbered_name(const std::string& name, int number) {
  if (number == 1) return name;
  // The search starts at index 1, so a leading dot does not count as an extension: ".profile"
  // becomes ".profile.2", and "a.tar.gz" becomes "a.2.tar.gz".
  std::size_t dot = name.find('.', 1);
  std::string suffix = "." + std::to_string(number);
  return dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

// Renames unless `to` exists; where the file system cannot tell (EINVAL)
// the check is made first.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors go straight to the caller, which tells EEXIST and EXDEV apart by errno.
  if (errno != EINVAL) return -1;
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) {
    // The successful lstat does not report an error, so errno is set to what renameat2 would have
    // given and the caller treats both ways alike.
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

Status trash_through_gio(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!ok) {
    if (error != nullptr) g_error_free(error);
    return trash_failed();
  }
  return {};
}

}  // namespace

Status move_to_trash(const fs::path& path) {
  std::error_code error;
  // absolute() does not resolve links, so a link is moved itself and not its target. The record
  // needs a full path because the current folder means nothing to a later reader.
  fs::path item = without_trailing_separators(fs::absolute(path, error));
  std::string name = last_name(item).string();
  // An empty name refuses "/" and paths that end in "." or "..".
  if (error || name.empty()) return trash_failed();
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return trash_failed();

  std::optional<fs::path> data = user_data_folder(Environment::current());
  if (!data) return trash_failed();
  fs::path files = *data / "Trash/files";
  fs::path info = *data / "Trash/info";
  if (!make_private_folders(files) || !make_private_folders(info)) return trash_failed();
  std::optional<std::string> date = deletion_date();
  if (!date) return trash_failed();
  const std::string record = "[Trash Info]\nPath=" + escaped_path(item.native()) + "\nDeletionDate=" + *date + "\n";

  for (int number = 1; number <= kMaxTrashNames; ++number) {
    std::string trashed = numbered_name(name, number);
    // The info file is made first and exclusively: it claims the name.
    fs::path info_file = info / (trashed + ".trashinfo");
    UniqueFd fd(::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
    if (!fd) {
      if (errno == EEXIST) continue;
      return trash_failed();
    }
    bool written = write_all(fd.get(), record);
    fd.reset();
    if (!written) {
      ::unlink(info_file.c_str());
      return trash_failed();
    }
    if (rename_no_replace(item, files / trashed) == 0) return {};
    // Saved first because unlink may overwrite errno.
    int rename_error = errno;
    ::unlink(info_file.c_str());
    // An item can lie in the files folder without a record, so a name claimed through the info
    // file may still be taken there.
    if (rename_error == EEXIST) continue;
    // rename cannot cross file systems. The record made here is already gone, since GIO writes its
    // own in the trash it picks.
    if (rename_error == EXDEV) return trash_through_gio(item);
    return trash_failed();
  }
  return trash_failed();
}

}  // namespace lumivane
