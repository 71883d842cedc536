// Keys of dict and dictwrap: key paths, indexes, get, set, append, key lists
// and the names of all dictionaries.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "internals/dict_private.h"
#include "internals/dictobj.h"

namespace dict_impl {
namespace {

// Indexes into d_outlets, one outlet for each kind of answer.
enum { OUT_VALUES = 1, OUT_KEYS = 2, OUT_NAMES = 3 };

// Where a key argument leads: the dictionary holding the last key, the key
// and its index (-1 without one).
struct place {
  // Borrowed from the object's own tree of dictionaries, so whoever holds a place must not free
  // it.
  t_dictionary *dict = nullptr;
  t_symbol *key = nullptr;
  t_qor_int index = -1;
};

// Splits "name[12]" into the key and its index; any other text is the key.
void split_index(const std::string &last, bool with_index, place &p) {
  // For "pitch[12]" the bracket is at 5 and the size is 9, so the digits are the 2 characters from
  // 6, "12", and the key is "pitch". "pitch[]", "pitch[-1]" and "a[1][2]" fail the digit test and
  // are keys as they stand.
  const size_t open = last.find('[');
  if (with_index && !last.empty() && last.back() == ']' && open != std::string::npos) {
    const std::string digits = last.substr(open + 1, last.size() - open - 2);
    // At most 18 digits are taken, which fit a signed 64-bit integer, so strtoll cannot overflow.
    if (!digits.empty() && digits.size() < 19 && digits.find_first_not_of("0123456789") == std::string::npos) {
      p.key = gensym(last.substr(0, open).c_str());
      p.index = (t_qor_int)strtoll(digits.c_str(), nullptr, 10);
      return;
    }
  }
  p.key = gensym(last.c_str());
}

// Follows "a::b::c" from the object's dictionary; every component but the last
// must hold a dictionary (none is made on the way). errfmt names the failing
// component.
bool resolve(t_dict_object *x, t_symbol *arg, bool with_index, const char *errfmt, place &p) {
  if (!x->d_dictionary || !arg) return false;
  const size_t len = strlen(arg->s_name);
  if (len >= kTextChars) {
    object_error(&x->d_ob, "key path too long (%ld characters)", (long)len);
    return false;
  }
  std::string path(arg->s_name, len);
  t_dictionary *d = x->d_dictionary;
  size_t from = 0;
  // With "a::b::c" the separators are found at 1 and 4, which gives the parts "a" and "b" and
  // leaves from at 6, the start of "c". A text without "::" skips the loop and is looked up in the
  // object's own dictionary.
  for (size_t sep; (sep = path.find("::", from)) != std::string::npos; from = sep + 2) {
    const std::string part = path.substr(from, sep - from);
    t_object *sub = nullptr;
    if (dictionary_getdictionary(d, gensym(part.c_str()), &sub) != 0 || !is_dictionary(sub)) {
      object_error(&x->d_ob, errfmt, part.c_str());
      return false;
    }
    d = (t_dictionary *)sub;
  }
  // Only the last component can carry an index: in "a[0]::b" the first part is looked up as a
  // dictionary under the literal key "a[0]".
  p.dict = d;
  split_index(path.substr(from), with_index, p);
  return true;
}

const char *const kNoGet = "no dictionary named %s, cannot get value";
const char *const kNoSet = "no dictionary named %s, cannot set value";

bool plain_atom(const t_atom &a) { return a.a_type == A_INT || a.a_type == A_FLOAT || a.a_type == A_SYM; }

// Stores one value under the key by its type: objects that hold dictionaries
// are stored as deep copies, other objects are taken over.
bool store_one(t_dict_object *x, t_dictionary *d, t_symbol *key, t_atom *v) {
  if (plain_atom(*v)) return dictionary_appendatom(d, key, v) == 0;
  if (v->a_type == A_OBJ && v->a_w.w_obj) {
    t_object *o = (t_object *)v->a_w.w_obj;
    // The clone keeps the stored value independent of its source: later changes to one don't show
    // in the other. A wrapper without a dictionary makes the store fail.
    if (is_dictwrap(o) || is_dictionary(o)) {
      t_dictionary *src = is_dictwrap(o) ? ((t_dict_object *)o)->d_dictionary : (t_dictionary *)o;
      t_dictionary *copy = src ? dictionary_clone(src) : nullptr;
      return copy && dictionary_appenddictionary(d, key, (t_object *)copy) == 0;
    }
    return dictionary_appendobject(d, key, o) == 0;
  }
  object_error(&x->d_ob, "can't set key with this data type");
  return false;
}

// Sorted or in insertion order, as a new array.
t_qor_int copy_symbols(t_qor_int n, t_symbol **from, bool sorted, t_symbol ***out) {
  *out = nullptr;
  // With nothing to copy, or no memory, the result is 0 with a null array, so callers test the
  // count alone.
  if (n <= 0 || !from) return 0;
  *out = (t_symbol **)sysmem_newptr(sizeof(t_symbol *) * n);
  if (!*out) return 0;
  memcpy(*out, from, sizeof(t_symbol *) * n);
  if (sorted) symbolarray_sort(n, *out);
  return n;
}

bool is_unique_name(t_symbol *s) {
  const char *t = s->s_name;
  // Matches names of the form "u123456789", a u and exactly nine digits; "u12345678" is one digit
  // short and counts as an ordinary name.
  return strlen(t) == 10 && t[0] == 'u' && strspn(t + 1, "0123456789") == 9;
}

// A list leaves as one message: the first symbol is its selector.
void send_symbols(void *out, t_qor_int n, t_symbol **syms) {
  if (n <= 0 || !out) return;
  // The symbols a b c leave as the message a with the arguments b c. A single symbol leaves with
  // no arguments, and an empty list sends nothing.
  std::vector<t_atom> rest((size_t)n - 1);
  for (t_qor_int i = 1; i < n; i++) atom_setsym(&rest[i - 1], syms[i]);
  outlet_anything(out, syms[0], n - 1, rest.empty() ? nullptr : rest.data());
}

}  // namespace

t_qor_int keys_of(t_dictionary *d, bool sorted, t_symbol ***out) {
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  *out = nullptr;
  if (!d || dictionary_getkeys_ordered(d, &n, &keys) != 0) return 0;
  // The copy is taken before the dictionary's key array goes back through dictionary_freekeys. The
  // caller owns the copy and frees it with sysmem_freeptr.
  const t_qor_int got = copy_symbols(n, keys, sorted, out);
  if (keys) dictionary_freekeys(d, n, keys);
  return got;
}

t_qor_int names_of(bool all, t_symbol ***out) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  *out = nullptr;
  if (object_register_getnames(gensym("dictionary"), &n, &names) != 0 || n <= 0) {
    sysmem_freeptr(names);
    return 0;
  }
  t_qor_int kept = 0;
  // Filters in place: kept never passes i, so no name is overwritten before it has been read. From
  // foo, u123456789, bar the first two slots become foo and bar, and the sorted copy holds bar,
  // foo.
  for (t_qor_int i = 0; i < n; i++)
    if (all || !is_unique_name(names[i])) names[kept++] = names[i];
  const t_qor_int got = copy_symbols(kept, names, true, out);
  sysmem_freeptr(names);
  return got;
}

