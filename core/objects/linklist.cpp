// The linked list. Every operation takes the list's plain mutex unless the
// list is read-only; walks release it around each callback. Nodes removed
// while a walk runs are kept (marked dead) until the last walk ends, so a walk
// never steps onto freed memory whichever element is removed meanwhile.
#include "core/objects/linklist.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/container_private.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/runtime/random.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/systhread_private.h"

using qor_containers::as_method;
using qor_containers::dispose;
using qor_containers::list_lock;

namespace {

std::atomic<t_class *> s_linklist_class{nullptr};

// A list made by linklist_new carries its mutex right after it, so that
// making a list is one allocation.
struct linklist_block {
  // The list must stay the first member: own_mutex casts a list pointer straight to the block
  // around it.
  t_linklist list;
  _systhread_mutex mutex;
};

// The cast gives a usable mutex only for a list allocated as a linklist_block. For a list with
// some other lock the address serves just for comparison, as in linklist_free.
inline _systhread_mutex *own_mutex(t_linklist *x) { return &reinterpret_cast<linklist_block *>(x)->mutex; }
std::recursive_mutex s_linklist_class_mutex;

// What is freed with an element: the list's flags decide the memory bit, the
// element's own flags can only protect it.
t_qor_int element_flags(t_qor_int listflags, t_qor_int nodeflags) {
  // The node's memory bit is masked out, so setting QOR_HOLD_MEMORY on one element has no effect,
  // while its QOR_HOLD_REF or QOR_HOLD_DATA is added to whatever the list says. Other bits, such
  // as the iterating one, never reach dispose.
  return (listflags & (QOR_HOLD_REF | QOR_HOLD_DATA | QOR_HOLD_MEMORY)) |
         (nodeflags & (QOR_HOLD_REF | QOR_HOLD_DATA));
}

// The cleared memory gives the node null links, no flags and a zero dead mark. It needs no lock,
// so several callers allocate first and lock afterwards. Null means out of memory, which callers
// must check before linking.
t_llelem *node_new(void *thing) {
  auto *n = reinterpret_cast<t_llelem *>(sysmem_newptrclear(sizeof(t_llelem)));
  if (n)
    n->thing = thing;
  return n;
}

// The count is written under the lock but read without it (getsize), so
// every write is atomic.
void count_set(t_linklist *x, t_qor_int n) { __atomic_store_n(&x->count, n, __ATOMIC_RELAXED); }

// Link surgery; the caller holds the lock.
void link_tail(t_linklist *x, t_llelem *n) {
  n->next = nullptr;
  n->prev = x->tail;
  // Head and tail are null together on an empty list, so a null tail means that n becomes the head
  // as well.
  if (x->tail)
    x->tail->next = n;
  else
    x->head = n;
  x->tail = n;
  count_set(x, x->count + 1);
}

void link_head(t_linklist *x, t_llelem *n) {
  n->prev = nullptr;
  n->next = x->head;
  if (x->head)
    x->head->prev = n;
  else
    x->tail = n;
  x->head = n;
  count_set(x, x->count + 1);
}

// A null before means the end of the list, which lets linklist_insert_sorted pass the null it
// stops on when no element comes later. A non-null before must be linked in x.
void link_before(t_linklist *x, t_llelem *n, t_llelem *before) {
  if (!before) {
    link_tail(x, n);
    return;
  }
  n->next = before;
  n->prev = before->prev;
  if (before->prev)
    before->prev->next = n;
  else
    x->head = n;
  before->prev = n;
  count_set(x, x->count + 1);
}

// The mirror of link_before: a null after means the head.
void link_after(t_linklist *x, t_llelem *n, t_llelem *after) {
  if (!after) {
    link_head(x, n);
    return;
  }
  n->prev = after;
  n->next = after->next;
  if (after->next)
    after->next->prev = n;
  else
    x->tail = n;
  after->next = n;
  count_set(x, x->count + 1);
}

// Unlinks without touching n->next, which a walk may still follow.
void unlink(t_linklist *x, t_llelem *n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    x->head = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    x->tail = n->prev;
  // A cache left pointing at n would make node_of read a node that may already be freed.
  if (x->cache == n)
    x->cache = nullptr;
  count_set(x, x->count - 1);
}

t_llelem *node_at(t_linklist *x, t_qor_int index) {
  // Checking both ends here lets callers pass an index straight through and treat null as out of
  // range. It reads count and follows links, so the caller holds the lock.
  if (index < 0 || index >= x->count)
    return nullptr;
  t_llelem *n = x->head;
  // The index is tested before it is lowered: for index 2 the tests see 2, 1 and 0, the first two
  // advance, and the third node is answered.
  while (n && index--)
    n = n->next;
  return n;
}

// The first node holding o, from the head.
t_llelem *first_node_of(t_linklist *x, void *o) {
  for (t_llelem *n = x->head; n; n = n->next)
    if (n->thing == o)
      return n;
  return nullptr;
}

// A node holding o, the cached node first.
t_llelem *node_of(t_linklist *x, void *o) {
  // The cache makes stepping with linklist_next cheap and keeps it right with duplicates. In a, b,
  // a, c the calls next(a), next(b), next(a) give b, the second a, then c, because the second a is
  // the cached node. A search from the head would go back to b.
  if (x->cache && x->cache->thing == o)
    return x->cache;
  return first_node_of(x, o);
}

t_qor_int index_of(t_linklist *x, t_llelem *node) {
  t_qor_int i = 0;
  for (t_llelem *n = x->head; n; n = n->next, i++)
    if (n == node)
      return i;
  return -1;
}

// Only the first of several overlapping or nested walks saves the caller's own iterating bit. A
// second one would find the bit set by the first and save the wrong value.
void walk_begin(t_linklist *x) {
  if (x->walkers++ == 0) {
    x->iterpreset = x->flags & QOR_HOLD_ITERATING;
    x->flags |= QOR_HOLD_ITERATING;
  }
}

void walk_end(t_linklist *x) {
  // Removed nodes may still be the saved next of another walk, so nothing is freed until the last
  // one ends.
  if (--x->walkers > 0)
    return;
  x->walkers = 0;
  if (!x->iterpreset)
    x->flags &= ~QOR_HOLD_ITERATING;
  // The graveyard is chained through prev, because next must keep leading a walk back into the
  // list. Here prev is read before the node is freed.
  t_llelem *n = x->graveyard;
  x->graveyard = nullptr;
  while (n) {
    t_llelem *prev = n->prev;
    sysmem_freeptr(n);
    n = prev;
  }
}

// Walks the list calling visit(elem, node) with the mutex released; visit
// answers true to stop. Answers whether the walk stopped early.
template <class Visit>
bool walk(t_linklist *x, Visit &&visit) {
  list_lock guard(x);
  walk_begin(x);
  bool stopped = false;
  t_llelem *n = x->head;
  while (n) {
    // A dead node's next still points onward, perhaps to another dead node. The loop follows these
    // until it meets a live node or the end.
    if (n->dead) {  // removed while the lock was released
      n = n->next;
      continue;
    }
    void *elem = n->thing;
    // The following node is taken before the callback runs, so moving n elsewhere in the meantime
    // does not divert the walk. An element that the callback inserts right after n is not visited,
    // and neither is one appended while n is the tail.
    t_llelem *next = n->next;
    // The mutex is not recursive, so a callback that uses this list would block forever if the
    // lock were still held.
    guard.unlock();
    bool stop = visit(elem, n);
    guard.lock();
    if (stop) {
      stopped = true;
      break;
    }
    // The saved node may have been removed during the callback. It is still readable, since this
    // walk is counted in walkers, and the dead test at the top of the loop skips it.
    n = next;
  }
  walk_end(x);
  return stopped;
}

// link_before or link_after.
using linker = void (*)(t_linklist *, t_llelem *, t_llelem *);

// A new node for o, linked next to objptr's node by link; null when objptr
// is not in the list.
t_llelem *insert_at_objptr(t_linklist *x, void *o, void *objptr, linker link) {
  if (!x)
    return nullptr;
  // One hold of the lock covers the search and the link, so objptr's node cannot go away in
  // between.
  list_lock guard(x);
  t_llelem *y = node_of(x, objptr);
  if (!y)
    return nullptr;
  t_llelem *n = node_new(o);
  if (n)
    link(x, n, y);
  return n;
}

// Moves o's node next to objptr's node by link.
t_llelem *move_to_objptr(t_linklist *x, void *o, void *objptr, linker link) {
  if (!x)
    return nullptr;
  list_lock guard(x);
  t_llelem *y = node_of(x, objptr);
  t_llelem *n = y ? node_of(x, o) : nullptr;
  // Null when either element is missing. When both names lead to the same node it is answered
  // unmoved: unlinking it and then linking it next to itself would corrupt the chain.
  if (!n || n == y)
    return n;
  unlink(x, n);
  link(x, n, y);
  return n;
}

// The element on side (next or prev) of p's node, which becomes the cache.
t_qor_int neighbour_of(t_linklist *x, void *p, void **out, t_llelem *t_llelem::*side) {
  // The output is cleared first and the answer is 0 even when p is absent or has no neighbour, so
  // callers must look at *out to learn whether there was one. The cache moves only when a
  // neighbour exists.
  if (out)
    *out = nullptr;
  if (!x)
    return -1;
  list_lock guard(x);
  t_llelem *n = node_of(x, p);
  if (n && n->*side) {
    x->cache = n->*side;
    if (out)
      *out = (n->*side)->thing;
  }
  return 0;
}

// Removes the node (lock held) and answers what to free after unlocking.
struct removed {
  t_llelem *node = nullptr;  // to free, or null when a walk keeps it
  void *thing = nullptr;
  t_qor_int flags = 0;     // the ownership flags that apply to thing
};

// The caller holds the lock and passes the result to finish after releasing it. The flags are
// combined here because the node may be freed, or the list's flags changed, by the time the
// element is disposed of.
removed remove_locked(t_linklist *x, t_llelem *n) {
  removed r;
  r.thing = n->thing;
  r.flags = element_flags(x->flags, n->flags);
  if (qor_containers::node_retire_locked(x, n))
    r.node = n;
  return r;
}

// After unlocking: frees the node and, for a delete, the element.
void finish(const removed &r, bool free_element) {
  // This runs without the lock since disposing of an element can run its own code, which may use
  // this same list. With free_element false the element stays alive and belongs to the caller.
  if (r.node)
    sysmem_freeptr(r.node);
  if (free_element)
    dispose(r.flags, r.thing);
}

// Answers the index it was given, or -1 when that is out of range.
t_qor_int remove_index(t_linklist *x, t_qor_int index, bool free_element) {
  if (!x)
    return -1;
  list_lock guard(x);
  t_llelem *n = node_at(x, index);
  if (!n)
    return -1;
  removed r = remove_locked(x, n);
  guard.unlock();
  finish(r, free_element);
  return index;
}

// Finds and unlinks under one hold of the lock, so that another thread
// cannot shift the element between the search and the removal.
t_qor_int remove_object(t_linklist *x, void *o, bool free_element) {
  if (!x)
    return -1;
  list_lock guard(x);
  // The search ignores the cache, so with duplicates it is the one nearest the head that goes.
  t_llelem *n = first_node_of(x, o);
  if (!n)
    return -1;
  removed r = remove_locked(x, n);
  guard.unlock();
  finish(r, free_element);
  return 0;
}

// There is no search: node must be linked in x, or the unlinking damages the list. The answer is
// the number of elements left, read before the lock is released.
t_qor_int remove_node(t_linklist *x, t_llelem *node, bool free_element) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  removed r = remove_locked(x, node);
  t_qor_int count = x->count;
  guard.unlock();
  finish(r, free_element);
  return count;
}

