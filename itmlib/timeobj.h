// Time values (class `time`): one time-valued attribute of an owner, typed
// in any unit, kept in ticks and ms, with the clocks that fire the owner's
// callback after or at that time. The owner's time objects hang in an
// interface record under "time" in its extension, with the transport they use.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "itmlib/itm.h"
#include "itmlib/itmclock.h"

QOR_BEGIN_C

struct _clock;
struct hashtab;
struct mclass;

typedef struct _time_object {
  t_object tm_ob;
  double tm_ticks;
  double tm_ms;
  double tm_samples;            // the value in samples when the unit is "samples"
  double tm_lookahead;          // stored negated
  t_symbol *tm_unit;
  t_symbol *tm_name;            // the attribute's name
  t_qor_uint tm_flags;        // e_qor_time_flags
  t_object *tm_owner;
  struct _clock *tm_clock;      // fixed values
  t_itmclock *tm_tickclock;     // tempo-relative values
  method tm_callback;           // the owner's tick function
  t_symbol *tm_eventlist;
  t_symbol *tm_listenattr;      // owner attribute that receives the value in ms, or null
  double tm_next;               // time of the next limited run (ticks, or ms when fixed)
  struct _time_object *tm_quantize;  // quantised the last limited run, or null
  char tm_defer;                // passed to the callback by time_tick
  char tm_attached;             // attached to the transport for notices
  char tm_pending;              // a limited run waits on a clock
  t_qor_int tm_bars;          // the last bars.beats.units form parsed
  t_qor_int tm_beats;
  t_qor_int tm_units;
  t_symbol *tm_setclockname;    // names a setclock object for fixed values
} t_timeobject;

typedef struct _itm_interface {
  t_object ii_ob;
  struct hashtab *ii_table;     // attribute name -> time object (not owned)
  t_itm *ii_transport;          // holds one reference
} t_itm_interface;

QOR_API void time_initclass(void);
QOR_API t_timeobject *time_new(t_object *owner, t_symbol *attrname, method tick, t_qor_uint flags);
QOR_API void time_free(t_timeobject *x);
QOR_API t_timeobject *time_getnamed(t_object *owner, t_symbol *attrname);
QOR_API t_itm *time_getitm(t_timeobject *x);
QOR_API double time_getticks(t_timeobject *x);
QOR_API double time_getms(t_timeobject *x);
QOR_API t_qor_int time_isfixedunit(t_timeobject *x);
QOR_API void time_setvalue(t_timeobject *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void time_schedule(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_schedule_limit(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_now(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_stop(t_timeobject *x);
QOR_API void time_tick(t_timeobject *x);
QOR_API void time_listen(t_timeobject *x, t_symbol *attr, t_qor_int flags);
QOR_API void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks);
QOR_API double time_calcquantize(t_timeobject *x, t_itm *t, t_timeobject *quantize);
QOR_API void time_setclock(t_timeobject *x, t_symbol *setclockname);
QOR_API void time_enable_attributes(t_timeobject *x);
QOR_API t_qor_err time_notify(t_timeobject *x, t_symbol *sendername, t_symbol *msg, void *sender, void *data);
// Declares a time attribute of a class (and the extra attributes its flags ask for).
QOR_API t_qor_err class_time_addattr(struct mclass *c, const char *attrname, const char *label, t_qor_uint flags);

QOR_END_C
