// The box, cord and view lists of a patcher, their accessors, the box
// listeners, the index of boxes by id and the index of cords by their boxes.
#include <stdint.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "patcher/jpatcher_private.h"

namespace {

using t_cordlink = std::pair<uint64_t, t_object *>;

// Keeps a patcher's lists of boxes, cords and views, along with an index that finds boxes by id
// and cords by end box without walking those lists. Linking and unlinking change a list first and
// then the index, which has its own non-recursive mutex, so a function that takes the mutex must
// not be called with it held. Each cord gets a rising serial when it is linked, and the per-box
// cord lists are ordered by it. While p_freeing is set the unlink calls leave the lists alone,
// since the destructor empties them itself.
struct t_cordends {
  uint64_t serial;
  t_object *from, *to;
};

// The maps and sets are read and changed with lock held; index_put and the cordlist helpers rely
// on their caller for that. byid and idof are the two directions of one relation between ids and
// boxes.
struct t_boxindex {
  std::mutex lock;
  std::unordered_map<t_symbol *, t_object *> byid;
  std::unordered_map<t_object *, t_symbol *> idof;
  std::unordered_set<t_object *> linked;
  std::unordered_set<t_object *> going;  // linked boxes already announced gone
  std::unordered_set<t_object *> detached;  // off the list, their free queued
  // Linked cords by source box and by destination box, each list in link
  // order with its link number (newest highest). The lists follow the ends a
  // cord has (an end set after linking moves it); a missing end is null.
  std::unordered_map<t_object *, std::vector<t_cordlink>> cordsfrom, cordsto;
  // The serial and the ends under which a linked cord is filed. They locate its entries even after
  // the cord's own ends have changed.
  std::unordered_map<t_object *, t_cordends> cordkey;
  uint64_t cordserial = 0;
};

t_boxindex *index_of(t_jpatcher *x) { return x ? (t_boxindex *)x->p_boxindex : nullptr; }

bool named(t_symbol *s) { return s && s->s_name && s->s_name[0]; }

// Keeps at most one box per id and one id per box. If A holds "obj-1" and B is stored under
// "obj-1", A's idof entry goes and "obj-1" leads to B; storing A under "obj-2" afterwards leaves
// B's entry alone, because A no longer has an old id to clear.
void index_put(t_boxindex *ix, t_symbol *id, t_object *box) {
  auto old = ix->idof.find(box);
  if (old != ix->idof.end()) {
    auto it = ix->byid.find(old->second);
    if (it != ix->byid.end() && it->second == box) ix->byid.erase(it);
  }
  auto prev = ix->byid.find(id);
  if (prev != ix->byid.end() && prev->second != box) ix->idof.erase(prev->second);
  ix->byid[id] = box;
  ix->idof[box] = id;
}

using t_cordlists = std::unordered_map<t_object *, std::vector<t_cordlink>>;

// Kept in link-number order. A box has a few cords at most in most patchers:
// a new list takes room for four at once.
void cordlist_add(t_cordlists &lists, t_object *key, t_cordlink link) {
  auto &cords = lists[key];
  if (cords.empty()) cords.reserve(4);
  // A newly linked cord has the highest serial and lands at the end; a rekeyed one may land in the
  // middle. Adding serial 5 to a list with 3 and 9 gives 3, 5, 9.
  cords.insert(std::upper_bound(cords.begin(), cords.end(), link), link);
}

void cordlist_remove(t_cordlists &lists, t_object *key, t_object *line) {
  auto bucket = lists.find(key);
  if (bucket == lists.end()) return;
  auto &cords = bucket->second;
  for (auto it = cords.begin(); it != cords.end(); ++it)
    if (it->second == line) {
      cords.erase(it);
      break;
    }
  // Drops the emptied list, so boxes that have lost their cords leave no keys behind. The
  // reference cords is dead after this.
  if (cords.empty()) lists.erase(bucket);
}

}  // namespace

void *jpatcher_boxindex_new() { return new t_boxindex; }
void jpatcher_boxindex_free(void *index) { delete (t_boxindex *)index; }

// Adds to the current sizes, so it can be called again before a further batch is linked into the
// same patcher.
void jpatcher_boxindex_reserve(t_jpatcher *x, size_t boxes, size_t cords) {
  t_boxindex *ix = index_of(x);
  if (!ix) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  try {
    ix->byid.reserve(ix->byid.size() + boxes);
    ix->idof.reserve(ix->idof.size() + boxes);
    ix->linked.reserve(ix->linked.size() + boxes);
    ix->cordsfrom.reserve(ix->cordsfrom.size() + boxes);
    ix->cordsto.reserve(ix->cordsto.size() + boxes);
    ix->cordkey.reserve(ix->cordkey.size() + cords);
  } catch (const std::bad_alloc &) {
    // Only a hint: the index then grows as boxes and cords are linked.
  }
}

