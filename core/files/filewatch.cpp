// File watchers over inotify: one process-wide descriptor read by a
// background thread; its events only set the watchers' update clocks.
// inotify is the only change source: no outside watch extension is loaded,
// so the watch object stays null.
#include "core/files/filewatch.h"
#include "core/objects/dispatch.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/runtime/clock.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/files/filewatch_private.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/method_cast_private.h"
#include "core/files/path_object_private.h"
#include "core/files/path_private.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"

namespace {

// Turns inotify events for a folder into "filechanged" calls on a watcher's owner.
// filewatcher_start records the item's date, lends the clock to the shared notice target and
// subscribes the folder. The background thread in read_events collects the targets of the events
// it reads, and poke sets their clocks. When a clock fires, update compares dates and calls the
// owner. The registry lock guards the watch table, each target's own lock guards its clock
// pointer, and no function here holds both.
constexpr double kDebounceMs = 1000.0;

// What the notification thread may touch of a watcher; it outlives the
// watcher while the thread holds it.
struct t_notice_target {
  std::mutex lock;
  t_clock *clock = nullptr;  // null once the watcher stopped
};

}  // namespace

struct _filewatcher {
  t_object ob;
  t_object *owner = nullptr;
  // This field, path and moddate are published as "long" attributes by offset, so their types must
  // stay in step with watcher_class.
  t_qor_int started = 0;
  t_qor_int path = 0;
  char name[QOR_PATH_CHARS] = {};
  t_qor_uint moddate = 0;
  t_clock *clock = nullptr;
  // Watchers of the same folder have the same number here, so it does not identify a single
  // watcher.
  int wd = -1;                      // the inotify watch, or -1
  t_object *watchobject = nullptr;  // an outside watch object; none here
  // Shared with the watch table and, for a moment, with the thread, which may still hold it after
  // the watcher is freed.
  std::shared_ptr<t_notice_target> handle;
};

namespace {

std::atomic<t_scheduler *> s_scheduler{nullptr};

// Watches by descriptor; one inotify watch serves every watcher of a folder.
struct t_registry {
  std::mutex lock;
  int fd = -1;
  bool thread_started = false;
  std::unordered_map<int, std::vector<std::shared_ptr<t_notice_target>>> watches;
};

t_registry &registry() {
  static t_registry *r = new t_registry;  // lives as long as its thread
  return *r;
}

// The lock is held while the clock is set, so filewatcher_stop cannot get past its own locking,
// and the clock cannot be freed, in the middle of this call.
void poke(const std::shared_ptr<t_notice_target> &h) {
  std::lock_guard<std::mutex> hold(h->lock);
  if (h->clock) clock_fdelay(h->clock, kDebounceMs);
}

void read_events(int fd) {
  // One read can return many events, which are used in place; the alignment makes the cast to the
  // event structure valid.
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    // The shared pointers are copied out so that the clocks are set after the registry lock is
    // released, even if a watcher unsubscribes meanwhile.
    std::vector<std::shared_ptr<t_notice_target>> touched;
    {
      t_registry &r = registry();
      std::lock_guard<std::mutex> hold(r.lock);
      for (char *p = buffer; p < buffer + n;) {
        auto *e = reinterpret_cast<struct inotify_event *>(p);
        // Events vary in size: the header is followed by len bytes of name.
        p += sizeof(struct inotify_event) + e->len;
        // Reports that a watch has ended, not that something in the folder changed.
        if (e->mask & IN_IGNORED) continue;
        auto it = r.watches.find(e->wd);
        // Events may still be queued for a watch that unsubscribe has already dropped.
        if (it == r.watches.end()) continue;
        for (auto &h : it->second)
          if (std::find(touched.begin(), touched.end(), h) == touched.end()) touched.push_back(h);
      }
    }
    for (auto &h : touched) poke(h);
  }
}

// The watch of a folder for a watcher; an errno value on failure.
int subscribe(t_filewatcher *x, const std::string &folder) {
  t_registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.fd < 0 && (r.fd = inotify_init1(IN_CLOEXEC)) < 0) {
    int err = errno;
    // Leaves the descriptor marked as missing, so the next start tries again.
    r.fd = -1;
    return err;
  }
  if (!r.thread_started) {
    // Started once for the process and detached; it serves watches added later through the same
    // descriptor.
    std::thread(read_events, r.fd).detach();
    r.thread_started = true;
  }
  const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                        IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
  // Adding a folder that is already watched returns the existing number, so its watchers gather in
  // one list. The mask is the same each time, so the repeat changes nothing for the others.
  int wd = inotify_add_watch(r.fd, folder.c_str(), mask);
  if (wd < 0) return errno;
  x->wd = wd;
  r.watches[wd].push_back(x->handle);
  return 0;
}

void unsubscribe(t_filewatcher *x) {
  if (x->wd < 0) return;
  t_registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.watches.find(x->wd);
  if (it != r.watches.end()) {
    auto &v = it->second;
    v.erase(std::remove(v.begin(), v.end(), x->handle), v.end());
    // Other watchers may share the folder, so the kernel watch is removed only with the last of
    // them.
    if (v.empty()) {
      inotify_rm_watch(r.fd, x->wd);
      r.watches.erase(it);
    }
  }
  x->wd = -1;
}

// Without a name, the date is that of the folder itself.
bool item_date(const t_filewatcher *x, t_qor_uint *date) {
  return path_getfilemoddate(x->name[0] ? x->name : nullptr, (short)x->path, date) == 0;
}

