// Processes over /proc and posix_spawn, and process watchers.
#include "core/runtime/sysprocess.h"
#include "core/objects/dispatch.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Answers questions about processes by reading /proc, starts programs with posix_spawn, and runs
// one polling thread per watcher. Whether a process counts as running is decided by its state
// letter, and both the search by path and the watchers rely on that test. Programs are compared by
// device and inode, not by text. A watcher's thread and its free function share the stop flag and
// an eventfd: free sets the flag, wakes the thread and joins it before the descriptor is closed.
extern char **environ;

namespace {

t_class *s_watcher_class = nullptr;

// The state letter of a process from /proc/<pid>/stat, or 0 without one.
char process_state(t_qor_int pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
  // The e keeps the descriptor from being inherited by a program launched meanwhile.
  FILE *f = fopen(path, "re");
  if (!f) return 0;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // The program name stands in parentheses and may itself contain one, so the last is searched:
  // "12 (a) b) S 1" gives S.
  const char *close_paren = strrchr(text, ')');
  return close_paren && close_paren[1] == ' ' ? close_paren[2] : 0;
}

bool alive(t_qor_int pid) {
  char state = pid > 0 ? process_state(pid) : 0;
  // Z is an ended process not yet reaped and X a dead one; both can still have an entry in /proc.
  return state && state != 'Z' && state != 'X';
}

std::string program_path(t_qor_int pid) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/%ld/exe", (long)pid);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the length comes from its result.
  std::string path(target, (size_t)n);
  size_t contents = path.find("/Contents");
  // "/apps/Tool/Contents/bin/tool" becomes "/apps/Tool"; sysprocess_getid then compares that
  // directory with the wanted path.
  if (contents != std::string::npos) path.resize(contents);
  return path;
}

void *watch(void *arg) {
  t_sysprocesswatcher *x = static_cast<t_sysprocesswatcher *>(arg);
  for (;;) {
    struct pollfd p = {x->wakefd, POLLIN, 0};
    // Returns after 100 ms or as soon as watcher_free writes. Nobody reads the eventfd, so a write
    // made before the poll still ends it at once.
    poll(&p, 1, 100);
    if (__atomic_load_n(&x->stop, __ATOMIC_ACQUIRE)) return nullptr;
    if (!sysprocess_isrunning(x->pid)) break;
  }
  // Tested again because the watcher may have been freed during the check of the process. A
  // callback already begun is waited for by the join.
  if (!__atomic_load_n(&x->stop, __ATOMIC_ACQUIRE) && x->callback) dispatch_call(x->callback, x->argument);
  return nullptr;
}

void watcher_free(t_sysprocesswatcher *x) {
  // Set before the wake-up, so the woken thread finds it.
  __atomic_store_n(&x->stop, 1, __ATOMIC_RELEASE);
  uint64_t one = 1;
  // If the write fails, the thread still sees the flag at its next timeout.
  if (x->wakefd >= 0 && write(x->wakefd, &one, sizeof one) < 0) {
  }
  if (x->thread) systhread_join(x->thread, nullptr);
  // Closed after the join, since the thread polls this descriptor.
  if (x->wakefd >= 0) close(x->wakefd);
}

}  // namespace

t_qor_int sysprocess_getcurrentid(void) { return (t_qor_int)getpid(); }

t_qor_err sysprocess_getpath(t_qor_int pid, char **path) {
  if (!path) return QOR_ERR_GENERIC;
  *path = nullptr;
  // Ids of 0 or less are treated like a missing process.
  std::string found = pid > 0 ? program_path(pid) : std::string();
  if (found.empty()) return QOR_ERR_GENERIC;
  *path = sysmem_newptr((t_qor_size)found.size() + 1);
  if (!*path) return QOR_ERR_OUT_OF_MEM;
  memcpy(*path, found.c_str(), found.size() + 1);
  return QOR_ERR_NONE;
}

t_qor_int sysprocess_getid(const char *path) {
  struct stat wanted, st;
  // stat follows links, so a symbolic link to the program finds it too.
  if (!path || stat(path, &wanted) != 0) return 0;
  // Our own process first, then the others in the system's order.
  t_qor_int self = (t_qor_int)getpid();
  std::string own = program_path(self);
  if (!own.empty() && stat(own.c_str(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
    return self;
  DIR *d = opendir("/proc");
  if (!d) return 0;
  t_qor_int found = 0;
  while (struct dirent *e = readdir(d)) {
    char *end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    // Skips names that are not whole numbers: "self" gives 0, and "12ab" leaves end on the a.
    if (pid <= 0 || *end || pid == self || !alive(pid)) continue;
    std::string p = program_path(pid);
    if (!p.empty() && stat(p.c_str(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino) {
      found = (t_qor_int)pid;
      break;
    }
  }
  closedir(d);
  return found;
}

t_qor_int sysprocess_launch(const char *path, const char *document) {
  struct stat st;
  // Directories can carry the execute permission too, hence the test for a regular file.
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, X_OK) != 0) return 0;
  char *argv[3] = {const_cast<char *>(path), nullptr, nullptr};
  // Without a document argv[1] stays null and ends the list after the program's path.
  if (document && *document) argv[1] = const_cast<char *>(document);
  pid_t pid = 0;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0 || pid <= 0) return 0;
  // A child that ends is reaped at once: no zombie is left to look alive.
  std::thread([pid] {
    int status = 0;
    // Waits again when a signal interrupts the wait; otherwise the child would stay unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return (t_qor_int)pid;
}

// No process can be brought to the front here, so none is claimed to be.
t_qor_err sysprocess_activate(t_qor_int) { return QOR_ERR_GENERIC; }

t_qor_int sysprocess_isrunning(t_qor_int pid) { return alive(pid) ? 1 : 0; }

t_sysprocesswatcher *sysprocesswatcher_new(t_qor_int pid, method callback, void *argument) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("sysprocesswatcher", nullptr, qor_method::as_method(watcher_free),
                           sizeof(t_sysprocesswatcher), nullptr, A_CANT, 0);
    if (!c) return;
    if (t_object *a = attr_offset_new("pid", gensym("long"), 0, nullptr, nullptr,
                                      (t_qor_int)offsetof(t_sysprocesswatcher, pid)))
      class_addattr(c, a);
    class_register(gensym("nobox"), c);
    s_watcher_class = c;
  });
  t_sysprocesswatcher *x = (t_sysprocesswatcher *)object_alloc(s_watcher_class);
  if (!x) return nullptr;
  // The fields are filled before the thread starts, because watch reads them straight away.
  x->pid = pid;
  x->callback = callback;
  x->argument = argument;
  x->wakefd = eventfd(0, EFD_CLOEXEC);
  if (x->wakefd < 0 || systhread_create(watch, x, 0, 0, 0, &x->thread)) {
    // Null tells watcher_free that there is no thread to join.
    x->thread = nullptr;
    object_free(x);
    return nullptr;
  }
  return x;
}
