// Ages entries on disk for the sweeps of what crashes left behind, which go
// by modification times.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>

namespace lumivane::testing {

// Sets the entry's own modification time (a link's, not its target's).
inline void last_changed_ago(const std::filesystem::path& path, std::chrono::seconds age) {
  timespec now {};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  timespec then = now;
  then.tv_sec -= age.count();
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The same for `path` and everything below it (links not followed).
inline void tree_last_changed_ago(const std::filesystem::path& path, std::chrono::seconds age) {
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) last_changed_ago(entry.path(), age);
  }
  last_changed_ago(path, age);
}

}  // namespace lumivane::testing
