// The bpatcher box's hook table and its headless answers.
#include "patcher/bpatcher_hooks.h"

#include "core/objects/hookcall.h"

namespace {
// Holds the single table through which the box code reaches its components; it starts empty, and
// each function generated below forwards to the entry of the same name.
t_qor_bpatcherhooks s_hooks = {};
}  // namespace

// The table is copied, so the caller's need not stay alive.
void qor_setbpatcherhooks(const t_qor_bpatcherhooks *hooks) { s_hooks = hooks ? *hooks : t_qor_bpatcherhooks{}; }

// The final nullptr is the answer while an entry is empty; newpatcherview then stops early, having
// no component to record.
#define BPATCHERHOOK(type, name, params, args) QOR_HOOKCALL(s_hooks, bpatcherhook_, type, name, params, args, nullptr)
#define BPATCHERHOOK_VOID(name, params, args) QOR_HOOKCALL_VOID(s_hooks, bpatcherhook_, name, params, args)

BPATCHERHOOK(void *, component_new, (struct _jbpatcher * x, t_object *parentview), (x, parentview))
BPATCHERHOOK(void *, component_cast, (void *c), (c))
BPATCHERHOOK_VOID(attach, (void *c, t_object *patcher), (c, patcher))
BPATCHERHOOK_VOID(resize, (void *c), (c))
BPATCHERHOOK_VOID(updateoffset, (void *c), (c))
BPATCHERHOOK_VOID(zoomto, (void *c, double zoom), (c, zoom))
BPATCHERHOOK(t_object *, parentview, (void *c), (c))
BPATCHERHOOK(t_object *, innerview, (void *c), (c))
BPATCHERHOOK_VOID(updatescrollbars, (void *c), (c))
BPATCHERHOOK_VOID(showsurface, (void *host, t_object *innerview), (host, innerview))
BPATCHERHOOK_VOID(hidesurface, (t_object * innerview), (innerview))

#undef BPATCHERHOOK
#undef BPATCHERHOOK_VOID
