// Recent-item lists over a linked list of plain pointers; the list frees the
// items itself when it owns them.
#include "core/runtime/fifo.h"

#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/dictionary_file.h"

namespace {

// Keeps a bounded list of recent pointers, newest at index 0. Additions go in at the front and
// trim takes the surplus off the back; whatever leaves is first unlinked by take_index, and the
// flags word then decides whether it is freed or left to someone else. The class is made once, by
// the first fifo_new, and shared by later lists; that once-guard is the only locking here. The
// symbol functions turn a list into atoms or a dictionary file and back, newest first by default.
std::once_flag s_class_once;
t_class *s_class = nullptr;

// Tests the whole word, so a nonzero value other than FIFO_FLAG_REFERENCES also means the items
// are not owned.
bool owns(t_fifo *x) { return !x->flags; }

void dispose(t_fifo *x, void *item) {
  if (item && owns(x)) object_free(item);
}

// Unlinks without freeing, so the answered item becomes the caller's to free or pass on. An empty
// list is covered by the range check: the oldest index is then -1.
void *take_index(t_fifo *x, t_qor_int i) {
  if (i < 0 || i >= linklist_getsize(x->items)) return nullptr;
  void *item = linklist_getindex(x->items, i);
  linklist_chuckindex(x->items, i);
  return item;
}

// The oldest items beyond the length: the last one is answered (or freed).
void *trim(t_fifo *x) {
  // Only one item can be answered, so each pass disposes of the one taken before it. With length 3
  // and 5 items, index 4 goes first, then index 3 is answered; when the list owns its items both
  // are freed and null comes back.
  void *out = nullptr;
  while (linklist_getsize(x->items) > x->length) {
    dispose(x, out);
    out = take_index(x, linklist_getsize(x->items) - 1);
  }
  if (out && owns(x)) {
    object_free(out);
    return nullptr;
  }
  return out;
}

// The items pointer is null when fifo_new could not make the list and frees the half-built object.
// Items must be cleared before the list goes, while the flags still tell whether to free them.
void fifo_destroy(t_fifo *x) {
  if (!x->items) return;
  fifo_clear(x);
  object_free(x->items);
  x->items = nullptr;
}

// Runs once. If class_new fails, s_class stays null and later fifo_new calls answer null without
// trying again.
void make_class() {
  t_class *c = class_new("fifo", qor_method::as_method(fifo_new), qor_method::as_method(fifo_destroy),
                         (t_qor_int)sizeof(t_fifo), nullptr, A_INT, 0);
  if (c) class_register(gensym("nobox"), c);
  s_class = c;
}

// For an empty list the count is 0 and items is not written, so callers must look at the count
// before using or freeing the array. The list runs from newest to oldest; oldest first therefore
// fills from the back, with 3 items going to slots 2, 1, 0.
t_qor_err getall(t_fifo *x, t_qor_int *count, void ***items, bool newestfirst) {
  if (!x || !count || !items) return QOR_ERR_GENERIC;
  t_qor_int n = linklist_getsize(x->items);
  *count = 0;
  if (!n) return QOR_ERR_NONE;
  auto **array = (void **)sysmem_newptr((t_qor_size)n * sizeof(void *));
  if (!array) return QOR_ERR_OUT_OF_MEM;
  t_qor_int i = 0;
  for (t_llelem *e = x->items->head; e && i < n; e = e->next)
    if (!e->dead) array[newestfirst ? i++ : n - 1 - i++] = e->thing;
  *count = i;
  *items = array;
  return QOR_ERR_NONE;
}

}  // namespace

t_fifo *fifo_new(t_qor_int length) {
  std::call_once(s_class_once, make_class);
  auto *x = s_class ? (t_fifo *)object_alloc(s_class) : nullptr;
  if (!x) return nullptr;
  x->items = linklist_new();
  if (!x->items) {
    object_free(x);
    return nullptr;
  }
  // Freeing items is left to dispose and trim, which look at the fifo's own flags.
  linklist_flags(x->items, QOR_HOLD_DATA);
  x->length = length < 0 ? 0 : length;
  // New lists hold references; a caller who wants the list to free its items sets the flags to 0
  // with fifo_setflags.
  x->flags = FIFO_FLAG_REFERENCES;
  return x;
}

