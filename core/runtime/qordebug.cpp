// Debug counters published as attributes of the "qordebug" instance.
#include "core/runtime/qordebug.h"

#include <stdarg.h>
#include <stddef.h>

#include <atomic>
#include <mutex>

#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// The class is set up once per process. If class_new fails, the flag is still spent: s_class stays
// null and later calls do not try again.
std::once_flag s_class_once;
std::atomic<t_class *> s_class{nullptr};
std::atomic<t_qordebug *> s_qordebug_instance{nullptr};
// Recursive because the calls nest on one thread: qordebug_setatoms holds it while instance()
// takes it again, and so do qordebug_makeinstance and qordebug_new further in.
std::recursive_mutex s_lock;  // making the instance and adding its attributes

t_symbol *nobox() { return gensym("nobox"); }
t_symbol *bound_name() { return gensym("qordebug"); }

// The instance, made when there is none.
t_qordebug *instance() {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  if (!s_qordebug_instance.load()) qordebug_makeinstance();
  return s_qordebug_instance.load();
}

}  // namespace

void qordebug_initclass(void) {
  std::call_once(s_class_once, [] {
    t_class *c = class_new("qordebug", qor_method::as_method(qordebug_new), qor_method::as_method(qordebug_free),
                           (t_qor_int)sizeof(t_qordebug), nullptr, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_qordebug, obex));
    t_object *attr = attr_offset_new("enabledebug", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_qordebug, enabledebug));
    if (attr) class_addattr(c, attr);
    class_register(nobox(), c);
    // Stored last, so a thread that sees a class here sees one that is already registered and has
    // its "enabledebug" attribute.
    s_class.store(c);
  });
}

t_qordebug *qordebug_new(void) {
  qordebug_initclass();
  t_class *c = s_class.load();
  auto *x = c ? (t_qordebug *)object_alloc(c) : nullptr;
  if (!x) return nullptr;
  x->enabledebug = 0;
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  // The unique name keeps several instances from clashing in "nobox"; the fixed name "qordebug" is
  // bound to the newest one by the next line.
  object_register(nobox(), symbol_unique(), x);
  bound_name()->s_thing = (t_object *)x;
  s_qordebug_instance.store(x);
  return x;
}

// A freed instance is forgotten, so no counter reaches freed memory.
void qordebug_free(t_qordebug *x) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  t_qordebug *expected = x;
  // Forgets x only while it is the current instance. If A is made and then B, freeing A changes
  // nothing, and freeing B clears both the pointer and the binding. The binding is left alone when
  // something else has been bound to the name since.
  if (s_qordebug_instance.compare_exchange_strong(expected, nullptr) && bound_name()->s_thing == (t_object *)x)
    bound_name()->s_thing = nullptr;
}

void qordebug_makeinstance(void) {
  qordebug_initclass();
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  // The result is not kept, because the constructor stores the new instance in s_qordebug_instance
  // itself.
  if (!s_qordebug_instance.load()) object_new_typed(nobox(), bound_name(), 0, nullptr);
}

t_qor_int qordebug_isenabled(void) {
  t_qordebug *x = s_qordebug_instance.load();
  // Read without the lock, so callers can test it cheaply before they build any atoms.
  return x && __atomic_load_n(&x->enabledebug, __ATOMIC_RELAXED) ? 1 : 0;
}

// The class test comes first, so publishing does not set up the class by itself. Once the class
// exists, a missing instance is made here, but it starts with "enabledebug" 0, so that first call
// still returns an error.
t_qor_err qordebug_setatoms(const char *name, t_qor_int count, t_atom *atoms) {
  if (!s_class.load() || !name || !*name) return QOR_ERR_GENERIC;
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  t_qordebug *x = instance();
  if (!x || !qordebug_isenabled()) return QOR_ERR_GENERIC;
  t_symbol *attrname = gensym(name);
  // On first use the attribute is added with these atoms, and control then goes on to the same set
  // call that later uses reach directly.
  if (!object_attr_get(x, attrname)) {
    t_qor_err err = object_addattr_atoms((t_object *)x, name, gensym("atom"), 0, count, atoms);
    if (err) return err;
  }
  return object_attr_setvalueof(x, attrname, count, atoms);
}

// While disabled this returns before parsing and reports no error, unlike qordebug_setatoms, which
// returns one.
t_qor_err qordebug_setparse(const char *name, const char *text) {
  if (!qordebug_isenabled()) return QOR_ERR_NONE;
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  if (atom_setparse(&count, &atoms, text ? text : "")) return QOR_ERR_GENERIC;
  t_qor_err err = qordebug_setatoms(name, count, atoms);
  // The atom array belongs to this function and is freed whether or not the set succeeded.
  sysmem_freeptr(atoms);
  return err;
}

t_qor_err qordebug_setformat(const char *name, const char *format, ...) {
  if (!qordebug_isenabled()) return QOR_ERR_NONE;
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  va_list args;
  va_start(args, format);
  t_qor_err err = atom_setformat_va(&count, &atoms, format ? format : "", args);
  // Ends the argument list before the error test, so both ways out have passed it.
  va_end(args);
  if (err) return err;
  err = qordebug_setatoms(name, count, atoms);
  sysmem_freeptr(atoms);
  return err;
}