void jpatcher_boxindex_store(t_jpatcher *x, t_symbol *id, t_object *box) {
  t_boxindex *ix = index_of(x);
  if (!ix || !box || !named(id)) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  index_put(ix, id, box);
}

// With a null box the id is dropped whoever holds it; with a box, only if that box still does, so
// a late call cannot remove the id's new holder.
void jpatcher_boxindex_remove(t_jpatcher *x, t_symbol *id, t_object *box) {
  t_boxindex *ix = index_of(x);
  if (!ix || !id) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  auto it = ix->byid.find(id);
  if (it == ix->byid.end() || (box && it->second != box)) return;
  ix->idof.erase(it->second);
  ix->byid.erase(it);
}

// Uses box only as a key and never reads through it, and does nothing for a box the index does not
// know.
void jpatcher_boxindex_forgetbox(t_jpatcher *x, t_object *box) {
  t_boxindex *ix = index_of(x);
  if (!ix) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  ix->linked.erase(box);
  ix->going.erase(box);
  auto it = ix->idof.find(box);
  if (it == ix->idof.end()) return;
  auto b = ix->byid.find(it->second);
  // Another box may have taken the id since, and its entry must stay.
  if (b != ix->byid.end() && b->second == box) ix->byid.erase(b);
  ix->idof.erase(it);
}

// Constant time: no walk of the box list. An entry whose box has taken
// another id meanwhile is dropped.
t_object *jpatcher_boxindex_lookup(t_jpatcher *x, t_symbol *id) {
  t_boxindex *ix = index_of(x);
  if (!ix || !named(id)) return nullptr;
  std::lock_guard<std::mutex> hold(ix->lock);
  auto it = ix->byid.find(id);
  if (it == ix->byid.end()) return nullptr;
  // Reads the stored box, so a box must be forgotten by the index before its memory is released.
  if (jpatcher_asbox(it->second)->b_id == id) return it->second;
  // Only byid is cleaned. The idof entry may stay behind, because index_put and
  // jpatcher_boxindex_forgetbox compare the box before they erase an id.
  ix->byid.erase(it);
  return nullptr;
}

// ---- Lists ---------------------------------------------------------------------

bool jpatcher_firstfreenotice(t_jpatcher *x, t_object *box) {
  t_boxindex *ix = index_of(x);
  if (!ix) return false;
  std::lock_guard<std::mutex> hold(ix->lock);
  // The insert succeeds once per linked box, so the first call answers true and repeats answer
  // false. The test on linked comes first, so an unlinked box is not marked.
  return ix->linked.count(box) && ix->going.insert(box).second;
}

void jpatcher_linkbox(t_jpatcher *x, t_object *box) {
  if (!x || !box || !x->p_boxes) return;
  // New boxes go to the front: index 0 is the box linked last, and jpatcher_getlastobject gives
  // the one linked earliest.
  linklist_insertindex(x->p_boxes, box, 0);
  if (t_boxindex *ix = index_of(x)) {
    std::lock_guard<std::mutex> hold(ix->lock);
    ix->linked.insert(box);
  }
  // Called after the block above has released the lock, because it takes the same lock itself. A
  // box without a named id stays linked but gets no id entry.
  jpatcher_boxindex_store(x, jpatcher_asbox(box)->b_id, box);
}

void jpatcher_unlinkbox(t_jpatcher *x, t_object *box) {
  if (!x || !box || x->p_freeing || !x->p_boxes) return;
  // A negative result means the box was not on this patcher's list, and the index is then left
  // untouched.
  if (linklist_chuckobject(x->p_boxes, box) < 0) return;
  jpatcher_boxindex_forgetbox(x, box);
}

// Takes a box off the list ahead of its free and remembers it, so that jpatcher_freedetached can
// still find it if the patcher goes first.
void jpatcher_detachbox(t_jpatcher *x, t_object *box) {
  if (!x || !box || x->p_freeing || !x->p_boxes) return;
  if (linklist_chuckobject(x->p_boxes, box) < 0) return;
  jpatcher_boxindex_forgetbox(x, box);
  if (t_boxindex *ix = index_of(x)) {
    std::lock_guard<std::mutex> hold(ix->lock);
    ix->detached.insert(box);
  }
}

// True only if the box was still waiting in the detached set. Erasing it here keeps
// jpatcher_freedetached from freeing it as well.
bool jpatcher_forgetdetached(t_jpatcher *x, t_object *box) {
  t_boxindex *ix = index_of(x);
  if (!ix) return false;
  std::lock_guard<std::mutex> hold(ix->lock);
  return ix->detached.erase(box) > 0;
}