void dict_getsize(t_dict_object *x, t_symbol *key) {
  place p;
  if (!resolve(x, key, false, kNoGet, p)) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // A missing last key counts as size 0 and is still reported, whereas a missing dictionary on the
  // way ends in resolve's error.
  if (dictionary_getatoms(p.dict, p.key, &n, &av) != 0) n = 0;
  t_atom a;
  atom_setlong(&a, n);
  outlet_anything(x->d_outlets[OUT_VALUES], key, 1, &a);
}

void dict_get(t_dict_object *x, t_symbol *key) {
  place p;
  if (!resolve(x, key, true, kNoGet, p)) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(p.dict, p.key, &n, &av) != 0 || n <= 0 || !av) return;
  // With the values 5 6 7 under a, "a[2]" moves av to the 7 and sends only that, under the full
  // text "a[2]"; index 3 is out of range. Without an index the whole list goes out.
  if (p.index >= 0) {
    if (p.index >= n) {
      object_error(&x->d_ob, "index out of range for key %s", key->s_name);
      return;
    }
    av += p.index;
    n = 1;
  }
  dictobj_outlet_atoms_prefix(x->d_outlets[OUT_VALUES], key, n, av);
}

namespace {

// Stores the values after argv[0] (the key argument) at the place.
void store_values(t_dict_object *x, const place &p, long argc, t_atom *argv) {
  // Callers have checked that argv[0] exists and is a symbol, so argc is at least 1 and nvalues at
  // least 0.
  t_symbol *arg = atom_getsym(argv);
  t_atom *values = argv + 1;
  const long nvalues = argc - 1;
  if (p.index >= 0) {
    // An index names one slot, so exactly one value must follow the key.
    if (argc != 2) {
      object_error(&x->d_ob, "wrong number of values for setting array member %s", arg->s_name);
      return;
    }
    t_qor_int n = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(p.dict, p.key, &n, &av) != 0 || n <= 0 || !av) return;
    if (p.index >= n) {
      object_error(&x->d_ob, "index out of range for key %s", arg->s_name);
      return;
    }
    t_object *arr = nullptr;
    // An entry may be held as an atomarray or directly as atoms, and each form needs its own way
    // of replacing a slot; the flag also decides below whether an object in the slot may be
    // replaced.
    const bool in_array =
        dictionary_entryisatomarray(p.dict, p.key) && dictionary_getatomarray(p.dict, p.key, &arr) == 0 && arr;
    // The entry's own single object is not replaced in place: its key would
    // hold a dangling owner.
    if (!plain_atom(values[0]) || (!in_array && av[p.index].a_type == A_OBJ)) {
      object_error(&x->d_ob, "can't set key with this data type");
      return;
    }
    if (in_array) {
      t_atomarray *a = (t_atomarray *)arr;
      // The old atom is fetched before the slot is overwritten, because afterwards its object
      // could no longer be reached to be freed.
      t_atom old;
      atomarray_getindex(a, p.index, &old);
      atomarray_setindex(a, p.index, values);
      // An array that owns its objects frees the one replaced.
      if (old.a_type == A_OBJ && old.a_w.w_obj && (atomarray_getflags(a) & ATOMARRAY_FLAG_FREECHILDREN))
        object_free(old.a_w.w_obj);
    } else {
      av[p.index] = values[0];  // the entry's own atom, replaced in place
    }
  } else if (nvalues == 0) {
    // A key without values still gets an entry, holding the empty symbol; dict_append counts such
    // an entry as empty and replaces it.
    dictionary_appendsym(p.dict, p.key, gensym(""));
  } else if (nvalues == 1) {
    // A refused value has already posted its error or left the entry unset, so no change is
    // announced.
    if (!store_one(x, p.dict, p.key, values)) return;
  } else {
    t_dictionary *named = nullptr;
    // "k dictionary foo" stores a clone of the registered dictionary foo under k. If no such
    // dictionary is found, the two words are stored as ordinary values.
    if (atom_gettype(values) == A_SYM && atom_getsym(values) == gensym("dictionary") &&
        atom_gettype(values + 1) == A_SYM)
      named = dictobj_findregistered_clone(atom_getsym(values + 1));
    if (named)
      dictionary_appenddictionary(p.dict, p.key, (t_object *)named);
    else
      dictionary_appendatoms(p.dict, p.key, nvalues, values);
  }
  // The notification comes from the dictionary that holds the key, which for a path is the nested
  // one and not the object's own.
  notify_modified(p.dict);
}

}  // namespace

