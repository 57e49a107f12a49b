// The single-instance socket: who may hand over, which folders are private
// enough to hold it, and a real hand-over between two claims.
#include "platform/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The two ids must be equal; root gets no exception, neither as the peer nor as the owner.
TEST(SingleInstance, OnlyTheSameUserMayHandOver) {
  EXPECT_TRUE(accepts_peer(1000, 1000));
  EXPECT_FALSE(accepts_peer(1001, 1000));
  EXPECT_FALSE(accepts_peer(0, 1000));
  EXPECT_FALSE(accepts_peer(1000, 0));
}

TEST(SingleInstance, RuntimeFolderMustBePrivate) {
  testing::TempDir temp;
  const uid_t me = getuid();
  fs::path runtime = temp.path() / "runtime";
  fs::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  EXPECT_TRUE(is_private_folder(runtime, me));
  // The same folder fails for another user id, so the owner counts as well as the mode.
  EXPECT_FALSE(is_private_folder(runtime, me + 1));
  fs::create_directory_symlink(runtime, temp.path() / "link");
  // The link leads to a folder that has just passed, so only being a link can refuse it.
  EXPECT_FALSE(is_private_folder(temp.path() / "link", me));
  std::ofstream(temp.path() / "file").put('x');
  // With mode 0700 and the right owner, only its kind can refuse the file.
  chmod((temp.path() / "file").c_str(), 0700);
  EXPECT_FALSE(is_private_folder(temp.path() / "file", me));

  Environment env;
  env.set("XDG_RUNTIME_DIR", runtime.string());
  env.set("HOME", (temp.path() / "home").string());
  fs::create_directory(temp.path() / "home");
  EXPECT_EQ(*instance_runtime_folder(env, me), runtime);
  const fs::path fallback = temp.path() / "home/.cache/lumivane/run";
  // Access for the group alone (0750) or a single bit for others (0701) is enough to reject the
  // folder. The lookup then goes to the one under HOME and does not fail.
  for (mode_t mode : {0750, 0701, 0777}) {
    chmod(runtime.c_str(), mode);
    EXPECT_FALSE(is_private_folder(runtime, me)) << mode;
    auto folder = instance_runtime_folder(env, me);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, fallback);
  }
  // A relative value is passed over in the same way, even though HOME is usable.
  env.set("XDG_RUNTIME_DIR", "relative/runtime");
  EXPECT_EQ(*instance_runtime_folder(env, me), fallback);
}

// Without a usable XDG_RUNTIME_DIR the folder is made inside the user's own
// home, never in a folder other users may write to.
TEST(SingleInstance, FallbackFolderIsPrivateInsideHome) {
  testing::TempDir temp;
  const uid_t me = getuid();
  const fs::path home = temp.path() / "home";
  fs::create_directory(home);
  Environment env;
  env.set("HOME", home.string());
  auto folder = instance_runtime_folder(env, me);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(*folder, home / ".cache/lumivane/run");
  // Each folder made on the way is checked, not just the last, because write access to a parent
  // would let others replace what is inside.
  for (const fs::path& made : {home / ".cache", home / ".cache/lumivane", *folder}) {
    struct stat info {};
    // lstat describes the entry itself, so a link standing here would not pass for its target.
    ASSERT_EQ(lstat(made.c_str(), &info), 0) << made;
    // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  // It works for a real claim, and a second look finds the same folder.
  auto claim = claim_single_instance(*folder, {"lumivane"});
  ASSERT_TRUE(claim.has_value()) << claim.error();
  EXPECT_TRUE(std::holds_alternative<InstanceListener>(*claim));
  // Finding the folder again must succeed while it holds the socket of the claim above.
  EXPECT_EQ(*instance_runtime_folder(env, me), *folder);

  // Whatever stands in its place and is not private is never used.
  fs::remove_all(home / ".cache/lumivane");
  fs::create_directories(home / ".cache/lumivane");
  // The link's target is the user's own folder, yet a link in this place is refused.
  fs::create_directory_symlink(temp.path(), home / ".cache/lumivane/run");
  EXPECT_FALSE(instance_runtime_folder(env, me).has_value());
  fs::remove(home / ".cache/lumivane/run");
  std::ofstream(home / ".cache/lumivane/run").put('x');
  EXPECT_FALSE(instance_runtime_folder(env, me).has_value());
  fs::remove(home / ".cache/lumivane/run");
  fs::create_directory(home / ".cache/lumivane/run");
  // Right owner and kind but open to others: the lookup fails and does not tighten the mode.
  chmod((home / ".cache/lumivane/run").c_str(), 0755);
  EXPECT_FALSE(instance_runtime_folder(env, me).has_value());

  for (const char* bad_home : {"", "relative/home"}) {
    env.set("HOME", bad_home);
    EXPECT_FALSE(instance_runtime_folder(env, me).has_value()) << bad_home;
  }
  env.unset("HOME");
  EXPECT_FALSE(instance_runtime_folder(env, me).has_value());
  // A home so deep that the socket's name would not fit is refused too.
  env.set("HOME", (home / std::string(100, 'd')).string());
  // The folder exists, so only the length can be at fault. A Linux socket address holds 108 bytes,
  // and 100 letters plus the 34 of /.cache/lumivane/run/lumivane.sock exceed that already.
  fs::create_directory(home / std::string(100, 'd'));
  EXPECT_FALSE(instance_runtime_folder(env, me).has_value());
}

// On a listening socket, readable means that a connection is waiting. A timeout of 0 looks once
// without waiting.
bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) == 1;
}

