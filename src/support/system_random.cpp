/*
 * Reads random bytes with getrandom and turns them into text by rejection sampling, 32 bytes at a
 * time.
 */
#include "support/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace lumivane {

void fill_system_random(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered a byte, so it is repeated.
      if (errno == EINTR) continue;
      std::abort();
    }
    // getrandom may deliver fewer bytes than asked for; the next round continues behind them.
    done += static_cast<std::size_t>(got);
  }
}

std::string random_alphanumeric(std::size_t length) {
  static_assert(kAlphanumericAlphabet.size() == 62);
  std::string out;
  out.reserve(length);
  unsigned char pool[32];
  while (out.size() < length) {
    fill_system_random(pool);
    for (unsigned char b : pool) {
      // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
      if (b >= 248) continue;
      // The alphabet repeats every 62 values: 62 gives 'A' again and 247 gives '9'.
      out.push_back(kAlphanumericAlphabet[b % 62]);
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace lumivane
