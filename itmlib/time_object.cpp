// Time objects and the owner's interface record: making and freeing,
// values, parsing into them, listening and the transport's notices.
#include <cstring>
#include "core/objects/dispatch.h"
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"
#include "itmlib/time_private.h"
#include "itmlib/timeobj.h"

using namespace itm_private;

namespace {

t_class *s_time_class = nullptr;
t_class *s_interface_class = nullptr;
// Guards both classes, so the interface class is ready whenever the time class is.
std::once_flag s_once;

// Combined message and atoms of time_setvalue.
constexpr t_qor_int kMaxValueAtoms = 64;

void interface_free(t_itm_interface *x) {
  if (x->ii_table) {
    // Time objects still listening stop before the transport may go.
    for (t_timeobject *tm : time_private::objects_of(x)) {
      // The detach needs a live transport, so it comes before the dereference below.
      if (tm->tm_attached && x->ii_transport) object_detach_byptr(tm, x->ii_transport);
      // With the mark cleared, a time object freed later does not try to detach again.
      tm->tm_attached = 0;
    }
    object_free(x->ii_table);
  }
  x->ii_table = nullptr;
  if (x->ii_transport) itm_dereference(x->ii_transport);
  x->ii_transport = nullptr;
}

}  // namespace

namespace time_private {

t_itm_interface *interface_of(t_object *owner) {
  t_object *found = nullptr;
  // The record hangs on the owner under this one key, so all time objects of an owner share a
  // transport.
  if (!owner || object_obex_lookup(owner, sym().time, &found) != QOR_ERR_NONE) return nullptr;
  return (t_itm_interface *)found;
}

t_itm_interface *interface_new(t_object *owner, t_itm *transport) {
  time_initclass();
  t_itm_interface *x = (t_itm_interface *)object_alloc(s_interface_class);
  if (!x) return nullptr;
  x->ii_table = hashtab_new(0);
  hashtab_flags(x->ii_table, QOR_HOLD_REF);
  // The record holds its own reference, which interface_free or a change of transport gives back.
  // A null transport is allowed.
  x->ii_transport = transport ? itm_reference(transport) : nullptr;
  object_register(sym().nobox, symbol_unique(), x);
  // From here on interface_of finds the record, and time_new will not make a second one.
  object_obex_store(owner, sym().time, (t_object *)x);
  return x;
}

std::vector<t_timeobject *> objects_of(t_itm_interface *face) {
  // Callers get a separate list, so they can detach or reschedule objects without walking the
  // table itself.
  std::vector<t_timeobject *> all;
  hashtab_objfunall(
      face->ii_table,
      [](void *o, void *list) -> t_qor_int {
        ((std::vector<t_timeobject *> *)list)->push_back((t_timeobject *)o);
        return 0;
      },
      &all);
  return all;
}

t_itm *transport_of(t_timeobject *x) {
  // Null when the owner has no record or the record has no transport; the itm conversions pass
  // such a null through or_global.
  t_itm_interface *i = x ? interface_of(x->tm_owner) : nullptr;
  return i ? i->ii_transport : nullptr;
}

void call_owner(t_timeobject *x) {
  if (x->tm_callback)
    dispatch_call<void, void *, t_qor_int>(x->tm_callback, x->tm_owner, (t_qor_int)x->tm_defer);
}

void update_listened(t_timeobject *x) {
  // The listening attribute receives ms, computed afresh, so a value in ticks follows the present
  // tempo.
  if (x->tm_listenattr) object_attr_setfloat(x->tm_owner, x->tm_listenattr, (float)time_getms(x));
}

void may_schedule(t_timeobject *x) {
  if (x->tm_flags & QOR_TIME_ASKSCHEDULE) {
    // An owner that asks to be consulted can refuse by answering null, and then the schedule is
    // left as it is.
    void *answer = object_method(x->tm_owner, sym().canschedule, x->tm_name);
    if (!answer) return;
  }
  time_schedule(x, nullptr);
}

bool parse_into(t_timeobject *x, t_qor_int argc, t_atom *argv) {
  double ticks = 0.0, ms = 0.0;
  t_symbol *unit = nullptr;
  // Parsing works on locals that start from the stored place, so a failure leaves the whole object
  // as it was.
  t_qor_int bbu[3] = {x->tm_bars, x->tm_beats, x->tm_units};
  char isbbu = 0;
  if (itm_parse(transport_of(x), argc, argv, x->tm_flags, &ticks, &ms, &unit, bbu, &isbbu) != QOR_ERR_NONE)
    return false;
  x->tm_ticks = ticks;
  x->tm_ms = ms;
  x->tm_unit = unit;
  x->tm_bars = bbu[0];
  x->tm_beats = bbu[1];
  x->tm_units = bbu[2];
  // The flag follows the unit of the latest value, so one object can change between fixed and
  // tempo-relative time.
  if (itm_isunitfixed(unit))
    x->tm_flags |= QOR_TIME_FIXED;
  else
    x->tm_flags &= ~(t_qor_uint)QOR_TIME_FIXED;
  // The sample count is kept beside the ms so that time_getms can follow a new sample rate: 441
  // samples are 10 ms at 44100 but 5 ms at 88200.
  if (unit == sym().samples) x->tm_samples = itm_mstosamps(transport_of(x), ms);
  // time_reanchor acts only on values with this flag, since only bars and beats change length with
  // the signature.
  if (isbbu)
    x->tm_flags |= QOR_TIME_BBU;
  else
    x->tm_flags &= ~(t_qor_uint)QOR_TIME_BBU;
  return true;
}

}  // namespace time_private