// Empties the list; with free_elements the elements go by the ownership rule.
void empty(t_linklist *x, bool free_elements) {
  list_lock guard(x);
  // With a walk running the nodes cannot be freed here, so each is retired to the graveyard, and
  // only the elements are handled after unlocking.
  if (x->walkers > 0) {
    std::vector<removed> gone;
    gone.reserve(static_cast<size_t>(x->count));
    while (x->head)
      gone.push_back(remove_locked(x, x->head));
    guard.unlock();
    for (const removed &r : gone)
      finish(r, free_elements);
    return;
  }
  t_llelem *n = x->head;
  t_qor_int listflags = x->flags;
  // Without walks the whole chain is detached in one step. From here on only n leads to it, so the
  // loop below can free nodes and elements without the lock, and elements that call back find an
  // empty list.
  x->head = x->tail = x->cache = nullptr;
  count_set(x, 0);
  guard.unlock();
  while (n) {
    t_llelem *next = n->next;
    void *thing = n->thing;
    // Both the link and the flags are read before the node is freed. The list's flags come from
    // the copy taken under the lock.
    t_qor_int flags = element_flags(listflags, n->flags);
    sysmem_freeptr(n);
    if (free_elements)
      dispose(flags, thing);
    n = next;
  }
}

// When either bit is set, linklist_methodall sends nothing and linklist_methodindex answers null.
t_qor_int methodable(t_linklist *x) {
  return !(x->flags & (QOR_HOLD_DATA | QOR_HOLD_MEMORY));
}

