// The recently changed attributes: one list of box attributes and one list
// per class, newest first, kept in "inspector_recent.qorpref".
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"
#include "core/runtime/fifo.h"
#include "core/runtime/sysmem.h"
#include "settings/preferences.h"
#include "toolwindows/jinspector.h"

namespace {

// Remembers lately changed attributes as fifos of name symbols: one static fifo for box attributes
// and a static hashtab of fifos keyed by class name. Both are made on demand, so the entry points
// go through ensure_lists before they use them. jinspector_recent_record adds names,
// jinspector_recent_accepts tells whether an inspector row is among them, and the prefs client
// loads or saves both through a dictionary.
const char *const kRecentFile = "inspector_recent.qorpref";
const t_qor_int kBoxLength = 4, kClassLength = 10;

t_fifo *s_boxattrs = nullptr;
t_hashtab *s_classes = nullptr;

t_fifo *symbol_list(t_qor_int length) {
  t_fifo *f = fifo_new(length);
  if (f) fifo_setflags(f, FIFO_FLAG_REFERENCES);
  return f;
}

void ensure_lists() {
  if (!s_boxattrs) s_boxattrs = symbol_list(kBoxLength);
  if (!s_classes) s_classes = hashtab_new(0);
}

// With make false an unknown class gives null and the table stays as it was, so looking a class up
// leaves no empty list behind.
t_fifo *class_list(t_symbol *cls, bool make) {
  ensure_lists();
  t_object *f = nullptr;
  hashtab_lookup(s_classes, cls, &f);
  if (!f && make) {
    f = (t_object *)symbol_list(kClassLength);
    hashtab_store(s_classes, cls, f);
  }
  return (t_fifo *)f;
}

void append_list(t_dictionary *d, t_symbol *key, t_fifo *f) {
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  // An empty list gets no key in the dictionary.
  if (fifo_symbols_toatoms_newestfirst(f, &count, &atoms) || !count) return;
  if (t_atomarray *array = atomarray_new(count, atoms)) dictionary_appendatomarray(d, key, (t_object *)array);
  sysmem_freeptr(atoms);
}

// The array's symbols from the last to the first, so that the first ends newest.
void fill_from(t_fifo *f, t_qor_int count, t_atom *atoms) {
  fifo_symbols_fromatoms(f, count, atoms, FIFO_SYMBOLS_KEEP | FIFO_SYMBOLS_UNIQUE);
}

}  // namespace

void jinspector_recent_record(t_object *o, t_symbol *name, t_qor_int boxattr) {
  if (!o || !name || !object_attr_inspectable(o, name)) return;
  ensure_lists();
  fifo_add_unique(boxattr ? s_boxattrs : class_list(object_classname(o), true), name);
}

t_qor_int jinspector_recent_accepts(t_attreditor *row) {
  // A null row is refused, and so is patching_rect even when it has been recorded.
  if (!row || row->name == gensym("patching_rect")) return 0;
  ensure_lists();
  if (row->boxattr) return fifo_contains(s_boxattrs, row->name);
  // The first object on the row's list decides the class for the whole row.
  t_object *first = objectlist_getfirst(row->list);
  t_fifo *f = first ? class_list(object_classname(first), false) : nullptr;
  return f ? fifo_contains(f, row->name) : 0;
}

t_fifo *jinspector_recent_boxattrs(void) {
  ensure_lists();
  return s_boxattrs;
}

t_fifo *jinspector_recent_forclass(t_symbol *cls) { return class_list(cls, false); }

void jinspector_recent_clear(void) {
  ensure_lists();
  // The box fifo is emptied in place, so a pointer from jinspector_recent_boxattrs still leads to
  // the live list afterwards.
  fifo_clear(s_boxattrs);
  hashtab_clear(s_classes);
}

t_qor_err jinspector_recent_write(short path) {
  ensure_lists();
  t_dictionary *d = dictionary_new();
  if (!d) return -1;
  append_list(d, gensym("jboxattr"), s_boxattrs);
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(s_classes, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) append_list(d, keys[i], class_list(keys[i], false));
  if (keys) sysmem_freeptr(keys);
  t_qor_err err = dictionary_write(d, kRecentFile, path);
  object_free(d);
  return err;
}

t_qor_err jinspector_recent_read(short path) {
  ensure_lists();
  t_dictionary *d = nullptr;
  // A failed read returns before any name is changed. After a good read, classes without a key in
  // the file keep the list they had.
  if (dictionary_read(kRecentFile, path, &d) || !d) return -1;
  t_qor_int count = 0, n = 0;
  t_atom *atoms = nullptr;
  if (!dictionary_getatoms(d, gensym("jboxattr"), &count, &atoms)) fill_from(s_boxattrs, count, atoms);
  t_symbol **keys = nullptr;
  dictionary_getkeys(d, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_fifo *f = symbol_list(kClassLength);
    if (!f) continue;
    if (!dictionary_getatoms(d, keys[i], &count, &atoms)) fill_from(f, count, atoms);
    hashtab_store(s_classes, keys[i], (t_object *)f);  // replaces (and frees) an older list
  }
  if (keys) dictionary_freekeys(d, n, keys);
  object_free(d);
  return 0;
}

void jinspector_recent_prefsclient(t_qor_int event, short path) {
  // Other events do nothing, and the error results are dropped.
  if (event == 1) jinspector_recent_read(path);
  if (event == 2) jinspector_recent_write(path);
}
