// The console line ring under its mutex, and the standard-output echo.
// Until a console sets its wake-up the ring keeps the lines posted before
// it, the first 10,000 of them.
#include "core/runtime/console_ring.h"

#include <string.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "core/runtime/console.h"
#include "core/runtime/translate.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// Queues console lines in a circular buffer and copies them to standard output. object_poststring
// enqueues a line and then calls the post hook if one is set; a consumer takes lines out with
// console_ring_dequeue. Each entry owns its text until then. An object must be passed to
// console_ring_forget when it goes, so that waiting entries no longer name it.
struct RingEntry {
  void *object;
  t_symbol *name;
  char *text;
  signed char kind;
  signed char flags;
};

}  // namespace

// read and write are equal both when the ring is empty and when it is full, so count tells the two
// apart. The mutex covers all of this except the unlocked look at waiting_objects.
struct _console_ring {
  RingEntry *ring;  // CONSOLE_RING_CAPACITY + 8 slots, CONSOLE_RING_CAPACITY used
  t_qor_int capacity;
  t_qor_int read;
  t_qor_int write;
  t_qor_int count;
  char overflow;
  t_systhread_mutex mutex;
  // Objects named by waiting entries, with their entry counts. An entry's
  // object is never read: console_ring_forget clears it when the object goes.
  std::unordered_map<void *, t_qor_int> *waiting;
  t_qor_int waiting_objects;  // its size, read without the mutex
};

// While zero, post_mayshow does not show the console.
char g_qor_startupwind = 0;

namespace {

std::atomic<t_qor_int> s_echo{1};
std::atomic<void (*)(void)> s_posted{nullptr};

// The cleared memory provides the zero positions, count and overflow flag. No constructor runs on
// it, which is why the map is held by pointer and made with new.
t_console_ring *ring_new() {
  auto *r = reinterpret_cast<t_console_ring *>(sysmem_newptrclear(sizeof(t_console_ring)));
  r->ring = reinterpret_cast<RingEntry *>(sysmem_newptrclear(sizeof(RingEntry) * (CONSOLE_RING_CAPACITY + 8)));
  r->capacity = CONSOLE_RING_CAPACITY;
  r->waiting = new std::unordered_map<void *, t_qor_int>;
  systhread_mutex_new(&r->mutex, SYSTHREAD_MUTEX_NORMAL);
  return r;
}

using qor_object::is_object;

// One write per line: "name: text" or the text alone.
void echo_line(t_symbol *name, const char *text, size_t len) {
  std::string line;
  if (name && name->s_name && *name->s_name) {
    line = name->s_name;
    line += ": ";
  }
  line.append(text, len);
  line += '\n';
  // Goes through cpost_write, so a replaced writer receives the echo too.
  cpost_write(1, line.data(), line.size());
}

}  // namespace

t_console_ring *console_ring_get(void) {
  static t_console_ring *ring = ring_new();
  return ring;
}

// An object's own "postname" answer comes first, then its class name; anything that is not an
// object gets the empty symbol. name starts null so that an object without an answer falls
// through.
t_symbol *postrow_refname(void *x) {
  static t_symbol *const ps_empty = gensym("");
  static t_symbol *const ps_postname = gensym("postname");
  if (!is_object(x)) return ps_empty;
  t_symbol *name = nullptr;
  object_method(x, ps_postname, &name);
  if (name && name != ps_empty) return name;
  return object_classname(x);
}

void console_ring_enqueue(t_console_ring *r, void *x, t_symbol *name, t_qor_int kind, t_qor_int flags,
                          const char *text) {
  if (!r) return;
  size_t len = text ? strlen(text) : 0;
  // Drops one newline only: "a\n\n" is stored as "a\n".
  if (len && text[len - 1] == '\n') --len;
  // The copy is made before locking, which keeps the allocation out of the locked section.
  char *copy = reinterpret_cast<char *>(sysmem_newptrclear(len + 1));
  if (copy && len) memcpy(copy, text, len);
  systhread_mutex_lock(r->mutex);
  // Once a line has been refused, later ones are refused too until the ring has been emptied. The
  // kept lines are thus an unbroken run, even if some were read in between.
  if (r->overflow || r->count >= r->capacity) {
    r->overflow = 1;
    systhread_mutex_unlock(r->mutex);
    sysmem_freeptr(copy);
    return;
  }
  // Whether x is an object is asked now, while the poster holds it.
  if (!is_object(x)) x = nullptr;
  if (x) {
    (*r->waiting)[x]++;
    __atomic_store_n(&r->waiting_objects, (t_qor_int)r->waiting->size(), __ATOMIC_RELAXED);
  }
  RingEntry &e = r->ring[r->write];
  e.object = x;
  e.name = name;
  e.text = copy;
  e.kind = static_cast<signed char>(kind);
  e.flags = static_cast<signed char>(flags);
  if (++r->write >= r->capacity) r->write = 0;
  ++r->count;
  systhread_mutex_unlock(r->mutex);
}

