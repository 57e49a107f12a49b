/*
 * Checks time formatting, Unix conversions and clock injection at fixed instants built from
 * seconds and nanoseconds. Local formatting depends on the process-wide TZ variable, so each
 * change is followed by tzset before formatting, and that test leaves the zone at UTC0.
 */
#include "support/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace lumivane {
namespace {

using namespace std::chrono;

SystemTime at(std::int64_t seconds, std::int64_t nanos) {
  return SystemTime(duration_cast<SystemTime::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

TEST(Time, UtcForms) {
  const std::int64_t t = 1797278108;  // 2026-12-14T19:55:08Z
  struct Case {
    std::int64_t nanos;
    const char* millis_z;
    const char* offset;
  };
  // The millisecond form cuts and never rounds here, so 999999999 ns gives .999. The offset form
  // prints no fraction or 3, 6 or 9 digits, whichever is the shortest that loses nothing.
  const Case cases[] = {
      {0, "2026-12-14T19:55:08.000Z", "2026-12-14T19:55:08+00:00"},
      {123000000, "2026-12-14T19:55:08.123Z", "2026-12-14T19:55:08.123+00:00"},
      {123456000, "2026-12-14T19:55:08.123Z", "2026-12-14T19:55:08.123456+00:00"},
      {123456700, "2026-12-14T19:55:08.123Z", "2026-12-14T19:55:08.123456700+00:00"},
      {1000, "2026-12-14T19:55:08.000Z", "2026-12-14T19:55:08.000001+00:00"},
      {999999999, "2026-12-14T19:55:08.999Z", "2026-12-14T19:55:08.999999999+00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_utc_millis(at(t, c.nanos)), c.millis_z);
    EXPECT_EQ(format_utc_offset(at(t, c.nanos)), c.offset);
  }
  // Minus one second plus half a second is before the epoch, so the seconds must round down, not
  // toward zero.
  EXPECT_EQ(format_utc_millis(at(-1, 500000000)), "1969-12-31T23:59:59.500Z");
  EXPECT_EQ(unix_seconds(at(t, 999999999)), t);
  EXPECT_EQ(unix_millis(at(t, 123456700)), t * 1000 + 123);
  EXPECT_EQ(unix_millis(from_unix_millis(-1)), -1);
}

TEST(Time, LocalFormCarriesTheOffset) {
  const std::int64_t t = 1797278108;
  ::setenv("TZ", "UTC-8", 1);
  ::tzset();
  // POSIX zone strings count hours west of Greenwich, so UTC-8 means +08:00.
  EXPECT_EQ(format_local_millis(at(t, 42000000)), "2026-12-15T03:55:08.042+08:00");
  ::setenv("TZ", "<-0330>3:30", 1);
  ::tzset();
  EXPECT_EQ(format_local_millis(at(t, 0)), "2026-12-14T16:25:08.000-03:30");
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(format_local_millis(at(t, 0)), "2026-12-14T19:55:08.000+00:00");
}

TEST(Time, ClocksCanBeInjected) {
  FixedClock fixed(at(5, 0));
  const Clock& clock = fixed;
  EXPECT_EQ(unix_seconds(clock.now()), 5);
  fixed.set(at(7, 0));
  // The reference sees the new time because set() changes the same clock object.
  EXPECT_EQ(unix_seconds(clock.now()), 7);
  EXPECT_GT(unix_seconds(system_clock().now()), 1700000000);
}

}  // namespace
}  // namespace lumivane
