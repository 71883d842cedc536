// Parameter mode of box classes and their objects: the "parameter_enable"
// attribute, the value-method wrappers, the record made from the saved box
// dictionary, and switching the mode on and off.
#include "parameter/parameter_mode.h"

#include <stdarg.h>
#include <string.h>

#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter.h"

using qor_method::as_method;

namespace {

// Gives box classes a parameter mode. Class setup adds the "parameter_enable" attribute and
// registers wrappers for the value messages, recording the real, pre and post methods behind each
// one. At run time a wrapper looks these up, calls them in the order pre, real, post and, with the
// mode on and no post method, writes the value to "valueof"; bang calls only the real method. At
// allocation an object merely stores its saved settings in its obex; the first enabling turns them
// into a record. Switching off removes the value attribute but keeps the record.
typedef t_qor_int (*int_method)(t_object *, t_qor_int);
typedef double (*float_method)(t_object *, double);
typedef void (*bang_method)(t_object *);
typedef void (*any_method)(t_object *, t_symbol *, t_qor_int, t_atom *);

t_symbol *sym(const char *s) { return gensym(s); }

// The parameter mode flag of an object as its "parameter_enable" reads it.
bool mode_on(t_object *x) {
  t_param_object *r = object_parameter_getrecord(x);
  return r && r->enabled;
}

// The real, pre and post methods recorded for each message of a class.
struct Recorded {
  method real, pre, post;
};
std::mutex s_methods_lock;
// Keyed by class and interned symbol, so lookups compare pointers. Registering the same message of
// a class again replaces its entry.
std::map<std::pair<t_class *, t_symbol *>, Recorded> s_methods;

// Copies the entry out under the lock, so the wrappers call the methods with the lock released. A
// method may then send messages that come back here; holding this non-recursive mutex would
// deadlock.
bool find_recorded(t_class *c, t_symbol *name, Recorded *out) {
  std::lock_guard<std::mutex> g(s_methods_lock);
  auto it = s_methods.find({c, name});
  if (it == s_methods.end()) return false;
  *out = it->second;
  return true;
}

void set_valueof(t_object *x, t_qor_int ac, t_atom *av) { object_attr_setvalueof(x, sym("valueof"), ac, av); }

}  // namespace

t_qor_err class_parameter_init(t_class *c) {
  if (!c) return QOR_ERR_INVALID_PTR;
  t_symbol *ps_sticky = sym("sticky_attr"), *ps_category = sym("category");
  // Attributes added between class_sticky and class_sticky_clear take this category, so a new
  // parameter attribute belongs before the clear.
  class_sticky(c, ps_sticky, ps_category,
               attribute_new_format("category", sym("symbol"), 0, "s", gensym_tr("Parameter")));
  class_addattr(c, attribute_new("parameter_enable", sym("char"), 0, as_method(object_parameter_enable_get),
                                 as_method(object_parameter_enable_set)));
  class_attr_addattr_parse(c, "parameter_enable", "style", sym("symbol"), 0, "onoff");
  class_attr_addattr_format(c, "parameter_enable", "label", sym("symbol"), 0, "s",
                            gensym_tr("Parameter Mode Enable"));
  class_attr_addattr_parse(c, "parameter_enable", "order", sym("long"), 0, "1");
  class_attr_addattr_parse(c, "parameter_enable", "save", sym("long"), 0, "1");
  class_sticky_clear(c, ps_sticky, ps_category);
  return QOR_ERR_NONE;
}

method class_parameter_get_override_method_for_name(t_symbol *name) {
  if (name == sym("bang")) return as_method(parameter_default_bang);
  if (name == sym("int")) return as_method(parameter_default_int);
  if (name == sym("float")) return as_method(parameter_default_float);
  return as_method(parameter_default_anything);
}

