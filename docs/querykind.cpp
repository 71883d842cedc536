// The query kinds and the documents of a drag target, over one shared handle
// on the file database.
#include "docs/querykind.h"

#include <cstring>
#include <string>

#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/dbclient.h"
#include "docs/querykind_statements.h"
#include "docs/sqlquote.h"
#include "patcher/jdrag.h"

namespace {

// Answers questions about files by running fixed SQL statements on one database handle that is
// opened on first need and then shared. A query kind pairs a name and a label with a function that
// runs one statement; querykind_execute calls that function and copies its rows into arrays of
// symbols for the caller. querykind_dogeneric reaches the same functions by role name without
// building an object, and querykind_getdragfiles uses it to join the rows for all the query items
// of a drag target into one pair of arrays.
t_class *s_class = nullptr;
t_object *s_db = nullptr;  // kept until quit

// While the handle is null each call tries to open again, so an early failure is not final.
bool open_database() {
  if (!s_db) db_open(gensym("__qor5db__"), nullptr, &s_db);
  return s_db != nullptr;
}

t_qor_err run(t_object **result, const char *statement) {
  if (!open_database()) return -1;
  // Passed as an argument and not as the format, the statement may hold a percent sign without its
  // being read as a conversion.
  return db_query(s_db, result, "%s", statement);
}

t_qor_err run_generic(t_object **result, const char *rolename) {
  if (!open_database()) return -1;
  // k_generic is itself the format here; its '%s' takes the role name after sql_quoted has
  // prepared it for the place between the quotes.
  return db_query(s_db, result, querykind_sql::k_generic, sql_quoted(rolename).c_str());
}

// The ten standard kinds, in list order.
struct standard_kind {
  const char *label, *name;
  t_querykind_fn fn;
};
// The order here is the order querykind_init lists them in, and name is the key
// querykind_dogeneric compares.
const standard_kind kStandard[] = {
    {"Patchers", "patcher", querykind_generic},
    {"Bpatchers", "bpatchers", querykind_bpatchers},
    {"Abstractions", "abstractions", querykind_abstractions},
    {"pfft~ Abstractions", "pfft_abstractions", querykind_pfft},
    {"poly~ Abstractions", "poly_abstractions", querykind_poly},
    {"MIDI Abstractions", "midi_abstractions", querykind_midi},
    {"Audio Abstractions", "zub_abstractions", querykind_zub},
    {"Glimra Abstractions", "vyx_abstractions", querykind_glimra},
    {"brov~ Patchers", "dsp_brov", querykind_dspbrov},
    {"vyx.brov Patchers", "vyx_brov", querykind_vyxbrov},
};

// Fields 0 and 1 of every row from the first, appended at offset at (either array may be null).
void append_rows(t_object *result, long rows, t_symbol **first, t_symbol **second, long at) {
  const long fields = db_result_numfields(result);
  // Rewinds, so reading starts at the first record whatever was read before.
  db_result_reset(result);
  for (long i = 0; i < rows; i++) {
    char **row = db_result_nextrecord(result);
    // A missing row or field is stored as the empty symbol, so no slot the caller sees is left
    // unset.
    if (first) first[at + i] = gensym(row && fields > 0 && row[0] ? row[0] : "");
    if (second) second[at + i] = gensym(row && fields > 1 && row[1] ? row[1] : "");
  }
}

// count is the whole new length, not the number to add. A null array is allocated afresh, which
// lets callers start from null.
t_symbol **grow(t_symbol **array, long count) {
  size_t bytes = sizeof(t_symbol *) * (size_t)count;
  return (t_symbol **)(array ? sysmem_resizeptr(array, bytes) : sysmem_newptr(bytes));
}

}  // namespace

void querykind_initclass(void) {
  // Registers once; later calls return here, so querykind_new and querykind_init can both call it
  // freely.
  if (s_class) return;
  s_class = class_new("querykind", QOR_METHOD(querykind_new), QOR_METHOD(querykind_free), sizeof(t_querykind), nullptr,
                      A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(querykind_execute), "execute", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(querykind_getlabel), "getlabel", A_CANT, 0);
  class_register(gensym("nobox"), s_class);
}

t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_fn fn, void *extra) {
  querykind_initclass();
  auto *x = (t_querykind *)object_alloc(s_class);
  if (!x) return nullptr;
  x->name = name;
  x->label = label;
  x->fn = fn;
  x->extra = extra;
  return x;
}

// Nothing is released here, extra included; that stays with whoever passed it in.
void querykind_free(t_querykind *) {}

// The arrays are allocated only when there are rows. On an error or an empty result *names and
// *roles are left as they were, so callers should look at count first.
void querykind_execute(t_querykind *x, long *count, t_symbol ***names, t_symbol ***roles) {
  t_object *result = nullptr;
  t_qor_err rc = x->fn ? x->fn(x, &result) : -1;
  if (rc != 0) {
    if (count) *count = 0;
  } else {
    long rows = db_result_numrecords(result);
    if (count) *count = rows;
    if (rows > 0) {
      t_symbol **n = names ? (*names = grow(nullptr, rows)) : nullptr;
      t_symbol **r = roles ? (*roles = grow(nullptr, rows)) : nullptr;
      append_rows(result, rows, n, r, 0);
    }
  }
  // Freed on the error path too, in case the function set a result before failing.
  if (result) object_free(result);
}

