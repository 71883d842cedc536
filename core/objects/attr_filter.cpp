// The two filter classes: `attr_filter_clip` scales numbers and clips them to
// a range; `attr_filter_proc` hands the atoms to a function.
#include "core/objects/atom.h"
#include "core/objects/attr_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Provides two kinds of filter object that change an attribute's atoms in place when sent
// "filter". The makers create the classes and keep them in s_clip and s_proc; the constructors
// need these, so they call attr_init first, which runs the makers. A clip filter's settings are
// themselves offset attributes, so they can be set by name after construction.
t_class *s_clip = nullptr;
t_class *s_proc = nullptr;

// The long a clipped value becomes: truncated toward zero, kept within 32 bits.
t_qor_int to_long(double v) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach the
  // cast, which is undefined for it.
  if (!(v == v)) return 0;
  // The limits are tested before the cast, since converting an out-of-range double is undefined:
  // 3e9 gives INT32_MAX, and -2.7 reaches the cast and gives -2.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (t_qor_int)v;
}

t_object *filter_clone(t_object *filter) { return filter ? object_clone_generic(filter) : nullptr; }

t_qor_err proc_setproc(t_object *filter, method proc) {
  if (filter) ((t_attr_filter_proc *)filter)->proc = proc;
  return QOR_ERR_NONE;
}

t_object *clip_new_method() { return attr_filter_clip_new(); }

}  // namespace

t_qor_err attr_filter_clip_filter(t_object *filter, t_symbol *s, t_qor_int ac, t_atom *av, t_object *x,
                                  t_object *attr) {
  t_attr_filter_clip *f = (t_attr_filter_clip *)filter;
  if (!f) return QOR_ERR_INVALID_PTR;
  attr_kind k = attr_kind_of(f->type);
  bool integral = k == attr_kind::chr || k == attr_kind::lng;
  bool floating = k == attr_kind::f32 || k == attr_kind::f64;
  // With a type that is neither integer nor floating, the atoms stay as they are and the call
  // succeeds.
  if (!integral && !floating) return QOR_ERR_NONE;
  for (t_qor_int i = 0; av && i < ac; i++) {
    double v = (double)atom_getfloat(av + i);
    // Scaling comes first, so the limits apply to the scaled value: 0.75 with scale 2 and range 0
    // to 1 becomes 1.5, then 1. The maximum is tested last and wins if min is greater than max.
    if (f->usescale) v *= f->scale;
    if (f->usemin && v < f->min) v = f->min;
    if (f->usemax && v > f->max) v = f->max;
    if (integral)
      atom_setlong(av + i, to_long(v));
    else
      atom_setfloat(av + i, v);
  }
  return QOR_ERR_NONE;
}

t_qor_err attr_filter_proc_filter(t_object *filter, t_symbol *s, t_qor_int ac, t_atom *av, t_object *x,
                                  t_object *attr) {
  t_attr_filter_proc *f = (t_attr_filter_proc *)filter;
  if (!f || !x || !attr || !f->proc) return QOR_ERR_INVALID_PTR;
  // The stored pointer has a generic type and must be cast back to the procedure's real signature
  // before the call. The procedure's result is returned as the filter's.
  return ((attr_filter_procedure)(void (*)(void))f->proc)(x, attr, ac, av);
}

t_object *attr_filter_clip_new(void) {
  // s_clip stays null if its maker failed, even though attr_init may have run.
  if (attr_init() != QOR_ERR_NONE || !s_clip) return nullptr;
  t_attr_filter_clip *f = (t_attr_filter_clip *)object_alloc(s_clip);
  if (!f) return nullptr;
  // A new filter clips floats to 0 to 1 without scaling, so 2.5 becomes 1 until the settings are
  // changed.
  f->type = attr_sym().s_float64;
  f->scale = 1.0;
  f->min = 0.0;
  f->max = 1.0;
  f->usescale = 0;
  f->usemin = 1;
  f->usemax = 1;
  return (t_object *)f;
}

t_object *attr_filter_proc_new(method proc) {
  if (attr_init() != QOR_ERR_NONE || !s_proc) return nullptr;
  t_attr_filter_proc *f = (t_attr_filter_proc *)object_alloc(s_proc);
  if (!f) return nullptr;
  f->proc = proc;
  return (t_object *)f;
}

t_class *attr_make_filter_clip_class() {
  t_class *c = class_new("attr_filter_clip", attr_as_method(clip_new_method), nullptr, sizeof(t_attr_filter_clip),
                         nullptr, 0);
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(attr_filter_clip_filter), "filter", A_CANT, 0);
  class_addmethod(c, attr_as_method(filter_clone), "object_clone", A_CANT, 0);
  const attr_symbols &s = attr_sym();
  struct field {
    const char *name;
    t_symbol *type;
    size_t offset;
  };
  const field fields[] = {
      {"type", s.s_symbol, offsetof(t_attr_filter_clip, type)},
      {"scale", s.s_float64, offsetof(t_attr_filter_clip, scale)},
      {"min", s.s_float64, offsetof(t_attr_filter_clip, min)},
      {"max", s.s_float64, offsetof(t_attr_filter_clip, max)},
      {"usescale", s.s_char, offsetof(t_attr_filter_clip, usescale)},
      {"usemin", s.s_char, offsetof(t_attr_filter_clip, usemin)},
      {"usemax", s.s_char, offsetof(t_attr_filter_clip, usemax)},
  };
  // attr_offset_new needs the attr_offset class, so attr_init runs that maker before this one.
  // Null accessors select the default field getter and setter.
  for (const field &f : fields)
    class_addattr(c, attr_offset_new(f.name, f.type, 0, nullptr, nullptr, (t_qor_int)f.offset));
  s_clip = c;
  return c;
}

t_class *attr_make_filter_proc_class() {
  t_class *c = class_new("attr_filter_proc", attr_as_method(attr_filter_proc_new), nullptr,
                         sizeof(t_attr_filter_proc), nullptr, A_CANT, 0);
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(attr_filter_proc_filter), "filter", A_CANT, 0);
  class_addmethod(c, attr_as_method(filter_clone), "object_clone", A_CANT, 0);
  class_addmethod(c, attr_as_method(proc_setproc), "setproc", A_CANT, 0);
  s_proc = c;
  return c;
}
