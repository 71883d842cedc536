// Alerts without alert windows: the texts become console errors.
#include "core/ouch.h"

#include <stdarg.h>
#include <stdio.h>

// Passes each text to error as the argument of a fixed format, so a percent sign in a name or
// message prints as it stands.
void ouchstring(const char *fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt ? fmt : "", ap);
  va_end(ap);
  error("%s", text);
}

void readerror(const char *name) { error("%s: read failed", name ? name : ""); }

void ouch_alert(const char *text, const char *informative) {
  if (text && *text) error("%s", text);
  if (informative && *informative) error("%s", informative);
}
