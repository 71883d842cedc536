// The dictionary: symbol keys to atom values, in key order. A new key goes
// to the end and a key stored again moves to the end. Structured values are
// objects held in atoms (a nested dictionary, an atom array, a string); the
// dictionary frees them with their entries unless an entry's flags hold the
// reference bit (1) or the data bit (2).
//
// Reading a value as an atom turns a string value into the symbol of its
// text in place (the string is freed): dictionary_getatom and everything
// built on it, dictionary_getatoms, dictionary_copyatoms, the default
// getters, dictionary_getattribute and dictionary_entry_getvalues convert;
// dictionary_getstring, dictionary_entry_getvalue, dictionary_getatoms_ext
// with convert 0 and dictionary_entryisstring do not.
//
// Every operation takes the dictionary's lock (none when read-only) for its
// own step; a sequence of operations is not atomic, so callers that share a
// dictionary between threads serialise their own access.
#pragma once

#include "core/objects/atomarray.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct mclass;
struct binbuf;

typedef struct dictionary_entry {
  t_object ob;
  t_symbol *key;
  t_atom value;
  t_qor_int flags;  // QOR_HOLD_REF / QOR_HOLD_DATA: the object value is not owned
  struct dictionary_entry *prev, *next;  // key order
  struct dictionary_entry *chain;        // the next entry in the same index bucket
  char dead;                             // removed during a walk: freed when the last walk ends
} t_dictionary_entry;

// The entries are linked in key order and the dictionary owns them. Keys are
// found through a bucket index once there are more than a few entries (a
// short dictionary is searched along its order).
typedef struct dictionary {
  t_object ob;
  t_dictionary_entry *first, *last;  // key order, dead entries included while walked
  t_dictionary_entry **buckets;      // key index (null while short)
  t_qor_int count;                 // live entries
  t_qor_int bucketmask;            // bucket count - 1
  t_qor_int walkers;               // walks in progress
  int32_t lockword;                  // spin lock (not taken when read-only)
  char readonly;
  uint64_t keybits;                  // a bit per key ever stored (clear: the key is absent)
} t_dictionary;

// Classes "dictionary" and "dictionary_entry" in "nobox"; also made on first use.
QOR_API void dictionary_initclass(void);
QOR_API struct mclass *dictionary_class(void);
QOR_API struct mclass *dictionary_entry_class(void);
// The number of existing dictionaries.
QOR_API t_qor_int dictionary_instancecount(void);

// ---- Creation and teardown ---------------------------------------------------
QOR_API t_dictionary *dictionary_new(void);
QOR_API void dictionary_free(t_dictionary *d);  // class destructor
// Frees the contents and starts anew (the read-only state is not kept). 0.
QOR_API t_qor_err dictionary_clear(t_dictionary *d);
// Read-only: no operation takes a lock. 0.
QOR_API t_qor_err dictionary_readonly(t_dictionary *d, t_qor_int onoff);

// ---- Storing: 0, or -1 ----------------------------------------------------------
QOR_API t_qor_err dictionary_appendatom_flags(t_dictionary *d, t_symbol *key, const t_atom *value,
                                              t_qor_int flags);
QOR_API t_qor_err dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value);
QOR_API t_qor_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_qor_int value);
QOR_API t_qor_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value);
QOR_API t_qor_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value);
QOR_API t_qor_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value);
QOR_API t_qor_err dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value,
                                                t_qor_int flags);
// -1 unless the object is a dictionary / an atom array.
QOR_API t_qor_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value);
QOR_API t_qor_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value);
// A new atom array of the atoms that frees their objects with itself;
// with the reference or data bit in flags the array does not free them.
QOR_API t_qor_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv);
QOR_API t_qor_err dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv,
                                               t_qor_int flags);
// A new string object holding a copy of text.
QOR_API t_qor_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *text);
// The atoms of a message buffer as a new atom array; -1 for an empty buffer.
QOR_API t_qor_err dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, struct binbuf *b);

