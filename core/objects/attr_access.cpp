// Finding an object's attributes, getting and setting their values, and the
// attribute messages of message dispatch and direct calls.
#include "core/objects/attr_access.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_private.h"
#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/dispatch.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

// Builds the table on the first call and hands out the same one afterwards. The initialisers are
// matched to the struct's fields by position, so a new symbol must take the same place here as in
// attr_access_symbols.
const attr_access_symbols &attr_access_sym() {
  static const attr_access_symbols s = {
      gensym("getname"),        gensym("gettype"),        gensym("getmethod"),
      gensym("usercanget"),     gensym("usercanset"),     gensym("get"),
      gensym("set"),            gensym("attributes"),     gensym("methods"),
      gensym("dumpout"),        gensym("attr_modified"),  gensym("attr_added"),
      gensym("attr_deleted"),   gensym("attr_get"),       gensym("attr_gettarget"),
      gensym("attr_getnames"),  gensym("object_clone"),   gensym("getvalueof"),
      gensym("setvalueof"),     gensym("getvalueof_ext"), gensym("setvalueof_ext"),
      gensym("sticky_method"),  gensym("all"),            gensym("newobj"),
      gensym("decorator"),      gensym("attribute"),      gensym("attr_offset"),
      gensym("attr_offset_array"), gensym("attribute_threadspecific")};
  return s;
}

namespace {

// The kernel's attribute classes answer their questions by direct call.
bool kernel_attr(t_object *a) {
  // Goes by the name of the object's class. Symbols are unique per string, so comparing pointers
  // is enough. An attribute object of any other class is questioned by message.
  const attr_access_symbols &s = attr_access_sym();
  t_class *c = object_class(a);
  t_symbol *n = c ? c->c_sym : nullptr;
  return n == s.attribute || n == s.attr_offset || n == s.attr_offset_array || n == s.attribute_threadspecific;
}

// Cached in a hook slot when the class has no such method.
const method kNoHook = (method)(intptr_t)-1;

// A class hook, looked up once and cached in the class record.
method class_hook(t_class *c, method *slot, t_symbol *selector) {
  // The slot has three states: null means not searched yet, kNoHook means searched without
  // success, and anything else is the method. Threads that race here each search the same class
  // and store what they find. While the slot holds a value the class is not searched again, so a
  // hook method has to be in the class before the first look-up.
  method m = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!m) {
    t_messlist *e = class_fastmess(c, selector);
    m = e && e->m_fun ? e->m_fun : kNoHook;
    __atomic_store_n(slot, m, __ATOMIC_RELEASE);
  }
  return m == kNoHook ? nullptr : m;
}

// Tests o_messlist before asking for the class, so a null object or one without a message list
// ends here.
bool has_class(const t_object *x) { return x && x->o_messlist && object_class((void *)x); }

// The attribute a selector names and whether it reads ("get" + name).
t_symbol *selector_attrname(t_symbol *s, t_qor_int *isget) {
  // The prefix alone decides: "getsize" gives the name "size" with *isget 1, and "size" gives
  // itself with 0. A bare "get" gives the empty symbol as the name.
  if (!strncmp(s->s_name, "get", 3)) {
    *isget = 1;
    return gensym(s->s_name + 3);
  }
  *isget = 0;
  return s;
}

// *attrout is filled as soon as there is an attribute, even when that attribute has no function.
// Callers must therefore judge success by the returned method.
method attr_function(t_object *attr, t_qor_int isget, void **attrout) {
  if (!attr) return nullptr;
  if (attrout) *attrout = attr;
  return attr_access_fn(attr, isget != 0);
}

// Where get and set run: the object, or the object in an object box that
// lacks the attribute. Null when neither has it.
t_object *find_attr(t_object *x, t_symbol *name, t_object **owner, bool *boxed) {
  *boxed = false;
  *owner = x;
  // The object's own attribute comes first, so a box hides one of the same name in the object it
  // holds.
  t_object *a = object_attr_get(x, name);
  if (a) return a;
  t_object *inner = attr_access_boxed(x);
  if (!inner) return nullptr;
  a = object_attr_get(inner, name);
  if (a) {
    *owner = inner;
    *boxed = true;
  }
  return a;
}

