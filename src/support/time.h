// Wall-clock time: an injectable clock, Unix seconds and milliseconds, and
// the RFC 3339 texts the program writes (UTC and local).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumivane {

using SystemTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime now() const = 0;
};

// The real system clock.
const Clock& system_clock();

// Always answers the time it holds; for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(SystemTime time) : time_(time) {}
  SystemTime now() const override { return time_; }
  void set(SystemTime time) { time_ = time; }

 private:
  SystemTime time_;
};

std::int64_t unix_seconds(SystemTime time);
std::int64_t unix_millis(SystemTime time);
SystemTime from_unix_millis(std::int64_t millis);

// "2026-12-14T19:55:08.123Z": UTC, always three fraction digits.
std::string format_utc_millis(SystemTime time);

// "2026-12-14T19:55:08+00:00" or with ".123", ".123456" or ".123456700":
// UTC, the fewest of 0, 3, 6 or 9 fraction digits that hold the time
// exactly, offset written +00:00.
std::string format_utc_offset(SystemTime time);

// "2026-12-15T03:55:08.123+08:00": the system's local time zone, three
// fraction digits, numeric offset.
std::string format_local_millis(SystemTime time);

}  // namespace lumivane