void make_class() {
  t_class *c = class_new("linklist", as_method(linklist_new), as_method(linklist_free),
                         (t_qor_int)sizeof(linklist_block), nullptr, 0);
  if (!c)
    return;
  c->c_flags |= QOR_CLASS_UNZEROED;
  s_linklist_class.store(c, std::memory_order_release);
  // Some message names are shorter than their functions: "insert" and "delete" work by index, and
  // "delete" also disposes of the element by the ownership rule.
  struct {
    method fn;
    const char *name;
  } const messages[] = {
      {as_method(linklist_chuck), "chuck"},
      {as_method(linklist_getsize), "getsize"},
      {as_method(linklist_getindex), "getindex"},
      {as_method(linklist_objptr2index), "objptr2index"},
      {as_method(linklist_append), "append"},
      {as_method(linklist_insertindex), "insert"},
      {as_method(linklist_deleteindex), "delete"},
      {as_method(linklist_clear), "clear"},
      {as_method(linklist_makearray), "makearray"},
      {as_method(linklist_reverse), "reverse"},
      {as_method(linklist_rotate), "rotate"},
      {as_method(linklist_shuffle), "shuffle"},
      {as_method(linklist_swap), "swap"},
      {as_method(linklist_findfirst), "findfirst"},
      {as_method(linklist_findall), "findall"},
      {as_method(linklist_methodall), "methodall"},
      {as_method(linklist_methodindex), "methodindex"},
      {as_method(linklist_sort), "sort"},
      {as_method(linklist_funall), "funall"},
      {as_method(linklist_funall_break), "funall_break"},
      {as_method(linklist_funindex), "funindex"},
      {as_method(linklist_substitute), "substitute"},
      {as_method(linklist_prev), "prev"},
      {as_method(linklist_next), "next"},
      {as_method(linklist_last), "last"},
      {as_method(linklist_readonly), "readonly"},
      {as_method(linklist_flags), "flags"},
      {as_method(linklist_getflags), "getflags"},
      {as_method(linklist_objptrflags), "objptrflags"},
      {as_method(linklist_getobjptrflags), "getobjptrflags"},
  };
  for (const auto &m : messages)
    class_addmethod(c, m.fn, m.name, A_CANT, 0);
}

}  // namespace

