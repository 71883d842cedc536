// Registry functions and outlet helpers of named dictionaries.
#include "internals/dictobj.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atom_word_private.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps dictionaries findable by name in the "dictionary" namespace of the object registry and
// prepares atoms for outlets. Registering joins an existing holder or adds a new one, and lookups
// either retain the shared dictionary or copy it. On the way out, object pointers are replaced by
// symbols: a lone dictionary leaves as its registered name, other objects as placeholder text. A
// template check compares two dictionaries key by key.
t_symbol *dictionary_ns() {
  static t_symbol *const s = gensym("dictionary");
  return s;
}

bool is_dictionary(t_object *o) { return o && object_class(o) == dictionary_class(); }

}  // namespace

t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name) {
  if (!d) return nullptr;
  t_symbol *use = name ? *name : nullptr;
  if (!use || use == gensym("")) use = symbol_unique();
  // Written back before registering, so the caller knows the name in use even if registration
  // fails; dict_setname prints it in its error.
  if (name) *name = use;
  t_dictionary *held = (t_dictionary *)object_register(dictionary_ns(), use, d);
  // The name was taken: every holder shares the first dictionary.
  if (held && held != d) object_free(d);
  return held;
}

t_qor_err dictobj_unregister(t_dictionary *d) { return object_unregister(d); }

t_dictionary *dictobj_findregistered_retain(t_symbol *name) {
  if (!name) return nullptr;
  t_object *o = (t_object *)object_findregistered(dictionary_ns(), name);
  // The name may be held by an object of another class, which counts as not found.
  if (!is_dictionary(o)) return nullptr;
  // This hold belongs to the caller, who has to give it back with dictobj_release.
  object_retain(o);
  return (t_dictionary *)o;
}

t_dictionary *dictobj_findregistered_clone(t_symbol *name) {
  t_dictionary *d = dictobj_findregistered_retain(name);
  if (!d) return nullptr;
  // The hold taken by the lookup keeps the dictionary alive while it is copied, even if another
  // holder lets go meanwhile.
  t_dictionary *copy = (t_dictionary *)object_clone(d);
  dictobj_release(d);
  return copy;
}

t_qor_err dictobj_release(t_dictionary *d) { return d ? object_release((t_object *)d) : QOR_ERR_GENERIC; }

t_symbol *dictobj_namefromptr(t_dictionary *d) {
  if (!d) return nullptr;
  t_symbol *ns = nullptr, *name = nullptr;
  // An object registered in another namespace gets no name here, because a receiver could not find
  // it under "dictionary".
  if (object_findregisteredbyptr(&ns, &name, d) != QOR_ERR_NONE || ns != dictionary_ns()) return nullptr;
  return name;
}

t_qor_int dictobj_atom_safety(t_atom *a) {
  if (!a || a->a_type != A_OBJ) return 0;
  t_object *o = (t_object *)a->a_w.w_obj;
  static t_symbol *const dict_sym = gensym("<dictionary-object>");
  static t_symbol *const array_sym = gensym("<atomarray-object>");
  static t_symbol *const string_sym = gensym("<string-object>");
  static t_symbol *const other_sym = gensym("<other-object>");
  // Stays in force for a null pointer and for objects of other classes.
  t_symbol *safe = other_sym;
  if (is_dictionary(o)) {
    safe = dict_sym;
    if (t_symbol *name = dictobj_namefromptr((t_dictionary *)o)) {
      char text[256];
      // A dictionary registered as foo becomes "(dictionary:foo)"; an unregistered one keeps the
      // general symbol.
      snprintf(text, sizeof text, "(dictionary:%s)", name->s_name);
      safe = gensym(text);
    }
  } else if (o && object_class(o) == atomarray_class()) {
    safe = array_sym;
  } else if (o && object_class(o) == string_class()) {
    safe = string_sym;
  }
  // The atom is overwritten in place and its pointer is lost, so callers that need the original
  // must pass a copy.
  atom_setsym(a, safe);
  return 1;
}

