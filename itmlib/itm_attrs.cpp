// Attributes of class itm ("sr", "tempo", "clocksource", "resetbarcount",
// "externalsync") and the notices a clock source sends its transports.
#include <cstddef>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"

namespace {

using namespace itm_private;

// Exposes a transport's settings as attributes and turns notices from its clock source into
// transport work. Getters pass their value through the answer functions, which allocate the atoms.
// itm_notify hands a source's tempo to the "tempo" attribute, so tempo_set handles it just like a
// tempo set from outside. Changing the source goes through the same attribute, then seeks from the
// old source's position to the new one's.
t_qor_err sr_get(t_itm *t, void *, t_qor_int *ac, t_atom **av) { return answer_float(ac, av, sr_of(t)); }
// Refuses every write with an error; the rate can only be read.
t_qor_err sr_set(t_itm *, void *, t_qor_int, t_atom *) { return QOR_ERR_GENERIC; }

t_qor_err tempo_get(t_itm *t, void *, t_qor_int *ac, t_atom **av) { return answer_float(ac, av, tempo_of(t)); }

t_qor_err tempo_set(t_itm *t, void *, t_qor_int ac, t_atom *av) {
  // A call without atoms counts as 0 and is refused below with an error.
  double v = ac > 0 && av ? atom_getfloat(av) : 0.0;
  if (v <= 0.0) {
    error("cannot set master clock tempo negative or zero");
    return QOR_ERR_GENERIC;
  }
  // it_lasttempo is kept for external sources too, so a source that announces 120 twice causes
  // work once.
  if (v == t->it_lasttempo) return QOR_ERR_NONE;
  // An external source has its own tempo, so it_tempo is left alone and only the rates below
  // follow.
  if (is_internal(t)) t->it_tempo = v;
  // Pins the position before the rates change, so that the new tempo applies from here on and not
  // to time already passed.
  itm_sync(t);
  recompute_rates(t);
  if (itm_getstate(t)) repoke(t);
  t->it_lasttempo = v;
  return QOR_ERR_NONE;
}

t_qor_err clocksource_get(t_itm *t, void *, t_qor_int *ac, t_atom **av) {
  return answer_sym(ac, av, t->it_clocksourcename);
}

t_qor_err externalsync_get(t_itm *t, void *, t_qor_int *ac, t_atom **av) {
  return answer_long(ac, av, is_internal(t) ? 0 : 1);
}

// The record a clock source's "timesigchanged" notice points to.
struct timesig_notice {
  // The sender passes a raw pointer to this record, so the order and types of the fields must
  // match what it fills in.
  t_qor_int numerator;
  t_qor_int denominator;
  double originticks;
  t_qor_int originbar;
};

}  // namespace

namespace itm_private {

// The value is written only if atom_alloc succeeded; otherwise its error goes back to the caller.
t_qor_err answer_float(t_qor_int *ac, t_atom **av, double v) {
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (!err) atom_setfloat(*av, v);
  return err;
}

t_qor_err answer_long(t_qor_int *ac, t_atom **av, t_qor_int v) {
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (!err) atom_setlong(*av, v);
  return err;
}

t_qor_err answer_sym(t_qor_int *ac, t_atom **av, t_symbol *s) {
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (!err) atom_setsym(*av, s);
  return err;
}

void itm_addattrs(t_class *c) {
  t_symbol *f64 = gensym("float64"), *symtype = gensym("symbol"), *chartype = gensym("char");
  class_addattr(c, attribute_new("sr", f64, 0, as_method(sr_get), as_method(sr_set)));
  class_addattr(c, attribute_new("tempo", f64, 0, as_method(tempo_get), as_method(tempo_set)));
  class_addattr(c, attribute_new("clocksource", symtype, 0, as_method(clocksource_get),
                                 as_method(itm_attr_setclocksource)));
  // Has no accessors: the value is read and written directly at the offset, so chartype has to
  // match the char field.
  class_addattr(c, attr_offset_new("resetbarcount", chartype, 0, nullptr, nullptr, offsetof(t_itm, it_resetbarcount)));
  class_addattr(c, attribute_new("externalsync", chartype, QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET,
                                 as_method(externalsync_get), nullptr));
}

}  // namespace itm_private

// Switches the source while carrying the position over. The empty name and "default" pick the
// default source. A source that cannot be had, or is already in use, changes nothing and still
// reports no error.
t_qor_err itm_attr_setclocksource(t_itm *t, void *, t_qor_int argc, t_atom *argv) {
  if (!t) return QOR_ERR_INVALID_PTR;
  const symbols &s = sym();
  t_symbol *name = argc > 0 && argv ? atom_getsym(argv) : ps_;
  t_itm_clocksource *source = name == ps_ || name == s.default_ ? itm_clocksource_getdefault()
                                                                 : itm_clocksource_getnamed(name, 1);
  if (!source || source == t->it_clocksource) return QOR_ERR_NONE;
  // Read while the old source is still in place; the seek below needs it as its starting point.
  double p = itm_getticks(t);
  // is_internal is asked before and again after the switch, because the old source needs detaching
  // and the new one attaching, each only if external.
  if (!is_internal(t)) object_detach_byptr(t, t->it_clocksource);
  t->it_clocksource = source;
  t->it_clocksourcename = source->cs_name;
  if (!is_internal(t)) object_attach_byptr(t, source);
  // Runs tempo_set with the new source. That returns early when the tempo equals the last one, so
  // the rates are recomputed again below in any case.
  object_attr_setfloat(t, s.tempo, (float)tempo_of(t));
  itm_seek(t, p, itm_getticks(t));
  recompute_rates(t);
  return QOR_ERR_NONE;
}

t_qor_err itm_notify(t_itm *t, t_symbol *, t_symbol *msg, void *, void *data) {
  if (!t) return QOR_ERR_INVALID_PTR;
  // Transport work runs on the transport's scheduler only.
  if (scheduler_get() != t->it_scheduler) return QOR_ERR_NONE;
  const symbols &s = sym();
  if (msg == s.updatestate) {
    // data serves as a plain flag here: non-null means running, and it is not read through.
    if (data) {
      recompute_rates(t);
      do_resume(t);
    } else {
      do_pause(t);
    }
  } else if (msg == s.tempo) {
    // data points to a double, which is narrowed to float for the attribute call.
    if (data) object_attr_setfloat(t, s.tempo, (float)*(double *)data);
  } else if (msg == s.seek) {
    // data points to two doubles, the old position and then the new one.
    if (data) itm_seek(t, ((double *)data)[0], ((double *)data)[1]);
  } else if (msg == s.timesigchanged) {
    if (data) {
      const timesig_notice *n = (const timesig_notice *)data;
      set_timesignature(t, n->numerator, n->denominator, n->originticks, n->originbar);
    }
  }
  // Messages not listed above, and known ones without the data they need, are passed over without
  // an error.
  return QOR_ERR_NONE;
}
