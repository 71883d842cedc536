// The `defaults` class and its global instance, reading and setting an Object
// Default, and the defaults in force for one object.
#include <stdio.h>
#include <string.h>

#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "settings/defaults.h"
#include "settings/defaults_private.h"

using qor_method::as_method;

namespace {

// Builds the `defaults` class and its global instance on first request, then reads, writes and
// compares Object Defaults, which are attributes named by class and attribute together, such as
// newobj_fontsize. A lookup for an object tries the named defaults of the object or its patcher,
// then the global instance. A value is either plain atoms or one atom holding an atom array, which
// defaults_attr_get and defaults_attr_getvalueof unwrap into its elements. A write notifies with
// the old and new atoms before it stores, and defaults_setdefaultvalue uses such a change record
// to update a box. The class, the instance and the changed flag are shared state.
t_class *s_class = nullptr;
t_object *s_instance = nullptr;
bool s_changed = false;

void *defaults_new(void) { return object_alloc(s_class); }

// Answers of the inspector's questions.
void *inspector_title(t_object *, t_symbol **out) {
  if (out) *out = gensym("Object Defaults");
  return nullptr;
}
void *inspector_color(t_object *, t_jrgba *c) {
  if (c) *c = {0.9, 0.9, 0.9, 1.0};
  return nullptr;
}
void *inspector_rect(t_object *, double *rect) {
  if (rect) {
    // Just the last two slots are written; the first two keep what the caller put there.
    rect[2] = 500;
    rect[3] = 400;
  }
  return nullptr;
}
void *inspector_clueclass(t_object *, t_symbol **out) {
  if (out) *out = gensym("defaults");
  return nullptr;
}
void *inspector_tabheight(t_object *, t_qor_int *out) {
  if (out) *out = 30;
  return nullptr;
}
void *inspector_tabextras(t_object *, t_symbol **out) {
  if (out) *out = gensym("@scrollmode 1 @tabcolor 0.9 0.9 0.9 1.");
  return nullptr;
}
void *inspector_toolbarid(t_object *, t_symbol **out) {
  if (out) *out = gensym("defaultswindow");
  return nullptr;
}
void *inspector_customize(t_object *, t_object *inspector) {
  if (inspector) object_attr_setlong(inspector, gensym("name_width"), 240);
  return nullptr;
}
void *inspector_getcommontabname(t_object *, t_symbol **out) {
  if (out) *out = gensym("Patcher");
  return nullptr;
}
t_qor_int patcher_category_filter(t_object *, t_object *attr) {
  // Comparing pointers is enough here, because gensym gives the same symbol for equal names.
  return object_attr_getsym(attr, qor_defaults::syms().category) == qor_defaults::syms().patcher_category;
}
void *inspector_getcommontabfiltermethod(t_object *, method *out) {
  // The answer is the filter function itself, for the inspector to call on an attribute.
  if (out) *out = as_method(patcher_category_filter);
  return nullptr;
}
t_qor_int command_enable(t_object *, t_symbol *) { return 1; }
t_qor_err ignore_notify(t_object *, t_symbol *, t_symbol *, void *, void *) { return QOR_ERR_NONE; }

void make_class() {
  t_class *c = class_new("defaults", as_method(defaults_new), nullptr, sizeof(t_defaults), nullptr, 0);
  if (!c) return;
  class_addmethod(c, as_method(defaults_dumpclass), "dumpclass", A_SYM, A_DEFSYM, 0);
  class_addmethod(c, as_method(defaults_loadskin), "loadskin", A_GIMME, 0);
  class_addmethod(c, as_method(defaults_saveskin), "saveskin", A_GIMME, 0);
  class_addmethod(c, as_method(defaults_defaultdefaults), "defaultdefaults", A_GIMME, 0);
  class_addmethod(c, as_method(defaults_initnameddefault), "initnameddefault", A_CANT, 0);
  class_addmethod(c, as_method(defaults_createoverridenprototype), "createoverridenprototype", A_CANT, 0);
  class_addmethod(c, as_method(inspector_title), "inspector_title", A_CANT, 0);
  class_addmethod(c, as_method(inspector_color), "inspector_color", A_CANT, 0);
  class_addmethod(c, as_method(inspector_rect), "inspector_rect", A_CANT, 0);
  class_addmethod(c, as_method(inspector_clueclass), "inspector_clueclass", A_CANT, 0);
  class_addmethod(c, as_method(inspector_tabheight), "inspector_tabheight", A_CANT, 0);
  class_addmethod(c, as_method(inspector_tabextras), "inspector_tabextras", A_CANT, 0);
  class_addmethod(c, as_method(inspector_toolbarid), "inspector_toolbarid", A_CANT, 0);
  class_addmethod(c, as_method(inspector_customize), "inspector_customize", A_CANT, 0);
  class_addmethod(c, as_method(inspector_getcommontabname), "inspector_getcommontabname", A_CANT, 0);
  class_addmethod(c, as_method(inspector_getcommontabfiltermethod), "inspector_getcommontabfiltermethod", A_CANT, 0);
  class_addmethod(c, as_method(command_enable), "command_enable", A_CANT, 0);
  class_addmethod(c, as_method(ignore_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  // Stored last, so a failed class_new leaves s_class null and the next defaults_class call tries
  // again.
  s_class = c;
}

// The value's atoms, fetched into a new array (null and 0 when it has none).
void fetch_value(t_object *od, t_qor_int *n, t_atom **v) {
  *n = 0;
  *v = nullptr;
  // The count of 0 and null pointer set above ask for newly allocated atoms. A value whose first
  // atom is A_NOTHING counts as no value, so callers need to test just the count.
  if (object_attr_getvalueof(od, qor_defaults::syms().value, n, v) != QOR_ERR_NONE || *n < 1 || !*v ||
      (*v)[0].a_type == A_NOTHING) {
    sysmem_freeptr(*v);
    *n = 0;
    *v = nullptr;
  }
}

t_atomarray *array_in(t_qor_int n, t_atom *v) {
  // The count is tested first, so v is not read when there are no atoms. The result is the array
  // the atom refers to, not a copy, and it outlives the freeing of v.
  return n >= 1 && atomisatomarray(v) ? (t_atomarray *)atom_getobj(v) : nullptr;
}

bool same_atoms(t_qor_int ac, const t_atom *av, t_qor_int bc, const t_atom *bv) {
  // Differing counts settle it before any atom is read: 12 against 12 0 is unequal, while two
  // empty lists are equal.
  if (ac != bc) return false;
  for (t_qor_int i = 0; i < ac; i++)
    if (!atom_equal(av + i, bv + i)) return false;
  return true;
}

// The owner's named defaults: the object's own, else its patcher's.
t_object *named_defaults_of(t_object *x) {
  const qor_defaults::syms_t &s = qor_defaults::syms();
  t_object *d = nullptr;
  // A lookup returns 0 when it finds the key, hence the negation. An entry that is there but null
  // does not count, and the patcher is tried next.
  if (!object_obex_lookup(x, s.defaults, &d) && d) return d;
  t_object *patcher = nullptr;
  if (!object_obex_lookup(x, s.patcher_key, &patcher) && patcher && !object_obex_lookup(patcher, s.defaults, &d))
    return d;
  return nullptr;
}

}  // namespace

namespace qor_defaults {

const syms_t &syms() {
  // Built on the first call. The initialisers are positional, so their order must match the fields
  // of syms_t exactly; a name added in one place must be added at the same position in the other.
  static const syms_t s = {gensym("value"),        gensym("label"),       gensym("style"),
                           gensym("classname"),    gensym("attrname"),    gensym("enumvals"),
                           gensym("category"),     gensym("category_first"), gensym("defaults"),
                           gensym("#P"),           gensym("jpatcher"),    gensym("Patcher"),
                           gensym("newex"),        gensym("newobj"),      gensym(""),
                           gensym("defaultname"),  gensym("nodefaultname"), gensym("defaultvaluechanged"),
                           gensym("attributes"),   gensym("prototype")};
  return s;
}

t_symbol *joined_name(t_symbol *classname, t_symbol *attrname) {
  char name[1024];
  const size_t a = strlen(classname->s_name), b = strlen(attrname->s_name);
  // The 2 covers the underscore and the terminating zero: newobj and fontsize need 6 + 8 + 2 = 16
  // bytes. Names of up to 1022 characters together fit; longer pairs all get the same fallback
  // symbol instead of a truncated name.
  if (a + b + 2 > sizeof name) return gensym("");
  memcpy(name, classname->s_name, a);
  name[a] = '_';
  // The extra byte copied is the terminating zero of the attribute name.
  memcpy(name + a + 1, attrname->s_name, b + 1);
  return gensym(name);
}

t_symbol *category_for(t_symbol *classname, t_symbol *given) {
  if (given && given != syms().empty) return given;
  return classname == syms().jpatcher ? syms().patcher_category : classname;
}

t_hashtab *own_table(t_object *x) {
  t_object *table = nullptr;
  if (x) object_obex_lookup(x, syms().attributes, &table);
  return (t_hashtab *)table;
}

t_object *own_attribute(t_object *x, t_symbol *name) {
  t_hashtab *table = own_table(x);
  t_object *attr = nullptr;
  if (table) hashtab_lookup(table, name, &attr);
  return attr;
}

bool first_value(t_object *od, t_atom *out) {
  t_object *value = object_attr_get(od, syms().value);
  // The caller's atom is offered as a buffer with room for one. It may have been written even when
  // the answer is false, so its content counts only on true. For an array value the atom holds the
  // array, not its first element.
  t_qor_int n = 1;
  t_atom *p = out;
  return value && attr_get(value, od, &n, &p) == QOR_ERR_NONE && n >= 1 && out->a_type != A_NOTHING;
}

t_atom copied(const t_atom &a) {
  t_atom copy = a;
  // The plain copy above would share the array, and a change through one atom would show in the
  // other. Other objects in an atom stay shared.
  if (atomisatomarray(&a)) atom_setobj(&copy, atomarray_clone((t_atomarray *)atom_getobj(&a)));
  return copy;
}

void value_atoms(t_qor_int n, t_atom *v, t_qor_int *count, t_atom **atoms) {
  *count = n;
  *atoms = v;
  // For plain atoms the result is v itself, so v must not be freed while the result is in use.
  if (t_atomarray *arr = array_in(n, v)) atomarray_getatoms(arr, count, atoms);
}

// Set by defaults_attr_set when the global instance changes; it stays set until clear_changed.
void mark_changed() { s_changed = true; }
bool changed() { return s_changed; }
void clear_changed() { s_changed = false; }

}  // namespace qor_defaults

using namespace qor_defaults;

t_class *defaults_class(void) {
  if (!s_class) make_class();
  return s_class;
}

t_object *defaults_getinstance(void) {
  // s_instance is assigned at the very end, so a call that fails on the way returns null and a
  // later one starts again.
  if (s_instance) return s_instance;
  if (!defaults_class()) return nullptr;
  t_object *x = (t_object *)object_alloc(s_class);
  if (!x) return nullptr;
  x = (t_object *)object_register(gensym("nobox"), symbol_unique(), x);
  if (!x) return nullptr;
  // The instance is attached to itself; its "notify" method, ignore_notify, takes what arrives and
  // does nothing.
  object_attach_byptr(x, x);
  // Makes the instance reachable through the symbol's s_thing as well as through this function.
  gensym("defs")->s_thing = x;
  s_instance = x;
  return x;
}

t_qor_err defaults_attr_get(t_object *, t_object *attr, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  t_qor_int n = 0;
  t_atom *v = nullptr;
  fetch_value(attr, &n, &v);
  // Without a value the caller's count and pointer are left untouched.
  if (!n) return QOR_ERR_GENERIC;
  t_qor_err err;
  if (t_atomarray *arr = array_in(n, v)) {
    // The elements are delivered rather than the atom wrapping them. What is freed next is the
    // fetched wrapper, not the array, which still belongs to the default.
    err = atomarray_copyatoms(arr, ac, av);
    sysmem_freeptr(v);
  } else if (*ac && *av) {
    // A nonzero count with a pointer means the caller brought a buffer, so the fetched atoms are
    // copied and freed. Otherwise the fetched block itself is handed over and becomes the caller's
    // to free.
    err = copyatoms(n, v, ac, av);
    sysmem_freeptr(v);
  } else {
    *ac = n;
    *av = v;
    err = QOR_ERR_NONE;
  }
  return err;
}

t_qor_err defaults_attr_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_qor_int n = 0;
  t_atom *v = nullptr;
  fetch_value(attr, &n, &v);
  // A default that has no value yet is left alone, with no notification.
  if (!n) return QOR_ERR_NONE;
  t_atomarray *arr = array_in(n, v);
  t_defaults_change change = {x, 0, nullptr, object_attr_getsym(attr, syms().attrname),
                              object_attr_getsym(attr, syms().classname), ac, av, attr_getname(attr)};
  value_atoms(n, v, &change.oldcount, &change.oldatoms);
  // Sent before the store, while oldatoms still refers to the old value. Storing first would
  // overwrite the elements of an array value, and receivers could no longer compare against them.
  object_notify(x, syms().defaultvaluechanged, &change);
  if (arr)
    atomarray_setatoms(arr, ac, av);
  else
    object_attr_setvalueof(attr, syms().value, ac, av);
  // Freed last because, for a plain value, change.oldatoms is this same block.
  sysmem_freeptr(v);
  // Named defaults come through here too, but they do not mark the global ones as changed.
  if (x == s_instance) mark_changed();
  return QOR_ERR_NONE;
}

t_qor_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value) {
  if (!defaults || !classname || !attrname || !value) return QOR_ERR_GENERIC;
  // Both class names share one set of defaults: newex with fontsize looks up newobj_fontsize.
  if (classname == syms().newex) classname = syms().newobj;
  t_object *od = object_attr_get(defaults, joined_name(classname, attrname));
  return od && first_value(od, value) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err defaults_attr_getvalueof(t_object *x, t_symbol *attrname, t_qor_int *ac, t_atom **av,
                                   char *allocated) {
  if (allocated) *allocated = 0;
  if (!x || !attrname || !ac || !av) return QOR_ERR_GENERIC;
  t_symbol *name = joined_name(object_classname(x), attrname);
  t_object *owner = named_defaults_of(x);
  t_object *od = owner ? object_attr_get(owner, name) : nullptr;
  // The fallback depends on the attribute being absent, not its value: a named default without a
  // value ends in an error below. s_instance is read directly, so a query does not create the
  // instance.
  if (!od && s_instance) od = object_attr_get(s_instance, name);
  if (!od) return QOR_ERR_GENERIC;
  t_qor_int n = 0;
  t_atom *v = nullptr;
  fetch_value(od, &n, &v);
  if (!n) return QOR_ERR_GENERIC;
  if (t_atomarray *arr = array_in(n, v)) {
    // These atoms belong to the array, so allocated stays 0 and the caller must not free them. In
    // the plain case below the fetched block passes to the caller with allocated set to 1.
    atomarray_getatoms(arr, ac, av);
    sysmem_freeptr(v);
  } else {
    *ac = n;
    *av = v;
    if (allocated) *allocated = 1;
  }
  return QOR_ERR_NONE;
}

t_qor_int defaults_comparevalue(t_object *x, t_symbol *attrname) {
  t_qor_int dc = 0, cc = 0;
  t_atom *dv = nullptr, *cv = nullptr;
  char allocated = 0;
  if (defaults_attr_getvalueof(x, attrname, &dc, &dv, &allocated) != QOR_ERR_NONE) return 0;
  // The object's own value is fetched into a new block, which is freed whatever the outcome; the
  // default's atoms are freed just when flagged as allocated. No default at all has already
  // answered 0.
  bool same = object_attr_getvalueof(x, attrname, &cc, &cv) == QOR_ERR_NONE && same_atoms(cc, cv, dc, dv);
  sysmem_freeptr(cv);
  if (allocated) sysmem_freeptr(dv);
  return same;
}

t_qor_int defaults_comparecolor(t_object *x, t_symbol *attrname, const t_jrgba *colour) {
  t_qor_int dc = 0;
  t_atom *dv = nullptr;
  char allocated = 0;
  if (!colour || defaults_attr_getvalueof(x, attrname, &dc, &dv, &allocated) != QOR_ERR_NONE) return 0;
  // The test for four atoms comes first and guards the reads up to dv + 3. Each component is
  // narrowed from double to float and compared exactly, with no tolerance.
  bool same = dc == 4 && atom_getfloat(dv) == (float)colour->red && atom_getfloat(dv + 1) == (float)colour->green &&
              atom_getfloat(dv + 2) == (float)colour->blue && atom_getfloat(dv + 3) == (float)colour->alpha;
  if (allocated) sysmem_freeptr(dv);
  return same;
}

void defaults_setdefaultvalue(t_object *box, const t_defaults_change *change) {
  if (!box || !change || !change->attrname) return;
  t_qor_int n = 0;
  t_atom *v = nullptr;
  // A box follows the new default just while it still has the old one. When the default goes from
  // 12 to 14, a box at 12 becomes 14 and a box set to 18 keeps its 18.
  if (object_attr_getvalueof(box, change->attrname, &n, &v) == QOR_ERR_NONE &&
      same_atoms(n, v, change->oldcount, change->oldatoms))
    object_attr_setvalueof(box, change->attrname, change->newcount, change->newatoms);
  sysmem_freeptr(v);
}