// Reads the attribute and hands it to the object's "dumpout" method.
t_qor_err dump_attr(t_object *x, t_symbol *name) {
  const attr_access_symbols &s = attr_access_sym();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The zero count and null atoms make the getter allocate the result, which is why each way out
  // of this function frees av.
  t_qor_err err = object_attr_getvalueof(x, name, &ac, &av);
  if (err != QOR_ERR_NONE) {
    sysmem_freeptr(av);
    return err;
  }
  // The atoms are freed right after this call, so a "dumpout" method must copy whatever it wants
  // to keep.
  object_method(x, s.dumpout, name, (intptr_t)ac, av);
  sysmem_freeptr(av);
  return QOR_ERR_NONE;
}

}  // namespace

// ---- Questions put to attribute objects -------------------------------------

t_symbol *attr_access_name(t_object *attr) {
  // Differs from attr_getname on null: the answer here is null, not the empty symbol.
  if (!attr) return nullptr;
  if (kernel_attr(attr)) return attr_getname(attr);
  return (t_symbol *)object_method(attr, attr_access_sym().getname);
}

// For the kernel classes the answer is the filter wrapper when a filter is installed, so callers
// that run the returned method get the filtering without doing anything for it.
method attr_access_fn(t_object *attr, bool get) {
  if (!attr) return nullptr;
  const attr_access_symbols &s = attr_access_sym();
  if (kernel_attr(attr)) return attr_getmethod(attr, get ? s.get : s.set);
  return (method)object_method(attr, s.getmethod, get ? s.get : s.set);
}

bool attr_access_usercan(t_object *attr, bool get) {
  if (!attr) return false;
  if (kernel_attr(attr)) return (get ? attr_usercanget(attr) : attr_usercanset(attr)) != 0;
  const attr_access_symbols &s = attr_access_sym();
  return object_method(attr, get ? s.usercanget : s.usercanset) != nullptr;
}

t_hashtab *attr_access_instance_table(t_object *x) {
  t_obex_record *r = object_obex_record(x);
  return r ? r->attributes : nullptr;
}

t_object *attr_access_instance_attr(t_object *x, t_symbol *name) {
  t_object *a = nullptr;
  t_hashtab *local = attr_access_instance_table(x);
  return local && hashtab_lookup(local, name, &a) == QOR_ERR_NONE ? a : nullptr;
}

// Only objects of class "newobj" are passed to the hook; for others the answer is null.
t_object *attr_access_boxed(t_object *x) {
  if (!object_classname_compare(x, attr_access_sym().newobj)) return nullptr;
  return objhook_box_getobject(x);
}

// ---- Finding attributes ------------------------------------------------------

t_object *object_attr_get(void *xv, t_symbol *attrname) {
  t_object *x = (t_object *)xv;
  if (!has_class(x)) return nullptr;
  // The object's own table is searched before the class, so a local copy made by
  // object_attr_enforcelocal wins over the class attribute it was copied from. The class's
  // "attr_get" method is asked last, when both tables have missed.
  t_object *a = attr_access_instance_attr(x, attrname);
  if (a) return a;
  t_class *c = object_class(x);
  a = class_attr_get(c, attrname);
  if (a) return a;
  method hook = class_hook(c, &c->c_attr_gethas, attr_access_sym().attr_get);
  return hook ? dispatch_call<t_object *>(hook, x, attrname) : nullptr;
}

// True means *found is final, either the attribute or null for certainly absent. False means that
// only the class's "attr_get" method could tell; it is not called here, and the caller has to go
// through object_attr_get.
bool attr_access_tabled(t_object *x, t_symbol *name, t_object **found) {
  *found = nullptr;
  if (!has_class(x)) return true;
  if ((*found = attr_access_instance_attr(x, name))) return true;
  t_class *c = object_class(x);
  if ((*found = class_attr_get(c, name))) return true;
  return !class_hook(c, &c->c_attr_gethas, attr_access_sym().attr_get);
}

void *object_attr_gettarget(void *xv, t_symbol *attrname) {
  t_object *x = (t_object *)xv;
  if (!has_class(x)) return x;
  t_class *c = object_class(x);
  // The slot names are easily confused: c_attr_get caches the "attr_gettarget" method, while
  // c_attr_gethas caches "attr_get". Swapping them would call a hook for the wrong question.
  method hook = class_hook(c, &c->c_attr_get, attr_access_sym().attr_gettarget);
  return hook ? dispatch_call(hook, x, attrname) : x;
}

