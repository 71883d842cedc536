// Reading dictionary entries, keys and walks.
#include <cstdio>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

using namespace qor_dictionary;

namespace {

// The entry, its strings converted; null when absent.
t_dictionary_entry *find_converted(t_dictionary *d, t_symbol *key) {
  t_dictionary_entry *e = find(d, key);
  if (e) convert_strings(e);
  return e;
}

// The atoms an entry stands for: an atom array's atoms or the entry's own atom.
void entry_atoms(t_dictionary_entry *e, t_qor_int *argc, t_atom **argv) {
  // Unless the value is an atom array, argv points at the atom inside the entry, not at a copy, so
  // it must not be used after the entry is freed.
  t_object *o = object_of_class(&e->value, syms().atomarray);
  if (o) {
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), argc, argv);
    return;
  }
  *argc = 1;
  *argv = &e->value;
}

t_qor_err get_object_of_class(t_dictionary *d, t_symbol *key, t_object **value, t_symbol *classname) {
  // An absent key or a value that is no object ends here, before an atom is built for the class
  // test.
  t_qor_err err = dictionary_getobject(d, key, value);
  if (err != QOR_ERR_NONE) return err;
  t_atom a;
  atom_setobj(&a, *value);
  return object_of_class(&a, classname) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

// Uses find, not find_converted, so asking about an entry does not change a string value in it.
t_qor_int entry_holds(t_dictionary *d, t_symbol *key, t_symbol *classname) {
  t_dictionary_entry *e = find(d, key);
  return e && object_of_class(&e->value, classname) ? 1 : 0;
}

const char *dollar_text(t_qor_int n) {
  static const char *const texts[] = {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"};
  // An n outside 0 to 9 reads as $0, which keeps the index inside the table: 3 gives $3, 12 gives
  // $0.
  return texts[n >= 0 && n < 10 ? n : 0];
}

}  // namespace

// Converting changes the stored entry, not just the copy handed out: afterwards a string value is
// a symbol in the dictionary too. The long, float, symbol and object getters are built on this and
// share the effect.
t_qor_err dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value) {
  t_dictionary_entry *e = find_converted(d, key);
  if (!e || !value) return QOR_ERR_GENERIC;
  *value = e->value;
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getlong(t_dictionary *d, t_symbol *key, t_qor_int *value) {
  t_atom a;
  if (!value || dictionary_getatom(d, key, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  *value = atom_getlong(&a);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value) {
  t_atom a;
  if (!value || dictionary_getatom(d, key, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  *value = atom_getfloat(&a);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value) {
  t_atom a;
  if (!value || dictionary_getatom(d, key, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  // A value of another kind gives ? along with the error, while an absent key leaves *value
  // untouched. dictionary_getdefsym puts its default in place of both.
  if (a.a_type != A_SYM) {
    *value = syms().question;
    return QOR_ERR_GENERIC;
  }
  *value = a.a_w.w_sym;
  return QOR_ERR_NONE;
}

// A string value has already become a symbol when its type is tested here, so it gives an error.
t_qor_err dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value) {
  t_atom a;
  if (!value || dictionary_getatom(d, key, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  *value = a.a_w.w_obj;
  return a.a_type == A_OBJ ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_object **value) {
  return get_object_of_class(d, key, value, syms().dictionary);
}

t_qor_err dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_object **value) {
  return get_object_of_class(d, key, value, syms().atomarray);
}

// Reads the entry unconverted, so a string object gives its own text and stays a string. Numbers
// and other objects give ? with QOR_ERR_NONE; only an absent key or a null value pointer is an
// error.
t_qor_err dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value) {
  t_dictionary_entry *e = find(d, key);
  if (!e || !value) return QOR_ERR_GENERIC;
  const t_atom &a = e->value;
  switch (a.a_type) {
    case A_SYM: *value = a.a_w.w_sym ? a.a_w.w_sym->s_name : ""; break;
    case A_SEMI: *value = ";"; break;
    case A_COMMA: *value = ","; break;
    case A_DOLLAR: *value = dollar_text(a.a_w.w_long); break;
    case A_DOLLSYM: {
      // Symbols live as long as the program: their text can be handed out.
      char name[2048];
      // A symbol foo gives $foo. A name longer than 2046 characters is cut, as the $ and the final
      // zero need room too.
      std::snprintf(name, sizeof name, "$%s", a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
      *value = gensym(name)->s_name;
      break;
    }
    default:
      if (atomisstring(&a)) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(a.a_w.w_obj));
        *value = text ? text : "";
      } else {
        *value = syms().question->s_name;
      }
      break;
  }
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getatoms_ext(t_dictionary *d, t_symbol *key, t_qor_int convert, t_qor_int *argc,
                                  t_atom **argv) {
  if (!argc || !argv) return QOR_ERR_GENERIC;
  // With convert 0, string objects stay in the entry and come back as object atoms.
  t_dictionary_entry *e = convert ? find_converted(d, key) : find(d, key);
  if (!e) return QOR_ERR_GENERIC;
  entry_atoms(e, argc, argv);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv) {
  return dictionary_getatoms_ext(d, key, 1, argc, argv);
}

t_qor_err dictionary_copyatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv) {
  t_qor_int n = 0;
  t_atom *stored = nullptr;
  if (!argc || !argv || dictionary_getatoms(d, key, &n, &stored) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  return copyatoms(n, stored, argc, argv);
}

// ---- Defaults ------------------------------------------------------------------

t_qor_err dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_qor_int *value, t_qor_int def) {
  // def stands in for an absent key, not for a value of the wrong kind, since dictionary_getlong
  // reports no error for that. The float version works the same way.
  t_qor_err err = dictionary_getlong(d, key, value);
  if (err != QOR_ERR_NONE && value) *value = def;
  return err;
}

t_qor_err dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def) {
  t_qor_err err = dictionary_getfloat(d, key, value);
  if (err != QOR_ERR_NONE && value) *value = def;
  return err;
}

t_qor_err dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def) {
  t_qor_err err = dictionary_getsym(d, key, value);
  if (err != QOR_ERR_NONE && value) *value = def;
  return err;
}

t_qor_err dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, t_atom *def) {
  t_qor_err err = dictionary_getatom(d, key, value);
  if (err != QOR_ERR_NONE && value && def) *value = *def;
  return err;
}

t_qor_err dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value, char *def) {
  // The default getters convert string values, this one included.
  find_converted(d, key);
  t_qor_err err = dictionary_getstring(d, key, value);
  // Reached only for an absent key: a stored number gives ? without an error, so def does not
  // replace it.
  if (err != QOR_ERR_NONE && value) *value = def;
  return err;
}

t_qor_err dictionary_getdefatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv, t_atom *def) {
  if (!argc || !argv) return QOR_ERR_GENERIC;
  t_qor_int n = 0;
  t_atom *stored = nullptr;
  // On failure *argc is left alone, so the caller must put the length of def there before the
  // call.
  t_qor_err err = dictionary_getatoms(d, key, &n, &stored);
  if (err == QOR_ERR_NONE) {
    *argc = n;
    *argv = stored;
  } else {
    *argv = def;
  }
  return err;
}

