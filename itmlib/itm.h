// Transports: named musical timelines (position in ticks, tempo, time
// signature, running state) driven by a clock source, one per name and
// scheduler. The global transport "internal" runs on the global scheduler.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;
struct _clock;
struct linklist;
struct hashtab;
struct _itmclock;
struct _itm;
struct _itm_clocksource;

// Time flags: one word shared by parsing, formatting and time objects.
enum e_qor_time_flags {
  QOR_TIME_POSITION = 0x1,        // a place on the timeline: bars and beats count from 1 at the origin
  QOR_TIME_TICKSONLY = 0x2,       // values parse to ticks
  QOR_TIME_FIXEDONLY = 0x4,       // values parse to ms
  QOR_TIME_LOOKAHEAD = 0x8,       // the class gets "lookahead"
  QOR_TIME_CLOCKS = 0x10,         // the time object makes its clocks
  QOR_TIME_OWNTICK = 0x20,        // the clocks call time_tick, which passes the defer value
  QOR_TIME_FIXED = 0x40,          // the current unit is fixed (kept by parsing)
  QOR_TIME_PERMANENT = 0x80,      // permanent tick clock; setting the value schedules it
  QOR_TIME_TRANSPORTATTR = 0x100, // the class gets "transport"
  QOR_TIME_EVENTLISTATTR = 0x200, // the class gets "eventlist"
  QOR_TIME_ASKSCHEDULE = 0x400,   // ask the owner "canschedule" before scheduling on a change
  QOR_TIME_NOFIXEDLISTEN = 0x800, // time_listen: no attaching while the unit is fixed
  QOR_TIME_NOUNIT = 0x1000,       // the text form has no unit symbol
  QOR_TIME_BBU = 0x2000,          // the value came from a bars.beats.units form (kept by parsing)
  QOR_TIME_CLAMP = 0x4000         // negative values become 0
};

// Functions a clock source answers with. Outside code that drives a
// transport fills them, so their order and signatures are fixed.
typedef void (*itm_getticks_fn)(struct _itm_clocksource *source, struct _itm *t, double *ticks);
typedef t_qor_int (*itm_getstate_fn)(struct _itm_clocksource *source, struct _itm *t);
typedef void (*itm_gettempo_fn)(struct _itm_clocksource *source, struct _itm *t, double *tempo);
typedef void (*itm_gettimesig_fn)(struct _itm_clocksource *source, struct _itm *t, t_qor_int *numerator,
                                  t_qor_int *denominator);
typedef void (*itm_getsr_fn)(struct _itm_clocksource *source, struct _itm *t, double *sr);

typedef struct _itm_clocksource {
  t_object cs_ob;
  itm_getticks_fn cs_getticks;
  itm_getstate_fn cs_getstate;
  t_symbol *cs_name;
  t_qor_int cs_driver;  // 0; for the code that drives the source
  itm_gettempo_fn cs_gettempo;
  itm_gettimesig_fn cs_gettimesig;
  itm_getsr_fn cs_getsr;
} t_itm_clocksource;

// The plug-in sync record of a transport, filled on demand by its fill function.
typedef struct _itm_plugsync {
  t_qor_int ps_reserved1;
  t_qor_int ps_reserved2;
  double ps_reserved3;
  double ps_reserved4;
  double ps_quarters;              // position in quarter notes
  t_qor_int ps_numerator;
  t_qor_int ps_denominator;
  float ps_beatquarters;           // 4 / denominator
  t_qor_int ps_beat;
  t_qor_int ps_bar;
  double ps_unitquarters;          // units in quarter notes
  double ps_samplesperquarter;     // 2646000 / tempo (at 44,100 Hz)
  t_qor_int ps_state;
  t_qor_int ps_flags;
  void (*ps_fill)(struct _itm_plugsync *x);
  struct _itm *ps_owner;
  double ps_tempo;
} t_itm_plugsync;

typedef struct _itm {
  t_object it_ob;
  t_symbol *it_name;
  struct linklist *it_regular;        // tick clocks firing once, by due tick
  struct linklist *it_permanent;      // permanent tick clocks, by due tick
  struct linklist *it_samename;       // every transport of this name, shared
  struct _scheduler *it_scheduler;
  double it_synctime;                 // scheduler ms at the sync point
  double it_syncticks;                // position at the sync point
  double it_eventticks;               // due tick of the clock whose callback runs, else 0
  struct _clock *it_tickclock;        // runs itm_tick
  struct _clock *it_permclock;        // runs itm_permtick
  t_qor_int it_running;             // state of the internal clock source
  t_qor_int it_eventspertick;       // 300
  struct _itmclock *it_lastperm;      // the permanent clock that fired last
  double it_tempo;                    // beats per minute (internal clock source)
  double it_ticksperms;
  double it_mspertick;
  t_qor_int it_numerator;
  t_qor_int it_denominator;
  struct hashtab *it_eventlists;      // event-list name -> linklist
  struct linklist *it_currenteventlist;
  char it_eventlistseek;              // set when the current event list changes
  char it_seek;                       // set by a seek while running
  t_itm_plugsync *it_plugsync;
  t_qor_int it_refcount;
  double it_nextpermticks;            // due tick of the last permanent poke, -1 when none
  t_itm_clocksource *it_clocksource;
  t_symbol *it_clocksourcename;
  double it_originticks;              // the time-signature origin: the tick shown as
  t_qor_int it_originbar;           // origin bar, beat and units
  t_qor_int it_originbeat;
  double it_originunits;
  char it_resetbarcount;
  double it_lasttempo;                // the tempo last set
  char it_timesigchanged;             // cleared by the next seek
  void *it_index;                     // private: the ordering of the tick-clock lists
} t_itm;