namespace qor_containers {

// The caller holds the lock. Null means the node could not be allocated and the list is unchanged.
t_llelem *node_append_locked(t_linklist *x, void *thing) {
  t_llelem *n = node_new(thing);
  if (n)
    link_tail(x, n);
  return n;
}

// True hands the node to the caller, who must free it. False means a walk is running and walk_end
// will free it, so the caller must not. In both cases the element is untouched.
bool node_retire_locked(t_linklist *x, t_llelem *n) {
  unlink(x, n);
  if (x->walkers > 0) {
    n->dead = 1;
    n->prev = x->graveyard;
    x->graveyard = n;
    return false;
  }
  return true;
}

t_llelem *node_find_hashkey_locked(t_linklist *x, t_symbol *key) {
  for (t_llelem *n = x->head; n; n = n->next) {
    // Every element is read as a hashtab entry with no check, so this suits only lists that hold
    // such entries or nulls. Keys are compared by address, which is enough for interned symbols.
    auto *e = static_cast<t_hashtab_entry *>(n->thing);
    if (e && e->key == key)
      return n;
  }
  return nullptr;
}

}  // namespace qor_containers

// ---- Class ----------------------------------------------------------------

void linklist_init(void) {
  qor_containers::make_class_once(s_linklist_class, s_linklist_class_mutex, make_class);
}

t_class *linklist_class(void) {
  linklist_init();
  return s_linklist_class.load(std::memory_order_acquire);
}

// ---- Creation and teardown -----------------------------------------------

t_linklist *linklist_new(void) {
  auto *x = static_cast<t_linklist *>(object_alloc(linklist_class()));
  if (!x)
    return nullptr;
  // The list fields are set by hand, as the class is flagged QOR_CLASS_UNZEROED. A field added to
  // the list needs its own line here.
  count_set(x, 0);
  x->head = x->tail = x->cache = nullptr;
  x->readonly = 0;
  x->flags = 0;
  x->walkers = 0;
  x->iterpreset = 0;
  x->graveyard = nullptr;
  x->lock = nullptr;
  // The lock field stays null until the mutex exists, so that linklist_free does not destroy a
  // mutex that was never initialised.
  if (pthread_mutex_init(&own_mutex(x)->mutex, nullptr) != 0) {
    object_free(x);
    return nullptr;
  }
  x->lock = own_mutex(x);
  return x;
}

void linklist_free(t_linklist *x) {
  if (!x)
    return;
  // Clearing takes the lock, so it has to come before the mutex is destroyed.
  linklist_clear(x);
  // The embedded mutex is only destroyed, as its memory belongs to the list's block. A lock that
  // was made separately is freed whole.
  if (x->lock == own_mutex(x))
    pthread_mutex_destroy(&own_mutex(x)->mutex);
  else if (x->lock)
    systhread_mutex_free(static_cast<t_systhread_mutex>(x->lock));
  x->lock = nullptr;
}

void linklist_chuck(t_linklist *x) {
  if (!x)
    return;
  // Emptying first, without disposing, leaves nothing for the clearing in linklist_free to dispose
  // of. The elements survive the list.
  empty(x, false);
  object_free(x);
}

void linklist_clear(t_linklist *x) {
  if (x)
    empty(x, true);
}

// ---- Adding ---------------------------------------------------------------

t_qor_int linklist_append(t_linklist *x, void *o) {
  if (!x)
    return -1;
  list_lock guard(x);
  if (!qor_containers::node_append_locked(x, o))
    return -1;
  // The answer is the new count, not an index: the first append answers 1 and that element sits at
  // index 0.
  return x->count;
}

t_qor_int linklist_append_unique(t_linklist *x, void *o) {
  if (!x)
    return -1;
  list_lock guard(x);
  // The answer 0 means already present, which cannot be confused with success, where the count is
  // at least 1. Search and append share one hold of the lock, so two threads cannot both add o.
  if (first_node_of(x, o))
    return 0;
  if (!qor_containers::node_append_locked(x, o))
    return -1;
  return x->count;
}

t_qor_int linklist_insertindex(t_linklist *x, void *o, t_qor_int index) {
  if (!x)
    return -1;
  t_llelem *n = node_new(o);
  if (!n)
    return -1;
  list_lock guard(x);
  // Out-of-range indexes are clamped rather than refused. In a list of three, index -4 inserts at
  // 0, and index 9 appends and answers 3.
  if (index <= 0 || !x->head) {
    link_head(x, n);
    return 0;
  }
  if (index >= x->count) {
    // Saved first because link_tail raises the count, and the new element's index is the old
    // count.
    t_qor_int at = x->count;
    link_tail(x, n);
    return at;
  }
  link_before(x, n, node_at(x, index));
  return index;
}

