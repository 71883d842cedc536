// The object layer's hook table and its headless answers.
#include "core/objects/objects_hooks.h"

#include "core/objects/hookcall.h"
#include "core/runtime/console.h"

namespace {
// Passes each question of the object layer to a function in one shared table, or gives a fixed
// answer when that slot is null. qor_setobjecthooks replaces the table, and the OBJHOOK lines make
// the objhook_ functions that read it. The table has no lock, so it is to be set before other
// threads make these calls.
t_qor_objecthooks s_hooks = {};
}  // namespace

// The whole table is replaced, not merged: a second call with one slot filled empties all the
// others.
void qor_setobjecthooks(const t_qor_objecthooks *hooks) { s_hooks = hooks ? *hooks : t_qor_objecthooks{}; }

// The name must be that of a member of t_qor_objecthooks. For example, the ispatcher line makes
// objhook_ispatcher(x), which answers 0 while s_hooks.ispatcher is null.
#define OBJHOOK(type, name, params, args, otherwise) QOR_HOOKCALL(s_hooks, objhook_, type, name, params, args, otherwise)
#define OBJHOOK_VOID(name, params, args) QOR_HOOKCALL_VOID(s_hooks, objhook_, name, params, args)

// The last argument is only a result: out parameters such as value or count are not filled by it,
// so callers must test the result first.
OBJHOOK(t_object *, box_getobject, (t_object *box), (box), nullptr)
OBJHOOK(t_qor_err, class_parameter_init, (struct mclass *c), (c), QOR_ERR_NONE)
OBJHOOK_VOID(object_parameter_alloc, (t_object *x), (x))
OBJHOOK(t_object *, defaults_getinstance, (void), (), nullptr)
OBJHOOK(t_qor_err, defaults_getatom, (t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value),
        (defaults, classname, attrname, value), QOR_ERR_GENERIC)
OBJHOOK_VOID(defaults_register, (struct mclass *c, t_object *attr), (c, attr))
OBJHOOK_VOID(loadbang_clearqueue, (void), ())
OBJHOOK_VOID(loadbang_dequeue, (void), ())
OBJHOOK_VOID(loadbang_patcher, (t_object *patcher), (patcher))
OBJHOOK(t_qor_int, ispatcher, (t_object *x), (x), 0)
OBJHOOK_VOID(patcher_setobexprototype, (struct hashtab *prototype), (prototype))
OBJHOOK(t_object *, patcher_gettoppatcher, (t_object *p), (p), nullptr)
OBJHOOK(char, patcher_outletsdisabled_get, (t_object *p), (p), 0)
OBJHOOK(char, patcher_outletsdisabled_exchange, (t_object *p, char value), (p, value), 0)
OBJHOOK(short, filekind_getname, (const char *name, short path, t_symbol **kind), (name, path, kind), 1)
OBJHOOK(t_qor_int, opened_load, (const char *name, short path, t_qor_uint type), (name, path, type), 1)
OBJHOOK(t_object *, project_load, (const char *name, short path), (name, path), nullptr)
OBJHOOK(t_object *, project_unpack, (const char *name, short path), (name, path), nullptr)
OBJHOOK_VOID(texteditor_binbuf, (struct binbuf *b), (b))
OBJHOOK_VOID(texteditor_openfile, (const char *name, short path), (name, path))
OBJHOOK_VOID(wiretap_redraw, (void), ())
OBJHOOK(t_qor_int, wiretap_get_id, (t_object *x), (x), 0)
OBJHOOK_VOID(registerclasses, (void), ())
OBJHOOK(t_qor_err, shutdown, (void), (), QOR_ERR_NONE)
OBJHOOK(short, filekind_getfiletypes, (t_symbol * kind, short *count, t_qor_uint **types, char *allocated),
        (kind, count, types, allocated), -1)

#undef OBJHOOK
#undef OBJHOOK_VOID

void objhook_patcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                           void *parameter) {
  // Written out by hand because its fallback is a call, not a value. The text goes through "%s",
  // so a percent sign in it is printed as it stands.
  if (s_hooks.patcher_error_obtrusive_owner)
    s_hooks.patcher_error_obtrusive_owner(p, x, text, owner, parameter);
  else
    error("%s", text ? text : "");
}
