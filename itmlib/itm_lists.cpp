// The tick-clock lists of a transport: linked lists sorted by due tick,
// ties in install order, kept with an index for logarithmic inserts and
// removals. Each clock moves one node of its own between lists.
#include <algorithm>
#include <bit>
#include <type_traits>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "itmlib/itm_private.h"

namespace itm_private {

namespace {

using guard = std::lock_guard<tick_lock>;

// Limits how many index nodes a transport keeps for reuse; beyond it, removal frees the node.
constexpr size_t kSpareNodes = 16;

// The caller must hold the lock. A named list seen for the first time gets an empty index here,
// even when it is only being read.
ticklist_index *index_locked(t_itm *t, t_linklist *list) {
  tick_lists &l = lists_of(t);
  if (list == t->it_regular) return &l.regular;
  if (list == t->it_permanent) return &l.permanent;
  return list ? &l.events[list] : nullptr;
}

// The node is allocated at the first insert and kept until ticklist_node_free, so moving a clock
// between lists allocates no new one. Answers null when the allocation fails.
t_llelem *node_of(t_itmclock *c) {
  if (!c->ic_node) c->ic_node = sysmem_newptrclear(sizeof(t_llelem));
  t_llelem *n = (t_llelem *)c->ic_node;
  if (n) n->thing = c;
  return n;
}

// A clock's place in an index, kept in its slot word.
static_assert(sizeof(clock_index::iterator) == sizeof(void *) &&
              std::is_trivially_copyable_v<clock_index::iterator>);

// A multimap iterator stays valid while other entries come and go, so removal can go straight to
// the entry without a search.
void remember(t_itmclock *c, clock_index::iterator it) { c->ic_slot = std::bit_cast<void *>(it); }

clock_index::iterator place_of(const t_itmclock *c) { return std::bit_cast<clock_index::iterator>(c->ic_slot); }

t_itmclock *first_locked(ticklist_index *ix) {
  return ix && !ix->clocks.empty() ? ix->clocks.begin()->second : nullptr;
}

// Takes every clock of an index out of its list; with forget they are no
// longer installed.
void empty_locked(ticklist_index &ix, t_linklist *list, bool forget) {
  // The slots are cleared along with the index, as they would otherwise point at entries that no
  // longer exist.
  for (auto &e : ix.clocks) {
    linklist_removenode(list, (t_llelem *)e.second->ic_node);
    e.second->ic_slot = nullptr;
    if (forget) e.second->ic_transport = nullptr;
  }
  ix.clocks.clear();
}

}  // namespace

tick_lists &lists_of(t_itm *t) { return *(tick_lists *)t->it_index; }

t_linklist *permanent_list(t_itm *t, t_symbol *eventlist, bool make) {
  if (!eventlist) return t->it_permanent;
  t_object *found = nullptr;
  if (hashtab_lookup(t->it_eventlists, eventlist, &found) == QOR_ERR_NONE && found) return (t_linklist *)found;
  if (!make) return nullptr;
  t_linklist *list = linklist_new();
  if (!list) return nullptr;
  linklist_flags(list, QOR_HOLD_REF);  // the clocks are not the list's
  hashtab_store(t->it_eventlists, eventlist, (t_object *)list);
  return list;
}

// The clock must not be in a list already, since its only node and slot are reused here. The index
// finds the place, and the following entry tells where the node goes in the linked list. Without a
// list or a node nothing changes, and the present first clock, if any, is answered.
t_itmclock *ticklist_insert(t_itm *t, t_linklist *list, t_itmclock *c) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  ticklist_index *ix = index_locked(t, list);
  t_llelem *node = node_of(c);
  if (!ix || !node) return first_locked(ix);
  // One counter serves all lists of the transport and only grows, so among equal ticks a later
  // install has the higher number.
  c->ic_order = ++l.order;
  clock_index::iterator it;
  if (!l.spare.empty()) {
    clock_index::node_type n = std::move(l.spare.back());
    l.spare.pop_back();
    // A key may be changed only while its node is outside the map, so it is set before the node
    // goes back in.
    n.key() = c->ic_due;
    n.mapped() = c;
    it = ix->clocks.insert(std::move(n));
  } else {
    it = ix->clocks.emplace(c->ic_due, c);
  }
  remember(c, it);
  auto next = std::next(it);
  // Equal keys are inserted behind those already there: with clocks at 10, 20 and 20, another 10
  // lands before the first 20, and another 20 is appended, which the null stands for.
  linklist_insertnodeptr(list, node, next == ix->clocks.end() ? nullptr : (t_llelem *)next->second->ic_node);
  return ix->clocks.begin()->second;
}