// Start-up: classes, registries, the "internal" clock source and the global
// transport. Later calls do nothing.
QOR_API void itm_initclass(void);

// Finding transports.
QOR_API t_itm *itm_getglobal(void);
QOR_API t_itm *itm_getnamed(t_symbol *name, struct _scheduler *scheduler, t_symbol *clocksourcename,
                            t_qor_int create);
QOR_API t_itm *itm_getfromarg(t_object *o, t_symbol *name);
QOR_API t_itm *itm_new(t_symbol *name, struct _scheduler *scheduler, t_symbol *clocksourcename);
QOR_API void itm_free(t_itm *t);
QOR_API t_itm *itm_reference(t_itm *t);
QOR_API void itm_dereference(t_itm *t);
QOR_API t_symbol *itm_getname(t_itm *t);

// Clock sources.
QOR_API t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, t_qor_int create);
// New arrays that the caller frees with sysmem_freeptr.
QOR_API void itm_getclocksources(t_qor_int *count, t_symbol ***names);
QOR_API void itm_geteventlistnames(t_itm *t, t_qor_int *count, t_symbol ***names);
// Changes the clock source ("" and "default": the default one).
QOR_API t_qor_err itm_attr_setclocksource(t_itm *t, void *attr, t_qor_int argc, t_atom *argv);

// Position, state and signature.
QOR_API double itm_getticks(t_itm *t);
QOR_API double itm_gettime(void);
QOR_API t_qor_int itm_getstate(t_itm *t);
QOR_API void itm_gettimesignature(t_itm *t, t_qor_int *numerator, t_qor_int *denominator);
QOR_API void itm_settimesignature(t_itm *t, t_qor_int numerator, t_qor_int denominator, t_qor_int flags);
QOR_API void itm_settimesigorigin(t_itm *t, double oldticks, double newticks);
QOR_API void itm_sync(t_itm *t);
QOR_API void itm_pause(t_itm *t);
QOR_API void itm_resume(t_itm *t);
QOR_API void itm_seek(t_itm *t, double oldticks, double newticks);
QOR_API void itm_dump(t_itm *t);

// The tick resolution shared by every transport (ticks per quarter note).
QOR_API double itm_getresolution(void);
QOR_API void itm_setresolution(double resolution);

// The two tick passes (the callbacks of the transport's scheduler clocks).
QOR_API void itm_tick(t_itm *t);
QOR_API void itm_permtick(t_itm *t);

// Notices from the clock source: "updatestate", "tempo", "seek", "timesigchanged".
QOR_API t_qor_err itm_notify(t_itm *t, t_symbol *sendername, t_symbol *msg, void *sender, void *data);

// Event lists.
QOR_API void itm_switcheventlist(t_itm *t, t_symbol *name);
QOR_API void itm_deleteeventlist(t_itm *t, t_symbol *name);
QOR_API void itm_eventlistseek(t_itm *t);

// Units and conversions. A null transport means the global one.
QOR_API double itm_tickstoms(t_itm *t, double ticks);
QOR_API double itm_mstoticks(t_itm *t, double ms);
QOR_API double itm_mstosamps(t_itm *t, double ms);
QOR_API double itm_sampstoms(t_itm *t, double samples);
QOR_API t_qor_int itm_tickstosamps(t_itm *t, double ticks);
QOR_API void itm_barbeatunitstoticks(t_itm *t, t_qor_int bars, t_qor_int beats, double units, double *ticks,
                                     char position);
QOR_API void itm_tickstobarbeatunits(t_itm *t, double ticks, t_qor_int *bars, t_qor_int *beats, double *units,
                                     char position);
QOR_API t_qor_int itm_isunitfixed(t_symbol *unit);
QOR_API t_qor_int itm_validunit(t_symbol *unit);
// Parses atoms into a time: 0, or -1 for no atoms and an unreadable single
// symbol (outputs cleared). bbu receives three numbers when isbbu is set.
QOR_API t_qor_err itm_parse(t_itm *t, t_qor_int argc, t_atom *argv, t_qor_uint flags, double *ticks, double *ms,
                            t_symbol **unit, t_qor_int *bbu, char *isbbu);
// Formats a time into atoms (pair convention of core/atom.h).
QOR_API t_qor_err itm_format(t_itm *t, double ms, double ticks, t_qor_uint flags, t_symbol *unit,
                             t_qor_int *argc, t_atom **argv);

QOR_END_C