// Serves one waiting connection as the first instance would. Callers poll with readable() first,
// so that accepting finds a connection. The limit for reading is a point in time, counted from
// after the accept.
Result<std::vector<std::string>> take_hand_over(const InstanceListener& listener) {
  auto connection = listener.accept_connection();
  if (!connection) return fail(connection.error());
  return read_hand_over(*connection, std::chrono::steady_clock::now() + kHandOverLimit);
}

TEST(SingleInstance, LaterStartHandsItsArgumentsToTheFirst) {
  testing::TempDir temp;
  auto first = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(std::holds_alternative<InstanceListener>(*first));
  // The reference points into first, which therefore has to outlive each use of the listener.
  const InstanceListener& listener = std::get<InstanceListener>(*first);
  EXPECT_FALSE(readable(listener.fd(), 0));

  // Non-ASCII bytes, an ampersand and an empty last argument must all arrive unchanged and in
  // order.
  const std::vector<std::string> argv = {"lumivane", "lumivane://configure/codex?a=1&b=\xe4\xb8\xad", ""};
  // The later start runs on its own thread, because this thread has to play the first instance and
  // answer it.
  auto second = std::async(std::launch::async, [&] { return claim_single_instance(temp.path(), argv); });
  ASSERT_TRUE(readable(listener.fd(), 5000));
  auto received = take_hand_over(listener);
  ASSERT_TRUE(received.has_value()) << received.error();
  EXPECT_EQ(*received, argv);
  // Fetched only after the arguments were read, since the later start reports success once they
  // are handed over.
  auto handed = second.get();
  ASSERT_TRUE(handed.has_value()) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
}

TEST(SingleInstance, GarbageIsRefusedAndTheListenerKeepsServing) {
  testing::TempDir temp;
  auto first = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(first.has_value()) << first.error();
  const InstanceListener& listener = std::get<InstanceListener>(*first);
  // The first two are valid JSON but no list of strings; the third breaks off inside a string.
  for (std::string garbage : {"{\"not\":\"a list\"}", "[1,2]", "[\"unterminated"}) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (temp.path() / "lumivane.sock").string();
    // The extra byte copies the terminating null.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
    // Ends the sending side, so the reader sees the end of the data at once, while fd can still
    // receive an answer.
    shutdown(fd, SHUT_WR);
    // All rounds use the same listener, so the second and third also show that it survived the
    // garbage before.
    ASSERT_TRUE(readable(listener.fd(), 5000));
    EXPECT_FALSE(take_hand_over(listener).has_value()) << garbage;
    char ack = 0;
    // recv returns 0 when the peer has closed; an acknowledgement byte would make it 1.
    EXPECT_EQ(recv(fd, &ack, 1, 0), 0);  // closed without acknowledging
    close(fd);
  }
}

TEST(SingleInstance, StaleSocketOfAnEndedRunIsReplaced) {
  testing::TempDir temp;
  {
    auto first = claim_single_instance(temp.path(), {"lumivane"});
    ASSERT_TRUE(first.has_value()) << first.error();
  }
  // The first claim ended with the block above but left its socket file behind. The next claim
  // meets a name nobody listens on and must become the listener, not try to hand over.
  ASSERT_TRUE(fs::exists(temp.path() / "lumivane.sock"));
  auto again = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(std::holds_alternative<InstanceListener>(*again));
}

}  // namespace
}  // namespace lumivane