bool attr_access_readfield(t_object *x, t_object *attr, t_atom *a) {
  t_qor_int offset = 0;
  t_symbol *type = nullptr;
  // The field is read at x + offset without running a getter, which is right only when the value
  // lives in x itself. On false the atom is untouched and the caller must use the ordinary getter.
  if (!x || !attr_offset_plainfield(attr, &offset, &type) || !attr_access_targets_self(x)) return false;
  attr_load(attr_kind_of(type), (const char *)x + offset, a);
  return true;
}

bool attr_access_targets_self(t_object *x) {
  if (!has_class(x)) return true;
  t_class *c = object_class(x);
  return !class_hook(c, &c->c_attr_get, attr_access_sym().attr_gettarget);
}

method class_attr_method(t_class *c, t_symbol *methodname, void **attr, t_qor_int *get) {
  if (!c || !methodname || (c->c_flags & QOR_CLASS_NOATTRS)) return nullptr;
  // The class attribute the selector names (or none), and whether it reads.
  void *found = nullptr;
  intptr_t isget = 0;
  if (!qor_class::cache_find(c, CLASS_CACHE_ATTR, methodname, &found, &isget)) {
    // The generation is read before the look-up. If the class changes in between, the result is
    // stored under the older number and not passed off as belonging to the newer state. Misses are
    // stored too, as a null attribute.
    const uint32_t generation = class_cache_generation(c);
    t_qor_int reads = 0;
    found = class_attr_get(c, selector_attrname(methodname, &reads));
    isget = reads;
    class_cache_store(c, CLASS_CACHE_ATTR, methodname, generation, found, isget);
  }
  // Only the attribute is cached, not its function, so a replaced setter or a newly installed
  // filter takes effect on the next call.
  method m = attr_function((t_object *)found, (t_qor_int)isget, attr);
  if (m && get) *get = (t_qor_int)isget;
  return m;
}

method object_attr_method(void *xv, t_symbol *methodname, void **attr, t_qor_int *get) {
  t_object *x = (t_object *)xv;
  if (!has_class(x) || !methodname) return nullptr;
  t_class *c = object_class(x);
  if (c->c_flags & QOR_CLASS_NOATTRS) return nullptr;
  // The class attribute is tried first here and the object's own table second, the reverse of
  // object_attr_get. The own table thus serves selectors for which the class yields no method.
  method m = class_attr_method(c, methodname, attr, get);
  if (m) return m;
  t_hashtab *local = attr_access_instance_table(x);
  if (!local) return nullptr;
  t_qor_int isget = 0;
  t_symbol *name = selector_attrname(methodname, &isget);
  t_object *a = nullptr;
  hashtab_lookup(local, name, &a);
  m = attr_function(a, isget, attr);
  if (m && get) *get = isget;
  return m;
}

t_qor_err object_attr_getnames(void *xv, t_qor_int *argc, t_symbol ***argv) {
  t_object *x = (t_object *)xv;
  if (!argc || !argv) return QOR_ERR_INVALID_PTR;
  if (!has_class(x)) return QOR_ERR_INVALID_PTR;
  t_class *c = object_class(x);
  // Success, but *argc and *argv are left as they were, so callers should set them to 0 and null
  // beforehand.
  if (c->c_flags & QOR_CLASS_NOATTRS) return QOR_ERR_NONE;
  method hook = class_hook(c, &c->c_attr_getnames, attr_access_sym().attr_getnames);
  // A class with its own "attr_getnames" method supplies the whole list; nothing is merged in from
  // the tables.
  if (hook) return dispatch_call<t_qor_err, t_object *, t_qor_int *, t_symbol ***>(hook, x, argc, argv);

  *argc = 0;
  *argv = nullptr;
  t_qor_int nc = 0, nl = 0;
  t_symbol **cv = nullptr, **lv = nullptr;
  if (c->c_attributes) hashtab_getkeys(c->c_attributes, &nc, &cv);
  t_hashtab *local = attr_access_instance_table(x);
  if (local) hashtab_getkeys(local, &nl, &lv);
  // Without attributes of its own, the object passes on the class's key array as it is. In either
  // case the caller owns the array.
  if (!nl) {
    sysmem_freeptr(lv);
    *argc = cv ? nc : 0;
    *argv = cv;
    return QOR_ERR_NONE;
  }
  // Room for the worst case, in which no name is in both tables. With class names a, b, c and own
  // names b, d, five slots are allocated and four used, because the loop below skips b.
  t_symbol **all = (t_symbol **)sysmem_newptr(sizeof(t_symbol *) * (size_t)(nc + nl));
  if (!all) {
    sysmem_freeptr(cv);
    sysmem_freeptr(lv);
    return QOR_ERR_OUT_OF_MEM;
  }
  t_qor_int n = 0;
  for (t_qor_int i = 0; i < nc; i++) all[n++] = cv[i];
  for (t_qor_int i = 0; i < nl; i++)
    if (!class_attr_get(c, lv[i])) all[n++] = lv[i];
  sysmem_freeptr(cv);
  sysmem_freeptr(lv);
  *argc = n;
  *argv = all;
  return QOR_ERR_NONE;
}