// Returns -1 and leaves the outputs alone when nothing waits. A caller that passes text takes over
// the block and must free it; without text it is freed here.
t_qor_err console_ring_dequeue(t_console_ring *r, void **x, t_symbol **name, char *kind, char *flags, char **text) {
  if (!r) return -1;
  systhread_mutex_lock(r->mutex);
  if (r->count == 0) {
    systhread_mutex_unlock(r->mutex);
    return -1;
  }
  RingEntry e = r->ring[r->read];
  // Clears the slot so that it keeps no pointer to the text or object handed out.
  r->ring[r->read] = RingEntry{};
  if (++r->read >= r->capacity) r->read = 0;
  --r->count;
  if (e.object) {
    auto it = r->waiting->find(e.object);
    // An object with three waiting lines goes from 3 to 0 over three calls and then leaves the
    // map.
    if (it != r->waiting->end() && --it->second <= 0) r->waiting->erase(it);
    __atomic_store_n(&r->waiting_objects, (t_qor_int)r->waiting->size(), __ATOMIC_RELAXED);
  }
  // The loss is reported with the last kept line. Resetting the flag first lets the report itself
  // enter the ring.
  bool lost = r->count == 0 && r->overflow;
  if (lost) r->overflow = 0;
  systhread_mutex_unlock(r->mutex);
  void *object = e.object;
  if (x) *x = object;
  if (name) *name = e.name;
  if (kind) *kind = e.kind;
  if (flags) *flags = e.flags;
  if (text)
    *text = e.text;
  else
    sysmem_freeptr(e.text);
  // Must come after the unlock: the message may be posted to this same ring, which takes the mutex
  // again.
  if (lost)
    object_error_obtrusive(
        object, str_tr("Too many lines (more than %ld) were posted to the Qor Window at once; output truncated."),
        static_cast<long>(CONSOLE_RING_CAPACITY));
  return 0;
}

void console_ring_forget(t_console_ring *r, void *x) {
  // Most objects have no waiting line, so this look without the mutex spares them the lock.
  if (!r || !x || __atomic_load_n(&r->waiting_objects, __ATOMIC_RELAXED) == 0) return;
  systhread_mutex_lock(r->mutex);
  auto it = r->waiting->find(x);
  if (it != r->waiting->end()) {
    r->waiting->erase(it);
    __atomic_store_n(&r->waiting_objects, (t_qor_int)r->waiting->size(), __ATOMIC_RELAXED);
    // Visits only the occupied slots, wrapping at the end: with a capacity of 10,000, read at 9998
    // and four entries, it visits 9998, 9999, 0 and 1. The lines stay queued with their name and
    // lose only the object.
    t_qor_int i = r->read;
    for (t_qor_int n = 0; n < r->count; n++) {
      if (r->ring[i].object == x) r->ring[i].object = nullptr;
      if (++i >= r->capacity) i = 0;
    }
  }
  systhread_mutex_unlock(r->mutex);
}

t_qor_int console_ring_count(t_console_ring *r) {
  if (!r) return 0;
  systhread_mutex_lock(r->mutex);
  t_qor_int n = r->count;
  systhread_mutex_unlock(r->mutex);
  return n;
}

void console_ring_setecho(t_qor_int on) { s_echo.store(on ? 1 : 0, std::memory_order_relaxed); }

t_qor_int console_ring_getecho(void) { return s_echo.load(std::memory_order_relaxed); }

void console_ring_setposthook(void (*posted)(void)) { s_posted.store(posted); }

// Queues the line without calling the post hook.
void prepost_new(void *x, t_qor_int kind, t_qor_int flags, const char *text) {
  console_ring_enqueue(console_ring_get(), x, postrow_refname(x), kind, flags, text);
}

void object_poststring(void *x, t_qor_int kind, t_qor_int flags, const char *text) {
  t_symbol *name = postrow_refname(x);
  // The hook is loaded once, so the pointer tested is the one called even if another thread
  // changes it. It runs on the posting thread, after the line is in the ring and the mutex is
  // released.
  if (void (*posted)(void) = s_posted.load()) {
    console_ring_enqueue(console_ring_get(), x, name, kind, flags, text);
    posted();
  } else {
    prepost_new(x, kind, flags, text);
  }
  // The mirror replaces the echo, so a line is not written twice. It ignores the flags and adds no
  // object name.
  if (__atomic_load_n(&g_qor_mirrortoconsole, __ATOMIC_RELAXED)) {
    // The mirror: every line's text as posted, then a newline.
    cpost("%s", text ? text : "");
    cpost("\n");
  } else if (s_echo.load(std::memory_order_relaxed)) {
    size_t len = text ? strlen(text) : 0;
    if (len && text[len - 1] == '\n') --len;
    // Empty lines and lines without POSTFLAG_TEXT are not echoed.
    if (len && (flags & POSTFLAG_TEXT)) echo_line(name, text, len);
  }
}
