// File watcher managers and clients. A manager notifies its clients from a
// copy of its client list and checks that each is still listed before it
// tells it, since a reloading owner frees its client and makes new ones
// (kept on the pending list until the notification ends).
#include "patcher/patcher_filewatch.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "core/objects/class.h"
#include "core/files/filewatch.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher_private.h"

namespace {

// Patchers that watch the same file share one watcher through a manager, found in a table by a key
// made from path id and name. Making a client finds or makes the manager and joins its list; a
// report from the watcher goes from the manager to its clients, and from each client to its owner
// as "filechanged". A non-null pending list marks a running notification: it takes the clients
// made meanwhile and puts off freeing the manager, which otherwise goes with its last client.
struct t_manager {
  t_object ob;
  t_filewatcher *watcher;
  t_qor_int started;
  std::vector<t_object *> *clients;
  std::vector<t_object *> *pending;  // non-null only while notifying
  t_symbol *key;
};

struct t_client {
  t_object ob;
  t_manager *manager;
  t_object *owner;
  t_qor_int notifying;
};

t_class *s_manager_class = nullptr;
t_class *s_client_class = nullptr;

// Maps a key symbol to its manager, built on the first call. manager_new stores the entry and
// manager_free removes it.
t_hashtab *managers() {
  static t_hashtab *t = [] {
    t_hashtab *h = hashtab_new(0);
    if (h) hashtab_flags(h, QOR_HOLD_REF);
    return h;
  }();
  return t;
}

// Compares pointers without following them, so o may already have been freed.
bool listed(const std::vector<t_object *> *v, t_object *o) {
  return v && std::find(v->begin(), v->end(), o) != v->end();
}

void drop(std::vector<t_object *> *v, t_object *o) {
  if (v) v->erase(std::remove(v->begin(), v->end(), o), v->end());
}

void manager_free(t_manager *x) {
  if (x->watcher) {
    if (x->started) filewatcher_stop(x->watcher);
    filewatcher_free(x->watcher);
  }
  x->watcher = nullptr;
  t_object *held = nullptr;
  // The entry is removed only while it still names this manager, so another one stored under the
  // same key keeps its place.
  if (x->key && !hashtab_lookup(managers(), x->key, &held) && held == &x->ob) hashtab_chuckkey(managers(), x->key);
  delete x->clients;
  delete x->pending;
  x->clients = x->pending = nullptr;
}

// During a notification manager_filechanged still uses x, so nothing is freed here; it calls this
// again once pending is null.
void manager_freeifunused(t_manager *x) {
  if (!x->pending && x->clients->empty()) object_free(x);
}

// The file watcher's report.
void manager_filechanged(t_manager *x, const char *, long) {
  static t_symbol *const ps_filechanged = gensym("filechanged");
  // A report that arrives while clients are being told is dropped.
  if (x->pending) return;
  x->pending = new std::vector<t_object *>;
  // With clients A and B, A's owner may free A and make C: the list is then B, pending is C, B is
  // still told and the list ends as B, C.
  const std::vector<t_object *> clients = *x->clients;
  for (t_object *c : clients)
    if (listed(x->clients, c)) object_method(c, ps_filechanged);
  // New clients join only after the loop. One of them could have the address of a freed client and
  // would otherwise pass the listed test.
  x->clients->insert(x->clients->end(), x->pending->begin(), x->pending->end());
  delete x->pending;
  x->pending = nullptr;
  manager_freeifunused(x);
}

t_manager *manager_new(t_symbol *key, short path, const char *name) {
  t_manager *x = (t_manager *)object_alloc(s_manager_class);
  if (!x) return nullptr;
  x->clients = new std::vector<t_object *>;
  x->pending = nullptr;
  x->started = 0;
  x->key = key;
  x->watcher = filewatcher_new(&x->ob, path, name);
  hashtab_store(managers(), key, &x->ob);
  return x;
}

void client_filechanged(t_client *x) {
  static t_symbol *const ps_filechanged = gensym("filechanged");
  if (x->notifying || !x->owner) return;
  object_method(x->owner, ps_filechanged);  // may free x
}

// A client sits on one of the two lists, depending on when it was made, so it is dropped from both
// before the manager is tested for being unused.
void client_free(t_client *x) {
  t_manager *m = x->manager;
  x->manager = nullptr;
  if (!m) return;
  drop(m->clients, &x->ob);
  drop(m->pending, &x->ob);
  manager_freeifunused(m);
}

t_client *as_client(t_object *o) {
  return o && jpatcher_live(o) && object_class(o) == s_client_class ? (t_client *)o : nullptr;
}

}  // namespace

t_symbol *filewatchermanager_key(short path, const char *name) {
  char key[768];
  snprintf(key, sizeof key, "%ld-%s", (long)path, name ? name : "");
  return gensym(key);
}

// A nonzero result of the lookup means that the key is not in the table.
t_object *filewatchermanager_find(t_symbol *key) {
  t_object *m = nullptr;
  if (!key || hashtab_lookup(managers(), key, &m)) return nullptr;
  return m;
}

t_qor_int filewatchermanager_count(void) { return hashtab_getsize(managers()); }

t_object *filewatcherclient_new(t_object *owner, short path, const char *name) {
  filewatcher_classes_init();
  t_symbol *key = filewatchermanager_key(path, name);
  t_manager *m = (t_manager *)filewatchermanager_find(key);
  if (!m && !(m = manager_new(key, path, name))) return nullptr;
  t_client *x = (t_client *)object_alloc(s_client_class);
  if (!x) {
    // A manager made just above has no clients yet and would stay in the table for good.
    manager_freeifunused(m);
    return nullptr;
  }
  x->manager = m;
  x->owner = owner;
  x->notifying = 0;
  (m->pending ? m->pending : m->clients)->push_back(&x->ob);
  return &x->ob;
}

void filewatcherclient_start(t_object *client) {
  t_client *x = as_client(client);
  if (!x || !x->manager || x->manager->started) return;
  x->manager->started = 1;
  if (x->manager->watcher) filewatcher_start(x->manager->watcher);
}

// The started flag belongs to the manager, so a stop through one client ends the reports for the
// others too.
void filewatcherclient_stop(t_object *client) {
  t_client *x = as_client(client);
  if (!x || !x->manager || !x->manager->started) return;
  x->manager->started = 0;
  if (x->manager->watcher) filewatcher_stop(x->manager->watcher);
}

t_object *filewatcherclient_getmanager(t_object *client) {
  t_client *x = as_client(client);
  return x && x->manager ? &x->manager->ob : nullptr;
}

t_symbol *filewatcherclient_getkey(t_object *client) {
  t_client *x = as_client(client);
  return x && x->manager ? x->manager->key : nullptr;
}

void filewatcher_classes_init(void) {
  // s_manager_class is set last, so a repeated call returns here with both classes registered.
  if (s_manager_class) return;
  t_class *m = class_new("filewatchermanager", nullptr, QOR_METHOD(manager_free), (t_qor_int)sizeof(t_manager),
                         nullptr, 0);
  class_addmethod(m, QOR_METHOD(manager_filechanged), "filechanged", A_CANT, 0);
  class_register(gensym("nobox"), m);
  t_class *c = class_new("filewatcherclient", nullptr, QOR_METHOD(client_free), (t_qor_int)sizeof(t_client),
                         nullptr, 0);
  class_addmethod(c, QOR_METHOD(client_filechanged), "filechanged", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_client_class = c;
  s_manager_class = m;
}
