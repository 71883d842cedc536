// Watchpoints on patch cords: an object of class "wiretap" in "nobox" that
// monitors one connection of an outlet while tracing is on, counting the
// messages, keeping the last one and the atoms of the recent ones.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/history.h"

QOR_BEGIN_C

#define QOR_WIRETAP_MAXID 1000

// Action flags.
#define QOR_WIRETAP_WATCH 1
#define QOR_WIRETAP_BREAK 2

typedef struct _wiretap {
  t_object w_ob;
  t_symbol *w_classname;  // class of the source object, empty without one
  t_object *w_patcher;
  t_object *w_source;
  t_object *w_destination;
  t_object *w_cord;
  void *w_outlet;
  t_qor_int w_id;
  t_qor_int w_lastcount;
  t_atom *w_lastmessage;
  void *w_inlet;
  t_qor_int w_count;
  t_history *w_history;
  t_qor_int w_historyon;
  t_qor_int w_flags;
  void *w_lock;  // guards count, last message and history between the monitor and readers
} t_wiretap;

// A watchpoint monitoring the connection from outlet to inlet; switches
// tracing on. Null, with an error posted, when all ids are in use.
QOR_API t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, void *inlet,
                              t_object *patcher, t_object *cord, t_qor_int id, t_qor_int flags);
// Takes the monitor off the connection (before the cord frees it).
QOR_API void wiretap_remove(t_object *watchpoint);
QOR_API t_qor_err wiretap_setflags(t_object *watchpoint, t_qor_int flags);
// Redraws every watchpoint's cord.
QOR_API void wiretap_redraw(void);
QOR_API t_qor_int wiretap_count(void);
// Calls fn for every watchpoint, by id.
QOR_API void wiretap_foreach(void (*fn)(t_object *watchpoint, void *arg), void *arg);
// The requested id when free and in 1..1000, else the lowest free one, 0 when none is.
QOR_API t_qor_int wiretap_newid(t_qor_int requested);
QOR_API void wiretap_freeid(t_qor_int id);

// Reads under the watchpoint's lock: the count, the last message's text and
// the recent history text (as the window's cells show them).
QOR_API t_qor_int wiretap_getcount(t_object *watchpoint);
QOR_API void wiretap_valuetext(t_object *watchpoint, t_qor_int size, char *text);
QOR_API void wiretap_historytext(t_object *watchpoint, t_qor_int size, char *text);
// Calls fn with the watchpoint's history under its lock.
QOR_API void wiretap_withhistory(t_object *watchpoint, void (*fn)(t_history *h, void *arg), void *arg);

QOR_END_C
