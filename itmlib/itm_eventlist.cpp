// Event lists of a transport and its dump to the console.
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/sysmem.h"
#include "itmlib/itm_private.h"

using namespace itm_private;

// Selects, deletes, names and prints the event lists of a transport, using the global one when
// none is given. Names are resolved without making lists: a null name selects the permanent list,
// and an unknown one leaves no current list. Changes of the current list also set
// it_eventlistseek.
void itm_switcheventlist(t_itm *t, t_symbol *name) {
  t = or_global(t);
  if (!t) return;
  t->it_currenteventlist = permanent_list(t, name, false);
  if (t->it_currenteventlist) t->it_eventlistseek = 1;
}

void itm_deleteeventlist(t_itm *t, t_symbol *name) {
  t = or_global(t);
  if (!t || !name) return;
  t_linklist *list = permanent_list(t, name, false);
  if (!list) return;
  // The clocks must leave the list, and be marked not installed, while it still exists, since
  // their nodes are linked into it. Freeing it comes last.
  ticklist_forget(t, list);
  hashtab_chuckkey(t->it_eventlists, name);
  if (t->it_currenteventlist == list) {
    t->it_currenteventlist = t->it_permanent;
    t->it_eventlistseek = 1;
  }
  object_free(list);
}

void itm_eventlistseek(t_itm *t) {
  t = or_global(t);
  if (t) t->it_eventlistseek = 1;
}

void itm_geteventlistnames(t_itm *t, t_qor_int *count, t_symbol ***names) {
  if (!count || !names) return;
  *count = 0;
  *names = nullptr;
  t = or_global(t);
  if (t) hashtab_getkeys(t->it_eventlists, count, names);
}

namespace {

void dump_list(t_itm *t, const char *title, t_linklist *list) {
  post("%s %s:", t->it_name->s_name, title);
  // This loops over a copy, so the transport's lock is not held while printing.
  for (t_itmclock *c : ticklist_all(t, list)) {
    if (!c->ic_owner)
      post("<no owner> %.2f", c->ic_due);
    else if (!qor_object::is_object(c->ic_owner))
      post("BAD OWNER -- this is not good");
    else
      post("%s %.2f", object_classname(c->ic_owner)->s_name, c->ic_due);
  }
}

}  // namespace

void itm_dump(t_itm *t) {
  t = or_global(t);
  if (!t) return;
  dump_list(t, "regular list", t->it_regular);
  dump_list(t, "permanent list", t->it_permanent);
  if (t->it_currenteventlist) dump_list(t, "current eventlist", t->it_currenteventlist);
}
