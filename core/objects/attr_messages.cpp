// Messages shared by the four attribute classes, and the filter chain that
// wraps every read and write.
#include <string.h>

#include <atomic>

#include "core/objects/atom.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_private.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Answers the messages the attribute classes have in common and routes reads and writes through
// optional filters. attr_get and attr_set call the stored accessor directly or, with a filter
// installed, go through get_filtered or set_filtered; attr_getmethod hands out the same choice as
// a function pointer. A get filter works on the getter's output, a set filter on a copy made
// before the setter runs. Changing the getter, get filter or type moves the generation count after
// the change. attr_class_new binds all this to a new class.
t_attr *as_attr(t_object *attr) { return (t_attr *)attr; }

// Atoms a set filter sees at most; the rest of a longer write is dropped.
constexpr t_qor_int kFilterAtoms = 256;

t_qor_err run_filter(t_object *filter, t_qor_int ac, t_atom *av, t_object *x, t_object *attr) {
  t_symbol *s = attr_sym().filter;
  // The symbol is passed twice: the first selects the method, the second fills the method's own s
  // parameter. The count is widened to pointer size for the generic call.
  return (t_qor_err)(intptr_t)object_method(filter, s, s, (intptr_t)ac, av, x, attr);
}

// The getter with the get filter after it; the getter's result is the result.
t_qor_err get_filtered(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_attr *a = as_attr(attr);
  // attr_getmethod gives this function out, so the filter may have been removed by the time it is
  // called.
  if (!a || !a->filterget) return QOR_ERR_INVALID_PTR;
  t_qor_err err = attr_call_get(a->get, x, attr, ac, av);
  // The filter changes the getter's atoms in place, so the caller sees the filtered values. It
  // runs after a getter error too, so a filter has to cope with a count of 0 and a null array, as
  // the clip filter does.
  if (ac && av) run_filter(a->filterget, *ac, *av, x, attr);
  return err;
}

// The setter given a filtered copy of at most 256 atoms; the caller's atoms
// stay as they are.
t_qor_err set_filtered(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_attr *a = as_attr(attr);
  if (!a || !a->filterset) return QOR_ERR_INVALID_PTR;
  t_atom copy[kFilterAtoms];
  // A write of 300 atoms is cut to 256; a null array or a negative count gives 0, and the setter
  // is still called.
  t_qor_int n = av && ac > 0 ? (ac < kFilterAtoms ? ac : kFilterAtoms) : 0;
  if (n) memcpy(copy, av, (size_t)n * sizeof(t_atom));
  run_filter(a->filterset, n, copy, x, attr);
  // The setter runs whatever the filter returned, so a filter can change a write but not stop it.
  return attr_call_set(a->set, x, attr, n, copy);
}

bool has_filter_method(t_object *filter) {
  // A message the object does not answer is recognised by method_false, not by null.
  return object_getmethod(filter, attr_sym().filter) != QOR_METHOD(method_false);
}

t_qor_err install_filter(t_object **slot, t_object *filter) {
  // Null is accepted and clears the slot. A refused filter leaves the slot unchanged and still
  // belongs to the caller.
  if (filter && !has_filter_method(filter)) return QOR_ERR_GENERIC;
  // The attribute owns its filters: one that is replaced goes.
  t_object *old = *slot;
  *slot = filter;
  // Installing the filter that is already there must not free it.
  if (old && old != filter) object_free(old);
  return QOR_ERR_NONE;
}

// When several bits are set the first match wins: "latest" goes before plain deferral, and the
// queued form before the unqueued one. With both defer and usurp set the result is
// A_ONMAIN_LATEST.
t_qor_int mode_of(t_qor_uint flags, t_qor_uint defer, t_qor_uint usurp, t_qor_uint defer_low,
                    t_qor_uint usurp_low) {
  if (flags & usurp_low) return A_ONMAIN_LATEST_QUEUED;
  if (flags & usurp) return A_ONMAIN_LATEST;
  if (flags & defer_low) return A_ONMAIN_QUEUED;
  if (flags & defer) return A_ONMAIN;
  return A_GIMME;
}

// The arguments are reordered: a message puts its receiver first, while object_register takes the
// object last.
void *attr_register(t_object *attr, t_symbol *name_space, t_symbol *name) {
  return object_register(name_space, name, attr);
}

