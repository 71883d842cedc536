// Dates: reading the kernel's date record from text, converting it to and
// from a Gregorian date, moving it to the system time zone, telling today and
// yesterday, and showing it in the C library's formats of the user's locale.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"
#include "timing/systime.h"

QOR_BEGIN_C

// The record's reserved field holds the milliseconds.
typedef struct _sysdateformat_gregorian {
  int32_t year;
  int8_t month;
  int8_t day;
  int8_t hour;
  int8_t minute;
  double second;
} t_sysdateformat_gregorian;

// Format flags: "Today " or "Yesterday " and the time alone for those days.
#define SYSDATEFORMAT_FLAG_RELATIVE 0x10

// Reads "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute, second); fields
// the text lacks are 0, as are the milliseconds. 0 when all six were read.
QOR_API t_qor_err sysdateformat_strftimetodatetime(const char *text, t_datetime *date);
QOR_API void sysdateformat_datetimetogregorian(const t_datetime *date, t_sysdateformat_gregorian *gregorian);
QOR_API void sysdateformat_gregoriantodatetime(const t_sysdateformat_gregorian *gregorian, t_datetime *date);
// Takes the date as universal time and rewrites it as the same moment in the
// system time zone (milliseconds 0).
QOR_API void sysdateformat_adjustfortimezone(t_datetime *date);
// For a date in universal time: 1 when it falls on today's local date, -1 on
// yesterday's, else 0.
QOR_API t_qor_int sysdateformat_relative(const t_datetime *date);
// The date (universal time) as local text in the buffer of size bytes (UTF-8,
// cut at a character boundary, always terminated).
QOR_API void sysdateformat_formatdatetime(const t_datetime *date, t_qor_int flags, t_qor_int ignored,
                                          char *buffer, t_qor_size size);

// The current local date for the relative test; tests replace it, null
// restores systime_datetime.
typedef void (*t_sysdateformat_clock)(t_datetime *now);
QOR_API void sysdateformat_setclock(t_sysdateformat_clock clock);

QOR_END_C
