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
  EXPECT_FALSE(is_private_folder(runtime, me + 1));
  fs::create_directory_symlink(runtime, temp.path() / "link");
  EXPECT_FALSE(is_private_folder(temp.path() / "link", me));
  std::ofstream(temp.path() / "file").put('x');
  chmod((temp.path() / "file").c_str(), 0700);
  EXPECT_FALSE(is_private_folder(temp.path() / "file", me));

  Environment env;
  env.set("XDG_RUNTIME_DIR", runtime.string());
  EXPECT_EQ(*instance_runtime_folder(env, me), runtime);
  for (mode_t mode : {0750, 0701, 0777}) {
    chmod(runtime.c_str(), mode);
    EXPECT_FALSE(is_private_folder(runtime, me)) << mode;
    auto fallback = instance_runtime_folder(env, me);
    ASSERT_TRUE(fallback.has_value()) << fallback.error();
    EXPECT_EQ(*fallback, fs::path("/tmp/lumivane-" + std::to_string(me)));
  }
  env.set("XDG_RUNTIME_DIR", "relative/runtime");
  EXPECT_EQ(instance_runtime_folder(env, me)->parent_path(), fs::path("/tmp"));
}

bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) == 1;
}

TEST(SingleInstance, LaterStartHandsItsArgumentsToTheFirst) {
  testing::TempDir temp;
  auto first = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(std::holds_alternative<InstanceListener>(*first));
  const InstanceListener& listener = std::get<InstanceListener>(*first);
  EXPECT_FALSE(readable(listener.fd(), 0));

  const std::vector<std::string> argv = {"lumivane", "lumivane://configure/codex?a=1&b=\xe4\xb8\xad", ""};
  auto second = std::async(std::launch::async, [&] { return claim_single_instance(temp.path(), argv); });
  ASSERT_TRUE(readable(listener.fd(), 5000));
  auto received = listener.accept_hand_over();
  ASSERT_TRUE(received.has_value()) << received.error();
  EXPECT_EQ(*received, argv);
  auto handed = second.get();
  ASSERT_TRUE(handed.has_value()) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
}

TEST(SingleInstance, GarbageIsRefusedAndTheListenerKeepsServing) {
  testing::TempDir temp;
  auto first = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(first.has_value()) << first.error();
  const InstanceListener& listener = std::get<InstanceListener>(*first);
  for (std::string garbage : {"{\"not\":\"a list\"}", "[1,2]", "[\"unterminated"}) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (temp.path() / "lumivane.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    ASSERT_TRUE(readable(listener.fd(), 5000));
    EXPECT_FALSE(listener.accept_hand_over().has_value()) << garbage;
    char ack = 0;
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
  ASSERT_TRUE(fs::exists(temp.path() / "lumivane.sock"));
  auto again = claim_single_instance(temp.path(), {"lumivane"});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(std::holds_alternative<InstanceListener>(*again));
}

}  // namespace
}  // namespace lumivane
