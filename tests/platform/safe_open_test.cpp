/*
 * Opens files only if the path itself is a regular file, and tells the kinds of directory entries
 * apart without following links. Both tests build their entries in a temporary folder and add
 * /dev/null as a device.
 */
#include "platform/safe_open.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "common/temp_dir.h"
#include "platform/links.h"

namespace lumivane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(OpenRegularFile, OnlyRegularFilesOpenAndNothingBlocks) {
  TempDir dir;
  testing::write_bytes(dir / "file", "hello");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");

  auto opened = open_regular_file(dir / "file");
  ASSERT_TRUE(opened.has_value());
  std::string bytes;
  // Asks for 3 of the 5 bytes, so the limit and not the end of the file stops the read.
  ASSERT_TRUE(read_at_most(opened->fd.get(), 3, bytes));
  EXPECT_EQ(bytes, "hel");

  struct Case {
    fs::path path;
    OpenFailure failure;
  };
  // A link is refused even when its target is a regular file. A path below a file, file/below,
  // counts as missing, not as irregular.
  const Case cases[] = {
      {dir / "link", OpenFailure::not_regular},    {dir / "dangling", OpenFailure::not_regular},
      {dir / "fifo", OpenFailure::not_regular},    {dir / "folder", OpenFailure::not_regular},
      {"/dev/null", OpenFailure::not_regular},     {dir / "missing", OpenFailure::missing},
      {dir / "file/below", OpenFailure::missing},  {dir / "no/such/file", OpenFailure::missing},
  };
  for (const Case& c : cases) {
    auto result = open_regular_file(c.path);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.failure) << c.path;
  }
}

TEST(EntryKind, ExaminesThePathItself) {
  TempDir dir;
  testing::write_bytes(dir / "file", "x");
  fs::create_directory_symlink(dir.path(), dir / "link");
  EXPECT_EQ(entry_kind(dir / "file").value(), EntryKind::regular);
  EXPECT_EQ(entry_kind(dir / "link").value(), EntryKind::symlink);
  EXPECT_EQ(entry_kind(dir.path()).value(), EntryKind::directory);
  // A missing entry is an answer and not an error, so value() holds here too.
  EXPECT_EQ(entry_kind(dir / "missing").value(), EntryKind::missing);
  EXPECT_EQ(entry_kind("/dev/null").value(), EntryKind::other);
  EXPECT_TRUE(is_symbolic_link(dir / "link"));
  EXPECT_FALSE(is_symbolic_link(dir / "file"));
}

}  // namespace
}  // namespace lumivane
