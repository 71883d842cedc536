// System time: ticks, milliseconds, and calendar seconds since 1 January 1904
// (local time) with their date records.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _datetime {
  t_qor_uint datetime_year;
  t_qor_uint datetime_month;
  t_qor_uint datetime_day;
  t_qor_uint datetime_hour;
  t_qor_uint datetime_minute;
  t_qor_uint datetime_second;
  t_qor_uint datetime_reserved;  // set to 0 by the conversions
} t_datetime;

// Sixtieths of a second since the system started.
QOR_API t_qor_uint systime_ticks(void);
// Ticks in milliseconds (one-tick resolution), wrapping as a 32-bit integer.
QOR_API t_qor_uint systime_ms(void);
// Seconds since 1 January 1904, local time.
QOR_API t_qor_uint systime_seconds(void);
QOR_API void systime_datetime(t_datetime *d);
QOR_API void systime_secondstodate(t_qor_uint secs, t_datetime *d);
QOR_API t_qor_uint systime_datetoseconds(t_datetime *d);

QOR_END_C
