// bag: a collection of integers, newest first, added or removed by the
// number that arrives depending on the right inlet's add flag.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

struct t_bag_item {
  t_qor_int value;
  t_bag_item *prev;  // newer
  t_bag_item *next;  // older
};

// A doubly linked list with both ends kept, so adding at the newest end and cutting the oldest
// need no search. In an empty bag both ends are null and size is 0.
struct t_bag {
  t_object ob;
  t_qor_int add;  // nonzero: numbers are added, else removed
  char dups;        // equal items may be held more than once
  t_bag_item *newest;
  t_bag_item *oldest;
  t_qor_int size;
  void *out;
};

t_messlist *s_bag_class = nullptr;

// Where a neighbour is missing, the end pointer of the bag is changed in its place. For the last
// item left, both ends become null. The item is freed, so the caller must read its value first.
void unlink_item(t_bag *x, t_bag_item *i) {
  (i->prev ? i->prev->next : x->newest) = i->next;
  (i->next ? i->next->prev : x->oldest) = i->prev;
  sysmem_freeptr(i);
  x->size--;
}

// Searches from the newest, so with duplicates a removal takes the copy added last.
t_bag_item *find(t_bag *x, t_qor_int n) {
  for (t_bag_item *i = x->newest; i; i = i->next)
    if (i->value == n) return i;
  return nullptr;
}

void bag_int(t_bag *x, t_qor_int n) {
  if (!x->add) {
    if (t_bag_item *i = find(x, n)) unlink_item(x, i);
    return;
  }
  // A number already held keeps its old place. After 5, 7, 5 a bang sends 7, 5 without duplicates
  // and 5, 7, 5 with them.
  if (!x->dups && find(x, n)) return;
  t_bag_item *i = (t_bag_item *)sysmem_newptrclear(sizeof(t_bag_item));
  if (!i) return;
  i->value = n;
  // The memory comes cleared, so prev is already null, as it must be for the newest item. The
  // former newest is linked back before x->newest moves on.
  i->next = x->newest;
  (x->newest ? x->newest->prev : x->oldest) = i;
  x->newest = i;
  x->size++;
}

// The fraction is cut off towards zero: 2.9 counts as 2 and -2.9 as -2.
void bag_float(t_bag *x, double f) { bag_int(x, (t_qor_int)f); }
void bag_in1(t_bag *x, t_qor_int n) { x->add = n; }

// The items newest first, copied so that what their receivers do to the bag
// cannot pull them away while they are sent.
std::vector<t_qor_int> items(t_bag *x) {
  std::vector<t_qor_int> v;
  v.reserve((size_t)x->size);
  for (t_bag_item *i = x->newest; i; i = i->next) v.push_back(i->value);
  return v;
}

// Stops at the first send that the outlet reports as failed.
void bag_bang(t_bag *x) {
  for (t_qor_int n : items(x))
    if (!outlet_int(x->out, n)) break;
}

// Also the class's free function, so it must leave no item allocated.
void bag_clear(t_bag *x) {
  while (x->newest) unlink_item(x, x->newest);
}

// After 1, 2, 3 were added this sends 1. The item is unlinked before its value goes out, because
// the receiver may change the bag. An empty bag sends nothing.
void bag_cut(t_bag *x) {
  if (!x->oldest) return;
  const t_qor_int n = x->oldest->value;
  unlink_item(x, x->oldest);
  outlet_int(x->out, n);
}

void bag_length(t_bag *x) { outlet_int(x->out, x->size); }

// Sends to the object that the first atom names instead of the outlet. With "length" as the second
// atom it gets the size, otherwise one int message per item, newest first.
void bag_send(t_bag *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_length = gensym("length");
  t_object *to = lists_send_target(&x->ob, ac, av);
  if (!to) return;
  t_atom a;
  if (ac > 1 && av[1].a_type == A_SYM && av[1].a_w.w_sym == ps_length) {
    atom_setlong(&a, x->size);
    typedmess(to, ps_int, 1, &a);
    return;
  }
  for (t_qor_int n : items(x)) {
    atom_setlong(&a, n);
    typedmess(to, ps_int, 1, &a);
  }
}

void bag_assist(t_bag *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET)
    builtin_assist(s, " Output for Items When bang is Received");
  else if (a == 0)
    builtin_assist(s, " list Adds Items, bang Dumps Items");
  else
    builtin_assist(s, " Item Value in List");
}

void bag_setup() {
  c_new(gensym("bag"), lists_m(bag_clear), sizeof(t_bag), 0, 0);
  addbang(lists_m(bag_bang));
  addint(lists_m(bag_int));
  addfloat(lists_m(bag_float));
  addinx(lists_m(bag_in1), 1);
  addmess(lists_m(bag_clear), "clear", 0);
  addmess(lists_m(bag_cut), "cut", 0);
  addmess(lists_m(bag_length), "length", 0);
  addmess(lists_m(bag_send), "send", A_GIMME, 0);
  addmess(lists_m(bag_assist), "assist", A_CANT, 0);
  addmess(lists_m(lists_inletinfo_cold), "inletinfo", A_CANT, 0);
}

}  // namespace

void *bag_new(t_symbol *dups) {
  t_bag *x = (t_bag *)box_obj_new(&s_bag_class, lists_m(bag_setup));
  if (!x) return nullptr;
  // Whatever the argument says, a symbol that is not empty turns duplicates on.
  x->dups = dups && dups->s_name[0] ? 1 : 0;
  x->out = intout(x);
  intin(x, 1);
  return x;
}
