/*
 * Formats error and assist texts within fixed buffer sizes and classifies inlets, with index 0
 * giving 0 and others 1.
 */
#include "internals/operators_support.h"

#include <stdarg.h>
#include <stdio.h>

#include "core/objects/symbol.h"

void builtin_newerror(const char *fmt, ...) {
  char text[POST_LINE_SIZE];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  static t_symbol *const ps_poundb = gensym("#B");
  // The error is tied to a box when "#B" is bound to one, and otherwise printed on its own.
  t_object *box = ps_poundb->s_thing;
  if (box)
    object_error(box, "%s", text);
  else
    error("%s", text);
}

void builtin_inletinfo(t_object *, void *, long index, char *t) {
  if (t) *t = index ? 1 : 0;
}

void builtin_assist(char *dst, const char *fmt, ...) {
  if (!dst) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(dst, BUILTIN_ASSIST_MAX, fmt, ap);
  va_end(ap);
}
