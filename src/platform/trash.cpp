#include "platform/trash.h"

#include <gio/gio.h>

#include <string>

#include "platform/file_access.h"

namespace lumivane {

Status move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!ok) {
    if (error != nullptr) g_error_free(error);
    return fail(std::string(kFileAccessMessage));
  }
  return {};
}

}  // namespace lumivane