t_qor_err class_parameter_addmethod(t_class *c, method m, const char *name, t_qor_int flags, ...) {
  if (!c) return QOR_ERR_INVALID_PTR;
  if (!name) return QOR_ERR_GENERIC;
  va_list ap;
  va_start(ap, flags);
  method registered = m, real = nullptr, pre = nullptr, post = nullptr;
  // The flags decide which variable arguments come before the types, and they must be read in this
  // order. Flags 3 expects pre, post, then types; flag 4 expects one custom wrapper, and m is
  // still recorded as the real method so that the wrapper can find it. With 0x8000, m is
  // registered directly and no real method is recorded.
  if (flags & 0x8000) {
    registered = m;
  } else if (flags & 4) {
    registered = va_arg(ap, method);
    real = m;
  } else {
    registered = class_parameter_get_override_method_for_name(sym(name));
    real = m;
    if (flags & 1) pre = va_arg(ap, method);
    if (flags & 2) post = va_arg(ap, method);
  }
  int types[8] = {0};
  // Reads at most seven types and stops at a zero. They are fetched as long, so callers must pass
  // them, and the closing zero, with that type.
  for (int i = 0; i < 7; i++) {
    int t = (int)va_arg(ap, long);
    if (!t) break;
    types[i] = t;
  }
  va_end(ap);
  class_addmethod(c, registered, name, types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
  std::lock_guard<std::mutex> g(s_methods_lock);
  s_methods[{c, sym(name)}] = {real, pre, post};
  return QOR_ERR_NONE;
}

void parameter_get_methods(t_object *x, t_symbol *name, t_qor_int mode, method *real, method *pre, method *post) {
  if (real) *real = nullptr;
  if (pre) *pre = nullptr;
  if (post) *post = nullptr;
  Recorded r;
  t_class *c = object_class(x);
  // A message without its own entry falls back to the one for "anything". If neither exists, the
  // three outputs stay null and the wrappers call nothing.
  if (!c || (!find_recorded(c, name, &r) && !find_recorded(c, sym("anything"), &r))) return;
  if (real) *real = r.real;
  if (!mode) return;
  if (pre) *pre = r.pre;
  if (post) *post = r.post;
}

t_qor_err parameter_default_bang(t_object *x) {
  method real;
  parameter_get_methods(x, sym("bang"), 0, &real, nullptr, nullptr);
  if (real) ((bang_method)(void *)real)(x);
  return QOR_ERR_NONE;
}

// The result of pre replaces n for all later steps: if pre turns 200 into 127, the real method
// gets 127 and "valueof" is set to 127. A post method takes the place of that write, so it must
// store the value itself if it is to be kept.
t_qor_err parameter_default_int(t_object *x, t_qor_int n) {
  bool mode = mode_on(x);
  method real, pre, post;
  parameter_get_methods(x, sym("int"), mode, &real, &pre, &post);
  if (mode && pre) n = ((int_method)(void *)pre)(x, n);
  if (real) ((int_method)(void *)real)(x, n);
  if (!mode) return QOR_ERR_NONE;
  if (post) {
    ((int_method)(void *)post)(x, n);
  } else {
    t_atom a;
    atom_setlong(&a, n);
    set_valueof(x, 1, &a);
  }
  return QOR_ERR_NONE;
}

t_qor_err parameter_default_float(t_object *x, double f) {
  bool mode = mode_on(x);
  method real, pre, post;
  parameter_get_methods(x, sym("float"), mode, &real, &pre, &post);
  if (mode && pre) f = ((float_method)(void *)pre)(x, f);
  if (real) ((float_method)(void *)real)(x, f);
  if (!mode) return QOR_ERR_NONE;
  if (post) {
    ((float_method)(void *)post)(x, f);
  } else {
    t_atom a;
    // The stored value is narrowed to single precision, while the real method got the full double:
    // 0.1 is stored as about 0.1000000015.
    atom_setfloat(&a, (float)f);
    set_valueof(x, 1, &a);
  }
  return QOR_ERR_NONE;
}

t_qor_err parameter_default_anything(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  bool mode = mode_on(x);
  method real, pre, post;
  parameter_get_methods(x, s, mode, &real, &pre, &post);
  // Unlike the int and float wrappers, no result is taken from pre, so it can affect the real
  // method's arguments only by changing av in place.
  if (mode && pre) ((any_method)(void *)pre)(x, s, ac, av);
  if (real) ((any_method)(void *)real)(x, s, ac, av);
  if (!mode) return QOR_ERR_NONE;
  if (post) ((any_method)(void *)post)(x, s, ac, av);
  else parameter_default_anything_post(x, s, ac, av);
  return QOR_ERR_NONE;
}

void parameter_default_anything_post(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (s == sym("list")) {
    set_valueof(x, ac, av);
    return;
  }
  // Other messages keep their selector as the first atom: "set 3 4" arrives with ac 2 and is
  // stored as the three atoms set, 3, 4. The buffer is freed right after the write.
  t_atom *all = (t_atom *)sysmem_newptr(sizeof(t_atom) * (size_t)(ac + 1));
  if (!all) return;
  atom_setsym(all, s);
  if (ac > 0 && av) memcpy(all + 1, av, sizeof(t_atom) * (size_t)ac);
  set_valueof(x, ac + 1, all);
  sysmem_freeptr(all);
}

void object_parameter_alloc(t_object *x) {
  t_qor_int type = PARAM_TYPE_BLOB;
  if (auto *p = (t_qor_int *)class_extra_lookup(object_class(x), sym("paramtype"))) type = *p;
  object_parameter_init(x, type);
}

t_qor_err object_parameter_init(t_object *x, t_qor_int type) {
  if (!object_obex_get(x)) {
    object_error(x, "%s: missing obex! cannot install parameter", object_classname(x)->s_name);
    return QOR_ERR_GENERIC;
  }
  t_object *have = nullptr;
  if (!object_obex_lookup(x, sym("_parameter"), &have) && have) return QOR_ERR_NONE;
  t_dictionary *d = object_parameter_do_dictionary_process(x, (t_dictionary *)sym("#D")->s_thing);
  if (!d && !(d = dictionary_new())) return QOR_ERR_OUT_OF_MEM;
  // A type saved with the box wins; the class's type only fills the gap.
  if (!dictionary_hasentry(d, sym("parameter_type"))) dictionary_appendlong(d, sym("parameter_type"), type);
  if ((object_class(x)->c_flags & QOR_CLASS_PARAMETER) && !dictionary_hasentry(d, sym("parameter_type_enable")))
    dictionary_appendlong(d, sym("parameter_type_enable"), 2);
  object_obex_store(x, sym("_parameter_dictionary"), (t_object *)d);
  return QOR_ERR_NONE;
}

t_dictionary *object_parameter_do_dictionary_process(t_object *x, t_dictionary *box) {
  if (!x || !box) return nullptr;
  t_symbol *ps_valueof = sym("valueof");
  t_object *saved = nullptr;
  // Removed even when no parameter settings are found below, so a later pass over the box's
  // attributes does not meet "valueof" there.
  if (!dictionary_getdictionary(box, sym("saved_object_attributes"), &saved) && saved)
    dictionary_deleteentry((t_dictionary *)saved, ps_valueof);
  else
    dictionary_deleteentry(box, ps_valueof);
  t_object *attrattrs = nullptr, *sub = nullptr;
  if (dictionary_getdictionary(box, sym("saved_attribute_attributes"), &attrattrs) || !attrattrs) return nullptr;
  if (dictionary_getdictionary((t_dictionary *)attrattrs, ps_valueof, &sub) || !sub) return nullptr;
  // The caller owns this clone and may delete its entries without removing them from the box's
  // dictionary.
  t_dictionary *copy = dictionary_clone((t_dictionary *)sub);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  t_symbol *ps_speedlim = sym("parameter_speedlim");
  if (!dictionary_getatoms((t_dictionary *)sub, ps_speedlim, &n, &av) && n > 0 && atom_gettype(av) == A_INT &&
      atom_getlong(av) == 0) {
    dictionary_deleteentry((t_dictionary *)sub, ps_speedlim);
    dictionary_appendfloat((t_dictionary *)sub, ps_speedlim, 1.0);
  }
  return copy;
}

t_qor_err object_parameter_dictionary_process(t_object *x, t_dictionary *d) {
  attr_dictionary_process(x, d);
  return QOR_ERR_NONE;
}

t_param_object *object_parameter_lookup(t_object *owner, t_qor_int create) {
  if (t_param_object *r = object_parameter_getrecord(owner)) return r;
  if (!create) return nullptr;
  auto *x = (t_param_object *)object_new(sym("nobox"), sym("param_object"), owner);
  if (!x) {
    object_error(owner, "%s: could not create parameter object", object_classname(owner)->s_name);
    return nullptr;
  }
  t_symbol *ps_dict = sym("_parameter_dictionary");
  t_object *dobj = nullptr;
  if (!object_obex_lookup(owner, ps_dict, &dobj) && dobj) {
    auto *d = (t_dictionary *)dobj;
    // These keys are applied first, in this order, so the type is set before the range. Range
    // values become floats and the others integers: a saved minimum of 0 is set as 0.0. Each key
    // is then deleted so that the pass over the remaining keys does not apply it again.
    for (const char *key : {"parameter_linknames", "parameter_type", "parameter_mmin", "parameter_mmax"}) {
      t_qor_int n = 0;
      t_atom *av = nullptr;
      if (!dictionary_getatoms(d, sym(key), &n, &av) && n > 0) {
        t_atom a = *av;
        if (strstr(key, "mm")) atom_setfloat(&a, atom_getfloat(av));
        else atom_setlong(&a, atom_getlong(av));
        object_attr_setvalueof(x, sym(key), 1, &a);
      }
      dictionary_deleteentry(d, sym(key));
    }
    t_qor_int kc = 0;
    t_symbol **kv = nullptr;
    if (!dictionary_getkeys_ordered(d, &kc, &kv) && kv) {
      for (t_qor_int i = 0; i < kc; i++) dictionary_getattribute(d, kv[i], kv[i], (t_object *)x);
      dictionary_freekeys(d, kc, kv);
    }
    // The obex must give up the dictionary before it is freed, or it would keep a dangling
    // pointer. The saved settings are thus used once.
    object_obex_chuck(owner, ps_dict);
    object_free(d);
  } else {
    t_atom a;
    atom_setlong(&a, PARAM_TYPE_BLOB);
    object_attr_setvalueof(x, sym("parameter_type"), 1, &a);
  }
  object_attach_byptr_register(x, owner, sym("box"));
  object_obex_storeflags(owner, sym("_parameter"), (t_object *)x, 2);
  return x;
}

t_qor_err object_parameter_enable_get(t_object *owner, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (!ac || !av || atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  t_param_object *r = object_parameter_getrecord(owner);
  atom_setlong(*av, r ? r->enabled : 0);
  return QOR_ERR_NONE;
}

t_qor_err object_parameter_enable_set(t_object *owner, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int v = atom_getlong(av);
  // Switching off passes create as 0, so an object that never had a record does not get one just
  // to be disabled.
  t_param_object *r = object_parameter_lookup(owner, v != 0);
  if (!r) return QOR_ERR_NONE;
  r->enabled = v != 0;
  if (!v) {
    object_parameter_remove_dummy_attrs(owner);
    t_atom s;
    atom_setlong(&s, PARAM_STATE_INACTIVE);
    object_attr_setvalueof(r, sym("parameter_bogus"), 1, &s);
    object_parameter_free(owner);
    return QOR_ERR_NONE;
  }
  r->owner = owner;
  if (!object_attr_get(owner, sym("valueof"))) object_parameter_enable(owner, r);
  if (!object_attr_get(owner, sym("valueof"))) return QOR_ERR_GENERIC;
  // Attaches the owner to the record's notices only when coming from the inactive state, so
  // enabling twice does not attach twice.
  if (r->bogus == PARAM_STATE_INACTIVE) {
    object_attach_byptr_register(owner, r, sym("nobox"));
    r->bogus = PARAM_STATE_ACTIVE;
  }
  if (!r->initialized) {
    // Writing the name and type back through their attributes runs the setters, which reading the
    // fields alone would not do.
    object_attr_setvalueof(r->value_attr, sym("parameter_scriptname"), 0, nullptr);
    t_atom a;
    atom_setsym(&a, r->longname);
    object_attr_setvalueof(r->value_attr, sym("parameter_longname"), 1, &a);
    atom_setlong(&a, r->type);
    object_attr_setvalueof(r, sym("parameter_type"), 1, &a);
  }
  object_parameter_add_dummy_attrs(owner);
  return QOR_ERR_NONE;
}

// Takes down the value side only: the record is not freed, so its settings are there for the next
// enabling. The record's value_attr is cleared before the attribute is deleted, since it would
// otherwise point to freed memory; object_parameter_value_get then reports 0. A missing record or
// attribute is skipped.
t_qor_err object_parameter_free(t_object *owner) {
  t_param_object *r = object_parameter_getrecord(owner);
  if (r) {
    object_detach_byptr(owner, r);
    r->value_attr = nullptr;
  }
  if (t_object *va = object_attr_get(owner, sym("valueof"))) {
    object_detach_byptr(owner, va);
    object_deleteattr(owner, sym("valueof"));
  }
  return QOR_ERR_NONE;
}