t_qor_int linklist_insert_sorted(t_linklist *x, void *o, t_cmpfn cmp) {
  if (!x || !cmp)
    return -1;
  t_llelem *n = node_new(o);
  if (!n)
    return -1;
  list_lock guard(x);
  t_qor_int passed = 0;
  t_llelem *e = x->head;
  // Stops at the first element that cmp(o, element) says o precedes. With a less-than cmp,
  // inserting 4 into 1, 3, 5 passes 1 and 3, links before 5 and answers 2. The lock is held during
  // cmp, so cmp must not use this list.
  while (e && !cmp(o, e->thing)) {
    e = e->next;
    passed++;
  }
  link_before(x, n, e);
  return passed;
}

t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr) {
  return insert_at_objptr(x, o, objptr, link_before);
}

t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr) {
  return insert_at_objptr(x, o, objptr, link_after);
}

t_llelem *linklist_insertptr(t_linklist *x, void *o, t_llelem *before) {
  if (!x)
    return nullptr;
  t_llelem *n = node_new(o);
  if (!n)
    return nullptr;
  list_lock guard(x);
  link_before(x, n, before);
  return n;
}

// The caller supplies the node, which must not be linked anywhere. A later delete releases it with
// sysmem_freeptr, so it must come from the sysmem allocator.
t_qor_int linklist_appendnode(t_linklist *x, t_llelem *node) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  // Walks skip a node whose dead mark is set.
  node->dead = 0;
  link_tail(x, node);
  return x->count;
}

t_qor_int linklist_insertnodeptr(t_linklist *x, t_llelem *node, t_llelem *before) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  node->dead = 0;
  link_before(x, node, before);
  return x->count;
}

t_qor_int linklist_insertnodeindex(t_linklist *x, t_llelem *node, t_qor_int index) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  node->dead = 0;
  if (x->count == 0 || !x->head) {
    x->head = x->tail = nullptr;
    count_set(x, 0);
    link_tail(x, node);
    return -1;
  }
  // The answer is the index of the node that the new one follows, so -1 means it became the head.
  // With four elements, index 5 is lowered to 2: the node goes after index 2, lands at 3, and the
  // old tail moves to 4.
  if (index < 0 || x->count == 1) {
    link_head(x, node);
    return -1;
  }
  // Never after the tail: from count - 2 on it goes just before the tail.
  t_qor_int at = index < x->count - 2 ? index : x->count - 2;
  link_after(x, node, node_at(x, at));
  return at;
}

// Neither the node nor its element is freed. Both go back to the caller, who can link the node
// again with linklist_appendnode or linklist_insertnodeptr.
t_qor_int linklist_removenode(t_linklist *x, t_llelem *node) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  unlink(x, node);
  node->next = node->prev = nullptr;
  return x->count;
}

// ---- Removing -------------------------------------------------------------

t_qor_int linklist_deleteindex(t_linklist *x, t_qor_int index) {
  return remove_index(x, index, true);
}

t_qor_int linklist_deleteobject(t_linklist *x, void *o) {
  return remove_object(x, o, true);
}

t_qor_int linklist_chuckindex(t_linklist *x, t_qor_int index) {
  return remove_index(x, index, false);
}

t_qor_int linklist_chuckobject(t_linklist *x, void *o) {
  return remove_object(x, o, false);
}

t_qor_int linklist_deleteptr(t_linklist *x, t_llelem *node) {
  return remove_node(x, node, true);
}

t_qor_int linklist_chuckptr(t_linklist *x, t_llelem *node) {
  return remove_node(x, node, false);
}

t_qor_int linklist_deleteobjrange(t_linklist *x, void **objs) {
  // The array ends with a null pointer. Only its first entry is looked up and the rest are merely
  // counted, so the entries must name neighbours in list order: in a, b, c, d the array b, c, null
  // removes b and c.
  if (!x || !objs || !objs[0])
    return -1;
  t_qor_int want = 0;
  while (objs[want])
    want++;
  std::vector<removed> gone;
  {
    list_lock guard(x);
    t_llelem *n = first_node_of(x, objs[0]);
    if (!n)
      return -1;
    // Stops early when the list ends before the counted number is reached. The elements are
    // disposed of only after the block releases the lock.
    while (n && want-- > 0) {
      t_llelem *next = n->next;
      gone.push_back(remove_locked(x, n));
      n = next;
    }
  }
  for (const removed &r : gone)
    finish(r, true);
  return 0;
}

t_qor_int linklist_prune(t_linklist *x, t_cmpfn test, void *arg, t_qor_int flags) {
  if (!x || !test)
    return -1;
  // Bit 0 of flags takes matching elements out without disposing of them.
  bool keep = (flags & 1) != 0;
  t_qor_int pruned = 0;
  walk(x, [&](void *elem, t_llelem *n) {
    if (!test(elem, arg))
      return false;
    // The walk released the lock for the test: retake it to unlink.
    list_lock guard(x);
    // While the lock was released, the test itself or another thread may have removed this node.
    // Retiring it twice would unlink it twice and break the graveyard chain.
    if (n->dead)
      return false;
    removed r = remove_locked(x, n);
    guard.unlock();
    finish(r, !keep);
    pruned++;
    return false;
  });
  return pruned;
}

// ---- Access and search -----------------------------------------------------

t_qor_int linklist_getsize(t_linklist *x) {
  if (!x)
    return 0;
  return __atomic_load_n(&x->count, __ATOMIC_RELAXED);
}

