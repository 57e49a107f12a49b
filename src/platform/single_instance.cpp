/*
 * Decides by an flock which start is the first. The winner binds a Unix stream socket beside the
 * lock file and keeps both descriptors; a loser connects and sends its argv as a JSON array. The
 * sender closes its writing half to mark the end, and the listener answers one byte once the array
 * has been decoded. hand_over and accept_connection each compare the peer's user with their own
 * before any arguments pass. When the lock is taken but nobody listens, the whole round is
 * repeated, lock included, so a waiting start can become the first itself.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_modes.h"
#include "platform/known_folders.h"
#include "support/json.h"

namespace lumivane {
namespace {

constexpr const char* kLockName = "lumivane.lock";
constexpr const char* kSocketName = "lumivane.sock";
constexpr std::size_t kMaxHandOverBytes = 1u << 20;
constexpr char kAck = 'k';
// A later start may find the first one between taking the lock and
// listening: it retries for a while before giving up.
constexpr int kConnectAttempts = 50;
// Over 50 attempts the pauses add up to about five seconds.
constexpr auto kConnectRetryDelay = std::chrono::milliseconds(100);
// Limits each blocking send, not the hand-over as a whole.
constexpr int kIoTimeoutSeconds = 5;
// The first start reads and acknowledges off its main loop, within
// kHandOverLimit of the connection; this leaves room for a busy machine.
constexpr int kAckTimeoutSeconds = 15;

// Once a timeout expires, send and recv fail with EAGAIN. The loops here repeat only on EINTR, so
// an expired timeout ends them as a failure.
void set_io_timeout(int fd, int seconds) {
  timeval timeout{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path must be shorter than the array because its terminating null is copied too: with
  // Linux's 108 bytes, at most 107 characters fit.
  if (text.size() >= sizeof address.sun_path) return fail("the runtime folder's path is too long for a socket");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The kernel supplies these credentials, so the peer cannot state another user in what it sends.
Result<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return fail(std::string("cannot read the peer's credentials: ") + std::strerror(errno));
  }
  return credentials.uid;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL a peer that has closed its end would raise SIGPIPE, which ends the
    // process by default; this way send just fails with EPIPE.
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Connection failures that mean "nobody listens yet", as opposed to a
// listener that misbehaves.
struct NotListening {};

// The result has three outcomes: NotListening asks the caller to try again, a failed Status ends
// the attempt for good, and a good Status means the listener acknowledged the arguments.
std::variant<NotListening, Status> hand_over(const std::filesystem::path& socket_path,
                                            const std::vector<std::string>& argv) {
  auto address = socket_address(socket_path);
  if (!address) return Status(fail(address.error()));
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Status(fail(std::string("cannot create a socket: ") + std::strerror(errno)));
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // ENOENT means no socket file exists yet. ECONNREFUSED means the file is there but nobody
    // listens on it, as with one left by an earlier run.
    if (errno == ENOENT || errno == ECONNREFUSED) return NotListening{};
    return Status(fail(std::string("cannot reach the running instance: ") + std::strerror(errno)));
  }
  // The arguments may carry a key: only ever to our own user's process.
  auto peer = peer_uid(fd.get());
  if (!peer) return Status(fail(peer.error()));
  if (!accepts_peer(*peer, getuid())) return Status(fail("the running instance belongs to another user"));
  set_io_timeout(fd.get(), kIoTimeoutSeconds);
  Json message = Json::array();
  for (const std::string& arg : argv) message.push_back(arg);
  // Arguments can hold bytes that are not UTF-8, on which dump would throw by default; `replace`
  // writes U+FFFD for them instead.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The shutdown gives the listener its end of file; without it read_hand_over would wait until
  // its deadline. The reading half stays open for the acknowledgement.
  if (!send_all(fd.get(), text) || shutdown(fd.get(), SHUT_WR) != 0) {
    return Status(fail("the running instance did not take the hand-over"));
  }
  set_io_timeout(fd.get(), kAckTimeoutSeconds);
  char ack = 0;
  ssize_t got;
  do {
    got = recv(fd.get(), &ack, 1, 0);
  } while (got < 0 && errno == EINTR);
  // A listener that rejects the hand-over closes the connection without a byte, so recv returns 0
  // and this reports a failure.
  if (got != 1 || ack != kAck) return Status(fail("the running instance did not acknowledge the hand-over"));
  return Status();
}

Result<std::vector<std::string>> decode_arguments(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an array, so
  // the next check covers it as well.
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_array()) return fail("a hand-over that is not an argument list");
  std::vector<std::string> args;
  for (const Json& item : message) {
    if (!item.is_string()) return fail("a hand-over that is not an argument list");
    args.push_back(item.get<std::string>());
  }
  return args;
}

}  // namespace

bool is_private_folder(const std::filesystem::path& folder, uid_t uid) {
  struct stat info{};
  if (lstat(folder.c_str(), &info) != 0) return false;
  // The mask 077 covers all group and other bits: 0700 passes, while 0750 leaves 050 and is
  // refused.
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

bool accepts_peer(uid_t peer, uid_t own) { return peer == own; }

Result<std::filesystem::path> instance_runtime_folder(const Environment& env, uid_t uid) {
  if (auto runtime = env.get("XDG_RUNTIME_DIR")) {
    std::filesystem::path folder(*runtime);
    // A folder whose socket path would be too long is passed over here, so the folder under the
    // home directory still gets its chance.
    if (folder.is_absolute() && is_private_folder(folder, uid) && socket_address(folder / kSocketName)) return folder;
  }
  // A shared folder such as /tmp would let another user plant the name first.
  auto home = profile_folder(env);
  if (!home) return fail("no private runtime folder: XDG_RUNTIME_DIR and HOME are unusable");
  std::filesystem::path folder = *home;
  for (const char* part : {".cache", "lumivane", "run"}) {
    folder /= part;
    // Folders that already exist are kept whatever their mode; the privacy check after the loop
    // looks at the last one only.
    if (mkdir(folder.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
      return fail("cannot create the runtime folder " + folder.string() + ": " + std::strerror(errno));
    }
  }
  if (!is_private_folder(folder, uid)) return fail("the runtime folder " + folder.string() + " is not private");
  if (auto address = socket_address(folder / kSocketName); !address) return fail(address.error());
  return folder;
}

// With no connection waiting this returns a failure at once, so call it when fd() is readable. A
// refused peer's connection is closed on return.
Result<UniqueFd> InstanceListener::accept_connection() const {
  UniqueFd fd;
  do {
    fd = UniqueFd(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  } while (!fd && errno == EINTR);
  if (!fd) return fail(std::string("accept failed: ") + std::strerror(errno));
  auto peer = peer_uid(fd.get());
  if (!peer) return fail(peer.error());
  if (!accepts_peer(*peer, getuid())) return fail("a hand-over from another user was refused");
  return fd;
}

Result<std::vector<std::string>> read_hand_over(const UniqueFd& connection,
                                                std::chrono::steady_clock::time_point deadline) {
  std::string text;
  char buffer[4096];
  while (true) {
    // The time left is worked out anew on each pass, so small pieces cannot extend the total.
    // Rounding up turns 0.4 ms into a poll of 1 ms, where rounding down would report the timeout
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("the hand-over took too long");
    pollfd entry{connection.get(), POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail("the hand-over was not received");
    // The next pass finds no time left and fails there.
    if (ready == 0) continue;
    // Readiness from poll does not guarantee data; MSG_DONTWAIT keeps recv from blocking past the
    // deadline, and EAGAIN leads back to poll.
    ssize_t got = recv(connection.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return fail("the hand-over was not received");
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each piece, so the text exceeds the limit by at most one buffer of 4096 bytes
    // before it is refused.
    if (text.size() > kMaxHandOverBytes) return fail("the hand-over is too large");
  }
  auto args = decode_arguments(text);
  if (!args) return args;
  // Sent only after decoding, so the sender learns of a malformed list by getting no
  // acknowledgement. The arguments are returned even if this byte cannot be delivered.
  send_all(connection.get(), std::string_view(&kAck, 1));
  return args;
}

Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder,
                                            const std::vector<std::string>& argv) {
  const std::filesystem::path socket_path = folder / kSocketName;
  auto address = socket_address(socket_path);
  if (!address) return fail(address.error());
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    UniqueFd lock(open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return fail(std::string("cannot open the instance lock: ") + std::strerror(errno));
    // The kernel drops the lock when the last descriptor for this open closes, also after a crash.
    // The lock file can therefore stay in place, and its mere existence means nothing.
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      // We are first: a socket left by an earlier run is stale.
      unlink(socket_path.c_str());
      UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (!listener) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
      // bind fails with EADDRINUSE if the path exists, hence the removal above. Holding the lock
      // is what makes that removal permissible: no other start can be listening there under the
      // same lock.
      if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
          listen(listener.get(), 16) != 0) {
        return fail(std::string("cannot listen for later starts: ") + std::strerror(errno));
      }
      // The lock moves into the listener together with the socket, so this process stays the first
      // for as long as that object lives.
      return InstanceClaim(InstanceListener(std::move(lock), std::move(listener)));
    }
    if (errno != EWOULDBLOCK) return fail(std::string("cannot take the instance lock: ") + std::strerror(errno));
    auto result = hand_over(socket_path, argv);
    if (auto* status = std::get_if<Status>(&result)) {
      // Only NotListening leads to another round; a listener that was reached but failed ends the
      // claim.
      if (!*status) return fail(status->error());
      return InstanceClaim(HandedOver{});
    }
    std::this_thread::sleep_for(kConnectRetryDelay);
  }
  return fail("the running instance does not listen");
}

}  // namespace lumivane
