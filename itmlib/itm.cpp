// Class itm: start-up, the registries of transports and clock sources,
// finding transports by name and by object, making, referencing and freeing.
#include "itmlib/itm.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/quickmap.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "itmlib/itm_private.h"
#include "itmlib/itmclock.h"
#include "itmlib/timeobj.h"

namespace itm_private {

namespace {

// Keeps the registry of transports, and makes, finds, counts and frees them. itm_initclass builds
// the shared state once, and the functions that find or make transports call it first.
// s_transports maps a name to one transport; others of that name are reached through the
// it_samename list they share, where the scheduler tells them apart. Lookup, creation, reference
// counting and freeing hold s_registry, which has to be recursive because itm_getnamed calls
// itm_new, and itm_dereference reaches itm_free, with the lock already held.
const char *const kNoteRows[] = {
#include "notevalues.inc"
};

// Atomic so that resolution() can read it without s_registry; itm_setresolution replaces it while
// holding that lock.
std::atomic<double> s_resolution{480.0};
t_class *s_itm_class = nullptr;
t_hashtab *s_transports = nullptr;  // name -> first transport of that name
t_quickmap *s_notemap = nullptr;
t_itm *s_global = nullptr;
std::once_flag s_init_once;
// Set as start-up begins, so that the calls it makes do not start it again.
std::atomic<bool> s_started{false};
// Finding, making and freeing transports of one name happen under it.
std::recursive_mutex s_registry;

// Each row is a name and a tick count. The width of 15 leaves room for the terminator in name, and
// a row that does not yield both parts is skipped. The count is stored in the pointer slot itself,
// so a value from this map must be cast back to an integer and never followed as a symbol.
t_quickmap *make_notemap() {
  t_quickmap *map = quickmap_new();
  if (!map) return nullptr;
  for (const char *row : kNoteRows) {
    char name[16];
    long ticks = 0;
    if (sscanf(row, "%15s %ld", name, &ticks) == 2) quickmap_add(map, gensym(name), (t_symbol *)(intptr_t)ticks);
  }
  // Set after the last add, since the map takes no more entries from then on.
  quickmap_readonly(map, 1);
  return map;
}

// The class constructor takes only a name; the two nulls make itm_new choose the global scheduler
// and the default clock source.
t_itm *itm_construct(t_symbol *name) { return itm_new(name, nullptr, nullptr); }

void define_class() {
  t_class *c = class_new("itm", QOR_METHOD(itm_construct), QOR_METHOD(itm_free),
                         sizeof(t_itm), nullptr, A_SYM, 0);
  itm_addattrs(c);
  class_addmethod(c, QOR_METHOD(itm_notify), "notify", A_CANT, 0);
  class_register(sym().nobox, c);
  // itm_new returns null until this is set, so it comes after the class is fully described and
  // registered.
  s_itm_class = c;
}

// For lists that refer to transports or tick clocks without owning them: freeing such a list must
// leave its items alive.
t_linklist *reference_list() {
  t_linklist *l = linklist_new();
  if (l) linklist_flags(l, QOR_HOLD_REF);
  return l;
}

}  // namespace

// Built once on first use. gensym gives one symbol per name, so the rest of the code can compare
// these by pointer.
const symbols &sym() {
  static const symbols s = {.ms = gensym("ms"),
                            .ticks = gensym("ticks"),
                            .bbu = gensym("bbu"),
                            .barsbeatsunits = gensym("bars.beats.units"),
                            .notevalues = gensym("notevalues"),
                            .hhmmss = gensym("hh:mm:ss"),
                            .hz = gensym("hz"),
                            .samples = gensym("samples"),
                            .internal = gensym("internal"),
                            .default_ = gensym("default"),
                            .defaultname = gensym("<default>"),
                            .masterclock = gensym("__masterclock__"),
                            .nobox = gensym("nobox"),
                            .S = gensym("#S"),
                            .P = gensym("#P"),
                            .time = gensym("time"),
                            .pluginterface = gensym("##pluginterface##"),
                            .plugcontext = gensym("plugcontext"),
                            .defaultclocksourcename = gensym("##defaultclocksourcename##"),
                            .plugsynchost = gensym("##plugsync_host##"),
                            .dsp = gensym("dsp"),
                            .setclock = gensym("setclock"),
                            .updatestate = gensym("updatestate"),
                            .tempo = gensym("tempo"),
                            .seek = gensym("seek"),
                            .timesigchanged = gensym("timesigchanged"),
                            .attr_modified = gensym("attr_modified"),
                            .getname = gensym("getname"),
                            .getsr = gensym("getsr"),
                            .canschedule = gensym("canschedule"),
                            .reschedule = gensym("reschedule"),
                            .quantize = gensym("quantize"),
                            .transport = gensym("transport"),
                            .timeobj = gensym("timeobj")};
  return s;
}

double resolution() { return s_resolution.load(std::memory_order_relaxed); }

t_quickmap *notemap() { return s_notemap; }

// Lets callers pass null for the global transport. The result can still be null, as itm_getglobal
// explains.
t_itm *or_global(t_itm *t) { return t ? t : itm_getglobal(); }

}  // namespace itm_private