void *outlet_atoms_prefix(void *out, t_symbol *prefix, t_qor_int argc, t_atom *argv) {
  if (!out) return nullptr;
  // With prefix foo and atoms 1 2 the message is "foo 1 2"; an empty prefix counts as none.
  if (prefix && prefix != gensym("")) return outlet_anything(out, prefix, argc, argv);
  return outlet_atoms(out, argc, argv);
}

void *dictobj_outlet_atoms_prefix(void *out, t_symbol *prefix, t_qor_int argc, t_atom *argv) {
  // An empty list may come with a null argv; a positive count may not.
  if (!out || argc < 0 || (argc && !argv)) return nullptr;
  if (argc == 1 && argv[0].a_type == A_OBJ && is_dictionary((t_object *)argv[0].a_w.w_obj)) {
    t_dictionary *d = (t_dictionary *)argv[0].a_w.w_obj;
    // Receivers run during the send and may drop their own holds, so this one keeps the dictionary
    // until the outlet call returns.
    object_retain((t_object *)d);
    t_symbol *name = dictobj_namefromptr(d);
    // A nameless dictionary is registered under a unique name first, since the name is all the
    // receiver gets to find it by.
    if (!name) {
      name = symbol_unique();
      object_register(dictionary_ns(), name, d);
    }
    t_atom pair[2];
    atom_setsym(&pair[0], gensym("dictionary"));
    atom_setsym(&pair[1], name);
    void *r = outlet_atoms_prefix(out, prefix, 2, pair);
    object_release((t_object *)d);
    return r;
  }
  // A lone null object sends nothing, whereas a null object within a longer list goes out as
  // "<other-object>".
  if (argc == 1 && argv[0].a_type == A_OBJ && !argv[0].a_w.w_obj) return nullptr;
  bool any_object = false;
  for (t_qor_int i = 0; i < argc && !any_object; i++) any_object = argv[i].a_type == A_OBJ;
  if (!any_object) return outlet_atoms_prefix(out, prefix, argc, argv);
  // The atoms may be a dictionary's own stored values, and dictobj_atom_safety overwrites what it
  // is given, so it works on a copy. Lists without objects were sent above without one.
  t_atom *copy = (t_atom *)sysmem_newptr(sizeof(t_atom) * argc);
  if (!copy) return nullptr;
  memcpy(copy, argv, sizeof(t_atom) * argc);
  for (t_qor_int i = 0; i < argc; i++) dictobj_atom_safety(&copy[i]);
  void *r = outlet_atoms_prefix(out, prefix, argc, copy);
  sysmem_freeptr(copy);
  return r;
}

void *dictobj_outlet_atoms(void *out, t_qor_int argc, t_atom *argv) {
  return dictobj_outlet_atoms_prefix(out, nullptr, argc, argv);
}

t_qor_int dictobj_validate(t_object *templ, t_object *candidate) {
  if (!is_dictionary(templ) || !is_dictionary(candidate)) return 0;
  t_dictionary *t = (t_dictionary *)templ, *c = (t_dictionary *)candidate;
  t_qor_int nkeys = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(t, &nkeys, &keys);
  static t_symbol *const any = gensym("*");
  t_qor_int ok = 1;
  for (t_qor_int k = 0; k < nkeys && ok; k++) {
    t_qor_int tc = 0, cc = 0;
    t_atom *tv = nullptr, *cv = nullptr;
    // A missing or empty key fails even where the template says "*", which accepts any value but
    // not the absence of one.
    if (dictionary_getatoms(c, keys[k], &cc, &cv) != QOR_ERR_NONE || cc < 1) {
      ok = 0;
      break;
    }
    dictionary_getatoms(t, keys[k], &tc, &tv);
    if (tc >= 1 && tv[0].a_type == A_SYM && tv[0].a_w.w_sym == any) continue;
    // The candidate may have more values but not fewer: for a template of 1 2, the values 1 2 3
    // pass and a single 1 fails. This also keeps cv[i] in range below.
    if (cc < tc) ok = 0;
    for (t_qor_int i = 0; i < tc && ok; i++)
      ok = qor_atoms::same_word(tv[i], cv[i]);
  }
  // Failures leave the loop rather than the function, so the key list is freed here in either
  // case. A template without keys accepts any dictionary.
  dictionary_freekeys(t, nkeys, keys);
  return ok;
}