void dict_set(t_dict_object *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->d_dictionary || argc <= 0 || !argv) return;
  if (atom_gettype(argv) != A_SYM) {
    object_error(&x->d_ob, "can't set key with this data type");
    return;
  }
  place p;
  if (resolve(x, atom_getsym(argv), true, kNoSet, p)) store_values(x, p, argc, argv);
}

void dict_append(t_dict_object *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->d_dictionary || argc <= 0 || !argv || atom_gettype(argv) != A_SYM) return;
  t_symbol *key = atom_getsym(argv);
  t_dictionary *d = x->d_dictionary;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // Three cases count as empty: no entry, an entry without atoms, and a lone empty symbol. The
  // last keeps the placeholder from ending up as the first element of the list.
  const bool empty = dictionary_getatoms(d, key, &n, &av) != 0 || n <= 0 ||
                     (n == 1 && av[0].a_type == A_SYM && av[0].a_w.w_sym == gensym(""));
  if (empty || argc == 1) {
    // The key as it is: append knows no paths or indexes.
    place p;
    p.dict = d;
    p.key = key;
    // An empty entry is simply set, with the index left at -1. A key alone on a filled entry has
    // nothing to add and changes nothing.
    if (empty) store_values(x, p, argc, argv);
    return;
  }
  t_object *arr = nullptr;
  // An existing array grows in place, which leaves its flags and earlier elements untouched.
  if (dictionary_entryisatomarray(d, key) && dictionary_getatomarray(d, key, &arr) == 0 && arr) {
    atomarray_appendatoms((t_atomarray *)arr, argc - 1, argv + 1);
  } else {
    // Old values come first: an entry of 1 with 2 3 appended becomes the array 1 2 3.
    std::vector<t_atom> all(av, av + n);
    all.insert(all.end(), argv + 1, argv + argc);
    t_atomarray *grown = atomarray_new((t_qor_int)all.size(), all.data());
    // Nothing has been changed yet at this point, so the old entry survives a failed allocation.
    if (!grown) return;
    // An object among the old atoms moves into the array, which then owns it.
    bool moved = false;
    for (t_qor_int i = 0; i < n; i++) moved = moved || av[i].a_type == A_OBJ;
    if (moved) {
      atomarray_flags(grown, ATOMARRAY_FLAG_FREECHILDREN);
      // The entry is taken out without freeing its value; replacing it through the append below
      // would free an object that the new array already holds.
      dictionary_chuckentry(d, key);
    }
    dictionary_appendatomarray(d, key, (t_object *)grown);
  }
  notify_modified(d);
}