void querykind_getlabel(t_querykind *x, t_symbol **label) {
  if (label) *label = x->label;
}

// Compares symbol pointers, which is enough because equal texts from gensym give the same symbol.
t_qor_int querykind_findbyname(t_querykind *x, t_symbol *name) { return x && x->name == name; }

void querykind_init(t_linklist **list) {
  querykind_initclass();
  if (!list) return;
  *list = linklist_new();
  // The list already exists at this point, so without a database the caller receives an empty one.
  if (!open_database()) return;
  for (const standard_kind &k : kStandard)
    linklist_append(*list, querykind_new(gensym(k.name), gensym_tr(k.label), k.fn, nullptr));
}

// The handle is lent: the query functions here keep using it, so the caller must not free it.
t_object *querykind_database(void) { return open_database() ? s_db : nullptr; }

t_qor_err querykind_generic(t_querykind *x, t_object **result) { return run_generic(result, x->name->s_name); }
t_qor_err querykind_bpatchers(t_querykind *, t_object **result) { return run(result, querykind_sql::k_bpatchers); }
t_qor_err querykind_abstractions(t_querykind *, t_object **result) {
  return run(result, querykind_sql::k_abstractions);
}
t_qor_err querykind_pfft(t_querykind *, t_object **result) { return run(result, querykind_sql::k_pfft); }
t_qor_err querykind_poly(t_querykind *, t_object **result) { return run(result, querykind_sql::k_poly); }
t_qor_err querykind_midi(t_querykind *, t_object **result) { return run(result, querykind_sql::k_midi); }
t_qor_err querykind_zub(t_querykind *, t_object **result) { return run(result, querykind_sql::k_zub); }
t_qor_err querykind_glimra(t_querykind *, t_object **result) { return run(result, querykind_sql::k_glimra); }
t_qor_err querykind_dspbrov(t_querykind *, t_object **result) { return run(result, querykind_sql::k_dspbrov); }
t_qor_err querykind_vyxbrov(t_querykind *, t_object **result) { return run(result, querykind_sql::k_vyxbrov); }
// "%%" of the formats becomes one "%" through the format step.
t_qor_err querykind_audio(t_querykind *, t_object **result) {
  if (!open_database()) return -1;
  // The statement is the format itself, unlike in run(), so its doubled percent signs are reduced.
  return db_query(s_db, result, querykind_sql::k_audio);
}
t_qor_err querykind_pirl(t_querykind *, t_object **result) {
  if (!open_database()) return -1;
  return db_query(s_db, result, querykind_sql::k_pirl);
}

// With lookup set, "bpatchers" runs the tag statement of that kind; with lookup 0 it is searched
// for as a role name in the database.
t_qor_err querykind_dogeneric(t_object **result, const char *rolename, t_qor_int lookup) {
  if (!open_database()) return -1;
  if (lookup && rolename) {
    t_symbol *name = gensym(rolename);
    for (const standard_kind &k : kStandard)
      if (gensym(k.name) == name) {
        // A temporary kind on the stack with only name and fn filled in. querykind_generic reads
        // the name, so it must be set; a function in the table must not rely on label or extra.
        t_querykind kind{};
        kind.name = name;
        kind.fn = k.fn;
        return k.fn(&kind, result);
      }
  }
  return run_generic(result, rolename);
}

t_qor_err querykind_getdragfiles(t_object *target, void *, long *count, t_symbol ***names, t_symbol ***actions) {
  t_linklist *items = jdrag_inquire(target);
  // Nothing is written to count, names or actions here, so callers set them beforehand.
  if (!items) return 0;
  long total = 0;
  t_symbol **n = nullptr, **a = nullptr;
  for (long i = 0, size = linklist_getsize(items); i < size; i++) {
    auto *item = (t_jdrag_queryitem *)linklist_getindex(items, i);
    if (!item || !item->name) continue;
    t_object *result = nullptr;
    // An item whose query fails adds no rows and the others still count; the function returns 0
    // all the same.
    if (querykind_dogeneric(&result, item->name->s_name, 1) == 0) {
      long rows = db_result_numrecords(result);
      if (rows > 0) {
        // Both arrays grow together to keep names and actions in step. With 3 rows and then 2,
        // they grow to 3 and then 5, and the second item fills places 3 and 4.
        n = grow(n, total + rows);
        a = grow(a, total + rows);
        append_rows(result, rows, n, nullptr, total);
        // Every row of an item gets that item's action. A name found by two items appears twice,
        // once with each action.
        for (long r = 0; r < rows; r++) a[total + r] = item->action;
        total += rows;
      }
    }
    if (result) object_free(result);
  }
  jdrag_freeinquirylist(items);
  if (count) *count = total;
  // An array the caller asked for becomes the caller's, null when there were no rows; one not
  // asked for is freed here.
  if (names) *names = n;
  else if (n) sysmem_freeptr(n);
  if (actions) *actions = a;
  else if (a) sysmem_freeptr(a);
  return 0;
}