void *linklist_getindex(t_linklist *x, t_qor_int index) {
  if (!x)
    return nullptr;
  list_lock guard(x);
  t_llelem *n = node_at(x, index);
  // Null can mean an index out of range or a stored null pointer.
  return n ? n->thing : nullptr;
}

t_qor_int linklist_objptr2index(t_linklist *x, void *o) {
  if (!x || !o)
    return -1;
  list_lock guard(x);
  return index_of(x, first_node_of(x, o));
}

t_qor_int linklist_findfirst(t_linklist *x, void **o, t_cmpfn test, void *arg) {
  if (o)
    *o = nullptr;
  if (!x || !test)
    return -1;
  list_lock guard(x);
  t_qor_int i = 0;
  for (t_llelem *n = x->head; n; n = n->next, i++) {
    // Null elements are not tested but still count towards the index. The test runs with the lock
    // held, so unlike a linklist_funall callback it must not call back into this list.
    if (n->thing && test(n->thing, arg)) {
      if (o)
        *o = n->thing;
      return i;
    }
  }
  return -1;
}

t_qor_int linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key) {
  if (o)
    *o = nullptr;
  if (!x)
    return -1;
  list_lock guard(x);
  t_llelem *n = qor_containers::node_find_hashkey_locked(x, key);
  if (!n)
    return -1;
  if (o)
    *o = n->thing;
  return index_of(x, n);
}

t_qor_int linklist_findall(t_linklist *x, t_linklist **out, t_cmpfn test, void *arg) {
  if (out)
    *out = nullptr;
  if (!x || !out || !test)
    return 0;
  list_lock guard(x);
  t_linklist *found = nullptr;
  t_qor_int matches = 0;
  for (t_llelem *n = x->head; n; n = n->next) {
    if (!n->thing || !test(n->thing, arg))
      continue;
    // The result list is made at the first match, so *out stays null when nothing matches.
    // Otherwise the caller owns the new list.
    if (!found) {
      found = linklist_new();
      if (!found)
        return 0;
      // Holds another list's elements: never frees them.
      found->flags = QOR_HOLD_REF;
    }
    if (linklist_append(found, n->thing) > 0)
      matches++;
  }
  *out = found;
  return matches;
}

t_qor_int linklist_next(t_linklist *x, void *p, void **next) {
  return neighbour_of(x, p, next, &t_llelem::next);
}

t_qor_int linklist_prev(t_linklist *x, void *p, void **prev) {
  return neighbour_of(x, p, prev, &t_llelem::prev);
}

t_qor_int linklist_last(t_linklist *x, void **item) {
  if (item)
    *item = nullptr;
  if (!x)
    return -1;
  list_lock guard(x);
  if (x->tail) {
    // Caching the tail lets a following linklist_prev start there without a search, and picks the
    // right node when the last element also occurs earlier.
    x->cache = x->tail;
    if (item)
      *item = x->tail->thing;
  }
  return 0;
}

t_qor_int linklist_makearray(t_linklist *x, void **a, t_qor_int max) {
  if (!x)
    return -1;
  list_lock guard(x);
  // An empty list answers -1, like a null argument, while max of 0 or less on a filled list
  // answers 0. The array gets no terminator, so use the answer as its length.
  if (!a || !x->head)
    return -1;
  if (max <= 0)
    return 0;
  t_qor_int i = 0;
  for (t_llelem *n = x->head; n && i < max; n = n->next)
    a[i++] = n->thing;
  return i;
}

t_qor_int linklist_makeatomarray(t_linklist *x, t_qor_int max, t_atom *av) {
  if (!x)
    return -1;
  list_lock guard(x);
  if (!av || !x->head)
    return -1;
  if (max <= 0)
    return 0;
  t_qor_int i = 0;
  for (t_llelem *n = x->head; n && i < max; n = n->next)
    atom_setobj(av + i++, n->thing);
  return i;
}

t_qor_int linklist_substitute(t_linklist *x, void *p, void *newp) {
  if (!x)
    return -1;
  list_lock guard(x);
  t_llelem *n = node_of(x, p);
  if (!n)
    return -1;
  // Just one node changes, and the old element is not disposed of: it is the caller's again.
  n->thing = newp;
  return 0;
}

t_qor_int linklist_match(void *a, void *b) {
  return a == b;
}

t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *o) {
  if (!x)
    return nullptr;
  list_lock guard(x);
  // With duplicates this may be the cached node rather than the first one.
  return node_of(x, o);
}

t_llelem *linklist_index2ptr(t_linklist *x, t_qor_int index) {
  if (!x)
    return nullptr;
  list_lock guard(x);
  return node_at(x, index);
}

t_qor_int linklist_ptr2index(t_linklist *x, t_llelem *node) {
  if (!x || !node)
    return -1;
  list_lock guard(x);
  // Compares nodes, not elements, so it tells duplicates apart where linklist_objptr2index always
  // finds the first.
  return index_of(x, node);
}

// ---- Order ----------------------------------------------------------------