void *update(t_filewatcher *x) {
  if (x->path > 0) return nullptr;
  t_qor_uint date = 0;
  if (!item_date(x, &date)) date = 0;
  // Events cover the whole folder, so a named file must have a newer date to count: with 100
  // stored, a change to a neighbour leaves 100 and nothing is sent. A deleted file has date 0 and
  // is silent too, but its return with date 120 is reported. A watched folder is reported each
  // time.
  if (x->name[0] && date <= x->moddate) return nullptr;
  // Stored before the call, so the owner already reads the new date from the watcher.
  x->moddate = date;
  if (method m = x->owner ? object_getmethod(x->owner, gensym("filechanged")) : nullptr)
    dispatch_call(m, (void *)x->owner, (const char *)x->name, (long)x->path);
  return nullptr;
}

// The order matters: stopping takes the clock away from the thread, and only then may the clock
// and the object be freed.
void destroy(t_filewatcher *x) {
  if (x->started) filewatcher_stop(x);
  if (x->clock) clock_free(reinterpret_cast<t_object *>(x->clock));
  x->clock = nullptr;
  qor_path::end_object(x);
}

t_class *watcher_class() {
  static t_class *c = [] {
    using qor_method::as_method;
    t_class *k = class_new("filewatcher", nullptr, as_method(destroy), (t_qor_int)sizeof(t_filewatcher), nullptr,
                           0);
    if (!k) return k;
    class_addmethod(k, as_method(filewatcher_start), "start", 0);
    class_addmethod(k, as_method(filewatcher_stop), "stop", 0);
    t_symbol *long_type = gensym("long");
    if (t_object *a = attr_offset_new("started", long_type, QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                      offsetof(t_filewatcher, started)))
      class_addattr(k, a);
    if (t_object *a = attr_offset_new("path", long_type, QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                      offsetof(t_filewatcher, path)))
      class_addattr(k, a);
    if (t_object *a = attr_offset_new("moddate", long_type, 0, nullptr, nullptr, offsetof(t_filewatcher, moddate)))
      class_addattr(k, a);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

// Affects watchers made afterwards; an existing clock stays with its scheduler.
void qor_filewatch::set_scheduler(t_scheduler *s) { s_scheduler.store(s); }

// Acts like an event from the thread; it does nothing for a stopped watcher, whose target has no
// clock.
void qor_filewatch::notify(t_filewatcher *x) {
  if (x && x->handle) poke(x->handle);
}

t_filewatcher *filewatcher_new(t_object *owner, short path, const char *name) {
  t_scheduler *s = s_scheduler.load();
  if (!s) {
    scheduler_init();
    s = scheduler_getglobal(0);
  }
  auto *x = qor_path::make_object<t_filewatcher>(watcher_class());
  if (!x) return nullptr;
  x->owner = owner;
  x->path = path;
  short sub = 0;
  // A name that leads to a folder with its own path id makes that folder the watched item and
  // leaves name empty, which update takes as the sign of a folder watch. Any other name is kept
  // beside the given path.
  if (name && *name && path <= 0 && path_namesfolder(path, name, 1) == 1 && !path_getpath(path, name, &sub) &&
      sub) {
    x->path = sub;
  } else if (name) {
    snprintf(x->name, sizeof x->name, "%s", name);
  }
  x->clock = clock_new_withscheduler(x, QOR_METHOD(update), s);
  // The target has no clock yet, so nothing can be delivered before filewatcher_start.
  x->handle = std::make_shared<t_notice_target>();
  return x;
}

// Goes through object_free, which runs destroy as the free method of the class, so a running
// watcher is stopped first.
void filewatcher_free(t_filewatcher *x) {
  if (x) object_free(x);
}

void filewatcher_start(t_filewatcher *x) {
  if (!x || x->path > 0 || x->started) return;
  // Besides testing that the item exists, this stores the date that update later compares with.
  if (!item_date(x, &x->moddate)) {
    char full[QOR_PATH_CHARS];
    if (path_topotentialname((short)x->path, x->name, full, 0)) snprintf(full, sizeof full, "%s", x->name);
    post("filewatcher_start: file [%s] doesn't appear to exist", full);
    return;
  }
  std::string folder;
  if (!qor_path::native_folder((short)x->path, folder)) {
    post("filewatcher: %s: can't reference file, error %d", x->name, -1);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(x->handle->lock);
    // Set before subscribing, as the first event may arrive as soon as the watch exists.
    x->handle->clock = x->clock;
  }
  // A failure is only posted; the watcher still counts as started, so destroy will call
  // filewatcher_stop and clear the target's clock.
  if (int err = subscribe(x, folder)) post("filewatcher: %s: can't subscribe to file, error %d", x->name, err);
  x->started = 1;
}

void filewatcher_stop(t_filewatcher *x) {
  if (!x) return;
  unsubscribe(x);
  {
    // Waits for a notice being delivered; none follows.
    std::lock_guard<std::mutex> hold(x->handle->lock);
    x->handle->clock = nullptr;
  }
  x->started = 0;
  // Comes last: with the target cleared the thread cannot set the clock again, so this cancels any
  // delay still pending.
  clock_unset(x->clock);
}

t_qor_int filewatcher_getstarted(const t_filewatcher *x) { return x ? x->started : 0; }
short filewatcher_getpath(const t_filewatcher *x) { return x ? (short)x->path : 0; }
const char *filewatcher_getname(const t_filewatcher *x) { return x ? x->name : ""; }
t_qor_uint filewatcher_getmoddate(const t_filewatcher *x) { return x ? x->moddate : 0; }
