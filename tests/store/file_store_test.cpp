/*
 * Checks reading, fingerprinting and atomic replacement of small config files in real temporary
 * folders. Faults are injected through subclasses of PosixFileOps that override a few calls and
 * hand the rest to the real ones; reads take such an object as an argument, writes take a pointer
 * to it in AtomicWriteOptions. The write tests look at contents, permission bits and the folder
 * listing, since a leftover temporary file would show only in the listing. The ops objects count
 * or remember calls, so their state carries over between calls that share one object.
 */
#include "store/file_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <thread>

#include "common/failed_with.h"
#include "common/temp_dir.h"
#include "support/sha256.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::entries;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
  // type. A surviving setuid bit would therefore show up in a comparison.
  return status.st_mode & 07777;
}

TEST(Fingerprint, MissingAndEmptyDiffer) {
  EXPECT_EQ(fingerprint_contents(std::nullopt), sha256_hex("missing"));
  EXPECT_EQ(fingerprint_contents(""), sha256_hex("file:"));
  // The lengths are spelled out because a plain literal would end at the zero byte. The prefix
  // "file:" has 5 bytes and the contents 3, which makes 8.
  EXPECT_EQ(fingerprint_contents(std::string("a\0b", 3)), sha256_hex(std::string("file:a\0b", 8)));
  EXPECT_NE(fingerprint_contents(std::nullopt), fingerprint_contents(""));
  EXPECT_EQ(fingerprint_contents(std::nullopt).size(), 64u);

  TempDir dir;
  EXPECT_EQ(fingerprint_file(dir / "missing").value(), sha256_hex("missing"));
  // A missing parent folder counts as a missing file, not as an error.
  EXPECT_EQ(fingerprint_file(dir / "no/such/folder/x").value(), sha256_hex("missing"));
  write_bytes(dir / "empty", "");
  EXPECT_EQ(fingerprint_file(dir / "empty").value(), sha256_hex("file:"));
}

TEST(ReadConfigFile, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  write_bytes(dir / "empty", "");
  // A file of exactly the limit is still accepted; one byte more is refused below.
  write_bytes(dir / "limit", std::string(kConfigFileLimit, 'x'));
  write_bytes(dir / "over", std::string(kConfigFileLimit + 1, 'x'));
  write_bytes(dir / "plain", "a = 1\n");
  fs::create_symlink(dir / "plain", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang. The
  // test can finish only if the pipe is refused without waiting.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  // The outer value says the call succeeded and the inner nullopt says there is no file. An empty
  // file gives an inner empty string instead, so callers can tell the two apart.
  EXPECT_EQ(read_config_file(dir / "missing").value(), std::nullopt);
  EXPECT_EQ(read_config_file(dir / "missing-folder/config.toml").value(), std::nullopt);
  EXPECT_EQ(read_config_file(dir / "empty").value(), std::optional<std::string>(""));
  EXPECT_EQ(read_config_file(dir / "plain").value(), std::optional<std::string>("a = 1\n"));
  EXPECT_EQ(read_config_file(dir / "limit").value()->size(), kConfigFileLimit);

  // "link" points to a readable regular file and is refused all the same: the path itself must be
  // a regular file, not what it leads to.
  const std::pair<fs::path, std::string_view> refused[] = {
      {dir / "over", kFileTooLargeMessage},       {dir / "link", kNotRegularFileMessage},
      {dir / "dangling", kNotRegularFileMessage}, {dir / "folder", kNotRegularFileMessage},
      {dir / "fifo", kNotRegularFileMessage},     {"/dev/zero", kNotRegularFileMessage},
  };
  for (const auto& [path, message] : refused) {
    auto result = read_config_file(path);
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error(), message) << path;
  }
}

