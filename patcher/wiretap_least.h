// Watchpoints on patch cords: the least the cord needs, an object of class
// "wiretap" in "nobox" with an id, flags and the last message it saw. It puts
// no monitor on the outlet and has no window row yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _wiretap {
  t_object w_ob;
  void *w_outlet;
  t_object *w_source;
  t_object *w_destination;
  void *w_inlet;
  t_object *w_patcher;
  t_object *w_cord;
  t_qor_int w_id;
  t_qor_int w_flags;
  t_symbol *w_lastmessage;
} t_wiretap;

// A watchpoint on the cord's outlet. It keeps a positive id that no other
// live watchpoint holds, else takes the next free one. Its "id", "flags" and
// "lastmessage" attributes notify clients when set.
QOR_API t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, void *inlet,
                              t_object *patcher, t_object *cord, t_qor_int id, t_qor_int flags);
QOR_API void wiretap_remove(t_object *watchpoint);
// Redraws every watchpoint's display and the watchpoints window.
QOR_API void wiretap_redraw(void);
// The number of watchpoints.
QOR_API t_qor_int wiretap_count(void);

QOR_END_C