using namespace itm_private;

void itm_initclass(void) {
  if (s_started.load()) return;
  std::call_once(s_init_once, [] {
    // itm_new further down calls itm_initclass again. Without this store the nested call would
    // enter std::call_once on the flag it is already running under and deadlock.
    s_started.store(true);
    sym();
    itmclock_initclass();
    time_initclass();
    define_class();
    itm_clocksource_initclass();
    s_transports = hashtab_new(0);
    // The table only points at transports and does not own them; itm_free replaces or removes the
    // entry itself.
    hashtab_flags(s_transports, QOR_HOLD_DATA);
    s_resolution.store(480.0);
    // Has to precede the itm_new below, which looks up the "internal" source by name.
    itm_clocksource_makeinternal();
    s_notemap = make_notemap();
    t_itm *g = itm_new(sym().internal, nullptr, sym().internal);
    if (!g) return;
    // Balanced calls of itm_reference and itm_dereference return the count to 2, so it does not
    // fall to the zero that frees a transport.
    g->it_refcount = 2;  // never freed
    s_global = g;
    // Makes the record reachable through a symbol, without a transport in hand. It has no object
    // header, so the cast only fits the slot and the pointer must not be used as an object.
    sym().plugsynchost->s_thing = (t_object *)g->it_plugsync;
  });
}

// Null while start-up is still making the global transport, and afterwards if that failed.
t_itm *itm_getglobal(void) {
  itm_initclass();
  return s_global;
}

double itm_getresolution(void) { return resolution(); }

void itm_setresolution(double value) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(value > 0.0)) return;
  itm_initclass();
  // Held to the end, so that no transport collected below can be freed before its rates are
  // updated.
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  // The rates of every transport follow, from a sync point so that
  // positions stay where they are.
  std::vector<t_itm *> all;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  hashtab_getkeys(s_transports, &n, &names);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *first = nullptr;
    if (hashtab_lookup(s_transports, names[i], &first) || !first) continue;
    t_linklist *same = ((t_itm *)first)->it_samename;
    // The table gives one transport per name, so the shared list is walked to reach those on other
    // schedulers too.
    for (t_qor_int k = 0, m = linklist_getsize(same); k < m; k++) all.push_back((t_itm *)linklist_getindex(same, k));
  }
  sysmem_freeptr(names);
  // Two separate passes: every transport is synced before the store, because afterwards the old
  // resolution is gone.
  for (t_itm *t : all) itm_sync(t);
  s_resolution.store(value);
  for (t_itm *t : all) {
    recompute_rates(t);
    if (itm_getstate(t)) repoke(t);
  }
}

