// One running window per user. The first start holds a lock file and listens
// on a Unix domain socket in a private per-user folder; a later start sends
// its command line there and ends. Works without a session bus.
//
//   instance_runtime_folder(env, uid)
//       XDG_RUNTIME_DIR when it is absolute and private (below), else
//       "$HOME/.cache/lumivane/run", each missing part created with mode
//       0700, and then checked the same way. A folder that fails the check is
//       never used: someone else could read the links (they carry keys) or
//       pose as the first start.
//   is_private_folder(folder, uid)
//       a directory itself (not a link), owned by uid, no group/other bits.
//   accepts_peer(peer, own)
//       a hand-over is taken only from a process of the same user.
//   claim_single_instance(folder, argv)
//       the first start gets an InstanceListener; a later start hands its
//       argv to the listener and gets HandedOver once it was received.
//   InstanceListener::accept_connection()
//       takes one waiting connection without blocking and checks the peer's
//       user (SO_PEERCRED).
//   read_hand_over(connection, deadline)
//       reads the arguments (at most 1 MiB, complete by the deadline: a
//       sender that trickles is cut off), then acknowledges them. Blocks:
//       call it off the window's thread.
// Every descriptor is close-on-exec, so a restart by exec claims anew.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/env.h"
#include "platform/unique_fd.h"
#include "support/result.h"

namespace lumivane {

Result<std::filesystem::path> instance_runtime_folder(const Environment& env, uid_t uid);
bool is_private_folder(const std::filesystem::path& folder, uid_t uid);
bool accepts_peer(uid_t peer, uid_t own);

class InstanceListener {
 public:
  InstanceListener(UniqueFd lock, UniqueFd socket) : lock_(std::move(lock)), socket_(std::move(socket)) {}

  // Readable when a later start is waiting; non-blocking.
  int fd() const { return socket_.get(); }
  Result<UniqueFd> accept_connection() const;

 private:
  UniqueFd lock_;
  UniqueFd socket_;
};

// How long a later start may take to hand its arguments over, in all.
inline constexpr std::chrono::milliseconds kHandOverLimit{2000};

Result<std::vector<std::string>> read_hand_over(const UniqueFd& connection,
                                                std::chrono::steady_clock::time_point deadline);

struct HandedOver {};
using InstanceClaim = std::variant<InstanceListener, HandedOver>;

Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder,
                                            const std::vector<std::string>& argv);

}  // namespace lumivane
