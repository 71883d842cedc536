// The dictionary and dictionary_entry classes, creation and teardown.
#include "core/objects/dictionary.h"

#include <atomic>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/container_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/owned_value_private.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

using qor_containers::as_method;

namespace qor_dictionary {

namespace {

std::atomic<t_class *> s_dictionary_class{nullptr};
// Not tested by make_class_once, which looks only at s_dictionary_class; it relies on being stored
// before that one.
std::atomic<t_class *> s_entry_class{nullptr};
std::recursive_mutex s_class_mutex;
// Published as the debug counter "dictionary_instances" once a debug-counter
// object exists; counted meanwhile.
std::atomic<t_qor_int> s_instances{0};

// The last four calls drop their result: they only enter the names in the symbol table, and
// nothing here needs the pointers.
symbols make_symbols() {
  symbols s;
  s.atomarray = gensym("atomarray");
  s.dictionary = gensym("dictionary");
  s.string = gensym("string");
  s.getptr = gensym("getptr");
  s.question = gensym("?");
  s.attr_offset_array = gensym("attr_offset_array");
  s.style = gensym("style");
  s.onoff = gensym("onoff");
  s.rgba = gensym("rgba");
  gensym("dictionary_instances");
  gensym("prototype");
  gensym("getatoms");
  gensym("copyatoms");
  return s;
}

// Direct calls pass words only: the float comes by pointer.
t_qor_err append_float_message(t_dictionary *d, t_symbol *key, double *value) {
  // A null pointer gives the generic error and stores nothing.
  return value ? dictionary_appendfloat(d, key, *value) : QOR_ERR_GENERIC;
}

// Runs under s_class_mutex, through make_class_once. Both classes are made, given their messages
// and registered before either pointer is published, so other threads never see a half-built
// class.
void make_classes() {
  syms();
  t_class *ec = class_new("dictionary_entry", nullptr, as_method(entry_free), sizeof(t_dictionary_entry), nullptr, 0);
  t_class *c = class_new("dictionary", as_method(dictionary_new), as_method(dictionary_free), sizeof(t_dictionary),
                         nullptr, 0);
  // Neither pointer is published when one class is missing, so the next dictionary_initclass call
  // tries again.
  if (!c || !ec) return;
  ec->c_flags |= QOR_CLASS_UNZEROED | QOR_CLASS_POOLED;  // the storing functions set every field
  c->c_flags |= QOR_CLASS_POOLED;
  struct message {
    method fn;
    const char *name;
  };
  const message messages[] = {
      {as_method(dictionary_appendlong), "appendlong"},
      {as_method(append_float_message), "appendfloat"},
      {as_method(dictionary_appendsym), "appendsym"},
      {as_method(dictionary_appendatom), "appendatom"},
      {as_method(dictionary_appendattribute), "appendattribute"},
      {as_method(dictionary_appendatoms), "appendatoms"},
      {as_method(dictionary_appendatomarray), "appendatomarray"},
      {as_method(dictionary_appenddictionary), "appenddictionary"},
      {as_method(dictionary_getlong), "getlong"},
      {as_method(dictionary_getfloat), "getfloat"},
      {as_method(dictionary_getsym), "getsym"},
      {as_method(dictionary_getatom), "getatom"},
      {as_method(dictionary_getattribute), "getattribute"},
      {as_method(dictionary_getatoms), "getatoms"},
      {as_method(dictionary_copyatoms), "copyatoms"},
      {as_method(dictionary_getatomarray), "getatomarray"},
      {as_method(dictionary_getdictionary), "getdictionary"},
      {as_method(dictionary_getentrycount), "getentrycount"},
      {as_method(dictionary_getkeys), "getkeys"},
      {as_method(dictionary_getkeys_ordered), "getorderedkeys"},
      {as_method(dictionary_freekeys), "freekeys"},
      {as_method(dictionary_deleteentry), "deleteentry"},
      {as_method(dictionary_clear), "clear"},
      {as_method(dictionary_funall), "funall"},
      {as_method(dictionary_clone), "object_clone"},
      {as_method(dictionary_clone), "newcopy"},
      {as_method(dictionary_copyunique), "copyunique"},
      {as_method(dictionary_readonly), "readonly"},
      {as_method(dictionary_serializeblob), "serializeblob"},
      {as_method(dictionary_deserializeblob), "deserializeblob"},
  };
  // A_CANT declares no argument types, so a caller must pass exactly the parameters the C function
  // takes.
  for (const auto &m : messages) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  const message entry_messages[] = {
      {as_method(dictionary_entry_getkey), "getkey"},
      {as_method(dictionary_entry_getvalue), "getvalue"},
      {as_method(dictionary_entry_getvalues), "getvalues"},
  };
  for (const auto &m : entry_messages) class_addmethod(ec, m.fn, m.name, A_CANT, 0);
  t_symbol *nobox = gensym("nobox");
  class_register(nobox, c);
  class_register(nobox, ec);
  // The entry class goes first because the dictionary class is the sign that both are ready. A
  // thread whose acquire load sees the dictionary class skips the mutex and must then find the
  // entry class too.
  s_entry_class.store(ec, std::memory_order_release);
  s_dictionary_class.store(c, std::memory_order_release);
}

}  // namespace

// The entry class's free method. An object value is freed only if the entry owns it; a borrowed
// one is left alone. Resetting the value to A_NOTHING means a repeated call finds no object to
// free.
void entry_free(t_dictionary_entry *e) {
  if (e->value.a_type == A_OBJ && e->value.a_w.w_obj && owns_value(e)) owned_value_free(e->value.a_w.w_obj);
  e->value.a_type = A_NOTHING;
  e->value.a_w.w_obj = nullptr;
}

const symbols &syms() {
  static const symbols s = make_symbols();
  return s;
}

// The pointer is checked with is_object before its class name is read. A null atom, an atom of
// another type, an invalid object or one of another class all give null.
t_object *object_of_class(const t_atom *a, t_symbol *classname) {
  if (!a || a->a_type != A_OBJ || !qor_containers::is_object(a->a_w.w_obj)) return nullptr;
  return object_classname(a->a_w.w_obj) == classname ? a->a_w.w_obj : nullptr;
}

// Turns string objects into plain atoms in place, either the value itself or the direct elements
// of an atomarray value. Elements that are themselves atomarrays are not descended into.
void convert_strings(t_dictionary_entry *e) {
  if (atomisstring(&e->value)) {
    // Ownership is passed along because the atom stops referring to the string object here.
    // Elements of an atomarray follow that array's own ATOMARRAY_FLAG_FREECHILDREN flag instead of
    // the entry's.
    string_toatom(&e->value, owns_value(e));
    return;
  }
  t_object *o = object_of_class(&e->value, syms().atomarray);
  if (!o) return;
  auto *a = reinterpret_cast<t_atomarray *>(o);
  bool changed = false;
  for (t_qor_int i = 0; i < a->ac; i++)
    if (string_toatom(a->av + i, (a->flags & ATOMARRAY_FLAG_FREECHILDREN) ? 1 : 0)) changed = true;
  // Needed only when an element was rewritten: an array of three numbers leaves changed false and
  // is not reset.
  if (changed) atomarray_reset64(a);
}

}  // namespace qor_dictionary

