// Outlets and connections: an outlet belongs to one object and holds an
// ordered list of connection links; a send calls each connected receiver at
// once, depth first, on the calling thread, from the head of the list.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct inlet;
struct mclass;

// Flags of a connection link.
enum { DLL_FLAG_MONITOR = 0x1, DLL_FLAG_BREAK = 0x2 };

// A connection link (class "dll"). On an outlet's list: target is the
// destination (an object or an inlet object) and fn its method for the
// outlet's type, cached at connect time (null for an untyped outlet). On an
// inlet's incoming list: target is the outlet-side link and fn the outlet.
// Monitors are kept in the link's extension.
typedef struct dll {
  t_object d_ob;
  struct dll *next;
  struct dll *prev;
  void *target;
  method fn;
  t_qor_uint flags;  // DLL_FLAG_MONITOR, DLL_FLAG_BREAK
} t_dll;

// Outlet flags.
enum { OUTLET_FLAG_DISABLED = 0x10 };  // honoured by outlet_disint only

typedef struct outlet {
  struct messlist *o_messlist;  // small header: message list, validity word
  t_qor_uint o_magic;
  t_dll *connections;         // head of the delivery list
  t_object *owner;            // the sending object; may be null
  t_symbol *type;             // "bang", "int", "float", "list", ..., or null (anything)
  struct inlet *chain_inlet;  // inlet of an enclosing box this outlet stands behind
  struct outlet *next;        // the owner's next outlet
  char flags;                 // OUTLET_FLAG_DISABLED
  t_qor_uint reserved[2];   // cleared on every connection change, kept by substmess
} t_outlet;

// Making outlets. outlet_new and its typed forms put the outlet at the head
// of the owner's list, so objects make their outlets from right to left.
QOR_API void *outlet_new(void *x, const char *s);
QOR_API void *bangout(void *x);
QOR_API void *intout(void *x);
QOR_API void *floatout(void *x);
QOR_API void *listout(void *x);
QOR_API void *outlet_append(void *x, t_symbol *ignored, t_symbol *type);
QOR_API void outlet_enable(void *o,
                           t_qor_int enable);  // 0 sets OUTLET_FLAG_DISABLED

// Removing: outlet_free is the class's free method (disconnects everything);
// outlet_delete also frees the patch cords attached to the outlet.
QOR_API void outlet_free(t_outlet *x);
QOR_API void outlet_delete(void *o);

// Queries.
QOR_API t_qor_int outlet_count(void *x);
QOR_API void *outlet_nth(void *x, t_qor_int n);  // n from 0
QOR_API t_qor_int outlet_ordinal(void *o);       // 0-based; 0 when not found
QOR_API t_qor_int outlet_connected(void *o, void *x);
QOR_API void *outlet_get(void *o);  // first destination, or null
QOR_API void outlet_call(void *o, method fn,
                         void *arg);  // fn(arg, destination) for each
QOR_API struct mclass *outlet_getclass(void);
QOR_API void printobject(void *x);
QOR_API void outlet_printout(void *o);

// Connecting. outlet_add answers 0 when connected, 1 when refused; a new link
// goes to the head of the list. outlet_canadd answers 1 when outlet_add
// would connect, without reporting.
QOR_API t_qor_int outlet_add(void *o, void *dest);
QOR_API void outlet_rm(void *o, void *dest);
QOR_API t_qor_int outlet_canadd(void *o, void *dest);
QOR_API void outlet_notify(void *o);
QOR_API t_qor_err outlet_addmonitor(void *o, t_object *monitor, void *dest, t_symbol *key, t_qor_int flags);
QOR_API t_qor_err outlet_removemonitor(void *o, void *dest, t_symbol *key, t_qor_int flags);

// Sending. Each answers (void *)1 when it delivered and null when the guards
// stopped it (overflow, disabled outlets, debugger abort).
QOR_API void *outlet_bang(void *o);
QOR_API void *outlet_int(void *o, t_qor_int n);
QOR_API void *outlet_float(void *o, double f);
QOR_API void *outlet_list(void *o, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *outlet_anything(void *o, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *outlet_anything_exact(void *o, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *outlet_disint(void *o, t_qor_int n);
QOR_API void *outlet_fixfix(void *o, t_qor_int a, t_qor_int b);
QOR_API void *outlet_substmess(void *o, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *outlet_fanmess(void *o, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *outlet_atoms(void *o, t_qor_int ac, t_atom *av);
QOR_API void outlet_msg(void *o, t_symbol *classname, t_symbol *s, void *a, void *b);
// Calls typedmess(x, s, ac, av) while x's outlets send through the
// substitute outlets from firstsubst on (at most SUBSTMESS_MAX of them).
QOR_API void *substmess(t_object *x, void *stop, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av);
#define SUBSTMESS_MAX 60

QOR_END_C