void jpatcher_freedetached(t_jpatcher *x) {
  t_boxindex *ix = index_of(x);
  if (!ix) return;
  for (;;) {
    t_object *box = nullptr;
    {
      std::lock_guard<std::mutex> hold(ix->lock);
      if (ix->detached.empty()) return;
      box = *ix->detached.begin();
      // Taken out of the set before the free, with the lock dropped in between, since freeing a
      // box can lead back into index functions. The set is read afresh on each pass, so changes
      // made by that free do no harm to the loop.
      ix->detached.erase(ix->detached.begin());
    }
    object_free(box);
  }
}

void jpatcher_linkline(t_jpatcher *x, t_object *line) {
  if (!x || !line || !x->p_lines) return;
  linklist_insertindex(x->p_lines, line, 0);
  if (t_boxindex *ix = index_of(x)) {
    std::lock_guard<std::mutex> hold(ix->lock);
    // A cord that is already filed keeps its serial and its entries.
    auto [key, fresh] = ix->cordkey.try_emplace(line);
    if (!fresh) return;
    t_cordends &ends = key->second;
    // The serial is raised before use, so the first cord gets 1. jpatcher_cordindex_find relies on
    // that when it starts its best value at 0.
    ends = {++ix->cordserial, jpatcher_line_box1(line), jpatcher_line_box2(line)};
    cordlist_add(ix->cordsfrom, ends.from, {ends.serial, line});
    cordlist_add(ix->cordsto, ends.to, {ends.serial, line});
  }
}

// Must be called after an end of a linked cord has changed. It moves the cord to the new box's
// list under its old serial, so its place in the newest-first order stays the same; a cord that is
// not linked is ignored.
void jpatcher_cordindex_rekey(t_jpatcher *x, t_object *line) {
  t_boxindex *ix = index_of(x);
  if (!ix || !line) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  auto key = ix->cordkey.find(line);
  if (key == ix->cordkey.end()) return;
  t_cordends &ends = key->second;
  t_object *from = jpatcher_line_box1(line), *to = jpatcher_line_box2(line);
  if (from != ends.from) {
    // The old list is found through the recorded end, because the cord itself already names the
    // new box.
    cordlist_remove(ix->cordsfrom, ends.from, line);
    cordlist_add(ix->cordsfrom, from, {ends.serial, line});
    ends.from = from;
  }
  if (to != ends.to) {
    cordlist_remove(ix->cordsto, ends.to, line);
    cordlist_add(ix->cordsto, to, {ends.serial, line});
    ends.to = to;
  }
}

// Also drops a cord that was taken off the list by hand before it is freed.
void jpatcher_unlinkline(t_jpatcher *x, t_object *line) {
  // Done before the other tests, so the pointer to a dying cord is cleared even while the patcher
  // is being freed.
  if (x && x->p_lastnewline == line) x->p_lastnewline = nullptr;
  if (!x || !line || x->p_freeing || !x->p_lines) return;
  linklist_chuckobject(x->p_lines, line);
  t_boxindex *ix = index_of(x);
  if (!ix) return;
  std::lock_guard<std::mutex> hold(ix->lock);
  auto key = ix->cordkey.find(line);
  if (key == ix->cordkey.end()) return;
  // Uses the recorded ends, which name the lists the cord is filed in, whatever the cord says now.
  cordlist_remove(ix->cordsfrom, key->second.from, line);
  cordlist_remove(ix->cordsto, key->second.to, line);
  ix->cordkey.erase(key);
}

// Newest first, as the cord list holds them. While the patcher is being
// freed its cords are already gone and the index is not kept.
std::vector<t_object *> jpatcher_cordsofbox(t_jpatcher *x, t_object *box) {
  std::vector<t_object *> lines;
  t_boxindex *ix = index_of(x);
  if (!ix || !box || x->p_freeing || !x->p_lines) return lines;
  // Entries are copied under the lock and sorted after it is released, so callers get a snapshot
  // that they can walk while unlinking cords.
  std::vector<t_cordlink> found;
  {
    std::lock_guard<std::mutex> hold(ix->lock);
    for (t_cordlists *lists : {&ix->cordsfrom, &ix->cordsto}) {
      auto bucket = lists->find(box);
      if (bucket != lists->end()) found.insert(found.end(), bucket->second.begin(), bucket->second.end());
    }
  }
  // With serials 2 and 7 leaving the box and 4 and 7 entering it, the order is 7, 7, 4, 2. Equal
  // serials end up side by side, as the unique step needs, leaving 7, 4, 2.
  std::sort(found.begin(), found.end(), [](const t_cordlink &a, const t_cordlink &b) { return a.first > b.first; });
  found.erase(std::unique(found.begin(), found.end()), found.end());  // a cord from a box to itself
  for (const t_cordlink &link : found) lines.push_back(link.second);
  return lines;
}