// ---- Reading: 0, or -1 when the key is absent ---------------------------------------
QOR_API t_qor_err dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value);
QOR_API t_qor_err dictionary_getlong(t_dictionary *d, t_symbol *key, t_qor_int *value);
QOR_API t_qor_err dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value);
// Not a symbol: *value is "?" and the result -1.
QOR_API t_qor_err dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value);
// Not an object: *value is the raw value word and the result -1.
QOR_API t_qor_err dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value);
QOR_API t_qor_err dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_object **value);
QOR_API t_qor_err dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_object **value);
// The entry's text without converting: a string's text, a symbol's name, ";",
// ",", "$0".."$9", "$name"; "?" for a long, a float or another object.
QOR_API t_qor_err dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value);
// The stored atoms themselves (an atom array's atoms, or the entry's own atom).
QOR_API t_qor_err dictionary_getatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv);
QOR_API t_qor_err dictionary_getatoms_ext(t_dictionary *d, t_symbol *key, t_qor_int convert, t_qor_int *argc,
                                          t_atom **argv);
// A copy of those atoms (caller-or-callee array convention; the caller frees
// an array made here).
QOR_API t_qor_err dictionary_copyatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv);

// On failure the out-value becomes the default.
QOR_API t_qor_err dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_qor_int *value, t_qor_int def);
QOR_API t_qor_err dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def);
QOR_API t_qor_err dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def);
QOR_API t_qor_err dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, t_atom *def);
QOR_API t_qor_err dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value, char *def);
// On failure *argv becomes def and *argc is left as the caller set it.
QOR_API t_qor_err dictionary_getdefatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv,
                                         t_atom *def);
QOR_API t_qor_err dictionary_copydefatoms(t_dictionary *d, t_symbol *key, t_qor_int *argc, t_atom **argv,
                                          t_atom *def);

QOR_API t_qor_int dictionary_hasentry(t_dictionary *d, t_symbol *key);
QOR_API t_qor_int dictionary_entryisdictionary(t_dictionary *d, t_symbol *key);
QOR_API t_qor_int dictionary_entryisatomarray(t_dictionary *d, t_symbol *key);
QOR_API t_qor_int dictionary_entryisstring(t_dictionary *d, t_symbol *key);
QOR_API t_qor_int dictionary_getentrycount(t_dictionary *d);

// A new array of the keys (null and 0 when empty), in hash-table order or in
// key order; -1 for a null out-pointer or when memory runs out.
QOR_API t_qor_err dictionary_getkeys(t_dictionary *d, t_qor_int *numkeys, t_symbol ***keys);
QOR_API t_qor_err dictionary_getkeys_ordered(t_dictionary *d, t_qor_int *numkeys, t_symbol ***keys);
QOR_API void dictionary_freekeys(t_dictionary *d, t_qor_int numkeys, t_symbol **keys);

// fn(entry, arg) for each entry in key order; fn may delete its own entry.
QOR_API void dictionary_funall(t_dictionary *d, t_llfn fn, void *arg);
QOR_API t_symbol *dictionary_entry_getkey(t_dictionary_entry *e);
QOR_API void dictionary_entry_getvalue(t_dictionary_entry *e, t_atom *value);
QOR_API void dictionary_entry_getvalues(t_dictionary_entry *e, t_qor_int *argc, t_atom **argv);

// ---- Removing: 0, or -1 when absent ------------------------------------------------
QOR_API t_qor_err dictionary_deleteentry(t_dictionary *d, t_symbol *key);  // frees the owned value
QOR_API t_qor_err dictionary_chuckentry(t_dictionary *d, t_symbol *key);   // never frees the value

// ---- Copying ------------------------------------------------------------------------
// Object values held by reference are stored again by reference; other
// objects are cloned; a clone failure stores a null object.
QOR_API t_dictionary *dictionary_clone(t_dictionary *d);
QOR_API t_qor_err dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst);
// The entries of src whose keys are in the null-terminated array keys.
QOR_API t_qor_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys);
// The entries of src whose keys dst lacks.
QOR_API t_qor_err dictionary_copyunique(t_dictionary *dst, t_dictionary *src);

// ---- Text form and dump ---------------------------------------------------------------
// JSON text in a new handle (through a "jsonwriter" object).
QOR_API t_qor_err dictionary_serializeblob(t_dictionary *d, t_handle *h);
// Parses JSON text (through a "jsonreader" object); d takes over a
// dictionary result. The parser's result.
QOR_API t_qor_err dictionary_deserializeblob(t_dictionary *d, t_symbol *s, const char *text);
QOR_API void dictionary_dump(t_dictionary *d, t_qor_int recurse, t_qor_int tostdout);

QOR_END_C