// Null, the empty name and "<default>" all mean "internal". A match needs both name and scheduler.
// clocksourcename counts only when a transport is made here; one that is found keeps its own
// source. Without create, a miss gives null. The reference count is not raised, so a caller that
// keeps the result should call itm_reference.
t_itm *itm_getnamed(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename, t_qor_int create) {
  itm_initclass();
  const symbols &s = sym();
  if (!scheduler) scheduler = scheduler_getglobal(0);
  if (!name || name == ps_ || name == s.defaultname) name = s.internal;
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  t_object *first = nullptr;
  t_itm *found = nullptr;
  if (hashtab_lookup(s_transports, name, &first) == QOR_ERR_NONE && first) {
    t_itm *t = (t_itm *)first;
    if (t->it_scheduler == scheduler) {
      found = t;
    } else {
      for (t_qor_int i = 0, n = linklist_getsize(t->it_samename); i < n && !found; i++) {
        t_itm *other = (t_itm *)linklist_getindex(t->it_samename, i);
        if (other && other->it_scheduler == scheduler) found = other;
      }
    }
  }
  // The lock is still held from the search, so two threads asking for the same missing name cannot
  // both make it.
  if (!found && create) found = itm_new(name, scheduler, clocksourcename);
  return found;
}

// Chooses scheduler and clock source from where the object lives, then makes the transport if
// there is none. An object on a scheduler of its own still gets the global one unless that
// scheduler's owner has a plug-in context of 1.
t_itm *itm_getfromarg(t_object *o, t_symbol *name) {
  itm_initclass();
  const symbols &s = sym();
  t_scheduler *global = scheduler_getglobal(0);
  t_scheduler *scheduler = global;
  t_scheduler *own = o ? scheduler_fromobject(o) : global;
  if (own && own != global && own->s_owner) {
    // A patcher hosted with a plug-in context of its own keeps its scheduler.
    t_object *plug = nullptr;
    if (object_obex_lookup(own->s_owner, s.pluginterface, &plug) == QOR_ERR_NONE && plug &&
        object_attr_getlong(plug, s.plugcontext) == 1)
      scheduler = own;
  }
  t_symbol *defaultsource = nullptr;
  t_object *patcher = nullptr;
  if (o && object_obex_lookup(o, s.P, &patcher) == QOR_ERR_NONE && patcher) {
    t_object *value = nullptr;
    if (object_obex_lookup(patcher, s.defaultclocksourcename, &value) == QOR_ERR_NONE && value)
      defaultsource = (t_symbol *)value;
  }
  t_itm *t = itm_getnamed(name, scheduler, defaultsource, 1);
  // With a default source, "internal" gives way to a transport named after that source. If the
  // source is "abc", a null name first yields "internal" and then the transport "abc" driven by
  // "abc", while an explicit name "foo" stays "foo".
  if (defaultsource && t && t->it_name == s.internal) t = itm_getnamed(defaultsource, scheduler, defaultsource, 1);
  return t;
}

// Makes a transport without checking for one of the same name and scheduler; itm_getnamed does
// that check first.
t_itm *itm_new(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename) {
  itm_initclass();
  const symbols &s = sym();
  if (!s_itm_class) return nullptr;
  if (!name) name = s.internal;
  if (!scheduler) scheduler = scheduler_getglobal(0);
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  t_itm *x = (t_itm *)object_alloc(s_itm_class);
  if (!x) return nullptr;
  // Paired with the delete in itm_free; the field is a void pointer because the header keeps the
  // type private.
  x->it_index = new tick_lists;
  x->it_name = name;
  // The transport's lock guards its own two lists.
  x->it_regular = reference_list();
  x->it_permanent = reference_list();
  linklist_readonly(x->it_regular, 1);
  linklist_readonly(x->it_permanent, 1);
  x->it_scheduler = scheduler;
  object_obex_storeflags(x, s.S, (t_object *)scheduler, QOR_HOLD_DATA);
  // Both clocks run on the transport's own scheduler, the one itm_notify insists on.
  x->it_tickclock = clock_new_withscheduler(x, QOR_METHOD(itm_tick), scheduler);
  x->it_permclock = clock_new_withscheduler(x, QOR_METHOD(itm_permtick), scheduler);
  x->it_eventspertick = 300;
  x->it_tempo = 120.0;
  x->it_lasttempo = 120.0;
  x->it_numerator = 4;
  x->it_denominator = 4;
  x->it_eventlists = hashtab_new(0);
  x->it_plugsync = itm_plugsync_new(x);
  // -1 means no permanent poke is pending; 0 could not say so, being a valid tick.
  x->it_nextpermticks = -1.0;
  x->it_originbar = 1;
  x->it_originbeat = 1;
  t_itm_clocksource *source = clocksourcename && clocksourcename != ps_
                                  ? itm_clocksource_getnamed(clocksourcename, 1)
                                  : itm_clocksource_getdefault();
  x->it_clocksource = source;
  x->it_clocksourcename = source ? source->cs_name : s.internal;

  t_object *first = nullptr;
  if (hashtab_lookup(s_transports, name, &first) == QOR_ERR_NONE && first) {
    // Joins the list made for the first transport of this name. The table entry stays as it was,
    // so the first one remains the way in.
    x->it_samename = ((t_itm *)first)->it_samename;
  } else {
    x->it_samename = reference_list();
    hashtab_store(s_transports, name, (t_object *)x);
  }
  linklist_append(x->it_samename, x);
  object_register(s.nobox, symbol_unique(), x);
  // Attaching brings the source's notices to itm_notify. itm_free detaches under the same
  // condition, so the two must change together.
  if (source && !is_internal(x)) object_attach_byptr(x, source);
  // Comes last, once tempo and clock source are in place.
  recompute_rates(x);
  return x;
}