// The file grows between fstat and the read: no more than limit + 1 bytes
// are read, and the result is still "too large".
class GrowingFileOps : public PosixFileOps {
 public:
  int fstat(int fd, struct stat* st) const override {
    int result = PosixFileOps::fstat(fd, st);
    // The reported size of 10 passes any check made on fstat alone, so the limit has to be
    // enforced again while reading.
    st->st_size = 10;
    return result;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) const override {
    ssize_t got = PosixFileOps::read(fd, buffer, size);
    // End of file (0) and errors (-1) are left out of the sum; adding -1 as an unsigned number
    // would corrupt it.
    if (got > 0) bytes_read += static_cast<std::size_t>(got);
    return got;
  }
  mutable std::size_t bytes_read = 0;
};

TEST(ReadConfigFile, ReadsAtMostOneBytePastTheLimit) {
  TempDir dir;
  // Three times the limit leaves plenty to read, so a reader that did not stop by itself would be
  // caught by the byte count.
  write_bytes(dir / "big", std::string(3 * kConfigFileLimit, 'x'));
  GrowingFileOps ops;
  auto result = read_config_file(dir / "big", ops);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kFileTooLargeMessage);
  // One byte past the limit is the least that proves the file too large.
  EXPECT_EQ(ops.bytes_read, kConfigFileLimit + 1);
}

// Fails one named call with an errno.
class FailingOps : public PosixFileOps {
 public:
  // open_read and open_temp both fail the open call and are told apart by its flags. write fails
  // at once, while write_midway lets some bytes through first.
  enum class Step { none, lstat, open_read, read, open_temp, write, write_midway, fsync, fchmod, rename };
  FailingOps(Step step, int error) : step_(step), error_(error) {}

  int lstat(const char* path, struct stat* st) const override {
    if (step_ == Step::lstat) return fail();
    return PosixFileOps::lstat(path, st);
  }
  int open(const char* path, int flags, mode_t mode) const override {
    bool temp = (flags & O_CREAT) != 0;
    // O_CREAT marks the temporary file. Opens of a folder carry O_DIRECTORY and are let through,
    // so open_read hits only the open of the file itself.
    if ((temp && step_ == Step::open_temp) || (!temp && step_ == Step::open_read && !(flags & O_DIRECTORY))) {
      return fail();
    }
    return PosixFileOps::open(path, flags, mode);
  }
  ssize_t read(int fd, void* buffer, std::size_t size) const override {
    if (step_ == Step::read) return fail();
    return PosixFileOps::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) const override {
    if (step_ == Step::write) return fail();
    if (step_ == Step::write_midway) {
      // The first call stores half of what it was given and succeeds as a short write; the next
      // one fails. With 300000 bytes offered in one call, 150000 are in the temporary file when
      // the error comes. The flag is never reset, so each case needs its own object.
      if (wrote_) return fail();
      wrote_ = true;
      return PosixFileOps::write(fd, buffer, size / 2);
    }
    return PosixFileOps::write(fd, buffer, size);
  }
  int fsync(int fd) const override {
    if (step_ == Step::fsync) return fail();
    return PosixFileOps::fsync(fd);
  }
  int fchmod(int fd, mode_t mode) const override {
    if (step_ == Step::fchmod) return fail();
    return PosixFileOps::fchmod(fd, mode);
  }
  int rename(const char* from, const char* to) const override {
    if (step_ == Step::rename) return fail();
    return PosixFileOps::rename(from, to);
  }

 private:
  int fail() const {
    // Follows the system call convention: errno carries the reason and -1 signals the failure.
    errno = error_;
    return -1;
  }
  Step step_;
  int error_;
  mutable bool wrote_ = false;
};

TEST(ReadConfigFile, IoFailuresGiveTheSharedMessage) {
  TempDir dir;
  write_bytes(dir / "config.toml", "x");
  for (auto step : {FailingOps::Step::lstat, FailingOps::Step::open_read, FailingOps::Step::read}) {
    FailingOps ops(step, EIO);
    auto result = read_config_file(dir / "config.toml", ops);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kFileAccessMessage);
  }
  // Permission refusals are failures, not "absent".
  FailingOps denied(FailingOps::Step::lstat, EACCES);
  ASSERT_FAILED_WITH(read_config_file(dir / "config.toml", denied), kFileAccessMessage);
}

