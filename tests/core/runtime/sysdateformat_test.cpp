// SysDateFormat: reading text, Gregorian conversions, the time zone, today and
// yesterday against an injected clock, and the locale's formats.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "core/runtime/sysdateformat.h"

namespace {

// Milliseconds (datetime_reserved) are zero here, so a value from date() equals a result under
// same() only if the code under test cleared them too.
t_datetime date(t_qor_uint y, t_qor_uint mo, t_qor_uint d, t_qor_uint h = 0, t_qor_uint mi = 0,
                t_qor_uint s = 0) {
  return t_datetime{y, mo, d, h, mi, s, 0};
}

// What injected_clock hands out as the present time. A test must set it before any call that
// compares with today, since the value stays from one test to the next.
t_datetime g_today;
void injected_clock(t_datetime *now) { *now = g_today; }

// Sets TZ and LC_ALL for the test and puts them back after.
class SysDateFormat : public ::testing::Test {
 protected:
  // The flags tell a variable that was unset from one set to an empty string, so TearDown can
  // unset the first and restore the second.
  std::string old_tz, old_lc;
  bool had_tz = false, had_lc = false;
  void SetUp() override {
    if (const char *tz = getenv("TZ")) old_tz = tz, had_tz = true;
    if (const char *lc = getenv("LC_ALL")) old_lc = lc, had_lc = true;
    zone("UTC0");
    setenv("LC_ALL", "C", 1);
    // From here on "now" is g_today, so no result depends on the day the tests run. TearDown
    // passes null to drop this clock again.
    sysdateformat_setclock(injected_clock);
  }
  void TearDown() override {
    sysdateformat_setclock(nullptr);
    if (had_tz) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
    if (had_lc) setenv("LC_ALL", old_lc.c_str(), 1); else unsetenv("LC_ALL");
    // The C library keeps its own parsed copy of TZ. Without this call the next test would still
    // run in the zone set last.
    tzset();
  }
  void zone(const char *tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  std::string format(const t_datetime &d, t_qor_int flags) {
    char buffer[128];
    sysdateformat_formatdatetime(&d, flags, 0, buffer, sizeof buffer);
    return buffer;
  }
};

// Compares all bytes, datetime_reserved among them, so a leftover millisecond count is enough to
// make two dates differ.
bool same(const t_datetime &a, const t_datetime &b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST_F(SysDateFormat, ReadsTextAndZeroesTheFieldsItLacks) {
  struct {
    const char *text;
    t_qor_err result;
    t_datetime want;
  } cases[] = {
      {"2011-3-9 14:05:07", QOR_ERR_NONE, date(2011, 3, 9, 14, 5, 7)},
      {"2011-3", QOR_ERR_GENERIC, date(2011, 3, 0)},
      {"not a date", QOR_ERR_GENERIC, date(0, 0, 0)},
      {nullptr, QOR_ERR_GENERIC, date(0, 0, 0)},
  };
  for (auto &c : cases) {
    t_datetime d;
    // A field the parser forgets to write would hold 0x5a bytes and fail same(). This also covers
    // the failing inputs: "2011-3" must keep year and month and zero the day, and null text must
    // still zero the whole struct.
    memset(&d, 0x5a, sizeof d);  // whatever was there before
    EXPECT_EQ(sysdateformat_strftimetodatetime(c.text, &d), c.result) << (c.text ? c.text : "null");
    EXPECT_TRUE(same(d, c.want)) << (c.text ? c.text : "null");
  }
}

TEST_F(SysDateFormat, GregorianConversionsCarryAndTruncateMilliseconds) {
  t_datetime d = date(2011, 3, 9, 14, 5, 7);
  // 250 ms join the seconds as a fraction: 7 + 0.25 = 7.25. The way back drops the fraction, so
  // the last check expects 7 seconds and zero milliseconds, not the 250 put in here.
  d.datetime_reserved = 250;
  t_sysdateformat_gregorian g;
  sysdateformat_datetimetogregorian(&d, &g);
  EXPECT_EQ(g.year, 2011);
  EXPECT_EQ(g.month, 3);
  EXPECT_EQ(g.minute, 5);
  EXPECT_DOUBLE_EQ(g.second, 7.25);
  t_datetime back;
  sysdateformat_gregoriantodatetime(&g, &back);
  EXPECT_TRUE(same(back, date(2011, 3, 9, 14, 5, 7)));
}

TEST_F(SysDateFormat, AdjustingMovesAUniversalDateIntoTheSystemZone) {
  // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC. Summer
  // time runs from the last Sunday of March to the last Sunday of October. The March case
  // therefore gains one hour, the July case two, and the December case crosses into the next year.
  zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    t_datetime utc, local;
  } cases[] = {
      {date(2011, 3, 9, 14, 5, 7), date(2011, 3, 9, 15, 5, 7)},
      {date(2011, 7, 1, 12, 0, 0), date(2011, 7, 1, 14, 0, 0)},
      {date(2011, 12, 31, 23, 30, 0), date(2012, 1, 1, 0, 30, 0)},
  };
  for (auto &c : cases) {
    t_datetime d = c.utc;
    // The expected dates have zero milliseconds, so the adjustment must clear this value as well
    // as move the hour.
    d.datetime_reserved = 999;
    sysdateformat_adjustfortimezone(&d);
    EXPECT_TRUE(same(d, c.local)) << d.datetime_year << "-" << d.datetime_month << "-" << d.datetime_day << " "
                                  << d.datetime_hour;
  }
}

// Yesterday across month and year ends follows the full leap-year rule.
TEST_F(SysDateFormat, TodayAndYesterdayAgainstAnInjectedClock) {
  // The wanted result is 1 for today, -1 for yesterday and 0 for any other day, later ones
  // included. 2100 is not a leap year, so 28 February is the day before 1 March; 2000 is one, so
  // there the 29th is.
  struct {
    t_datetime d, today;
    t_qor_int want;
  } cases[] = {
      {date(2012, 3, 1, 10), date(2012, 3, 1, 23), 1},
      {date(2011, 3, 8, 23), date(2011, 3, 9), -1},
      {date(2011, 3, 7), date(2011, 3, 9), 0},
      {date(2012, 2, 29), date(2012, 3, 1), -1},
      {date(2012, 2, 28), date(2012, 3, 1), 0},
      {date(2100, 2, 28), date(2100, 3, 1), -1},
      {date(2000, 2, 28), date(2000, 3, 1), 0},
      {date(2000, 2, 29), date(2000, 3, 1), -1},
      {date(2011, 4, 30), date(2011, 5, 1), -1},
      {date(2011, 4, 29), date(2011, 5, 1), 0},
      {date(2011, 1, 31), date(2011, 2, 1), -1},
      {date(2011, 12, 31), date(2012, 1, 1), -1},
      {date(2011, 12, 30), date(2012, 1, 1), 0},
      {date(2010, 12, 31), date(2012, 1, 1), 0},
      {date(2012, 3, 2), date(2012, 3, 1), 0},
  };
  for (auto &c : cases) {
    g_today = c.today;
    EXPECT_EQ(sysdateformat_relative(&c.d), c.want)
        << c.d.datetime_year << "-" << c.d.datetime_month << "-" << c.d.datetime_day << " on "
        << c.today.datetime_year << "-" << c.today.datetime_month << "-" << c.today.datetime_day;
  }
  // The date is moved into the system zone before the comparison.
  zone("CET-1");
  g_today = date(2011, 3, 9);
  // 23:30 UTC on the 8th is 00:30 on the 9th in this zone. The answer is today (1); without the
  // shift it would be yesterday (-1).
  t_datetime late = date(2011, 3, 8, 23, 30);
  EXPECT_EQ(sysdateformat_relative(&late), 1);
}

TEST_F(SysDateFormat, FormatsTodayAndYesterdayAsTheShortTimeAlone) {
  g_today = date(2011, 3, 9, 20);
  EXPECT_EQ(format(date(2011, 3, 9, 14, 5, 7), SYSDATEFORMAT_FLAG_RELATIVE), "Today 14:05");
  EXPECT_EQ(format(date(2011, 3, 8, 9, 30), SYSDATEFORMAT_FLAG_RELATIVE), "Yesterday 09:30");
  // Eight days back is neither today nor yesterday, so even with the relative flag the full short
  // date is written.
  EXPECT_EQ(format(date(2011, 3, 1, 9, 30), SYSDATEFORMAT_FLAG_RELATIVE), "03/01/11 09:30");
  EXPECT_EQ(format(date(2011, 3, 9, 14, 5, 7), 0), "03/09/11 14:05");
}

TEST_F(SysDateFormat, AnEightByteBufferIsNeverPassed) {
  g_today = date(2011, 3, 9);
  char buffer[16];
  memset(buffer, 0x7f, sizeof buffer);
  t_datetime d = date(2011, 3, 9, 14, 5, 7);
  // Eight bytes hold seven characters and the terminator, so "Today 14:05" is cut to "Today 1".
  // The 0x7f bytes from index 8 on show any write past the given size.
  sysdateformat_formatdatetime(&d, SYSDATEFORMAT_FLAG_RELATIVE, 0, buffer, 8);
  EXPECT_STREQ(buffer, "Today 1");
  for (int i = 8; i < 16; i++) EXPECT_EQ(buffer[i], 0x7f) << i;
  // With room for one byte the result is just the terminator.
  sysdateformat_formatdatetime(&d, 0, 0, buffer, 1);
  EXPECT_EQ(buffer[0], 0);
  sysdateformat_formatdatetime(&d, 0, 0, nullptr, 8);  // nothing to write into
}

}  // namespace