// Bottom-up merge sort over the nodes: runs of 1, 2, 4, ... merged until a
// pass makes at most one merge. Takes from the left run when the right one is
// exhausted or cmp(left, right) is nonzero, which keeps the sort stable.
void linklist_sort(t_linklist *x, t_cmpfn cmp) {
  if (!x || !cmp)
    return;
  list_lock guard(x);
  if (!x->head || x->count == 0)
    return;
  t_llelem *list = x->head;
  t_llelem *tail = nullptr;
  // With a less-or-equal cmp, 3, 1, 2 becomes 1, 3, 2 in the pass of size 1 with two merges, then
  // 1, 2, 3 in the pass of size 2 with one merge, which ends the loop.
  for (t_qor_int insize = 1;; insize *= 2) {
    t_llelem *p = list;
    list = tail = nullptr;
    t_qor_int merges = 0;
    while (p) {
      merges++;
      t_llelem *q = p;
      t_qor_int psize = 0;
      // Steps q past the left run and counts its real length, which is below insize when the list
      // runs out. The right run may also be short, so the merge checks q for null as well as
      // qsize.
      for (t_qor_int i = 0; i < insize && q; i++) {
        psize++;
        q = q->next;
      }
      t_qor_int qsize = insize;
      while (psize > 0 || (qsize > 0 && q)) {
        t_llelem *e;
        if (psize == 0) {
          e = q, q = q->next, qsize--;
        } else if (qsize == 0 || !q || cmp(p->thing, q->thing)) {
          e = p, p = p->next, psize--;
        } else {
          e = q, q = q->next, qsize--;
        }
        if (tail)
          tail->next = e;
        else
          list = e;
        e->prev = tail;
        tail = e;
      }
      p = q;
    }
    // The last node merged may still point at a node now placed before it. Without this the next
    // pass would follow a loop.
    tail->next = nullptr;
    if (merges <= 1)
      break;
  }
  // Nodes are relinked but neither made nor freed, so the count and the cache stay valid.
  x->head = list;
  x->tail = tail;
}

t_qor_int linklist_issorted(t_linklist *x, t_cmpfn cmp) {
  if (!x)
    return 1;
  if (!cmp)
    return 0;
  list_lock guard(x);
  // Each neighbouring pair must satisfy cmp, so cmp has to answer nonzero for equal elements or a
  // list with duplicates counts as unsorted. An empty or single-element list is sorted.
  for (t_llelem *n = x->head; n && n->next; n = n->next)
    if (!cmp(n->thing, n->next->thing))
      return 0;
  return 1;
}

void linklist_reverse(t_linklist *x) {
  if (!x)
    return;
  list_lock guard(x);
  for (t_llelem *n = x->head; n;) {
    t_llelem *next = n->next;
    // Swaps the two links of each node. The old next was saved first, since it is the only way
    // onward.
    n->next = n->prev;
    n->prev = next;
    n = next;
  }
  t_llelem *h = x->head;
  x->head = x->tail;
  x->tail = h;
}

void linklist_rotate(t_linklist *x, t_qor_int n) {
  if (!x)
    return;
  list_lock guard(x);
  if (x->count < 2 || n == 0)
    return;
  int64_t count = x->count;
  int64_t steps = static_cast<int64_t>(n) % count;  // negative: head to tail
  // A positive n moves elements from the tail to the head: for a, b, c, d, e and n = 2 the new
  // head is index 3, giving d, e, a, b, c. With n = -1 it is index 1, giving b, c, d, e, a. An n
  // of 7 acts as 2, and a multiple of the count changes nothing.
  int64_t newhead = steps < 0 ? -steps : (count - steps) % count;
  if (newhead == 0)
    return;
  t_llelem *h = node_at(x, static_cast<t_qor_int>(newhead));
  // Close the ring, then open it before the new head.
  x->tail->next = x->head;
  x->head->prev = x->tail;
  // Must be read before h->prev is cleared below, since that link is what names the new tail.
  x->tail = h->prev;
  x->head = h;
  x->tail->next = nullptr;
  h->prev = nullptr;
}

void linklist_swap(t_linklist *x, t_qor_int a, t_qor_int b) {
  if (!x)
    return;
  list_lock guard(x);
  t_llelem *na = node_at(x, a);
  t_llelem *nb = node_at(x, b);
  if (!na || !nb)
    return;
  // The elements change places and the nodes stay, so node pointers held elsewhere keep their
  // positions.
  void *t = na->thing;
  na->thing = nb->thing;
  nb->thing = t;
}

void linklist_shuffle(t_linklist *x) {
  if (!x)
    return;
  list_lock guard(x);
  if (x->count < 1)
    return;
  std::vector<t_llelem *> nodes;
  // The vector reaches any node by index without walking the list. Only elements are exchanged, so
  // links, head and tail stay as they are.
  nodes.reserve(static_cast<size_t>(x->count));
  for (t_llelem *n = x->head; n; n = n->next)
    nodes.push_back(n);
  const size_t count = nodes.size();
  for (size_t i = 0; i < count; i++) {
    // Going through uint32_t keeps a negative random number from being sign-extended before the
    // remainder is taken.
    size_t j = static_cast<size_t>(static_cast<uint32_t>(rerand())) % count;
    void *t = nodes[i]->thing;
    nodes[i]->thing = nodes[j]->thing;
    nodes[j]->thing = t;
  }
}