TEST(ReadConfigFiles, StopsAtTheFirstFailure) {
  TempDir dir;
  write_bytes(dir / "a", "A");
  fs::create_directory(dir / "folder");
  auto both = read_config_files({dir / "a", dir / "missing"});
  ASSERT_TRUE(both.has_value());
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].second, std::optional<std::string>("A"));
  // A missing file is an ordinary result inside the list, at the position where it was asked for.
  // Only a real failure, such as the folder below, fails the whole call.
  EXPECT_EQ((*both)[1].second, std::nullopt);
  ASSERT_FAILED_WITH(read_config_files({dir / "a", dir / "folder", dir / "a"}), kNotRegularFileMessage);
}

TEST(WriteFileAtomically, CreatesPrivateFilesAndKeepsModes) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "new.toml", "new").has_value());
  EXPECT_EQ(read_bytes(dir / "new.toml"), "new");
  // With no earlier file to copy the mode from, the default is owner-only.
  EXPECT_EQ(mode_of(dir / "new.toml"), 0600u);

  // Each mode lets the owner write, because write_bytes reopens the same file in the next round.
  // 0200 has no read bit, so replacing a file must not depend on being able to read it.
  for (mode_t mode : {0644u, 0640u, 0200u, 0755u}) {
    write_bytes(dir / "old.toml", "old");
    ASSERT_EQ(::chmod((dir / "old.toml").c_str(), mode), 0);
    ASSERT_TRUE(write_file_atomically(dir / "old.toml", std::string(100000, 'n')).has_value());
    EXPECT_EQ(read_bytes(dir / "old.toml"), std::string(100000, 'n'));
    EXPECT_EQ(mode_of(dir / "old.toml"), mode);
  }
  ASSERT_TRUE(write_file_atomically(dir / "empty", "").has_value());
  EXPECT_EQ(read_config_file(dir / "empty").value(), std::optional<std::string>(""));
  // The full listing also proves that no temporary file remained.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"empty", "new.toml", "old.toml"}));

  AtomicWriteOptions shared;
  // This mode applies because cache.json does not exist yet; the loop above shows that an existing
  // file keeps its own bits.
  shared.new_file_mode = 0644;
  ASSERT_TRUE(write_file_atomically(dir / "cache.json", "{}", shared).has_value());
  EXPECT_EQ(mode_of(dir / "cache.json"), 0644u);
}

TEST(WriteFileAtomically, SecretsEndOwnerOnly) {
  TempDir dir;
  // Replaced file's bits -> bits of the file now holding a key.
  const std::pair<mode_t, mode_t> cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0604, 0600},
                                             {0755, 0700}, {0600, 0600}, {0400 | 0200, 0600}, {04755, 0700}};
  for (auto [before, after] : cases) {
    write_bytes(dir / "config.toml", "old");
    ASSERT_EQ(::chmod((dir / "config.toml").c_str(), before), 0);
    ASSERT_TRUE(write_secret_file_atomically(dir / "config.toml", "key = \"sk\"").has_value()) << before;
    EXPECT_EQ(read_bytes(dir / "config.toml"), "key = \"sk\"");
    EXPECT_EQ(mode_of(dir / "config.toml"), after) << std::oct << before;
  }
  AtomicWriteOptions shared;
  // Asking for 0644 does not help here: the secret variant still ends at 0600.
  shared.new_file_mode = 0644;
  ASSERT_TRUE(write_secret_file_atomically(dir / "new.json", "{}", shared).has_value());
  EXPECT_EQ(mode_of(dir / "new.json"), 0600u);
}