// Takes the transport out of the registry, then cuts off its source and clocks, and only then
// frees the lists they work on.
void itm_free(t_itm *x) {
  if (!x) return;
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  if (t_linklist *same = x->it_samename) {
    linklist_chuckobject(same, x);
    t_object *entry = nullptr;
    bool is_entry = hashtab_lookup(s_transports, x->it_name, &entry) == QOR_ERR_NONE && entry == (t_object *)x;
    // x has already left the list, so index 0 is a surviving transport. With A and B under one
    // name, freeing A makes B the table entry; freeing B then removes the key and the list.
    t_itm *next = (t_itm *)linklist_getindex(same, 0);
    if (is_entry) {
      if (next)
        hashtab_store(s_transports, x->it_name, (t_object *)next);
      else
        hashtab_chuckkey(s_transports, x->it_name);
    }
    // The list is shared, so the last transport of the name frees it.
    if (!next) object_free(same);
    x->it_samename = nullptr;
  }
  if (x->it_clocksource && !is_internal(x)) object_detach_byptr(x, x->it_clocksource);
  // Freed before the lists below, so that no tick pass can start on lists that are being taken
  // down.
  if (x->it_tickclock) object_free(x->it_tickclock);
  if (x->it_permclock) object_free(x->it_permclock);
  x->it_tickclock = x->it_permclock = nullptr;
  // Clocks still in the lists are told they are no longer installed.
  ticklist_forget_all(x);
  if (x->it_eventlists) object_free(x->it_eventlists);
  if (x->it_regular) object_free(x->it_regular);
  if (x->it_permanent) object_free(x->it_permanent);
  x->it_eventlists = nullptr;
  // it_currenteventlist is cleared here but not freed separately.
  x->it_regular = x->it_permanent = x->it_currenteventlist = nullptr;
  itm_plugsync_free(x->it_plugsync);
  x->it_plugsync = nullptr;
  // The cast is needed for the destructor to run; deleting through a void pointer is undefined.
  delete (tick_lists *)x->it_index;
  x->it_index = nullptr;
}

t_itm *itm_reference(t_itm *t) {
  if (!t) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  t->it_refcount++;
  return t;
}

// Drops one reference and frees the transport at zero or below. A count of 1 goes to 0 and frees;
// a transport that was never referenced goes from 0 to -1 and is freed as well. t must not be used
// afterwards unless the caller holds another reference.
void itm_dereference(t_itm *t) {
  if (!t) return;
  std::lock_guard<std::recursive_mutex> guard(s_registry);
  if (--t->it_refcount <= 0) object_free(t);
}

t_symbol *itm_getname(t_itm *t) { return t ? t->it_name : nullptr; }