t_qor_int object_attr_usercanget(void *x, t_symbol *attrname) {
  return attr_access_usercan(object_attr_get(x, attrname), true) ? 1 : 0;
}

t_qor_int object_attr_usercanset(void *x, t_symbol *attrname) {
  return attr_access_usercan(object_attr_get(x, attrname), false) ? 1 : 0;
}

// Compares symbol pointers, not text.
t_qor_int attr_symcompare(void *attr, t_symbol *name) {
  return attr && attr_access_name((t_object *)attr) == name;
}

// ---- Getting and setting values ----------------------------------------------

t_qor_err object_attr_getvalueof(void *xv, t_symbol *attrname, t_qor_int *argc, t_atom **argv) {
  t_object *x = (t_object *)xv;
  if (!x) return QOR_ERR_GENERIC;
  if (!argc || !argv) return QOR_ERR_INVALID_PTR;
  t_object *owner;
  bool boxed;
  t_object *a = find_attr(x, attrname, &owner, &boxed);
  // A missing attribute arrives here as null and comes back as QOR_ERR_GENERIC. The owner is
  // passed instead of x, so that for a boxed object the target is worked out from the object that
  // has the attribute.
  return attr_access_getvalue(owner, a, attrname, argc, argv);
}

t_qor_err attr_access_getvalue(t_object *x, t_object *attr, t_symbol *name, t_qor_int *argc, t_atom **argv) {
  method get = attr_access_fn(attr, true);
  if (!get) return QOR_ERR_GENERIC;
  // The getter runs on the target, which may be another object than x. The user-access flags are
  // not consulted on this path; object_attr_message_entry tests them for messages.
  void *target = object_attr_gettarget(x, name);
  return dispatch_call<t_qor_err>(get, (t_object *)target, attr, argc, argv);
}

namespace {

// Runs the setter of a, found by find_attr on owner (x, or the object x
// boxes), and tells x and the setter's target that it changed.
t_qor_err set_found(t_object *x, t_object *owner, bool boxed, t_object *a, t_symbol *attrname, t_qor_int argc,
                    t_atom *argv) {
  method set = attr_access_fn(a, false);
  if (!set) return QOR_ERR_GENERIC;
  t_object *target = (t_object *)object_attr_gettarget(owner, attrname);
  t_qor_err err = dispatch_call<t_qor_err>(set, target, a, argc, argv);
  t_symbol *modified = attr_access_sym().attr_modified;
  // Sent whatever the setter answered; the error only goes back to the caller.
  object_notify(x, modified, a);
  // A redirected target is told as well, unless the attribute was found through a box, where only
  // the box is notified. The null test is needed because the "attr_gettarget" method's answer is
  // used unchecked.
  if (!boxed && target && target != x) object_notify(target, modified, a);
  return err;
}

}  // namespace

t_qor_err object_attr_setvalueof(void *xv, t_symbol *attrname, t_qor_int argc, t_atom *argv) {
  t_object *x = (t_object *)xv;
  if (!x) return QOR_ERR_GENERIC;
  t_object *owner;
  bool boxed;
  t_object *a = find_attr(x, attrname, &owner, &boxed);
  return set_found(x, owner, boxed, a, attrname, argc, argv);
}

t_qor_err attr_access_setvalue(t_object *x, t_object *attr, t_symbol *name, t_qor_int argc, t_atom *argv) {
  // For callers that already hold the attribute: no look-up takes place, and x counts as the
  // owner.
  return set_found(x, x, false, attr, name, argc, argv);
}

t_qor_err object_attr_touch(void *x, t_symbol *attrname) {
  t_object *a = object_attr_get(x, attrname);
  if (!a) return QOR_ERR_GENERIC;
  // Announces a change without running the setter, for a value that was altered by other means.
  object_notify(x, attr_access_sym().attr_modified, a);
  return QOR_ERR_NONE;
}

