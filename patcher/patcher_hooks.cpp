// The patcher model's hook table and its headless answers.
#include "patcher/patcher_hooks.h"

#include "core/objects/hookcall.h"
#include "core/objects/msgstack.h"

namespace {
// One table serves the whole process. The functions below read it anew at each call, so a replaced
// table counts from the next call on. It starts zeroed, which means calls made before any table is
// set get the headless answers.
t_qor_patcherhooks s_hooks = {};
}  // namespace

// The struct is copied, so the caller may drop its own afterwards. The whole table is replaced,
// not merged: a member left null in the new table is unfilled even if the previous one had it.
void qor_setpatcherhooks(const t_qor_patcherhooks *hooks) { s_hooks = hooks ? *hooks : t_qor_patcherhooks{}; }

// The name must match both the table's member and, after the prefix, the header's declaration. The
// last argument is the answer for an unfilled hook.
#define PATCHERHOOK(type, name, params, args, otherwise) \
  QOR_HOOKCALL(s_hooks, patcherhook_, type, name, params, args, otherwise)
#define PATCHERHOOK_VOID(name, params, args) QOR_HOOKCALL_VOID(s_hooks, patcherhook_, name, params, args)

// Where the fallback is QOR_ERR_GENERIC, nothing is written through the out pointers, so callers
// test the result before they read rgba, text or flags.
PATCHERHOOK_VOID(editor_initclass, (void), ())
PATCHERHOOK_VOID(clipboard_initclass, (void), ())
PATCHERHOOK(t_qor_err, parameter_register_default_color, (struct mclass * c, t_symbol *attrname, t_symbol *role),
            (c, attrname, role), QOR_ERR_GENERIC)
PATCHERHOOK(t_object *, parameter_get_hub_for_patcher, (t_object * patcher, t_qor_int create), (patcher, create),
            nullptr)
PATCHERHOOK(t_qor_err, parameter_color_get, (t_object * x, t_symbol *role, double *rgba), (x, role, rgba),
            QOR_ERR_GENERIC)
PATCHERHOOK_VOID(parameter_contextaction, (t_object * x, t_qor_int item), (x, item))
PATCHERHOOK_VOID(loadbang_queueobject, (t_object * patcher), (patcher))
PATCHERHOOK_VOID(loadbang_deleteobject, (t_object * patcher), (patcher))
PATCHERHOOK_VOID(pvar_connectsym, (t_object * pvar, t_object *box), (pvar, box))
PATCHERHOOK_VOID(pvar_disconnectsym, (t_object * pvar, t_object *box), (pvar, box))
PATCHERHOOK_VOID(pvar_clearsym, (t_object * pvar, t_object *box), (pvar, box))
PATCHERHOOK_VOID(database_addmetadata, (void *x, t_symbol *s, t_qor_int argc, t_atom *argv), (x, s, argc, argv))
PATCHERHOOK(t_jsurface *, filekind_nametoicon, (t_symbol * kind), (kind), nullptr)
PATCHERHOOK(t_qor_err, localize_lookupstring, (t_symbol * category, t_symbol *id, const char **text),
            (category, id, text), QOR_ERR_GENERIC)
PATCHERHOOK(const char *, command_label, (t_symbol * command), (command), nullptr)
PATCHERHOOK(const char *, menu_title, (t_symbol * menu), (menu), nullptr)
PATCHERHOOK(t_qor_err, toolbar_getflags, (t_symbol * id, t_qor_int *flags), (id, flags), QOR_ERR_GENERIC)

void patcherhook_tapviewer_addwiretap(t_object *watchpoint, t_object *viewer) {
  if (s_hooks.tapviewer_addwiretap) s_hooks.tapviewer_addwiretap(watchpoint, viewer);
}
void patcherhook_tapviewer_redraw(void) {
  if (s_hooks.tapviewer_redraw) s_hooks.tapviewer_redraw();
}

void patcherhook_midisetup_show(void) {
  if (s_hooks.midisetup_show) s_hooks.midisetup_show();
}

void patcherhook_midisetup_invalidate(void) {
  if (s_hooks.midisetup_invalidate) s_hooks.midisetup_invalidate();
}

void patcherhook_midisetup_portdeleted(void *port) {
  if (s_hooks.midisetup_portdeleted) s_hooks.midisetup_portdeleted(port);
}

void patcherhook_trace_enable(t_qor_int on) {
  // Here the fallback has an effect of its own: any nonzero value is stored as 1, so 5 gives 1.
  // With a hook filled, the flag is left to the hook.
  if (s_hooks.trace_enable)
    s_hooks.trace_enable(on);
  else
    g_qor_trace = on ? 1 : 0;
}

#undef PATCHERHOOK
#undef PATCHERHOOK_VOID

// Unfilled: no context items.
void patcherhook_parameter_getcontextmenuitems(t_object *x, t_qor_int *count, t_symbol **labels, void **spare,
                                               char *checks) {
  // Unfilled, only the count is written and the arrays stay as they were, so callers read no entry
  // beyond the count.
  if (s_hooks.parameter_getcontextmenuitems)
    s_hooks.parameter_getcontextmenuitems(x, count, labels, spare, checks);
  else if (count)
    *count = 0;
}
