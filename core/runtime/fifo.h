// Recent-item lists: at most a length of items, newest first. A list either
// owns its items (objects, freed as they leave) or holds references.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;

// Flags word: nonzero when the items are references the list does not own.
#define FIFO_FLAG_REFERENCES 0x1

// Flags of fifo_symbols_fromatoms and fifo_symbols_readdictionary.
enum e_fifo_symbolflags {
  FIFO_SYMBOLS_KEEP = 0x1,       // reading: add to the items there (else empty the list first)
  FIFO_SYMBOLS_UNIQUE = 0x2,     // fifo_add_unique instead of fifo_add
  FIFO_SYMBOLS_FIRSTOLDEST = 0x4 // from the first atom to the last (the last ends up newest)
};

typedef struct _fifo {
  t_object ob;
  struct linklist *items;  // newest at index 0
  t_qor_int length;      // the most items kept
  t_qor_int flags;       // FIFO_FLAG_REFERENCES
} t_fifo;

QOR_API t_fifo *fifo_new(t_qor_int length);
QOR_API void fifo_free(t_fifo *x);
// Puts the item in front; answers the oldest item pushed out (null when none,
// or when the list owned and freed it).
QOR_API void *fifo_add(t_fifo *x, void *item);
// Nothing when the item is already the newest; elsewhere it is moved to the front.
QOR_API void *fifo_add_unique(t_fifo *x, void *item);
// Adds a new atom array of the atoms.
QOR_API void *fifo_addatoms(t_fifo *x, t_qor_int count, t_atom *atoms);
// Take the newest or oldest item out and hand it to the caller; null when empty.
QOR_API void *fifo_remove_newest(t_fifo *x);
QOR_API void *fifo_remove_oldest(t_fifo *x);
QOR_API void *fifo_getnewest(t_fifo *x);
QOR_API void *fifo_getoldest(t_fifo *x);
// Null when i is negative, or at or beyond the length or the number of items.
QOR_API void *fifo_getindex_newestfirst(t_fifo *x, t_qor_int i);
QOR_API void *fifo_getindex_oldestfirst(t_fifo *x, t_qor_int i);
// Every item in a new array (the caller frees it); none for an empty list.
QOR_API t_qor_err fifo_getall_newestfirst(t_fifo *x, t_qor_int *count, void ***items);
QOR_API t_qor_err fifo_getall_oldestfirst(t_fifo *x, t_qor_int *count, void ***items);
QOR_API t_qor_int fifo_getitemcount(t_fifo *x);
QOR_API t_qor_int fifo_getlength(t_fifo *x);
QOR_API t_qor_int fifo_getavailablespace(t_fifo *x);
QOR_API struct linklist *fifo_getlist(t_fifo *x);
QOR_API t_qor_int fifo_contains(t_fifo *x, void *item);
QOR_API void fifo_setflags(t_fifo *x, t_qor_int flags);
// A shorter length takes the oldest surplus items out at once (freeing them
// when owned).
QOR_API void fifo_setlength(t_fifo *x, t_qor_int length);
QOR_API void fifo_clear(t_fifo *x);

// The items as symbol atoms, newest first, in a new block; none when empty.
QOR_API t_qor_err fifo_symbols_toatoms_newestfirst(t_fifo *x, t_qor_int *count, t_atom **atoms);
// Adds the atoms' symbols, the first atom ending up newest unless
// FIFO_SYMBOLS_FIRSTOLDEST.
QOR_API void fifo_symbols_fromatoms(t_fifo *x, t_qor_int count, t_atom *atoms, t_qor_int flags);
// A JSON file of a dictionary holding the key with the symbols, newest first;
// nothing for an empty list.
QOR_API t_qor_err fifo_symbols_writedictionary(t_fifo *x, t_symbol *key, const char *name, short path);
// Marks the list as holding references and adds the key's symbols of the file.
QOR_API t_qor_err fifo_symbols_readdictionary(t_fifo *x, t_symbol *key, const char *name, short path,
                                              t_qor_int flags);

QOR_END_C
