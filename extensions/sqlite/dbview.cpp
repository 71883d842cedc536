// dbview: a query bound to a sqlite object, re-run after each change notice
// of its connection; clients hear "dbview_update" and "dbview_query_changed".
#include "extensions/sqlite/qorsqlite.h"

namespace {

// Holds a query and its latest rows, and runs the query through the owning sqlite object. A new
// query or an "update" message leads to dbview_update, which refills the same result set and then
// notifies the view's clients. The owner pointer is borrowed: when the owner closes its connection
// it calls dbview_forgetowner, and later updates do nothing.
t_class *s_view_class = nullptr;
t_symbol *ps_dbview_update = nullptr;
t_symbol *ps_dbview_query_changed = nullptr;

t_qor_err view_set_query(t_dbview *x, t_object *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return -1;
  t_symbol *query = atom_getsym(argv);
  // Setting the same query again sends no change notice but still runs it, which refreshes the
  // rows.
  if (query != x->query) {
    x->query = query;
    object_notify(x, ps_dbview_query_changed, query);
  }
  dbview_update(x, nullptr);
  return 0;
}

void *view_getresult(t_dbview *x) { return x->result; }

void *view_new(t_symbol *, long argc, t_atom *argv) {
  t_dbview *x = (t_dbview *)object_alloc(s_view_class);
  if (!x) return nullptr;
  x->query = gensym("");
  long plain = attr_args_offset((short)argc, argv);
  // The owner must be in place before the attributes are processed, since setting the query there
  // runs it at once.
  if (plain > 0) x->owner = (t_object *)atom_getobj(argv);
  t_symbol *before = x->query;
  attr_args_process(x, (short)argc, argv);
  if (x->query == before && plain > 1 && atom_gettype(argv + 1) == A_SYM) {
    t_atom a;
    atom_setsym(&a, atom_getsym(argv + 1));
    view_set_query(x, nullptr, 1, &a);
  }
  return x;
}

void view_free(t_dbview *x) {
  // The view owns its result set.
  if (x->result) object_free(x->result);
  x->result = nullptr;
}

}  // namespace

void dbview_initclass(void) {
  ps_dbview_update = gensym("dbview_update");
  ps_dbview_query_changed = gensym("dbview_query_changed");
  t_class *c = class_new("dbview", QOR_METHOD(view_new), QOR_METHOD(view_free),
                         sizeof(t_dbview), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(view_getresult), "getresult", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dbview_update), "update", A_CANT, 0);
  class_addattr(c, attr_offset_new("query", gensym("symbol"), 0, nullptr,
                                   QOR_METHOD(view_set_query), (t_qor_int)offsetof(t_dbview, query)));
  class_register(gensym("nobox"), c);
  s_view_class = c;
}

void dbview_update(t_dbview *x, t_linklist *statements) {
  if (!x->owner || x->owner->o_magic != QOR_OBJECT_MAGIC) return;
  if (!x->query || !*x->query->s_name) return;
  // Passes the slot's address, so the first run makes the result set and later runs clear and
  // refill it.
  object_method(x->owner, gensym("execstring_safe"), x->query->s_name, &x->result);
  object_notify(x, ps_dbview_update, statements);
}

void dbview_forgetowner(t_dbview *x, t_object *owner) {
  if (x->owner == owner) x->owner = nullptr;
}
