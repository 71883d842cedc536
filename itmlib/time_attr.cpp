// class_time_addattr: a class's time attribute and its "lookahead",
// "defer", "transport" and "eventlist" companions.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "itmlib/itm_private.h"
#include "itmlib/time_private.h"

using namespace itm_private;
using namespace time_private;

namespace {

// The time object of a companion attribute, through its "timeobj".
t_timeobject *companion_of(t_object *x, t_object *attr) {
  // add_companion stores the time attribute's name there, and the owner's table is keyed by that
  // same name.
  return time_getnamed(x, object_attr_getsym(attr, sym().timeobj));
}

// ---- The time attribute ----

t_qor_err value_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_timeobject *t = time_getnamed(x, attr_getname(attr));
  // An owner without this time object answers an empty value, not an error.
  if (!t) {
    if (ac) *ac = 0;
    return QOR_ERR_NONE;
  }
  return itm_format(transport_of(t), t->tm_ms, t->tm_ticks, t->tm_flags, t->tm_unit, ac, av);
}

t_qor_err value_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // A value for a time object that does not exist is dropped without an error. Otherwise
  // time_setvalue parses it, and one that does not parse leaves the old value.
  if (t_timeobject *t = time_getnamed(x, attr_getname(attr))) time_setvalue(t, nullptr, ac, av);
  return QOR_ERR_NONE;
}

// ---- Companions ----

t_qor_err lookahead_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_timeobject *t = companion_of(x, attr);
  // The field holds the negated value: setting 10 stores -10, and reading turns it back to 10.
  return answer_float(ac, av, t ? -t->tm_lookahead : 0.0);
}

t_qor_err lookahead_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_timeobject *t = companion_of(x, attr);
  if (t && ac > 0 && av) t->tm_lookahead = -(double)atom_getfloat(av);
  return QOR_ERR_NONE;
}

t_qor_err defer_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_timeobject *t = companion_of(x, attr);
  return answer_long(ac, av, t ? t->tm_defer : 0);
}

t_qor_err defer_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_timeobject *t = companion_of(x, attr);
  // call_owner hands this value to the owner's callback as its second argument.
  if (t && ac > 0 && av) t->tm_defer = (char)atom_getlong(av);
  return QOR_ERR_NONE;
}

t_qor_err transport_get(t_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_itm_interface *face = interface_of(x);
  t_symbol *name = ps_;
  if (face && face->ii_transport) {
    name = face->ii_transport->it_name;
    // The master clock is shown under the default name rather than its own.
    if (name == sym().masterclock) name = sym().defaultname;
  }
  return answer_sym(ac, av, name);
}

t_qor_err transport_set(t_object *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *name = ac > 0 && av ? atom_getsym(av) : ps_;
  t_itm_interface *face = interface_of(x);
  if (!face) {
    // An owner with no interface record gets one bound to the named transport; there are no time
    // objects to move yet.
    interface_new(x, itm_getfromarg(x, name));
    return QOR_ERR_NONE;
  }
  // The reference is taken before the comparison, so it must be given back when the transport
  // turns out to be the same.
  t_itm *next = itm_reference(itm_getfromarg(x, name));
  t_itm *old = face->ii_transport;
  if (next == old) {
    itm_dereference(next);
    return QOR_ERR_NONE;
  }
  // Every time object of the owner moves to the new transport.
  std::vector<t_timeobject *> all = objects_of(face);
  for (t_timeobject *t : all) {
    // Clocks leave the old transport's lists and listeners detach while the old reference is still
    // held.
    if (t->tm_tickclock) itmclock_unset(t->tm_tickclock);
    if (t->tm_attached && old) object_detach_byptr(t, old);
  }
  // The record changes between the two loops, so anything that asks for the transport during a
  // reschedule finds the new one.
  face->ii_transport = next;
  for (t_timeobject *t : all) {
    // A failed attach clears the mark, so a later time_listen can try again.
    if (t->tm_attached && next) t->tm_attached = object_attach_byptr(t, next) == QOR_ERR_NONE;
    // The owner is asked to schedule each time object itself, since the clocks were only unset
    // above.
    if (t->tm_tickclock) object_method(x, sym().reschedule, t);
  }
  // The old transport is released last, because releasing it may end its life while clocks or
  // listeners still point to it.
  if (old) itm_dereference(old);
  return QOR_ERR_NONE;
}

