// The atom array: an object holding a list of atoms (the value of a
// dictionary key with several atoms, a JSON array). Class "atomarray" in
// "nobox"; the functions are also direct-call messages.
//
// Flag bit 1 has the opposite sense of the containers' reference bit: when it
// is set, the objects held in object atoms are freed with the array.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct mclass;

#define ATOMARRAY_FLAG_FREECHILDREN 0x1

// A wide atom: floats are doubles; longs are held sign-extended to 64 bits.
union word64 {
  int64_t w_long;
  double w_float;
  t_symbol *w_sym;
  struct object *w_obj;
};

typedef struct atom64 {
  int16_t a_type;
  union word64 a_w;
} t_atom64;

typedef struct atomarray {
  t_object ob;
  t_qor_int ac;     // number of atoms
  t_atom *av;         // block of ac atoms (sysmem_newptr), null when empty
  t_qor_int flags;  // ATOMARRAY_FLAG_FREECHILDREN
  t_atom64 *av64;     // wide copy made on request, dropped by every change
} t_atomarray;

// Makes and registers the class; also done on first use of atomarray_new.
QOR_API void atomarray_init(void);
QOR_API struct mclass *atomarray_class(void);

// A copy of n atoms (an empty array for n 0 or null atoms), flags 0.
// Also the constructor: object_new("nobox", "atomarray", n, atoms).
QOR_API t_atomarray *atomarray_new(t_qor_int n, t_atom *atoms);
QOR_API void atomarray_free(t_atomarray *a);  // class destructor

QOR_API t_qor_int atomarray_flags(t_atomarray *a, t_qor_int flags);  // answers flags
QOR_API t_qor_int atomarray_getflags(t_atomarray *a);
QOR_API t_qor_int atomarray_getsize(t_atomarray *a);

// The count and the array's own atoms; -1 when any argument is null.
QOR_API t_qor_err atomarray_getatoms(t_atomarray *a, t_qor_int *argc, t_atom **argv);
// A copy of the atoms into the caller's array of *argc atoms, or, with *argc
// 0 or *argv null, into a new array the caller frees. -1 for a null array.
QOR_API t_qor_err atomarray_copyatoms(t_atomarray *a, t_qor_int *argc, t_atom **argv);
// One atom; -1 for a null argument or i outside 0 .. count - 1. Setting does
// not free the object of the replaced atom.
QOR_API t_qor_err atomarray_getindex(t_atomarray *a, t_qor_int i, t_atom *value);
QOR_API t_qor_err atomarray_setindex(t_atomarray *a, t_qor_int i, t_atom *value);

// Replace the contents with a copy of n atoms (held objects are not freed);
// -1 when memory runs out, the array then being empty.
QOR_API t_qor_err atomarray_setatoms(t_atomarray *a, t_qor_int n, t_atom *atoms);
QOR_API t_qor_err atomarray_appendatoms(t_atomarray *a, t_qor_int n, t_atom *atoms);
QOR_API t_qor_err atomarray_appendatom(t_atomarray *a, t_atom *value);
// Removes the atom at i (its object not freed); nothing for i out of range.
QOR_API void atomarray_chuckindex(t_atomarray *a, t_qor_int i);
// Empties the array; held objects are never freed here, whatever the flags.
QOR_API void atomarray_clear(t_atomarray *a);
// fn(pointer to atom i, arg) for each atom in order.
QOR_API void atomarray_funall(t_atomarray *a, t_llfn fn, void *arg);

// A new array of the same atoms (and wide copy), flags 0.
QOR_API t_atomarray *atomarray_duplicate(t_atomarray *a);
// A duplicate with a's flags in which every object atom holds a clone.
QOR_API t_atomarray *atomarray_clone(t_atomarray *a);

// The count and the wide copy, made first when there is none: 0 when it
// already existed, -1 when this call made it (outputs set in both cases) or
// for a null argument.
QOR_API t_qor_err atomarray_getatoms64(t_atomarray *a, t_qor_int *argc, t_atom64 **wide);
// Sets the contents from n wide atoms (narrowed) and keeps a copy of them as
// the wide copy. -1 when memory runs out.
QOR_API t_qor_err atomarray_setatoms64(t_atomarray *a, t_qor_int n, t_atom64 *wide);
QOR_API void atomarray_reset64(t_atomarray *a);
QOR_API void atom_from_atom64(t_atom *a, const t_atom64 *wide);
QOR_API void atom64_from_atom(t_atom64 *wide, const t_atom *a);

// Argument substitution (atom_replacearg) on every atom; 1 when any changed.
QOR_API t_qor_int atomarray_replaceargs(t_atomarray *a, t_qor_int argc, t_atom *argv, char prefix, char keep);
QOR_API t_qor_int atomarray_replacepoundargs(t_atomarray *a, t_qor_int argc, t_atom *argv);

// JSON text of the atoms in a new handle (through a "jsonwriter" object).
QOR_API t_qor_err atomarray_serializeblob(t_atomarray *a, t_handle *h);
// Parses JSON text (through a "jsonreader" object); an array result becomes
// a's contents, string atoms turned into symbols. The parser's result.
QOR_API t_qor_err atomarray_deserializeblob(t_atomarray *a, t_symbol *s, const char *text);

QOR_END_C