using namespace time_private;

void time_initclass(void) {
  std::call_once(s_once, [] {
    s_time_class = class_new("time", as_method(time_new), as_method(time_free), sizeof(t_timeobject), nullptr,
                             A_CANT, 0);
    // The transport's notices arrive here once time_listen has attached the object.
    class_addmethod(s_time_class, as_method(time_notify), "notify", A_CANT, 0);
    class_register(sym().nobox, s_time_class);
    s_interface_class = class_new("itm_interface", nullptr, as_method(interface_free), sizeof(t_itm_interface),
                                  nullptr, A_CANT, 0);
    class_register(sym().nobox, s_interface_class);
  });
}

t_timeobject *time_new(t_object *owner, t_symbol *attrname, method tick, t_qor_uint flags) {
  itm_initclass();
  time_initclass();
  if (!owner || !attrname) return nullptr;
  t_itm_interface *face = interface_of(owner);
  // The first time object of an owner creates the shared record; later ones reuse it with its
  // transport.
  if (!face) face = interface_new(owner, itm_getfromarg(owner, ps_));
  if (!face) return nullptr;
  t_timeobject *x = (t_timeobject *)object_alloc(s_time_class);
  if (!x) return nullptr;
  const symbols &s = sym();
  x->tm_unit = (flags & QOR_TIME_TICKSONLY) ? s.ticks : s.ms;
  x->tm_name = attrname;
  x->tm_flags = flags;
  x->tm_owner = owner;
  x->tm_callback = tick;
  x->tm_eventlist = ps_;
  x->tm_setclockname = ps_;
  object_register(s.nobox, symbol_unique(), x);
  // Attribute getters and setters find the object by this key, so attrname must equal the name of
  // the time attribute.
  hashtab_store(face->ii_table, attrname, (t_object *)x);
  t_object *scheduler = nullptr;
  if (object_obex_lookup(owner, s.S, &scheduler) == QOR_ERR_NONE && scheduler)
    object_obex_storeflags(x, s.S, scheduler, QOR_HOLD_DATA);
  if (flags & QOR_TIME_CLOCKS) {
    // With its own tick, both clocks call time_tick on the time object; otherwise they call the
    // given method directly on the owner.
    bool own = flags & QOR_TIME_OWNTICK;
    void *target = own ? (void *)x : (void *)owner;
    method fn = own ? as_method(time_tick) : tick;
    x->tm_clock = clock_new(target, fn);
    x->tm_tickclock = itmclock_new(target, (t_object *)x, fn, 0, (flags & QOR_TIME_PERMANENT) ? 1 : 0);
  }
  return x;
}

void time_free(t_timeobject *x) {
  if (!x) return;
  t_itm_interface *face = interface_of(x->tm_owner);
  if (face) {
    t_object *entry = nullptr;
    // The entry is removed only if it is still this object, since a newer one of the same name may
    // have taken the key.
    if (hashtab_lookup(face->ii_table, x->tm_name, &entry) == QOR_ERR_NONE && entry == (t_object *)x)
      hashtab_chuckkey(face->ii_table, x->tm_name);
    // The transport must not go on notifying a freed object.
    if (x->tm_attached && face->ii_transport) object_detach_byptr(x, face->ii_transport);
  }
  x->tm_attached = 0;
  if (x->tm_clock) object_free(x->tm_clock);
  // This runs itmclock_free, which also takes the clock out of the transport's list.
  if (x->tm_tickclock) object_free(x->tm_tickclock);
  x->tm_clock = nullptr;
  x->tm_tickclock = nullptr;
}

t_timeobject *time_getnamed(t_object *owner, t_symbol *attrname) {
  t_itm_interface *face = interface_of(owner);
  t_object *found = nullptr;
  // A missing record, a null name and an unknown name all give null, which callers in the
  // attribute code treat as no value.
  if (!face || !attrname || hashtab_lookup(face->ii_table, attrname, &found) != QOR_ERR_NONE) return nullptr;
  return (t_timeobject *)found;
}

t_itm *time_getitm(t_timeobject *x) { return transport_of(x); }

double time_getticks(t_timeobject *x) { return x ? x->tm_ticks : 0.0; }