// Finds the newest matching cord among those leaving src and those with no source. match runs with
// the index locked, so it must not call functions here that take the lock.
t_object *jpatcher_cordindex_find(t_jpatcher *x, t_object *src, bool (*match)(t_object *line, void *arg),
                                  void *arg) {
  t_boxindex *ix = index_of(x);
  if (!ix || !match) return nullptr;
  std::lock_guard<std::mutex> hold(ix->lock);
  uint64_t best = 0;
  t_object *found = nullptr;
  for (t_object *key : {src, (t_object *)nullptr}) {
    auto bucket = ix->cordsfrom.find(key);
    if (bucket != ix->cordsfrom.end())
      for (auto it = bucket->second.rbegin(); it != bucket->second.rend(); ++it)
        if (it->first > best && match(it->second, arg)) {
          best = it->first;
          found = it->second;
          break;  // older cords of this list cannot be newer
        }
    // With a null src the first pass has already searched the list of cords without a source.
    if (!key) break;
  }
  return found;
}

void jpatcher_linkview(t_jpatcher *x, t_object *view) {
  if (x && view && x->p_views) linklist_append(x->p_views, view);
}

void jpatcher_unlinkview(t_jpatcher *x, t_object *view) {
  if (x && view && !x->p_freeing && x->p_views) linklist_chuckobject(x->p_views, view);
}

t_qor_int jpatcher_getcount(t_jpatcher *x) { return x && x->p_boxes ? linklist_getsize(x->p_boxes) : 0; }

namespace {

struct layer_count {
  bool background;
  t_qor_int n;
};

// Compares truth values, so any nonzero b_background counts as background and each box falls in
// exactly one of the two layers.
t_qor_int count_box(void *box, void *arg) {
  auto *c = (layer_count *)arg;
  if ((jpatcher_asbox((t_object *)box)->b_background != 0) == c->background) c->n++;
  return 0;
}

}  // namespace

// One walk of the list.
static t_qor_int count_layer(t_jpatcher *x, char background) {
  if (!x || !x->p_boxes) return 0;
  layer_count c{background != 0, 0};
  linklist_funall(x->p_boxes, count_box, &c);
  return c.n;
}

t_qor_int jpatcher_getfgcount(t_jpatcher *x) { return count_layer(x, 0); }
t_qor_int jpatcher_getbgcount(t_jpatcher *x) { return count_layer(x, 1); }

t_object *jpatcher_getnthobject(t_jpatcher *x, t_qor_int n) {
  return x && x->p_boxes && n >= 0 ? (t_object *)linklist_getindex(x->p_boxes, n) : nullptr;
}

t_object *jpatcher_getfirstobject(t_jpatcher *x) { return jpatcher_getnthobject(x, 0); }

t_object *jpatcher_getlastobject(t_jpatcher *x) {
  void *last = nullptr;
  if (x && x->p_boxes) linklist_last(x->p_boxes, &last);
  return (t_object *)last;
}

t_object *jpatcher_getfirstline(t_jpatcher *x) {
  return x && x->p_lines ? (t_object *)linklist_getindex(x->p_lines, 0) : nullptr;
}

t_object *jpatcher_getfirstview(t_jpatcher *x) { return jpatcher_getnthview(x, 0); }

t_object *jpatcher_getnthview(t_jpatcher *x, t_qor_int n) {
  return x && x->p_views && n >= 0 ? (t_object *)linklist_getindex(x->p_views, n) : nullptr;
}

t_qor_int jpatcher_getnumviews(t_jpatcher *x) { return x && x->p_views ? linklist_getsize(x->p_views) : 0; }

void jpatcher_addboxlistener(t_jpatcher *x, t_object *obj) {
  if (!x || !obj) return;
  if (!x->p_boxlisteners) {
    x->p_boxlisteners = linklist_new();
    if (!x->p_boxlisteners) return;
    // The list only refers to its listeners: freeing it does not free them.
    linklist_flags(x->p_boxlisteners, QOR_HOLD_REF);
  }
  // A listener added twice is held once, so a single removal is enough.
  linklist_append_unique(x->p_boxlisteners, obj);
}

void jpatcher_removeboxlistener(t_jpatcher *x, t_object *obj) {
  if (!x || !obj || !x->p_boxlisteners) return;
  linklist_chuckobject(x->p_boxlisteners, obj);
  // An emptied list is freed and its pointer cleared, and the next jpatcher_addboxlistener makes a
  // new one.
  if (linklist_getsize(x->p_boxlisteners) == 0) {
    object_free(x->p_boxlisteners);
    x->p_boxlisteners = nullptr;
  }
}