t_qor_int attr_class_attribute_mark(t_object *) { return 1; }

}  // namespace

void attr_setup(t_attr *a, const char *name, t_symbol *type, t_qor_int flags, method get, method set,
                method default_get, method default_set) {
  a->name = name ? gensym(name) : attr_sym().empty;
  a->type = type;
  a->flags = (t_qor_uint)flags;
  // A null accessor selects the default of the attribute's class.
  a->get = get ? get : default_get;
  a->set = set ? set : default_set;
  a->filterget = nullptr;
  a->filterset = nullptr;
}

// To be called on a fresh copy whose slots still point to the original's filters. Without it both
// attributes would own, and later free, the same filter objects.
void attr_clone_filters(t_attr *copy) {
  if (copy->filterget) copy->filterget = (t_object *)object_method(copy->filterget, ps_object_clone);
  if (copy->filterset) copy->filterset = (t_object *)object_method(copy->filterset, ps_object_clone);
}

namespace {
// Unsigned and wrapping after 2^32 moves, so readers should compare for inequality, not for order.
std::atomic<uint32_t> s_attr_generation{0};
}  // namespace

uint32_t attr_generation() { return s_attr_generation.load(std::memory_order_acquire); }
void attr_generation_bump() { s_attr_generation.fetch_add(1, std::memory_order_acq_rel); }

void attr_free_filters(t_attr *a) {
  if (a->filterget) object_free(a->filterget);
  if (a->filterset) object_free(a->filterset);
  // Cleared slots keep a second call from freeing the filters again.
  a->filterget = a->filterset = nullptr;
}

t_symbol *attr_getname(t_object *attr) { return attr ? as_attr(attr)->name : attr_sym().empty; }
t_symbol *attr_gettype(t_object *attr) { return attr ? as_attr(attr)->type : attr_sym().empty; }
t_qor_int attr_getflags(t_object *attr) { return attr ? (t_qor_int)as_attr(attr)->flags : 0; }

void attr_setflags(t_object *attr, t_qor_int flags) {
  if (attr) as_attr(attr)->flags = (t_qor_uint)flags;
}

t_qor_int attr_canget(t_object *attr) { return attr && !(as_attr(attr)->flags & QOR_ATTR_NOGET); }
t_qor_int attr_canset(t_object *attr) { return attr && !(as_attr(attr)->flags & QOR_ATTR_NOSET); }
// The user variants test bits of their own and do not look at the plain NOGET and NOSET bits.
t_qor_int attr_usercanget(t_object *attr) { return attr && !(as_attr(attr)->flags & QOR_ATTR_NOUSERGET); }
t_qor_int attr_usercanset(t_object *attr) { return attr && !(as_attr(attr)->flags & QOR_ATTR_NOUSERSET); }

method attr_getmethod(t_object *attr, t_symbol *which) {
  t_attr *a = as_attr(attr);
  if (!a) return nullptr;
  const attr_symbols &s = attr_sym();
  // The wrapper is chosen at the time of the call; a caller that keeps the pointer does not notice
  // a filter installed later.
  if (which == s.get) return a->filterget ? attr_as_method(get_filtered) : a->get;
  if (which == s.set) return a->filterset ? attr_as_method(set_filtered) : a->set;
  return nullptr;
}

t_qor_int attr_getmethodtype(t_object *attr, t_symbol *which) {
  t_attr *a = as_attr(attr);
  if (!a) return A_GIMME;
  const attr_symbols &s = attr_sym();
  if (which == s.get)
    return mode_of(a->flags, QOR_ATTR_GET_ONMAIN, QOR_ATTR_GET_ONMAIN_LATEST, QOR_ATTR_GET_ONMAIN_QUEUED, QOR_ATTR_GET_ONMAIN_LATEST_QUEUED);
  if (which == s.set)
    return mode_of(a->flags, QOR_ATTR_SET_ONMAIN, QOR_ATTR_SET_ONMAIN_LATEST, QOR_ATTR_SET_ONMAIN_QUEUED, QOR_ATTR_SET_ONMAIN_LATEST_QUEUED);
  return A_GIMME;
}