TEST(WriteFileAtomically, RelativeTargetsAndInvalidPaths) {
  TempDir dir;
  fs::path before = fs::current_path();
  // The working folder belongs to the whole process. Up to the line that restores it the checks
  // are EXPECT, since a failed ASSERT would return early and leave later tests in a deleted
  // folder.
  fs::current_path(dir.path());
  fs::create_directory("sub");
  // A bare name has an empty parent path, so the temporary file has to go into the current folder.
  EXPECT_TRUE(write_file_atomically("plain.toml", "1").has_value());
  EXPECT_TRUE(write_file_atomically("sub/nested.toml", "2").has_value());
  fs::current_path(before);
  EXPECT_EQ(read_bytes(dir / "plain.toml"), "1");
  EXPECT_EQ(read_bytes(dir / "sub/nested.toml"), "2");

  // Neither "/" nor the empty path ends in a file name, so there is nothing to replace.
  ASSERT_FAILED_WITH(write_file_atomically("/", "x"), "配置路径无效。");
  ASSERT_FAILED_WITH(write_file_atomically("", "x"), "配置路径无效。");
  // The folder is not created here, and a file cannot hold one.
  write_bytes(dir / "file", "keep");
  ASSERT_FAILED_WITH(write_file_atomically(dir / "missing/config.toml", "x"), kCannotCreateTempMessage);
  ASSERT_FAILED_WITH(write_file_atomically(dir / "file/config.toml", "x"), kCannotCreateTempMessage);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(read_bytes(dir / "file"), "keep");
}

TEST(WriteFileAtomically, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
  using Step = FailingOps::Step;
  struct Case {
    Step step;
    std::string_view message;
  };
  // The message depends on how far the write got: creating the temporary file, filling and syncing
  // it, or giving it its mode and moving it into place.
  const Case cases[] = {
      {Step::open_temp, kCannotCreateTempMessage},  {Step::write, kFileAccessMessage},
      {Step::write_midway, kFileAccessMessage},     {Step::fsync, kFileAccessMessage},
      {Step::fchmod, kAtomicWriteFailedMessage},    {Step::rename, kAtomicWriteFailedMessage},
  };
  const std::string old_bytes = "model = \"old\"\n# comment\n";
  // Both starting points matter: an existing file must keep bytes and mode, and a missing one must
  // not appear.
  for (bool existed : {true, false}) {
    for (const Case& c : cases) {
      TempDir dir;
      fs::path target = dir / "config.toml";
      if (existed) {
        write_bytes(target, old_bytes);
        ::chmod(target.c_str(), 0640);
      }
      FailingOps ops(c.step, c.step == Step::fsync ? EIO : ENOSPC);
      AtomicWriteOptions options;
      // The options hold only a pointer, so ops has to outlive the call.
      options.ops = &ops;
      auto result = write_file_atomically(target, std::string(300000, 'n'), options);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.message) << static_cast<int>(c.step);
      if (existed) {
        EXPECT_EQ(read_bytes(target), old_bytes);
        EXPECT_EQ(mode_of(target), 0640u);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"config.toml"});
      } else {
        // No target existed before, so an empty folder proves both that no target was made and
        // that the temporary file was removed.
        EXPECT_TRUE(entries(dir.path()).empty());
      }
    }
  }
}

TEST(WriteFileAtomically, AMoveOntoAFolderOrAReadOnlyFileFailsCleanly) {
  TempDir dir;
  // A file cannot be renamed over a folder, so the failure comes at the last step, when the
  // temporary file is already complete and has to be cleaned up.
  fs::create_directories(dir / "config.toml/inner");
  ASSERT_FAILED_WITH(write_file_atomically(dir / "config.toml", "x"), kAtomicWriteFailedMessage);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"config.toml"});
  EXPECT_TRUE(fs::is_directory(dir / "config.toml/inner"));

  write_bytes(dir / "frozen.json", "{}");
  ::chmod((dir / "frozen.json").c_str(), 0444);
  // The rename alone would succeed, because it needs write permission on the folder and not on the
  // file it replaces. The refusal must therefore come from a check of the target's own mode.
  ASSERT_FAILED_WITH(write_file_atomically(dir / "frozen.json", "[]"), kAtomicWriteFailedMessage);
  EXPECT_EQ(read_bytes(dir / "frozen.json"), "{}");
  EXPECT_EQ(mode_of(dir / "frozen.json"), 0444u);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.toml", "frozen.json"}));
}