void dict_getkeys(t_dict_object *x, t_qor_int sorted) {
  t_symbol **keys = nullptr;
  const t_qor_int n = keys_of(x->d_dictionary, sorted != 0, &keys);
  send_symbols(x->d_outlets[OUT_KEYS], n, keys);
  sysmem_freeptr(keys);
}

void dict_getnames(t_dict_object *x, t_qor_int all) {
  t_symbol **names = nullptr;
  const t_qor_int n = names_of(all != 0, &names);
  send_symbols(x->d_outlets[OUT_NAMES], n, names);
  sysmem_freeptr(names);
}

// Several values come back as a new atomarray, a single dictionary as a new dictwrap, and any
// other single value as the atom itself. Paths are followed, but "a[2]" is taken as a literal key.
t_qor_err wrap_get(t_dict_object *x, t_symbol *key, t_atom *rv) {
  place p;
  if (!resolve(x, key, false, kNoGet, p)) return QOR_ERR_GENERIC;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(p.dict, p.key, &n, &av) != 0 || n <= 0 || !av) return QOR_ERR_GENERIC;
  if (!rv) return QOR_ERR_GENERIC;
  if (n > 1) {
    t_atomarray *arr = atomarray_new(n, av);
    if (!arr) return QOR_ERR_GENERIC;
    atom_setobj(rv, arr);
    return QOR_ERR_NONE;
  }
  t_atom one = av[0];
  if (one.a_type == A_OBJ && is_dictionary((t_object *)one.a_w.w_obj)) {
    auto *w = (t_dict_object *)object_new_typed(gensym("nobox"), gensym("dictwrap"), 0, nullptr);
    if (!w) return QOR_ERR_GENERIC;
    // The wrapper's own dictionary is filled from the stored one, so the caller gets a separate
    // object and the entry stays in its parent.
    replace_contents(w->d_dictionary, (t_dictionary *)one.a_w.w_obj);
    atom_setobj(rv, w);
    return QOR_ERR_NONE;
  }
  // Works on the local copy, so the atom stored in the dictionary keeps its form.
  dictobj_atom_safety(&one);
  *rv = one;
  return QOR_ERR_NONE;
}

}  // namespace dict_impl
