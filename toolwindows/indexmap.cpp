// The row index map: an array of entries in position order and a growing
// pointer map from each row to its entry.
#include "toolwindows/indexmap.h"

#include <string.h>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "toolwindows/rowlookup.h"
#include "toolwindows/rowmerge.h"

namespace {

// The mark is set by the two multiple deletions and acted on by sweep within the same call, so
// between calls it is 0.
struct t_entry {
  void *row;
  t_qor_int mark;
};

// The array starts with 100 slots and grows by 100, or by half its size
// once that is more, so that appending stays cheap at any size.
const t_qor_int kGrowth = 100;

t_qor_int grown_capacity(t_qor_int capacity) {
  // Half the size is rounded down to a whole hundred: 100 grows to 200 and 300 to 400, while 500
  // adds 200 and becomes 700.
  t_qor_int half = capacity / 2 / kGrowth * kGrowth;
  return capacity + (half > kGrowth ? half : kGrowth);
}

t_class *s_indexmap_class = nullptr;

}  // namespace

// The rule to keep is that lookup gives p for the row in entries[p], for p from 0 to count - 1,
// and that the slots after count are null. It needs each row to be in the map once, as lookup
// holds one position per row.
struct _indexmap {
  t_object ob;
  RowLookup *lookup;  // row to position
  t_entry **entries;
  t_qor_int capacity;
  t_qor_int count;
  t_systhread_mutex lock;
};