// Every name is taken: exactly the configured number of names is tried.
class TakenNamesOps : public PosixFileOps {
 public:
  explicit TakenNamesOps(std::size_t taken) : taken_(taken) {}
  int open(const char* path, int flags, mode_t mode) const override {
    if ((flags & O_CREAT) != 0) {
      std::string name = fs::path(path).filename().string();
      // The prefix ".lumivane-" has 10 characters and is followed by 6 letters or digits, which
      // makes 16.
      EXPECT_EQ(name.size(), 16u);
      EXPECT_TRUE(name.starts_with(".lumivane-")) << name;
      for (char ch : name.substr(10)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
      // With taken_ = 5, attempts 1 to 5 are refused and the sixth reaches the real open. EEXIST
      // is what an exclusive create reports for a name in use.
      if (++attempts <= taken_) {
        errno = EEXIST;
        return -1;
      }
    }
    return PosixFileOps::open(path, flags, mode);
  }
  // Mutable because the overridden calls are const; the tests read it to learn how many names were
  // tried.
  mutable std::size_t attempts = 0;

 private:
  std::size_t taken_;
};

TEST(WriteFileAtomically, RetriesTakenNamesUpToTheLimit) {
  TempDir dir;
  TakenNamesOps some_taken(5);
  AtomicWriteOptions options;
  options.ops = &some_taken;
  ASSERT_TRUE(write_file_atomically(dir / "a", "A", options).has_value());
  EXPECT_EQ(some_taken.attempts, 6u);
  EXPECT_EQ(read_bytes(dir / "a"), "A");

  // No count exceeds SIZE_MAX, so each create is refused and only the writer's own limit ends the
  // loop.
  TakenNamesOps all_taken(SIZE_MAX);
  options.ops = &all_taken;
  ASSERT_FAILED_WITH(write_file_atomically(dir / "b", "B", options), kCannotCreateTempMessage);
  // Pins the limit on tries; a change to it has to be made here too.
  EXPECT_EQ(all_taken.attempts, 65536u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a"});
}

// Short writes are continued, not mistaken for the end.
class TrickleOps : public PosixFileOps {
 public:
  ssize_t write(int fd, const void* buffer, std::size_t size) const override {
    // At most 7 bytes go through per call, and the caller learns of it only from the return value.
    return PosixFileOps::write(fd, buffer, std::min<std::size_t>(size, 7));
  }
};

TEST(WriteFileAtomically, ContinuesShortWrites) {
  TempDir dir;
  TrickleOps ops;
  AtomicWriteOptions options;
  options.ops = &ops;
  std::string bytes;
  // Counting numbers make a lost, repeated or swapped piece visible. They come to 20 + 270 + 3600
  // = 3890 bytes, so at least 556 calls of 7 bytes are needed.
  for (int i = 0; i < 1000; ++i) bytes += std::to_string(i) + ",";
  ASSERT_TRUE(write_file_atomically(dir / "t", bytes, options).has_value());
  EXPECT_EQ(read_bytes(dir / "t"), bytes);
}

TEST(WriteFileAtomically, RacingWritersEachLeaveAWholeFile) {
  TempDir dir;
  fs::path target = dir / "config.toml";
  const std::string a(200000, 'a');
  const std::string b(150000, 'b');
  // Both threads add to this count, hence the atomic. Threads only count failures, and the check
  // happens after both have ended.
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& bytes) {
    for (int i = 0; i < 40; ++i) {
      if (!write_file_atomically(target, bytes)) ++failures;
      auto seen = read_config_file(target);
      // A read may see the other thread's bytes, so either whole content is fine. A missing file
      // counts as a failure too: replacing by rename leaves no moment without a target.
      if (!seen || !*seen || (**seen != a && **seen != b)) ++failures;
    }
  };
  // std::cref avoids copying the strings into the threads. They stay valid because both threads
  // are joined before the function returns.
  std::thread first(writer, std::cref(a));
  std::thread second(writer, std::cref(b));
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"config.toml"});
}

}  // namespace
}  // namespace lumivane
