// closebang, freebang and active: outlets for a patcher's closing, freeing
// and window activity.
#include <cstdio>

#include "core/objects/legacy_install.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"

using qor_bus::as_method;

namespace {

// Three box classes share one struct, holding a single outlet, and one constructor; each brings
// its own setup function, which registers its methods, and its own outlet type. The "closebang"
// and "freebang" messages both end in eventbang_bang, which sends a bang out, while active
// receives an int and passes it on as 0 or 1.
typedef struct _eventbang {
  t_object e_ob;
  void *e_out;
} t_eventbang;

t_messlist *s_closebang_class = nullptr;
t_messlist *s_freebang_class = nullptr;
t_messlist *s_active_class = nullptr;

void eventbang_bang(t_eventbang *x) { outlet_bang(x->e_out); }

void closebang_assist(t_eventbang *, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_OUTLET) builtin_assist(s, " Sends bang When Patcher Window Is Closed");
}

void freebang_assist(t_eventbang *, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_OUTLET) builtin_assist(s, " Sends bang When Patcher Is Freed");
}

// Every nonzero number counts as active: 5 goes out as 1, and 0 stays 0.
void active_int(t_eventbang *x, t_qor_int n) { outlet_int(x->e_out, n ? 1 : 0); }

void active_assist(t_eventbang *, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_OUTLET) builtin_assist(s, " 1 When Window Active, O When Window Inactive");
}

void closebang_setup() {
  c_new(gensym("closebang"), nullptr, sizeof(t_eventbang), 0, 1);
  addmess(as_method(eventbang_bang), "closebang", A_CANT, 0);
  // An ordinary bang reaches the same function, so this box can also be triggered by hand;
  // freebang registers no such method.
  addbang(as_method(eventbang_bang));
  addmess(as_method(closebang_assist), "assist", A_CANT, 0);
}

void freebang_setup() {
  c_new(gensym("freebang"), nullptr, sizeof(t_eventbang), 0, 1);
  addmess(as_method(eventbang_bang), "freebang", A_CANT, 0);
  addmess(as_method(freebang_assist), "assist", A_CANT, 0);
}

void active_setup() {
  c_new(gensym("active"), nullptr, sizeof(t_eventbang), 0, 1);
  addint(as_method(active_int));
  addmess(as_method(active_assist), "assist", A_CANT, 0);
}

// The class pointer comes in by address, so that each of the three kinds keeps its own. When no
// box can be made the result is null and no outlet is created.
void *eventbang_new(t_messlist **classloc, void (*setup)(), const char *type) {
  t_eventbang *x = static_cast<t_eventbang *>(box_obj_new(classloc, as_method(setup)));
  if (!x) return nullptr;
  x->e_out = outlet_new(x, type);
  return x;
}

}  // namespace

void *closebang_new(void) { return eventbang_new(&s_closebang_class, closebang_setup, "bang"); }
void *freebang_new(void) { return eventbang_new(&s_freebang_class, freebang_setup, "bang"); }
void *active_new(void) { return eventbang_new(&s_active_class, active_setup, "int"); }
