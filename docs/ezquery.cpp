// Small query service over the shared file-database handle: result rows are
// copied into symbols so callers never hold the engine's result objects.
#include "docs/ezquery.h"

#include <cstdint>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/dbclient.h"
#include "docs/querykind.h"
#include "extensions/sqlite/qorsqlite_query.h"

namespace {

// Holds no connection of its own: each query asks querykind_database for the handle, so one object
// can be kept while the database is replaced.
struct ezquery {
  t_object ob;
};

// A row reads its values from its result set's one block of them.
struct ezquery_row {
  t_object ob;
  // Borrowed from the result set, so a row must not be used after its set is freed.
  t_symbol *const *values;
  long fields;
};

struct ezquery_result {
  t_object ob;
  // Held by pointer because object_alloc runs no C++ constructors; copy_rows creates both vectors
  // and result_free deletes them.
  std::vector<t_atom> *rows;
  std::vector<t_symbol *> *values;  // fields per row, row after row
};

t_class *s_query = nullptr, *s_result = nullptr, *s_row = nullptr;

#define M(f) (QOR_METHOD(f))

void row_getindex(ezquery_row *x, t_qor_int column, t_atom *value) {
  if (!value) return;
  // A column out of range answers with the empty symbol, the same as an empty value.
  if (column < 0 || column >= x->fields) {
    atom_setsym(value, gensym(""));
    return;
  }
  atom_setsym(value, x->values[column]);
}

void result_free(ezquery_result *x) {
  for (t_atom &a : *x->rows) object_free(atom_getobj(&a));
  delete x->rows;
  delete x->values;
}

t_qor_int result_getsize(ezquery_result *x) { return (t_qor_int)x->rows->size(); }

// The atoms stay the property of the result set. The caller may read them until it frees the set,
// but must not free them.
void result_getatoms(ezquery_result *x, long *count, t_atom **atoms) {
  if (count) *count = (long)x->rows->size();
  if (atoms) *atoms = x->rows->data();
}

// A copy of the engine's rows, or null without rows.
ezquery_result *copy_rows(t_object *engine_result) {
  long records = db_result_numrecords(engine_result);
  if (records <= 0) return nullptr;
  long fields = db_result_numfields(engine_result);
  if (fields < 0) fields = 0;
  auto *r = (ezquery_result *)object_alloc(s_result);
  if (!r) return nullptr;
  // Sized once and never grown, because rows keep pointers into it. With 3 records of 2 fields it
  // has 6 places, and record 1 starts at place 2.
  r->values = new std::vector<t_symbol *>((size_t)records * (size_t)fields);
  r->rows = new std::vector<t_atom>();
  r->rows->reserve((size_t)records);
  for (long i = 0; i < records; i++) {
    auto *row = (ezquery_row *)object_alloc(s_row);
    // If a row cannot be made the set ends here, and getsize counts only the rows that exist.
    if (!row) break;
    t_symbol **values = r->values->data() + (size_t)i * (size_t)fields;
    for (long f = 0; f < fields; f++) {
      const char *v = db_result_string(engine_result, i, f);
      // A null from the engine becomes the empty symbol, so a row never holds a null.
      values[f] = gensym(v ? v : "");
    }
    row->values = values;
    row->fields = fields;
    t_atom a;
    atom_setobj(&a, row);
    r->rows->push_back(a);
  }
  return r;
}

// Takes over the engine's result and frees it once copied. The copy goes to the caller, or is
// freed when there is no atom to receive it. Without rows the atom is left as it was.
void answer(t_object *engine_result, t_atom *result) {
  ezquery_result *r = engine_result ? copy_rows(engine_result) : nullptr;
  if (engine_result) object_free(engine_result);
  if (r && result) atom_setobj(result, r);
  else if (r) object_free(r);
}

t_qor_err query_sqlstring(ezquery *, const char *sql, t_atom *result) {
  t_object *db = querykind_database();
  if (!db || !sql || !*sql) return -1;
  t_object *rows = nullptr;
  // The statement is passed as an argument, not as the format, so a "%" in it, as in a LIKE
  // pattern, is left alone.
  t_qor_err rc = db_query_silent(db, &rows, "%s", sql);
  answer(rc == 0 ? rows : nullptr, result);
  // After an error answer was given null, so a result the engine may have left behind is freed
  // here.
  if (rc != 0 && rows) object_free(rows);
  return rc;
}

// Works as query_sqlstring does, but the values travel apart from the statement and need no
// quoting.
t_qor_err query_sqlbound(ezquery *, const char *sql, t_qor_int count, const char **values, t_atom *result) {
  t_object *db = querykind_database();
  if (!db || !sql || !*sql || count < 0 || (count && !values)) return -1;
  std::vector<t_qorsqlite_value> v((size_t)count);
  for (t_qor_int i = 0; i < count; i++) {
    v[(size_t)i].type = QORSQLITE_TEXT;
    // A null value is bound as empty text, not as SQL NULL. Only pointers are stored, so the
    // caller's strings must last until the call returns.
    v[(size_t)i].s = values[i] ? values[i] : "";
  }
  t_object *rows = nullptr;
  t_qorsqlite_query q{sql, (int32_t)count, v.data(), &rows, 0, 0, nullptr};
  auto rc = (t_qor_err)(intptr_t)object_method(db, gensym("execbound"), &q);
  answer(rc == 0 ? rows : nullptr, result);
  if (rc != 0 && rows) object_free(rows);
  return rc;
}

ezquery *query_new(t_symbol *, long, t_atom *) { return (ezquery *)object_alloc(s_query); }

}  // namespace

void ezquery_initclass(void) {
  // s_query is set last, so once it is set all three classes exist and a further call does
  // nothing.
  if (s_query) return;
  // Rows and result sets have no constructor: they come only from object_alloc in copy_rows. Only
  // "ezquery" itself is registered in "box".
  s_row = class_new("ezquery_row", nullptr, nullptr, sizeof(ezquery_row), nullptr, 0);
  class_addmethod(s_row, M(row_getindex), "getindex", A_CANT, 0);
  class_register(gensym("nobox"), s_row);
  s_result = class_new("ezquery_result", nullptr, M(result_free), sizeof(ezquery_result), nullptr, 0);
  class_addmethod(s_result, M(result_getsize), "getsize", A_CANT, 0);
  class_addmethod(s_result, M(result_getatoms), "getatoms", A_CANT, 0);
  class_register(gensym("nobox"), s_result);
  s_query = class_new("ezquery", M(query_new), nullptr, sizeof(ezquery), nullptr, A_GIMME, 0);
  class_addmethod(s_query, M(query_sqlstring), "sqlstring", A_CANT, 0);
  class_addmethod(s_query, M(query_sqlbound), "sqlbound", A_CANT, 0);
  class_register(gensym("box"), s_query);
}
