/*
 * Converts clock readings to Unix counts and to date-time text. Conversions out of SystemTime go
 * through split, so seconds are floored and the fraction is never negative. The formatters join
 * date_time, fraction and a zone suffix; those with millisecond precision cut the remaining digits
 * without rounding.
 */
#include "support/time.h"

#include <cstdio>
#include <ctime>
#include <cstdlib>

namespace lumivane {

namespace {

class RealClock : public Clock {
 public:
  SystemTime now() const override { return std::chrono::system_clock::now(); }
};

// Whole seconds (floored) and the nanoseconds past them, also before 1970.
struct Split {
  std::time_t seconds;
  std::int64_t nanos;
};

Split split(SystemTime time) {
  auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  std::int64_t seconds = total / 1'000'000'000;
  std::int64_t nanos = total % 1'000'000'000;
  // Integer division rounds toward zero, so times before 1970 can leave a negative remainder: -1.5
  // s gives -1 and -500,000,000, corrected to -2 and 500,000,000.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  return {static_cast<std::time_t>(seconds), nanos};
}

std::string date_time(const std::tm& tm) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::string fraction(std::int64_t value, int digits) {
  char buffer[16];
  // The width pads with leading zeros: value 7 with 3 digits gives ".007".
  std::snprintf(buffer, sizeof buffer, ".%0*lld", digits, static_cast<long long>(value));
  return buffer;
}

}  // namespace

const Clock& system_clock() {
  static const RealClock clock;
  return clock;
}

std::int64_t unix_seconds(SystemTime time) { return split(time).seconds; }

std::int64_t unix_millis(SystemTime time) {
  Split parts = split(time);
  // The nanoseconds count up from the floored second, so -1.5 s gives -2 * 1000 + 500 = -1500.
  return static_cast<std::int64_t>(parts.seconds) * 1000 + parts.nanos / 1'000'000;
}

SystemTime from_unix_millis(std::int64_t millis) {
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::milliseconds(millis)));
}

std::string format_utc_millis(SystemTime time) {
  Split parts = split(time);
  std::tm tm{};
  gmtime_r(&parts.seconds, &tm);
  return date_time(tm) + fraction(parts.nanos / 1'000'000, 3) + "Z";
}

std::string format_utc_offset(SystemTime time) {
  Split parts = split(time);
  std::tm tm{};
  gmtime_r(&parts.seconds, &tm);
  std::string text = date_time(tm);
  // Tries the coarsest unit first: 123,456,700 ns divides evenly by neither 1,000,000 nor 1,000,
  // so it takes nine digits.
  if (parts.nanos % 1'000'000 == 0) {
    if (parts.nanos != 0) text += fraction(parts.nanos / 1'000'000, 3);
  } else if (parts.nanos % 1'000 == 0) {
    text += fraction(parts.nanos / 1'000, 6);
  } else {
    text += fraction(parts.nanos, 9);
  }
  return text + "+00:00";
}

std::string format_local_millis(SystemTime time) {
  Split parts = split(time);
  std::tm tm{};
  localtime_r(&parts.seconds, &tm);
  long offset = tm.tm_gmtoff;
  char zone[32];
  // The sign is printed separately from the absolute value: -12,600 s gives "-03:30".
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 3600,
                std::labs(offset) % 3600 / 60);
  return date_time(tm) + fraction(parts.nanos / 1'000'000, 3) + zone;
}

}  // namespace lumivane