t_qor_err dictionary_copydefatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv, t_atom *def) {
  return dictionary_getdefatoms(d, key, argc, argv, def);
}

// ---- Questions -----------------------------------------------------------------

t_qor_int dictionary_hasentry(t_dictionary *d, t_symbol *key) { return find(d, key) ? 1 : 0; }

t_qor_int dictionary_entryisdictionary(t_dictionary *d, t_symbol *key) {
  return entry_holds(d, key, syms().dictionary);
}

t_qor_int dictionary_entryisatomarray(t_dictionary *d, t_symbol *key) {
  return entry_holds(d, key, syms().atomarray);
}

// Turns 0 once a converting getter has read the entry, because the value is a symbol from then on.
t_qor_int dictionary_entryisstring(t_dictionary *d, t_symbol *key) {
  t_dictionary_entry *e = find(d, key);
  return e && atomisstring(&e->value) ? 1 : 0;
}

// Reads the count without taking a lock; the relaxed load gives a whole number but no ordering
// with other threads' changes to the entries.
t_qor_int dictionary_getentrycount(t_dictionary *d) { return d ? __atomic_load_n(&d->count, __ATOMIC_RELAXED) : 0; }

// ---- Keys and walks ------------------------------------------------------------

t_qor_err dictionary_getkeys(t_dictionary *d, t_qor_int *numkeys, t_symbol ***keys) {
  // The keys come in hash slot order here, and in key order from dictionary_getkeys_ordered. An
  // empty dictionary still succeeds, with a null block.
  if (!d || !numkeys || !keys) return QOR_ERR_GENERIC;
  *keys = qor_dictionary::keys(d, true, numkeys);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getkeys_ordered(t_dictionary *d, t_qor_int *numkeys, t_symbol ***keys) {
  if (!d || !numkeys || !keys) return QOR_ERR_GENERIC;
  *keys = qor_dictionary::keys(d, false, numkeys);
  return QOR_ERR_NONE;
}

// Frees the block of pointers alone; the symbols themselves stay.
void dictionary_freekeys(t_dictionary *d, t_qor_int numkeys, t_symbol **keys) { sysmem_freeptr(keys); }

void dictionary_funall(t_dictionary *d, t_llfn fn, void *arg) {
  walk(d, fn, arg);
}

t_symbol *dictionary_entry_getkey(t_dictionary_entry *e) { return e ? e->key : nullptr; }

// Hands out the atom as stored, string objects included, whereas dictionary_entry_getvalues
// converts them first.
void dictionary_entry_getvalue(t_dictionary_entry *e, t_atom *value) {
  if (e && value) *value = e->value;
}

void dictionary_entry_getvalues(t_dictionary_entry *e, t_qor_int *argc, t_atom **argv) {
  if (!e || !argc || !argv) return;
  convert_strings(e);
  entry_atoms(e, argc, argv);
}