t_qor_err object_attr_touch_parse(void *x, char *attrnames) {
  if (!x || !attrnames) return QOR_ERR_INVALID_PTR;
  // The loop below reads this array and not av, so it relies on the parser filling the storage it
  // is given. Atoms that are not symbols are skipped, and names without an attribute have no
  // effect.
  t_atom names[256];
  t_atom *av = names;
  t_qor_int ac = 256;
  atom_setparse(&ac, &av, attrnames);
  for (t_qor_int i = 0; i < ac; i++)
    if (names[i].a_type == A_SYM) object_attr_touch(x, names[i].a_w.w_sym);
  return QOR_ERR_NONE;
}

// ---- Attribute messages ------------------------------------------------------

t_qor_err object_attr_getdump(void *xv, t_symbol *s, t_qor_int argc, t_atom *argv) {
  t_object *x = (t_object *)xv;
  if (!x || !s) return QOR_ERR_INVALID_PTR;
  method dumpout = object_getmethod(x, attr_access_sym().dumpout);
  // Checked before reading, so the getter does not run when nobody would receive the value. A
  // method_false entry counts as having no "dumpout".
  if (!dumpout || dumpout == QOR_METHOD(method_false)) return QOR_ERR_NONE;
  t_qor_int isget = 0;
  return dump_attr(x, selector_attrname(s, &isget));
}

t_qor_err object_attr_dumpout(void *xv, t_symbol *s, t_qor_int argc, t_atom *argv) {
  t_object *x = (t_object *)xv;
  // Stricter than object_attr_getdump: "getsize" dumps "size", while "size" and a bare "get" are
  // errors.
  if (!x || !s || strlen(s->s_name) <= 3 || strncmp(s->s_name, "get", 3)) return QOR_ERR_GENERIC;
  return dump_attr(x, gensym(s->s_name + 3));
}

t_qor_err class_dumpout_wrap(t_class *c) {
  if (!c || !c->c_attributes) return QOR_ERR_GENERIC;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  hashtab_getkeys(c->c_attributes, &n, &names);
  for (t_qor_int i = 0; i < n; i++) {
    // Covers the attributes that are in the class table now and that users may read. Ones added
    // later get no "get" message from this call, so it belongs after the attributes have been
    // added.
    if (!attr_access_usercan(class_attr_get(c, names[i]), true)) continue;
    char selector[2048];
    snprintf(selector, sizeof(selector), "get%s", names[i]->s_name);
    // All these selectors share one method, which recovers the attribute's name from the selector
    // it is called with.
    class_addmethod(c, QOR_METHOD(object_attr_dumpout), selector, A_GIMME, 0);
  }
  sysmem_freeptr(names);
  return QOR_ERR_NONE;
}

// Null has two meanings, told apart by *refused: 0 when the selector names no usable attribute, 1
// when the attribute exists but its flags keep users out.
t_messlist *object_attr_message_entry(t_object *x, t_symbol *s, t_qor_int *refused) {
  if (refused) *refused = 0;
  void *attr = nullptr;
  t_qor_int isget = 0;
  if (!object_attr_method(x, s, &attr, &isget)) return nullptr;
  if (attr_access_usercan((t_object *)attr, isget != 0)) return isget ? &g_mess_attr_getdump : &g_mess_attr_setvalueof;
  if (refused) *refused = 1;
  return nullptr;
}

method object_attr_directmethod(t_object *x, t_symbol *s) { return object_attr_method(x, s, nullptr, nullptr); }

t_qor_int object_attr_directcall(t_object *x, t_symbol *s, const intptr_t *words, void **result) {
  void *attr = nullptr;
  t_qor_int isget = 0;
  method fn = object_attr_method(x, s, &attr, &isget);
  // 0 tells the caller that the selector is not an attribute's; *result is then unchanged.
  if (!fn) return 0;
  intptr_t all[1 + DISPATCH_DIRECT_WORDS];
  all[0] = (intptr_t)x;
  all[1] = (intptr_t)attr;
  // The object and the attribute take the first two slots, so one word fewer than
  // DISPATCH_DIRECT_WORDS is copied. If that were 8, the array would have 9 slots and 7 words
  // would fill slots 2 to 8. The caller's array must hold at least that many.
  memcpy(all + 2, words, sizeof(intptr_t) * (DISPATCH_DIRECT_WORDS - 1));
  void *r = dispatch_direct(fn, all);
  // A setter called directly bypasses set_found, so the change is announced here; reads announce
  // nothing.
  if (!isget) object_notify(x, attr_access_sym().attr_modified, attr);
  if (result) *result = r;
  return 1;
}
