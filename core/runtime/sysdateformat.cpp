// Dates over the C library: timegm and localtime_r for the time zone, the
// user's locale (from the environment) for the formats.
#include "core/runtime/sysdateformat.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>

namespace {

// Atomic because the clock may be replaced while another thread is working out a relative date.
std::atomic<t_sysdateformat_clock> s_clock{nullptr};

struct tm tm_of(const t_datetime *date) {
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2;
  // datetime_of undoes both shifts.
  tm.tm_year = (int)date->datetime_year - 1900;
  tm.tm_mon = (int)date->datetime_month - 1;
  tm.tm_mday = (int)date->datetime_day;
  tm.tm_hour = (int)date->datetime_hour;
  tm.tm_min = (int)date->datetime_minute;
  tm.tm_sec = (int)date->datetime_second;
  tm.tm_isdst = -1;
  return tm;
}

void datetime_of(const struct tm &tm, t_datetime *date) {
  date->datetime_year = (t_qor_uint)(tm.tm_year + 1900);
  date->datetime_month = (t_qor_uint)(tm.tm_mon + 1);
  date->datetime_day = (t_qor_uint)tm.tm_mday;
  date->datetime_hour = (t_qor_uint)tm.tm_hour;
  date->datetime_minute = (t_qor_uint)tm.tm_min;
  date->datetime_second = (t_qor_uint)tm.tm_sec;
  date->datetime_reserved = 0;
}

// The local broken-down time of a date in universal time.
struct tm local_tm(const t_datetime *date) {
  struct tm utc = tm_of(date);
  // timegm reads the fields as universal time, where mktime would apply the local zone a first
  // time before localtime_r does. In a zone two hours ahead, 31 January 23:30 comes out as 1
  // February 01:30.
  time_t t = timegm(&utc);
  struct tm local = {};
  localtime_r(&t, &local);
  return local;
}

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool is_leap(t_qor_uint year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

t_qor_uint days_in_month(t_qor_uint month, t_qor_uint year) {
  switch (month) {
    case 2: return is_leap(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

void now_date(t_datetime *now) {
  // Loaded once, so the pointer tested is the pointer called even if the clock changes in between.
  t_sysdateformat_clock clock = s_clock.load();
  if (clock)
    clock(now);
  else
    systime_datetime(now);
}

// The locale's time format without seconds ("short").
std::string short_time_format(locale_t loc) {
  std::string f = nl_langinfo_l(T_FMT, loc);
  // "%r" and "%T" are composite formats with the seconds hidden inside, so they are expanded
  // before "%S" can be searched for.
  if (f == "%r") f = nl_langinfo_l(T_FMT_AMPM, loc);
  if (f == "%T" || f.empty()) f = "%H:%M:%S";
  size_t at = f.find("%S");
  if (at == std::string::npos) return f;
  // Removes the separator along with "%S": "%H:%M:%S" has it at 6, so three bytes from 5 go and
  // "%H:%M" remains. Anything after it, such as " %p", stays.
  if (at > 0 && (f[at - 1] == ':' || f[at - 1] == '.')) return f.erase(at - 1, 3);
  // Without such a separator, the text attached to the seconds goes too, up to the next space or
  // conversion.
  size_t end = at + 2;
  while (end < f.size() && f[end] != ' ' && f[end] != '%') end++;  // a unit word after the seconds
  return f.erase(at, end - at);
}

// Copies text into the buffer, cut before a character that would not fit.
void copy_utf8(const std::string &text, char *buffer, t_qor_size size) {
  if (!buffer || !size) return;
  // One byte is kept for the NUL; text[n] is then the first byte left out. If that is a UTF-8
  // continuation byte, the cut falls inside a character and moves back to its start.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  while (n > 0 && n < text.size() && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

t_qor_err sysdateformat_strftimetodatetime(const char *text, t_datetime *date) {
  if (!date) return QOR_ERR_GENERIC;
  int f[6] = {0, 0, 0, 0, 0, 0};
  // Reading stops at the first field that does not match, so "2024-05" stores year and month,
  // leaves the other four at 0 and returns an error. The record is filled either way.
  int n = text ? sscanf(text, "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) : 0;
  date->datetime_year = (t_qor_uint)f[0];
  date->datetime_month = (t_qor_uint)f[1];
  date->datetime_day = (t_qor_uint)f[2];
  date->datetime_hour = (t_qor_uint)f[3];
  date->datetime_minute = (t_qor_uint)f[4];
  date->datetime_second = (t_qor_uint)f[5];
  date->datetime_reserved = 0;
  return n == 6 ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

void sysdateformat_datetimetogregorian(const t_datetime *date, t_sysdateformat_gregorian *g) {
  if (!date || !g) return;
  g->year = (int32_t)date->datetime_year;
  g->month = (int8_t)date->datetime_month;
  g->day = (int8_t)date->datetime_day;
  g->hour = (int8_t)date->datetime_hour;
  g->minute = (int8_t)date->datetime_minute;
  // Milliseconds become a fraction: 5 seconds and 250 milliseconds give 5.25.
  g->second = (double)date->datetime_second + 0.001 * (double)date->datetime_reserved;
}

void sysdateformat_gregoriantodatetime(const t_sysdateformat_gregorian *g, t_datetime *date) {
  if (!g || !date) return;
  date->datetime_year = (t_qor_uint)g->year;
  date->datetime_month = (t_qor_uint)g->month;
  date->datetime_day = (t_qor_uint)g->day;
  date->datetime_hour = (t_qor_uint)g->hour;
  date->datetime_minute = (t_qor_uint)g->minute;
  // The fraction is cut off, not rounded, so 5.25 becomes 5 and a round trip through the Gregorian
  // form loses the milliseconds. Going through int64_t avoids converting a negative double
  // directly to an unsigned type, which is undefined.
  date->datetime_second = (t_qor_uint)(int64_t)g->second;
  date->datetime_reserved = 0;
}

void sysdateformat_adjustfortimezone(t_datetime *date) {
  if (!date) return;
  // local_tm returns its result by value before datetime_of writes, so one record can serve as
  // both input and output.
  datetime_of(local_tm(date), date);
}

// Month and year ends follow the full leap-year rule.
t_qor_int sysdateformat_relative(const t_datetime *date) {
  if (!date) return 0;
  // The copy is moved to local time because date is const. The clock is expected to give local
  // time already, so now is not moved.
  t_datetime d = *date, now = {};
  sysdateformat_adjustfortimezone(&d);
  now_date(&now);
  if (d.datetime_year == now.datetime_year && d.datetime_month == now.datetime_month) {
    if (d.datetime_day == now.datetime_day) return 1;
    if (d.datetime_day + 1 == now.datetime_day) return -1;
    return 0;
  }
  // Across a month boundary the date can only be yesterday when today is the 1st.
  if (now.datetime_day != 1) return 0;
  // Today 1 March 2024 makes 29 February yesterday; in 2023 it is the 28th.
  if (d.datetime_year == now.datetime_year && d.datetime_month + 1 == now.datetime_month)
    return d.datetime_day == days_in_month(d.datetime_month, d.datetime_year) ? -1 : 0;
  if (d.datetime_year + 1 == now.datetime_year && now.datetime_month == 1 && d.datetime_month == 12 &&
      d.datetime_day == 31)
    return -1;
  return 0;
}

void sysdateformat_formatdatetime(const t_datetime *date, t_qor_int flags, t_qor_int, char *buffer,
                                  t_qor_size size) {
  if (!buffer || !size) return;
  *buffer = 0;
  if (!date) return;
  t_qor_int relative = (flags & SYSDATEFORMAT_FLAG_RELATIVE) ? sysdateformat_relative(date) : 0;
  locale_t loc = newlocale(LC_ALL_MASK, "", (locale_t)0);
  // newlocale fails when the environment names a locale that is not installed; "C" then stands in.
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  if (!loc) return;
  std::string format = short_time_format(loc);
  // The date is left out when a relative word replaces it, giving for instance "Yesterday 14:05".
  if (!relative) format = std::string(nl_langinfo_l(D_FMT, loc)) + " " + format;
  struct tm tm = local_tm(date);
  char text[256];
  // strftime_l answers 0 when the result does not fit, leaving text unspecified; appending by n
  // rather than up to a NUL then adds nothing.
  size_t n = strftime_l(text, sizeof text, format.c_str(), &tm, loc);
  // Released only after the last use of loc; format is a string of its own and does not point into
  // the locale.
  freelocale(loc);
  std::string out = relative == 1 ? "Today " : relative == -1 ? "Yesterday " : "";
  out.append(text, n);
  copy_utf8(out, buffer, size);
}

void sysdateformat_setclock(t_sysdateformat_clock clock) { s_clock.store(clock); }