void fifo_free(t_fifo *x) {
  if (x) object_free(x);
}

// The item is linked before trimming, so with a length of 0 it is itself pushed straight out, and
// is answered or, when owned, freed.
void *fifo_add(t_fifo *x, void *item) {
  if (!x) return nullptr;
  linklist_insertindex(x->items, item, 0);
  return trim(x);
}

void *fifo_add_unique(t_fifo *x, void *item) {
  if (!x) return nullptr;
  t_qor_int at = linklist_objptr2index(x->items, item);
  if (at == 0) return nullptr;
  // Unlinked without disposal, since the same item goes back in front on the next line; freeing it
  // here would leave a dangling pointer in an owning list.
  if (at > 0) linklist_chuckindex(x->items, at);
  return fifo_add(x, item);
}

// Null means either that nothing was pushed out or that the array could not be made. A list
// holding references will not free the array, so whoever takes it out must.
void *fifo_addatoms(t_fifo *x, t_qor_int count, t_atom *atoms) {
  if (!x) return nullptr;
  t_atomarray *array = atomarray_new(count, atoms);
  return array ? fifo_add(x, array) : nullptr;
}

void *fifo_remove_newest(t_fifo *x) { return x ? take_index(x, 0) : nullptr; }

// The item is handed over unfreed even when the list owns its items.
void *fifo_remove_oldest(t_fifo *x) { return x ? take_index(x, linklist_getsize(x->items) - 1) : nullptr; }

void *fifo_getnewest(t_fifo *x) { return fifo_getindex_newestfirst(x, 0); }

void *fifo_getoldest(t_fifo *x) { return fifo_getindex_oldestfirst(x, 0); }

void *fifo_getindex_newestfirst(t_fifo *x, t_qor_int i) {
  if (!x || i < 0 || i >= x->length || i >= linklist_getsize(x->items)) return nullptr;
  return linklist_getindex(x->items, i);
}

void *fifo_getindex_oldestfirst(t_fifo *x, t_qor_int i) {
  if (!x || i < 0 || i >= x->length) return nullptr;
  t_qor_int n = linklist_getsize(x->items);
  // The list is stored newest first, so the index is mirrored: of 4 items, the oldest (i = 0) is
  // at index 3.
  return i < n ? linklist_getindex(x->items, n - 1 - i) : nullptr;
}

t_qor_err fifo_getall_newestfirst(t_fifo *x, t_qor_int *count, void ***items) {
  return getall(x, count, items, true);
}

t_qor_err fifo_getall_oldestfirst(t_fifo *x, t_qor_int *count, void ***items) {
  return getall(x, count, items, false);
}

t_qor_int fifo_getitemcount(t_fifo *x) { return x ? linklist_getsize(x->items) : 0; }

t_qor_int fifo_getlength(t_fifo *x) { return x ? x->length : 0; }

t_qor_int fifo_getavailablespace(t_fifo *x) { return x ? x->length - linklist_getsize(x->items) : 0; }

// Gives the live list, not a copy. Items linked directly into it escape trimming until the next
// fifo_add or fifo_setlength.
t_linklist *fifo_getlist(t_fifo *x) { return x ? x->items : nullptr; }

t_qor_int fifo_contains(t_fifo *x, void *item) {
  return x && linklist_objptr2index(x->items, item) >= 0 ? 1 : 0;
}

// Takes effect for items already in the list as well, because ownership is looked up only when an
// item leaves.
void fifo_setflags(t_fifo *x, t_qor_int flags) {
  if (x) x->flags = flags;
}

void fifo_setlength(t_fifo *x, t_qor_int length) {
  if (!x) return;
  x->length = length < 0 ? 0 : length;
  while (linklist_getsize(x->items) > x->length) dispose(x, take_index(x, linklist_getsize(x->items) - 1));
}