t_qor_err eventlist_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_timeobject *t = companion_of(x, attr);
  return answer_sym(ac, av, t ? t->tm_eventlist : ps_);
}

t_qor_err eventlist_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_timeobject *t = companion_of(x, attr);
  // Only the name is stored; a clock already installed stays in its present list.
  if (t && ac > 0 && av) t->tm_eventlist = atom_getsym(av);
  return QOR_ERR_NONE;
}

void add_symbol_attrattr(t_class *c, const char *attrname, const char *key, t_symbol *value) {
  class_attr_addattr_format(c, attrname, key, gensym("symbol"), 0, "s", value);
}

// A companion attribute that names its time object and carries a label.
void add_companion(t_class *c, const char *name, const char *type, method get, method set, const char *label,
                   const char *timeattr, bool timing) {
  // The attribute has to exist in the class before label, timeobj and category can be attached to
  // it.
  class_addattr(c, attribute_new(name, gensym(type), 0, get, set));
  add_symbol_attrattr(c, name, "label", gensym_tr(label));
  // companion_of reads this entry to get from the companion back to its time object; without it
  // the getters and setters find nothing.
  add_symbol_attrattr(c, name, "timeobj", gensym(timeattr));
  if (timing) add_symbol_attrattr(c, name, "category", gensym_tr("Timing"));
}

}  // namespace

t_qor_err class_time_addattr(t_class *c, const char *attrname, const char *label, t_qor_uint flags) {
  if (!c || !attrname || !*attrname) return QOR_ERR_INVALID_PTR;
  itm_initclass();
  // Reads and writes go through value_get and value_set, so the value lives in the time object and
  // not at an offset in the owner.
  t_qor_err err =
      class_addattr(c, attr_offset_array_new(attrname, gensym("atom"), 10, 0, as_method(value_get),
                                             as_method(value_set), 0, 0));
  // A failure here leaves the class without the companions too.
  if (err) return err;
  add_symbol_attrattr(c, attrname, "style", gensym("time"));
  if (label && *label) add_symbol_attrattr(c, attrname, "label", gensym_tr(label));
  // The ticks-only flag wins when both restrictions are given; with neither, units of both kinds
  // are listed.
  const char *units = (flags & QOR_TIME_TICKSONLY)   ? "ticks bars.beats.units notevalues"
                      : (flags & QOR_TIME_FIXEDONLY) ? "ms hh:mm:ss hz samples"
                                                     : "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
  add_symbol_attrattr(c, attrname, "units", gensym(units));
  add_symbol_attrattr(c, attrname, "category", gensym_tr("Timing"));
  // Companion names are fixed and do not derive from attrname; each one serves the time attribute
  // named in its timeobj entry.
  if (flags & QOR_TIME_LOOKAHEAD) {
    add_companion(c, "lookahead", "float64", as_method(lookahead_get), as_method(lookahead_set), "Lookahead",
                  attrname, false);
    class_attr_addattr_parse(c, "lookahead", "invisible", gensym("long"), 0, "1");
  }
  if (flags & QOR_TIME_OWNTICK) {
    // Only time objects that own their tick get this attribute, since their callback is made
    // through the time object, which holds the value.
    add_companion(c, "defer", "float64", as_method(defer_get), as_method(defer_set), "Defer", attrname, true);
    add_symbol_attrattr(c, "defer", "style", gensym("onoff"));
  }
  if (flags & QOR_TIME_TRANSPORTATTR)
    add_companion(c, "transport", "symbol", as_method(transport_get), as_method(transport_set), "Transport",
                  attrname, true);
  if (flags & QOR_TIME_EVENTLISTATTR)
    add_companion(c, "eventlist", "symbol", as_method(eventlist_get), as_method(eventlist_set), "Event List",
                  attrname, true);
  return QOR_ERR_NONE;
}