t_qor_err attr_filterget(t_object *attr, t_object *filter) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  // A refused filter moves the count as well, which only makes readers fetch their answers again.
  const t_qor_err err = install_filter(&as_attr(attr)->filterget, filter);
  attr_generation_bump();  // after: a reader that saw the new count sees the filter
  return err;
}

t_qor_err attr_filterset(t_object *attr, t_object *filter) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  // The count stays, since a set filter does not alter what a read answers.
  return install_filter(&as_attr(attr)->filterset, filter);
}

t_qor_err attr_get(t_object *attr, t_object *x, t_qor_int *ac, t_atom **av) {
  t_attr *a = as_attr(attr);
  // A null attribute reports no error and leaves ac and av untouched, so callers should give them
  // starting values.
  if (!a) return QOR_ERR_NONE;
  return a->filterget ? get_filtered(x, attr, ac, av) : attr_call_get(a->get, x, attr, ac, av);
}

t_qor_err attr_set(t_object *attr, t_object *x, t_qor_int ac, t_atom *av) {
  t_attr *a = as_attr(attr);
  if (!a) return QOR_ERR_NONE;
  return a->filterset ? set_filtered(x, attr, ac, av) : attr_call_set(a->set, x, attr, ac, av);
}

void attr_setname(t_object *attr, t_symbol *name) {
  if (attr) as_attr(attr)->name = name ? name : attr_sym().empty;
}

void attr_settype(t_object *attr, t_symbol *type) {
  if (!attr) return;
  // A null or empty type becomes the atom type. attr_setup, by contrast, stores the type it is
  // given.
  as_attr(attr)->type = type && type != attr_sym().empty ? type : attr_sym().s_atom;
  attr_generation_bump();  // values are read by type
}

void attr_setmethod(t_object *attr, t_symbol *which, method m) {
  t_attr *a = as_attr(attr);
  // A null method is ignored, so this call cannot bring back the default accessor.
  if (!a || !m) return;
  const attr_symbols &s = attr_sym();
  if (which == s.get) {
    a->get = m;
    attr_generation_bump();
  } else if (which == s.set) {
    a->set = m;
  }
}

t_object *attr_clone(t_object *attr) {
  // Sent as a message, so that the attribute's own class decides how to copy its extra fields.
  return attr ? (t_object *)object_method(attr, ps_object_clone) : nullptr;
}

static void add_common_methods(t_class *c) {
  struct entry {
    const char *name;
    method fn;
  };
  const entry entries[] = {
      {"getname", attr_as_method(attr_getname)},
      {"gettype", attr_as_method(attr_gettype)},
      {"getflags", attr_as_method(attr_getflags)},
      {"setflags", attr_as_method(attr_setflags)},
      {"canget", attr_as_method(attr_canget)},
      {"canset", attr_as_method(attr_canset)},
      {"usercanget", attr_as_method(attr_usercanget)},
      {"usercanset", attr_as_method(attr_usercanset)},
      {"getmethod", attr_as_method(attr_getmethod)},
      {"getmethodtype", attr_as_method(attr_getmethodtype)},
      {"filterget", attr_as_method(attr_filterget)},
      {"filterset", attr_as_method(attr_filterset)},
      {"get", attr_as_method(attr_get)},
      {"set", attr_as_method(attr_set)},
      {"gettext", attr_as_method(attr_gettext)},
      {"getformat", attr_as_method(attr_getformat)},
      {"setname", attr_as_method(attr_setname)},
      {"settype", attr_as_method(attr_settype)},
      {"setmethod", attr_as_method(attr_setmethod)},
      {"register", attr_as_method(attr_register)},
      {"class_attribute", attr_as_method(attr_class_attribute_mark)},
  };
  for (const entry &e : entries) class_addmethod(c, e.fn, e.name, A_CANT, 0);
}

t_class *attr_class_new(const char *name, method mnew, method mfree, t_qor_int size) {
  t_class *c = class_new(name, mnew, mfree, size, nullptr, A_CANT, 0);
  if (!c) return nullptr;
  // The offset is taken from t_attr, and as_attr casts without a check, so the struct of a class
  // made here must begin with a t_attr.
  class_obexoffset_set(c, offsetof(t_attr, obex));
  add_common_methods(c);
  return c;
}