void fifo_clear(t_fifo *x) {
  if (!x) return;
  while (linklist_getsize(x->items) > 0) dispose(x, take_index(x, 0));
}

// Each pointer is taken for a symbol unchecked, so the list must hold nothing else. As in getall,
// an empty list leaves atoms unwritten.
t_qor_err fifo_symbols_toatoms_newestfirst(t_fifo *x, t_qor_int *count, t_atom **atoms) {
  if (!x || !count || !atoms) return QOR_ERR_GENERIC;
  t_qor_int n = linklist_getsize(x->items);
  *count = 0;
  if (!n) return QOR_ERR_NONE;
  auto *out = (t_atom *)sysmem_newptr((t_qor_size)n * sizeof(t_atom));
  if (!out) return QOR_ERR_OUT_OF_MEM;
  t_qor_int i = 0;
  for (t_llelem *e = x->items->head; e && i < n; e = e->next)
    if (!e->dead) atom_setsym(&out[i++], (t_symbol *)e->thing);
  *count = i;
  *atoms = out;
  return QOR_ERR_NONE;
}

// By default the atoms are added from last to first: for a, b, c the order is c, b, a, leaving a
// newest. That mirrors fifo_symbols_toatoms_newestfirst, so a list written and read back keeps its
// order. Atoms that are not symbols are skipped.
void fifo_symbols_fromatoms(t_fifo *x, t_qor_int count, t_atom *atoms, t_qor_int flags) {
  if (!x || count <= 0 || !atoms) return;
  bool forward = flags & FIFO_SYMBOLS_FIRSTOLDEST, unique = flags & FIFO_SYMBOLS_UNIQUE;
  for (t_qor_int k = 0; k < count; k++) {
    t_atom *a = &atoms[forward ? k : count - 1 - k];
    if (a->a_type != A_SYM || !a->a_w.w_sym) continue;
    if (unique)
      fifo_add_unique(x, a->a_w.w_sym);
    else
      fifo_add(x, a->a_w.w_sym);
  }
}

t_qor_err fifo_symbols_writedictionary(t_fifo *x, t_symbol *key, const char *name, short path) {
  if (!x || !key || !name) return QOR_ERR_GENERIC;
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  t_qor_err err = fifo_symbols_toatoms_newestfirst(x, &count, &atoms);
  // An empty list returns 0 here, before any file is touched.
  if (err || !count) return err;
  t_dictionary *d = dictionary_new();
  t_atomarray *array = d ? atomarray_new(count, atoms) : nullptr;
  sysmem_freeptr(atoms);
  if (!array) {
    if (d) object_free(d);
    return QOR_ERR_OUT_OF_MEM;
  }
  // The array is not freed separately after this; freeing the dictionary is relied on to release
  // it.
  dictionary_appendatomarray(d, key, (t_object *)array);
  err = dictionary_write(d, name, path);
  object_free(d);
  return err;
}

t_qor_err fifo_symbols_readdictionary(t_fifo *x, t_symbol *key, const char *name, short path, t_qor_int flags) {
  if (!x || !key || !name) return QOR_ERR_GENERIC;
  x->flags = FIFO_FLAG_REFERENCES;
  t_dictionary *d = nullptr;
  t_qor_err err = dictionary_read(name, path, &d);
  if (err || !d) return err ? err : QOR_ERR_GENERIC;
  // Done only after the file was read, so a failed read leaves the present items in place.
  if (!(flags & FIFO_SYMBOLS_KEEP)) fifo_clear(x);
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  // A missing key is not an error: the result is still 0, with the list emptied unless
  // FIFO_SYMBOLS_KEEP was given. The atoms are used before the dictionary is freed, as they may
  // belong to it.
  if (!dictionary_getatoms(d, key, &count, &atoms)) fifo_symbols_fromatoms(x, count, atoms, flags);
  object_free(d);
  return QOR_ERR_NONE;
}
