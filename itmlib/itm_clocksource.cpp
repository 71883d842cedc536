// Clock sources: the "internal" one, which answers from the transport
// itself, and sources made on demand for other names, which answer a
// stopped transport at 0 until outside code fills their functions.
#include <mutex>

#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"

namespace itm_private {

namespace {

// Keeps one table of clock sources by name and supplies the two sets of functions a source can
// answer with. Class setup makes the class and the table; itm_clocksource_makeinternal, which
// needs both, then gets the "internal" source through the ordinary lookup, swaps in functions that
// read the transport and records it as the default. A source made for another name keeps its fixed
// answers until they are replaced. Finding, making and listing sources share s_sources_lock.
t_class *s_class = nullptr;
t_hashtab *s_sources = nullptr;  // name -> clock source
t_itm_clocksource *s_internal = nullptr;
t_itm_clocksource *s_default = nullptr;
std::mutex s_sources_lock;

// ---- "internal" ----

void internal_getticks(t_itm_clocksource *, t_itm *t, double *ticks) {
  // A nonzero it_eventticks wins over the computed position. Otherwise a running transport counts
  // from its last sync point: synced at time 1000 on tick 480 with 0.96 ticks per ms, time 1500
  // gives 500 * 0.96 + 480 = 960.
  if (t->it_eventticks != 0.0)
    *ticks = t->it_eventticks;
  else if (t->it_running)
    *ticks = (now(t) - t->it_synctime) * t->it_ticksperms + t->it_syncticks;
  else
    *ticks = t->it_syncticks;
}

t_qor_int internal_getstate(t_itm_clocksource *, t_itm *t) { return t->it_running; }

void internal_gettempo(t_itm_clocksource *, t_itm *t, double *tempo) { *tempo = t->it_tempo; }

void internal_gettimesig(t_itm_clocksource *, t_itm *t, t_qor_int *numerator, t_qor_int *denominator) {
  *numerator = t->it_numerator;
  *denominator = t->it_denominator;
}

// The audio engine's object bound to "dsp" answers; without it the value stays 0.
void internal_getsr(t_itm_clocksource *, t_itm *, double *sr) {
  t_object *dsp = sym().dsp->s_thing;
  // The magic number is checked first because a symbol can be bound to something that is not an
  // object.
  if (dsp && dsp->o_magic == QOR_OBJECT_MAGIC) object_method(dsp, sym().getsr, sr);
}

// ---- made on demand ----

void ondemand_getticks(t_itm_clocksource *, t_itm *, double *ticks) { *ticks = 0.0; }
t_qor_int ondemand_getstate(t_itm_clocksource *, t_itm *) { return 0; }
void ondemand_gettempo(t_itm_clocksource *, t_itm *, double *tempo) { *tempo = 127.0; }
void ondemand_gettimesig(t_itm_clocksource *, t_itm *, t_qor_int *numerator, t_qor_int *denominator) {
  *numerator = 4;
  *denominator = 4;
}
void ondemand_getsr(t_itm_clocksource *, t_itm *, double *sr) { *sr = 0.0; }

}  // namespace

void itm_clocksource_initclass() {
  s_class = class_new("itm_clocksource", nullptr, nullptr, sizeof(t_itm_clocksource), nullptr, 0);
  s_sources = hashtab_new(0);
  hashtab_flags(s_sources, QOR_HOLD_REF);
}

void itm_clocksource_makeinternal() {
  // The lookup creates the source with the on-demand functions and its name; only the functions
  // are replaced below.
  t_itm_clocksource *x = itm_clocksource_getnamed(sym().internal, 1);
  if (!x) return;
  x->cs_getticks = internal_getticks;
  x->cs_getstate = internal_getstate;
  x->cs_gettempo = internal_gettempo;
  x->cs_gettimesig = internal_gettimesig;
  x->cs_getsr = internal_getsr;
  s_internal = x;
  s_default = x;
}

t_itm_clocksource *itm_clocksource_getdefault() { return s_default; }

bool is_internal(const t_itm *t) { return t->it_clocksource == s_internal; }

}  // namespace itm_private

using namespace itm_private;

t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, t_qor_int create) {
  itm_initclass();
  if (!name || !s_sources) return nullptr;
  // Held from the lookup to the store, so two threads asking for one new name cannot both make a
  // source. The mutex is not recursive: nothing called under it may come back here.
  std::lock_guard<std::mutex> guard(s_sources_lock);
  t_object *found = nullptr;
  if (hashtab_lookup(s_sources, name, &found) == QOR_ERR_NONE && found) return (t_itm_clocksource *)found;
  if (!create || !s_class) return nullptr;
  t_itm_clocksource *x = (t_itm_clocksource *)object_alloc(s_class);
  if (!x) return nullptr;
  x->cs_getticks = ondemand_getticks;
  x->cs_getstate = ondemand_getstate;
  x->cs_name = name;
  x->cs_driver = 0;
  x->cs_gettempo = ondemand_gettempo;
  x->cs_gettimesig = ondemand_gettimesig;
  x->cs_getsr = ondemand_getsr;
  object_register(sym().nobox, symbol_unique(), x);
  // Stored last, so a source found in the table already has all its functions set.
  hashtab_store(s_sources, name, (t_object *)x);
  return x;
}

void itm_getclocksources(t_qor_int *count, t_symbol ***names) {
  if (!count || !names) return;
  itm_initclass();
  *count = 0;
  *names = nullptr;
  std::lock_guard<std::mutex> guard(s_sources_lock);
  hashtab_getkeys(s_sources, count, names);
}