namespace {

// Holds the map's lock for a scope, so the early returns below release it too. Copying is ruled
// out because a copy would unlock a second time.
class Hold {
 public:
  explicit Hold(t_indexmap *x) : x_(x) { systhread_mutex_lock(x_->lock); }
  ~Hold() { systhread_mutex_unlock(x_->lock); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;

 private:
  t_indexmap *x_;
};

void start_empty(t_indexmap *x) {
  x->lookup = new RowLookup();
  x->capacity = kGrowth;
  x->entries = (t_entry **)sysmem_newptrclear(sizeof(t_entry *) * (size_t)x->capacity);
  x->count = 0;
}

// Frees entries, array and lookup but leaves the lock alone, because indexmap_clear calls this
// while holding it. The rows themselves are not owned and not freed.
void release_all(t_indexmap *x) {
  for (t_qor_int p = 0; p < x->count; p++) sysmem_freeptr(x->entries[p]);
  delete x->lookup;
  x->lookup = nullptr;
  sysmem_freeptr(x->entries);
  x->entries = nullptr;
  x->count = x->capacity = 0;
}

// Entries from slot `from` on take their slot as their position.
void renumber(t_indexmap *x, t_qor_int from, t_qor_int to) {
  for (t_qor_int p = from; p < to; p++) x->lookup->set(x->entries[p]->row, p);
}

// Closes the gap and renumbers what moved. Removing position 1 of 5 shifts three pointers down and
// gives their rows positions 1 to 3. The caller must hold the lock.
void remove_at(t_indexmap *x, t_qor_int p) {
  t_entry *e = x->entries[p];
  x->lookup->erase(e->row);
  memmove(x->entries + p, x->entries + p + 1, sizeof(t_entry *) * (size_t)(x->count - p - 1));
  x->count--;
  x->entries[x->count] = nullptr;
  renumber(x, p, x->count);
  sysmem_freeptr(e);
}

// Removes all marked entries in one pass and keeps the others in order. kept never gets ahead of
// p, so no entry is overwritten before it has been read.
void sweep(t_indexmap *x) {
  t_qor_int kept = 0;
  for (t_qor_int p = 0; p < x->count; p++) {
    t_entry *e = x->entries[p];
    if (e->mark) {
      x->lookup->erase(e->row);
      sysmem_freeptr(e);
      continue;
    }
    x->lookup->set(e->row, kept);
    x->entries[kept++] = e;
  }
  for (t_qor_int p = kept; p < x->count; p++) x->entries[p] = nullptr;
  x->count = kept;
}

t_qor_int find(t_indexmap *x, void *row) { return x->lookup->find(row); }

// The rows (those of the map, each once) take positions 0 to count-1.
void put_in_order(t_indexmap *x, void **rows) {
  t_entry **before = (t_entry **)sysmem_newptr(sizeof(t_entry *) * (size_t)(x->count + 1));
  if (!before) return;
  memcpy(before, x->entries, sizeof(t_entry *) * (size_t)x->count);
  // The lookup still holds the old positions here, which is how each row finds its entry in the
  // copy. Renumbering must therefore wait until the loop is done.
  for (t_qor_int p = 0; p < x->count; p++) x->entries[p] = before[find(x, rows[p])];
  renumber(x, 0, x->count);
  sysmem_freeptr(before);
}

}  // namespace

void indexmap_reorder(t_indexmap *x, void **rows) {
  Hold hold(x);
  // All rows are checked before anything moves, so one unknown row leaves the order as it was. The
  // array must hold at least count rows.
  for (t_qor_int p = 0; p < x->count; p++)
    if (find(x, rows[p]) < 0) return;
  put_in_order(x, rows);
}

void indexmap_initclass(void) {
  if (s_indexmap_class) return;
  s_indexmap_class = class_new("indexmap", QOR_METHOD(indexmap_new), QOR_METHOD(indexmap_free),
                               sizeof(t_indexmap), nullptr, 0);
}

t_indexmap *indexmap_new(void) {
  if (!s_indexmap_class) indexmap_initclass();
  t_indexmap *x = (t_indexmap *)object_alloc(s_indexmap_class);
  if (!x) return nullptr;
  start_empty(x);
  systhread_mutex_new(&x->lock, 0);
  return x;
}

void indexmap_free(t_indexmap *x) {
  release_all(x);
  systhread_mutex_free(x->lock);
}

void indexmap_clear(t_indexmap *x) {
  Hold hold(x);
  // The lookup and the array are replaced by new ones, so a map that had grown returns to its
  // starting capacity.
  release_all(x);
  start_empty(x);
}

void indexmap_append(t_indexmap *x, void *row) {
  Hold hold(x);
  if (x->count >= x->capacity) {
    t_qor_int capacity = grown_capacity(x->capacity);
    t_entry **grown = (t_entry **)sysmem_resizeptrclear(x->entries, sizeof(t_entry *) * (size_t)capacity);
    // The old array is still in place if growing fails; the row is then not added and the map
    // stays valid.
    if (!grown) return;
    x->entries = grown;
    x->capacity = capacity;
  }
  t_entry *e = (t_entry *)sysmem_newptr(sizeof(t_entry));
  if (!e) return;
  e->row = row;
  e->mark = 0;
  x->lookup->set(row, x->count);
  x->entries[x->count++] = e;
}

t_qor_err indexmap_delete(t_indexmap *x, void *row) {
  Hold hold(x);
  t_qor_int p = find(x, row);
  if (p < 0) return -1;
  remove_at(x, p);
  return 0;
}

t_qor_err indexmap_delete_index(t_indexmap *x, t_qor_int position) {
  Hold hold(x);
  if (position < 0 || position >= x->count) return -1;
  remove_at(x, position);
  return 0;
}

t_qor_err indexmap_delete_multi(t_indexmap *x, t_qor_int n, void **rows) {
  Hold hold(x);
  // Marking first and sweeping once avoids shifting the array for each row. Unknown rows are
  // skipped, and a row listed twice is just marked twice.
  for (t_qor_int i = 0; i < n; i++)
    if (t_qor_int p = find(x, rows[i]); p >= 0) x->entries[p]->mark = 1;
  sweep(x);
  return 0;
}

t_qor_err indexmap_delete_index_multi(t_indexmap *x, t_qor_int n, t_qor_int *positions) {
  Hold hold(x);
  // Positions refer to the order before the call, since nothing moves until the sweep: deleting 0
  // and 1 from A, B, C leaves C.
  for (t_qor_int i = 0; i < n; i++)
    if (positions[i] >= 0 && positions[i] < x->count) x->entries[positions[i]]->mark = 1;
  sweep(x);
  return 0;
}

t_qor_err indexmap_move(t_indexmap *x, void *row, t_qor_int position) {
  Hold hold(x);
  t_qor_int from = find(x, row);
  if (from < 0) return -1;
  // Positions out of range are moved to the nearest end. The row was found, so count is at least 1
  // and the upper limit is not negative.
  if (position < 0) position = 0;
  if (position >= x->count) position = x->count - 1;
  t_entry *e = x->entries[from];
  if (from == position) return 0;
  if (from < position)
    memmove(x->entries + from, x->entries + from + 1, sizeof(t_entry *) * (size_t)(position - from));
  else
    memmove(x->entries + position + 1, x->entries + position, sizeof(t_entry *) * (size_t)(from - position));
  x->entries[position] = e;
  // Just the slots between the two positions have changed. Moving from 1 to 3 shifts slots 2 and 3
  // down and renumbers 1 to 3; the end is exclusive, hence the + 1.
  renumber(x, from < position ? from : position, (from < position ? position : from) + 1);
  return 0;
}

// The rows are sorted in a separate array, so cmp receives rows and not entries, and the map keeps
// its old order until put_in_order applies the result.
void indexmap_sort(t_indexmap *x, t_cmpfn cmp) {
  Hold hold(x);
  std::vector<void *> rows((size_t)x->count);
  for (t_qor_int p = 0; p < x->count; p++) rows[(size_t)p] = x->entries[p]->row;
  rows_mergesort(rows.data(), x->count, cmp);
  put_in_order(x, rows.data());
}

t_qor_int indexmap_getsize(t_indexmap *x) { return x->count; }
t_qor_int indexmap_getcapacity(t_indexmap *x) { return x->capacity; }

void *indexmap_datafromindex(t_indexmap *x, t_qor_int position) {
  return position >= 0 && position < x->count ? x->entries[position]->row : nullptr;
}

// Returns -1 for an unknown row and leaves position untouched. A null position just tests whether
// the row is present.
t_qor_err indexmap_indexfromdata(t_indexmap *x, void *row, t_qor_int *position) {
  t_qor_int p = find(x, row);
  if (p < 0) return -1;
  if (position) *position = p;
  return 0;
}