using namespace qor_dictionary;

// ---- Classes -----------------------------------------------------------------

void dictionary_initclass(void) {
  qor_containers::make_class_once(s_dictionary_class, s_class_mutex, make_classes);
}

// Makes the classes on first use, so callers need no set-up call; null if they could not be made.
t_class *dictionary_class(void) {
  dictionary_initclass();
  return s_dictionary_class.load(std::memory_order_acquire);
}

t_class *dictionary_entry_class(void) {
  dictionary_initclass();
  return s_entry_class.load(std::memory_order_acquire);
}

// Relaxed order is enough because the count guards no other data; under concurrent creation it is
// only a momentary figure.
t_qor_int dictionary_instancecount(void) { return s_instances.load(std::memory_order_relaxed); }

// ---- Creation and teardown ---------------------------------------------------

t_dictionary *dictionary_new(void) {
  // Counted only once the allocation has succeeded, so each increment pairs with the decrement in
  // dictionary_free.
  t_class *c = dictionary_class();
  auto *d = c ? static_cast<t_dictionary *>(object_alloc(c)) : nullptr;
  if (!d) return nullptr;
  s_instances.fetch_add(1, std::memory_order_relaxed);
  return d;
}

// The dictionary class's free method: it drops the entries and the count but does not release the
// record itself.
void dictionary_free(t_dictionary *d) {
  if (!d) return;
  clear_entries(d);
  s_instances.fetch_sub(1, std::memory_order_relaxed);
}

t_qor_err dictionary_clear(t_dictionary *d) {
  if (!d) return QOR_ERR_GENERIC;
  clear_entries(d);
  // Clearing also lifts the read-only state, so a dictionary that was read-only accepts entries
  // again afterwards.
  d->readonly = 0;
  return QOR_ERR_NONE;
}

t_qor_err dictionary_readonly(t_dictionary *d, t_qor_int onoff) {
  if (!d) return QOR_ERR_GENERIC;
  // Any nonzero value is stored as 1, so passing 5 and passing 1 have the same effect.
  d->readonly = onoff ? 1 : 0;
  return QOR_ERR_NONE;
}
