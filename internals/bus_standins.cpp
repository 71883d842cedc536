// Stand-ins for constructors not built yet: each posts and makes no object.
#include "core/console.h"
#include "internals/builtin_bus.h"
#include "internals/internals_init.h"
#include "internals/loadbang.h"

// Takes the object's name as a string literal and only posts it, as plain text and not as an
// error. The null each constructor then returns is what tells the caller that there is no object.
#define QOR_STANDIN(name) post("%s: not built yet", name)

void *closebang_new(void) { QOR_STANDIN("closebang"); return nullptr; }
void *freebang_new(void) { QOR_STANDIN("freebang"); return nullptr; }
void *active_new(void) { QOR_STANDIN("active"); return nullptr; }
void *opened_new(t_symbol *, t_symbol *) { QOR_STANDIN("opened"); return nullptr; }
void *pcontrol_new(t_symbol *, long, t_atom *) { QOR_STANDIN("pcontrol"); return nullptr; }
void *thispatcher_new(t_symbol *, long, t_atom *) { QOR_STANDIN("thispatcher"); return nullptr; }