double time_getms(t_timeobject *x) {
  if (!x) return 0.0;
  if (x->tm_flags & QOR_TIME_FIXED) {
    // Samples are the stored truth here and tm_ms is refreshed from them on each read.
    if (x->tm_unit == sym().samples) x->tm_ms = itm_sampstoms(transport_of(x), x->tm_samples);
    return x->tm_ms;
  }
  // Ticks are converted at the present tempo: 480 ticks at a resolution of 480 are 500 ms at 120
  // and 1000 ms at 60.
  return itm_tickstoms(transport_of(x), x->tm_ticks);
}

t_qor_int time_isfixedunit(t_timeobject *x) { return x && (x->tm_flags & QOR_TIME_FIXED) ? 1 : 0; }

void time_setvalue(t_timeobject *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!x) return;
  // A negative count or a null array is read as no atoms.
  if (argc < 0 || !argv) argc = 0;
  t_atom atoms[kMaxValueAtoms];
  t_qor_int n = 0;
  // A value that arrives as a message has its first word in the selector, so that word goes back
  // in front of the arguments; list is only a selector and is left out.
  if (s && s != ps_list) atom_setsym(&atoms[n++], s);
  // The whole is cut at 64 atoms.
  for (t_qor_int i = 0; i < argc && n < kMaxValueAtoms; i++) atoms[n++] = argv[i];
  if (!parse_into(x, n, atoms)) return;
  // A permanent clock sits at the value itself and has to move with it; other values are not
  // rescheduled here.
  if (x->tm_flags & QOR_TIME_PERMANENT) may_schedule(x);
  update_listened(x);
}

void time_listen(t_timeobject *x, t_symbol *attr, t_qor_int flags) {
  t_itm *t = transport_of(x);
  if (!t) return;
  // The attribute is remembered even when the object does not attach below, so later calls of
  // time_setvalue still update it.
  x->tm_listenattr = attr;
  if (!x->tm_attached) {
    // A fixed value does not depend on tempo; with this flag it neither attaches nor updates the
    // attribute now.
    if ((flags & QOR_TIME_NOFIXEDLISTEN) && (x->tm_flags & QOR_TIME_FIXED)) return;
    if (object_attach_byptr(x, t) == QOR_ERR_NONE) x->tm_attached = 1;
  }
  update_listened(x);
}

void time_enable_attributes(t_timeobject *x) {
  if (!x) return;
  // Quantizing and the choice of transport have no bearing on a fixed time, so both attributes are
  // greyed out together and come back with a relative unit.
  t_qor_int disabled = (x->tm_flags & QOR_TIME_FIXED) ? 1 : 0;
  object_attr_setdisabled(x->tm_owner, sym().quantize, disabled);
  object_attr_setdisabled(x->tm_owner, sym().transport, disabled);
}

t_qor_err time_notify(t_timeobject *x, t_symbol *, t_symbol *msg, void *, void *data) {
  if (!x) return QOR_ERR_INVALID_PTR;
  const symbols &s = sym();
  if (msg == s.attr_modified) {
    // Of the modified attributes only tempo changes the ms of a value, so notices for others are
    // ignored.
    if (data && x->tm_listenattr && object_method(data, s.getname) == (void *)s.tempo) update_listened(x);
  } else if (msg == s.timesigchanged) {
    time_reanchor((t_object *)x);
  }
  return QOR_ERR_NONE;
}

void time_reanchor(t_object *o) {
  t_timeobject *x = (t_timeobject *)o;
  if (!x || !(x->tm_flags & QOR_TIME_BBU)) return;
  t_itm *t = transport_of(x);
  const bool position = x->tm_flags & QOR_TIME_POSITION;
  if (position) {
    // Bars, then beats, then units are compared: at 5.1.0 a stored 4.3.0 has passed and is left
    // alone, while 5.2.0 is computed again.
    t_qor_int bars = 0, beats = 0;
    double units = 0.0;
    itm_tickstobarbeatunits(t, itm_getticks(t), &bars, &beats, &units, 1);
    // A place already passed stays where it was.
    if (x->tm_bars != bars ? x->tm_bars < bars
                           : x->tm_beats != beats ? x->tm_beats < beats : (double)x->tm_units < units)
      return;
  }
  // A position counts from the signature's origin, a duration from zero: a duration of one bar at
  // a resolution of 480 is 1920 ticks in 4/4 and 1440 in 3/4.
  itm_barbeatunitstoticks(t, x->tm_bars, x->tm_beats, (double)x->tm_units, &x->tm_ticks, position);
  x->tm_ms = itm_tickstoms(t, x->tm_ticks);
  // The new ticks alone move no clock, so a permanent object goes through may_schedule again.
  if (x->tm_flags & QOR_TIME_FIXED)
    update_listened(x);
  else if (x->tm_flags & QOR_TIME_PERMANENT)
    may_schedule(x);
}
