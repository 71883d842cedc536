// System time over CLOCK_MONOTONIC and the C library's calendar.
#include "timing/systime.h"

#include <time.h>

namespace {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kEpochOffset = 2082844800;

}  // namespace

// The divisor is the whole number 16666666, so the last 40 nanoseconds of a second count as tick
// 60, which is also the next second's first tick: the order holds across the boundary.
t_qor_uint systime_ticks(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (t_qor_uint)((int64_t)ts.tv_sec * 60 + ts.tv_nsec / (1000000000 / 60));
}

t_qor_uint systime_ms(void) {
  // Goes through 64 bits because an out-of-range conversion from double is undefined, while
  // narrowing an integer wraps. 60 ticks give 1000.
  return (t_qor_uint)(uint64_t)((double)systime_ticks() * 16.666666666666668);
}

t_qor_uint systime_seconds(void) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return (t_qor_uint)((int64_t)now + local.tm_gmtoff + kEpochOffset);
}

// The seconds count local wall-clock time, so the conversions need no zone.
void systime_secondstodate(t_qor_uint secs, t_datetime *d) {
  if (!d) return;
  // Widened to signed first, so times before 1970 come out negative instead of wrapping: 0 gives
  // midnight on 1 January 1904.
  time_t t = (time_t)((int64_t)secs - kEpochOffset);
  struct tm tm;
  gmtime_r(&t, &tm);
  d->datetime_year = (t_qor_uint)(tm.tm_year + 1900);
  d->datetime_month = (t_qor_uint)(tm.tm_mon + 1);
  d->datetime_day = (t_qor_uint)tm.tm_mday;
  d->datetime_hour = (t_qor_uint)tm.tm_hour;
  d->datetime_minute = (t_qor_uint)tm.tm_min;
  d->datetime_second = (t_qor_uint)tm.tm_sec;
  d->datetime_reserved = 0;
}

void systime_datetime(t_datetime *d) {
  if (!d) return;
  systime_secondstodate(systime_seconds(), d);
}

t_qor_uint systime_datetoseconds(t_datetime *d) {
  if (!d) return 0;
  // timegm reads the fields without a zone, as gmtime_r wrote them, and normalises them: month 13
  // is January of the next year.
  struct tm tm = {};
  tm.tm_year = (int)d->datetime_year - 1900;
  tm.tm_mon = (int)d->datetime_month - 1;
  tm.tm_mday = (int)d->datetime_day;
  tm.tm_hour = (int)d->datetime_hour;
  tm.tm_min = (int)d->datetime_minute;
  tm.tm_sec = (int)d->datetime_second;
  return (t_qor_uint)((int64_t)timegm(&tm) + kEpochOffset);
}
