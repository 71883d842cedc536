// sqlite.record (one row of copied names and value texts) and sqlite_result
// (the rows of a query in arrival order, with a reading position), written to
// and read from a JSON dictionary file under the key "sqlite_result".
#include <cstdio>
#include <cstring>
#include <vector>

#include "extensions/sqlite/qorsqlite.h"

namespace {

t_class *s_record_class = nullptr;
t_class *s_result_class = nullptr;
t_symbol *ps_sqlite_result = nullptr;

// The length includes the terminating null; a failed allocation gives null.
char *copytext(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)sysmem_newptr((t_qor_int)n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

void *record_new(void) {
  return object_alloc(s_record_class);
}

// The arrays are tested inside the loop because record_make sets count even when one of them could
// not be allocated.
void record_free(t_qorsqlite_record *x) {
  for (t_qor_int i = 0; i < x->count; i++) {
    if (x->names) sysmem_freeptr(x->names[i]);
    if (x->values) sysmem_freeptr(x->values[i]);
  }
  sysmem_freeptr(x->names);
  sysmem_freeptr(x->values);
  x->names = x->values = nullptr;
  x->count = 0;
}

// Copies all texts, since SQLite's own are valid only during the callback. The spare cleared slot
// ends both arrays with a null pointer and keeps the size above zero: 3 columns take 4 slots, 0
// columns take 1.
t_qorsqlite_record *record_make(int count, const char *const *values, const char *const *names) {
  t_qorsqlite_record *r = (t_qorsqlite_record *)record_new();
  if (!r) return nullptr;
  r->names = (char **)sysmem_newptrclear((t_qor_int)sizeof(char *) * (count + 1));
  r->values = (char **)sysmem_newptrclear((t_qor_int)sizeof(char *) * (count + 1));
  r->count = count;
  for (int i = 0; i < count; i++) {
    r->names[i] = copytext(names[i] ? names[i] : "");
    r->values[i] = copytext(values[i] ? values[i] : "0");  // NULL reads as "0"
  }
  return r;
}

using RowIndex = std::vector<t_qorsqlite_record *>;

// The index holds the same record pointers as the rows list, in the same order, so the two must be
// changed together.
RowIndex &index_of(t_qorsqlite_result *x) { return *(RowIndex *)x->index; }

// The bounds check that the readers below rely on: a negative or too large index gives null. The
// sign is tested first, as a negative number cast to size_t would become huge.
t_qorsqlite_record *row_at(t_qorsqlite_result *x, t_qor_int index) {
  RowIndex &rows = index_of(x);
  if (index < 0 || (size_t)index >= rows.size()) return nullptr;
  return rows[(size_t)index];
}

void *result_new(void) {
  t_qorsqlite_result *x = (t_qorsqlite_result *)object_alloc(s_result_class);
  if (!x) return nullptr;
  x->rows = linklist_new();
  x->index = new RowIndex;
  return x;
}

void result_free(t_qorsqlite_result *x) {
  if (x->rows) object_free(x->rows);
  x->rows = nullptr;
  x->current = nullptr;
  // Deletes just the vector of pointers, not the records they point to.
  delete (RowIndex *)x->index;
  x->index = nullptr;
}

// On an empty result current becomes null, which nextrecord takes as the end.
void result_reset(t_qorsqlite_result *x) {
  x->currentrow = 0;
  x->current = row_at(x, 0);
}

// The sense is turned round: threadsafe 1 passes readonly 0, and 0 passes 1. It reaches the list
// alone, not the index.
void result_threadsafe(t_qorsqlite_result *x, t_qor_int on) { linklist_readonly(x->rows, on ? 0 : 1); }

// The count itself travels in the pointer-sized return value; it is not an address to read from.
void *result_numrecords(t_qorsqlite_result *x) { return (void *)(intptr_t)index_of(x).size(); }

// The width is taken from the first row, so a query without rows reports 0 fields, whatever
// columns it named.
void *result_numfields(t_qorsqlite_result *x) {
  t_qorsqlite_record *r = row_at(x, 0);
  return (void *)(intptr_t)(r ? r->count : 0);
}

// The text still belongs to the record: the caller must not free it or use it after the record is
// gone. Null means out of range, as an SQL NULL was stored as "0".
void *result_valuebyindex(t_qorsqlite_result *x, intptr_t row, intptr_t field) {
  t_qorsqlite_record *r = row_at(x, (t_qor_int)row);
  if (!r || field < 0 || field >= r->count) return nullptr;
  return r->values[field];
}

void *result_fieldnamebyindex(t_qorsqlite_result *x, intptr_t field) {
  t_qorsqlite_record *r = row_at(x, 0);
  if (!r || field < 0 || field >= r->count) return nullptr;
  return r->names[field];
}

// Hands out the record's own array of value texts, in column order.
void *result_recordbyindex(t_qorsqlite_result *x, intptr_t row) {
  t_qorsqlite_record *r = row_at(x, (t_qor_int)row);
  return r ? r->values : nullptr;
}

// Returns the current row and steps on. With two rows, the calls give row 0, row 1, then null;
// currentrow stops at 2 because the early return skips the increment, and further calls give null
// until a reset.
void *result_nextrecord(t_qorsqlite_result *x) {
  t_qorsqlite_record *r = x->current;
  if (!r) return nullptr;
  x->current = row_at(x, ++x->currentrow);
  return r->values;
}

// The same step as nextrecord, with the row given as an array of symbols, so a stored 5 arrives as
// the symbol "5". At the end rv is left untouched. The position moves on even when rv is null.
t_qor_err result_getnextrecord(t_qorsqlite_result *x, t_symbol *, long, t_atom *, t_atom *rv) {
  t_qorsqlite_record *first = row_at(x, 0);
  char **values = (char **)result_nextrecord(x);
  if (!values || !first || !rv) return 0;
  t_atomarray *array = atomarray_new(0, nullptr);
  if (!array) return 0;
  for (t_qor_int i = 0; i < first->count; i++) {
    t_atom a;
    atom_setsym(&a, gensym(values[i]));
    atomarray_appendatom(array, &a);
  }
  atom_setobj(rv, array);
  return 0;
}

// The folder path id and file name of a slash path; -1 when it has no "/".
t_qor_err split_path(t_qor_int argc, t_atom *argv, short *folder, char *name, size_t namesize) {
  if (argc < 1 || atom_gettype(argv) != A_SYM) return -1;
  char full[QOR_PATH_CHARS];
  // Works on a copy because the path is cut in place below, and a symbol's text is shared by all
  // its users.
  snprintf(full, sizeof full, "%s", atom_getsym(argv)->s_name);
  char *slash = strrchr(full, '/');
  if (!slash) return -1;
  snprintf(name, namesize, "%s", slash + 1);
  *slash = 0;
  char conformed[QOR_PATH_CHARS];
  // For "/out.json" nothing is left before the slash, so the root folder is meant;
  // "/data/out.json" gives "/data" and "out.json".
  const char *dir = *full ? full : "/";
  path_nameconform(dir, conformed, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT);
  char ignored[QOR_PATH_CHARS];
  if (path_frompathname(conformed, folder, ignored, sizeof ignored) != 0) return -1;
  return 0;
}

// Writes one dictionary per row, column name to value text, in an array under the one key, as in
// {"sqlite_result": [{"id": "1"}]}. Numbers are written as text too. A path without "/" gives -1
// before anything is built.
t_qor_err result_export(t_qorsqlite_result *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (rv) atom_setlong(rv, 0);
  short folder = 0;
  char name[512];
  if (split_path(argc, argv, &folder, name, sizeof name) != 0) return -1;
  t_dictionary *d = dictionary_new();
  t_atomarray *rows = atomarray_new(0, nullptr);
  for (t_qorsqlite_record *r : index_of(x)) {
    t_dictionary *row = dictionary_new();
    for (t_qor_int f = 0; f < r->count; f++)
      if (r->names[f] && r->values[f]) dictionary_appendsym(row, gensym(r->names[f]), gensym(r->values[f]));
    t_atom a;
    atom_setobj(&a, row);
    atomarray_appendatom(rows, &a);
  }
  dictionary_appendatomarray(d, ps_sqlite_result, (t_object *)rows);
  t_qor_err err = dictionary_write(d, name, folder);
  object_free(d);
  return err ? -1 : 0;
}

// A missing or non-symbol argument returns -1 and leaves the rows alone. After that the old rows
// are gone: a path that cannot be split gives -1, an unreadable file gives 0, both with an empty
// result.
t_qor_err result_import(t_qorsqlite_result *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (rv) atom_setlong(rv, 0);
  if (argc < 1 || atom_gettype(argv) != A_SYM) return -1;
  qorsqlite_result_clear(x);
  short folder = 0;
  char name[512];
  if (split_path(argc, argv, &folder, name, sizeof name) != 0) return -1;
  t_dictionary *d = nullptr;
  if (dictionary_read(name, folder, &d) != 0 || !d) return 0;
  t_object *array = nullptr;
  t_qor_int count = 0;
  t_atom *items = nullptr;
  if (dictionary_getatomarray(d, ps_sqlite_result, &array) == 0 && array)
    atomarray_getatoms((t_atomarray *)array, &count, &items);
  for (t_qor_int i = 0; i < count; i++) {
    t_object *row = (t_object *)atom_getobj(items + i);
    // Array entries that are not dictionaries are skipped, and the rest are still read.
    if (atom_gettype(items + i) != A_OBJ || !row || object_classname(row) != gensym("dictionary")) continue;
    t_qor_int nkeys = 0;
    t_symbol **keys = nullptr;
    // The order of the keys becomes the column order, which reading by field index depends on.
    dictionary_getkeys_ordered((t_dictionary *)row, &nkeys, &keys);
    if (nkeys > 0) {
      const char **names = (const char **)sysmem_newptrclear((t_qor_int)sizeof(char *) * nkeys);
      const char **values = (const char **)sysmem_newptrclear((t_qor_int)sizeof(char *) * nkeys);
      for (t_qor_int k = 0; k < nkeys; k++) {
        t_symbol *value = nullptr;
        names[k] = keys[k]->s_name;
        // A value that dictionary_getsym cannot deliver becomes "0", the text record_make stores
        // for NULL.
        values[k] = dictionary_getsym((t_dictionary *)row, keys[k], &value) == 0 && value ? value->s_name : "0";
      }
      qorsqlite_result_appendrow(x, (int)nkeys, values, names);
      // Only the two arrays are freed: their texts belong to symbols, and appendrow has made its
      // own copies.
      sysmem_freeptr(names);
      sysmem_freeptr(values);
    }
    if (keys) sysmem_freeptr(keys);
  }
  object_free(d);
  result_reset(x);
  return 0;
}

}  // namespace

// Must run before any result is made: object_new looks the class up by name, and export and import
// use the key symbol set here.
void qorsqlite_result_initclass(void) {
  ps_sqlite_result = gensym("sqlite_result");
  t_class *r = class_new("sqlite.record", QOR_METHOD(record_new), QOR_METHOD(record_free),
                         sizeof(t_qorsqlite_record), nullptr, 0);
  class_register(gensym("nobox"), r);
  s_record_class = r;

  t_class *c = class_new("sqlite_result", QOR_METHOD(result_new), QOR_METHOD(result_free),
                         sizeof(t_qorsqlite_result), nullptr, 0);
  auto m = [](auto fn) { return QOR_METHOD(fn); };
  class_addmethod(c, m(qorsqlite_result_clear), "clear", 0);
  class_addmethod(c, m(result_reset), "reset", 0);
  class_addmethod(c, m(result_threadsafe), "threadsafe", A_INT, 0);
  class_addmethod(c, m(result_numrecords), "numrecords", A_CANT, 0);
  class_addmethod(c, m(result_numfields), "numfields", A_CANT, 0);
  class_addmethod(c, m(result_valuebyindex), "valuebyindex", A_CANT, 0);
  class_addmethod(c, m(result_fieldnamebyindex), "fieldnamebyindex", A_CANT, 0);
  class_addmethod(c, m(result_recordbyindex), "recordbyindex", A_CANT, 0);
  class_addmethod(c, m(result_nextrecord), "nextrecord", A_CANT, 0);
  class_addmethod(c, m(result_getnextrecord), "getnextrecord", A_GIMMERET, 0);
  class_addmethod(c, m(result_export), "export", A_GIMMERET, 0);
  class_addmethod(c, m(result_import), "import", A_GIMMERET, 0);
  class_register(gensym("nobox"), c);
  s_result_class = c;
}

t_object *qorsqlite_result_make(void) { return (t_object *)object_new(gensym("nobox"), gensym("sqlite_result")); }

// List, index and current refer to the same records, so all three are emptied together; a current
// left behind would point to a removed row.
void qorsqlite_result_clear(t_qorsqlite_result *x) {
  linklist_clear(x->rows);
  index_of(x).clear();
  x->current = nullptr;
  x->currentrow = 0;
}

// Each append puts the reading position back to the first row, so a freshly filled result can be
// read without a reset, and appending halfway through a reading starts it over. If no record can
// be made, the row is dropped silently.
void qorsqlite_result_appendrow(t_qorsqlite_result *x, int count, const char *const *values,
                                const char *const *names) {
  t_qorsqlite_record *r = record_make(count, values, names);
  if (!r) return;
  linklist_append(x->rows, r);
  index_of(x).push_back(r);
  x->currentrow = 0;
  x->current = index_of(x).front();
}

// Has the shape of a sqlite3_exec callback with the result set as context. A null context drops
// the rows, and 0 lets the query go on, where a nonzero value would abort it.
int qorsqlite_default_callback(void *context, int count, char **values, char **names) {
  if (!context) return 0;
  qorsqlite_result_appendrow((t_qorsqlite_result *)context, count, values, names);
  return 0;
}