t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr) {
  return move_to_objptr(x, o, objptr, link_before);
}

t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr) {
  return move_to_objptr(x, o, objptr, link_after);
}

// ---- Walks ----------------------------------------------------------------

t_qor_int linklist_funall(t_linklist *x, t_llfn fn, void *arg) {
  if (!x || !fn)
    return 0;
  walk(x, [&](void *elem, t_llelem *) {
    fn(elem, arg);
    return false;
  });
  return 0;
}

t_qor_int linklist_funall_break(t_linklist *x, t_llfn fn, void *arg) {
  if (!x || !fn)
    return 0;
  // A nonzero answer from fn ends the walk and gives 1. The answer 0 means that every visit went
  // by without a stop, or that x or fn was null.
  return walk(x, [&](void *elem, t_llelem *) { return fn(elem, arg) != 0; }) ? 1 : 0;
}

t_qor_int linklist_funindex(t_linklist *x, t_qor_int index, t_llfn fn, void *arg) {
  if (!x || !fn)
    return 0;
  list_lock guard(x);
  t_llelem *n = node_at(x, index);
  if (!n)
    return 0;
  void *elem = n->thing;
  // fn runs without the lock, so it may use the list. An answer of 0 can come from fn or mean that
  // there is no such index.
  guard.unlock();
  return fn(elem, arg);
}

void (linklist_methodall)(t_linklist *x, t_symbol *s, ...) {
  if (!x || !s)
    return;
  // The arguments are gathered into words once, because a variable argument list cannot simply be
  // read again for each element.
  void *w[16];
  QOR_CONTAINER_WORDS16(s, w);
  {
    // This inner block releases the lock before walk takes it. Holding it across the call would
    // deadlock on the plain mutex.
    list_lock guard(x);
    if (!methodable(x))
      return;
  }
  walk(x, [&](void *elem, t_llelem *) {
    if (elem)
      object_method(elem, s, QOR_CONTAINER_SPREAD16(w));
    return false;
  });
}

void *(linklist_methodindex)(t_linklist *x, t_qor_int index, t_symbol *s, ...) {
  if (!x || !s)
    return nullptr;
  void *w[16];
  QOR_CONTAINER_WORDS16(s, w);
  list_lock guard(x);
  if (!methodable(x))
    return nullptr;
  t_llelem *n = node_at(x, index);
  void *elem = n ? n->thing : nullptr;
  guard.unlock();
  if (!elem)
    return nullptr;
  return object_method(elem, s, QOR_CONTAINER_SPREAD16(w));
}

// ---- Flags and state --------------------------------------------------------

void linklist_flags(t_linklist *x, t_qor_int flags) {
  if (!x)
    return;
  list_lock guard(x, true);
  // A running walk keeps its iterating bit.
  x->flags = flags | (x->walkers > 0 ? QOR_HOLD_ITERATING : 0);
}

t_qor_int linklist_getflags(t_linklist *x) {
  if (!x)
    return 0;
  list_lock guard(x, true);
  return x->flags;
}

void linklist_readonly(t_linklist *x, t_qor_int onoff) {
  if (!x)
    return;
  list_lock guard(x, true);
  // While this is on, operations skip the mutex, so no thread may change the list then. The store
  // is atomic because operations have to read the setting before they decide whether to lock.
  __atomic_store_n(&x->readonly, onoff, __ATOMIC_RELAXED);
}

t_qor_int linklist_objptrflags(t_linklist *x, void *o, t_qor_int flags) {
  if (!x)
    return -1;
  list_lock guard(x);
  t_llelem *n = node_of(x, o);
  if (!n)
    return -1;
  // Replaces the node's flags rather than adding to them. They take effect through element_flags
  // when the element is removed.
  n->flags = flags;
  return 0;
}

t_qor_int linklist_getobjptrflags(t_linklist *x, void *o) {
  if (!x)
    return 0;
  list_lock guard(x);
  t_llelem *n = node_of(x, o);
  // The answer 0 can mean no flags or no such element.
  return n ? n->flags : 0;
}

t_qor_int linklist_isiterating(t_linklist *x) {
  if (!x)
    return 0;
  list_lock guard(x);
  // Also 1 when the caller has set the iterating bit through linklist_flags and no walk is
  // running.
  return (x->flags & QOR_HOLD_ITERATING) ? 1 : 0;
}

void linklist_print(t_linklist *x) {
  if (!x)
    return;
  list_lock guard(x);
  // Addresses in hexadecimal, all 64 bits of them.
  auto hex = [](const void *p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); };
  post("linklist: %llx", hex(x));
  post("head: %llx", hex(x->head));
  post("tail: %llx", hex(x->tail));
  post("count: %d", (int)x->count);
  post("readonly: %d", (int)x->readonly);
  post("flags: %x", (unsigned)x->flags);
  int i = 0;
  // This loops over the nodes directly rather than through walk, so the lock is held during every
  // post.
  for (t_llelem *n = x->head; n; n = n->next)
    post("index[%d]: %llx", i++, hex(n->thing));
}