bool ticklist_remove(t_itm *t, t_linklist *list, t_itmclock *c) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  ticklist_index *ix = index_locked(t, list);
  // An empty slot means the clock is in no list, so removing it twice is harmless and answers
  // false.
  if (!ix || !c->ic_slot) return false;
  auto it = place_of(c);
  c->ic_slot = nullptr;
  linklist_removenode(list, (t_llelem *)c->ic_node);
  if (l.spare.size() < kSpareNodes)
    l.spare.push_back(ix->clocks.extract(it));
  else
    ix->clocks.erase(it);
  return true;
}

t_itmclock *ticklist_first(t_itm *t, t_linklist *list) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  return first_locked(index_locked(t, list));
}

t_itmclock *ticklist_first_from(t_itm *t, t_linklist *list, double tick) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  ticklist_index *ix = index_locked(t, list);
  if (!ix) return nullptr;
  auto it = ix->clocks.lower_bound(tick);
  return it == ix->clocks.end() ? nullptr : it->second;
}

t_itmclock *ticklist_after(t_itm *t, t_linklist *list, order_key key) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  ticklist_index *ix = index_locked(t, list);
  if (!ix) return nullptr;
  // Starts at the first clock on the key's tick and steps past those installed up to the key: with
  // orders 3, 5 and 8 on tick 480, key (480, 5) answers 8. The clock that gave the key need not be
  // in the list any more.
  auto it = ix->clocks.lower_bound(key.first);
  while (it != ix->clocks.end() && it->first == key.first && it->second->ic_order <= key.second) ++it;
  return it == ix->clocks.end() ? nullptr : it->second;
}

std::vector<t_itmclock *> ticklist_all(t_itm *t, t_linklist *list) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  std::vector<t_itmclock *> out;
  if (ticklist_index *ix = index_locked(t, list))
    for (auto &e : ix->clocks) out.push_back(e.second);
  return out;
}

// Takes the clocks out in their present order, gives them new ticks and rebuilds index and linked
// list together. move runs with the lock held, and the lock is not recursive, so it must not call
// the list functions that take it.
void ticklist_move_regular(t_itm *t, double (*move)(t_itmclock *c, void *arg), void *arg) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  std::vector<t_itmclock *> clocks;
  for (auto &e : l.regular.clocks) clocks.push_back(e.second);
  empty_locked(l.regular, t->it_regular, false);
  for (t_itmclock *c : clocks) c->ic_due = move(c, arg);
  // The sort must be stable: clocks from ticks 100 and 200 that both land on 150 stay in that
  // order.
  std::stable_sort(clocks.begin(), clocks.end(),
                   [](const t_itmclock *a, const t_itmclock *b) { return a->ic_due < b->ic_due; });
  for (t_itmclock *c : clocks) {
    c->ic_order = ++l.order;
    // The clocks come sorted, so each belongs at the end; the hint saves the search and keeps
    // equal ticks in order.
    remember(c, l.regular.clocks.emplace_hint(l.regular.clocks.end(), c->ic_due, c));
    linklist_insertnodeptr(t->it_regular, (t_llelem *)c->ic_node, nullptr);
  }
}

void ticklist_forget(t_itm *t, t_linklist *list) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  // Uses find because index_locked would create an index for a list that has none.
  auto it = l.events.find(list);
  if (it == l.events.end()) return;
  empty_locked(it->second, list, true);
  // The entry is keyed by the list's address, so it must go before a new list can be allocated at
  // the same place.
  l.events.erase(it);
}

void ticklist_forget_all(t_itm *t) {
  tick_lists &l = lists_of(t);
  guard g(l.lock);
  empty_locked(l.regular, t->it_regular, true);
  empty_locked(l.permanent, t->it_permanent, true);
  for (auto &e : l.events) empty_locked(e.second, e.first, true);
  l.events.clear();
}

// The clock must have left its list first, or the list would still link to the freed node.
void ticklist_node_free(t_itmclock *c) {
  if (c->ic_node) sysmem_freeptr(c->ic_node);
  c->ic_node = nullptr;
}

}  // namespace itm_private
