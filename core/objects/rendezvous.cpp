// Named client/server rendezvous (class "connection") and the notification
// links of connections (class "dll").
#include "core/objects/method_cast_private.h"
#include "core/objects/dispatch.h"
#include "core/objects/rendezvous.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

using qor_method::as_method;

// ---- Rendezvous ------------------------------------------------------------

t_messlist *s_connection_class = nullptr;

void connection_setup() { c_new(gensym("connection"), nullptr, sizeof(t_connection), 1, 1); }

// "<at most 247 characters of the name>.connect"
t_symbol *rendezvous_name(t_symbol *name) {
  // The size is exact: 247 characters, 8 for ".connect" and the terminator make 256, so a long
  // name never loses the suffix. Names that agree in their first 247 characters share one key.
  char buf[256];
  snprintf(buf, sizeof(buf), "%.247s.connect", name && name->s_name ? name->s_name : "");
  return gensym(buf);
}

t_connection *find(t_symbol *key) {
  // Any object may be bound to the symbol, so the thing counts as a connection only if its magic
  // is valid and its header points at entry 1 of this class's message list.
  t_object *thing = key->s_thing;
  if (!thing || thing->o_magic != QOR_OBJECT_MAGIC || !s_connection_class ||
      thing->o_messlist != s_connection_class + 1)
    return nullptr;
  return (t_connection *)thing;
}

t_connection *make(t_symbol *key) {
  t_connection *c = (t_connection *)obj_new(&s_connection_class, as_method(connection_setup));
  if (!c) return nullptr;
  c->name = key;
  c->server = nullptr;
  c->firstclient = nullptr;
  // next_client accepts the null function, so an empty record can be walked before its first
  // client supplies one.
  c->nextfn = nullptr;
  key->s_thing = (t_object *)c;
  return c;
}

void dispose(t_connection *c) {
  // Unbinds the name only while it still refers to this record, so a thing bound there since is
  // kept.
  if (c->name && c->name->s_thing == (t_object *)c) c->name->s_thing = nullptr;
  freeobject((t_object *)c);
}

void *next_client(t_connection *c, void *client, void ***field) {
  *field = nullptr;
  return c->nextfn ? c->nextfn(client, field) : nullptr;
}

// Calls each client's method for the selector with (client, server, arg).
// The next client is read first, so that a client may leave meanwhile.
void send_all(t_connection *c, t_symbol *selector, void *arg) {
  void **field;
  for (void *p = c->firstclient, *next; p; p = next) {
    next = next_client(c, p, &field);
    method f = getfn((t_object *)p, selector);
    dispatch_call(f, p, c->server, arg);
  }
}

bool has_client(t_connection *c, void *client) {
  void **field;
  for (void *p = c->firstclient; p; p = next_client(c, p, &field))
    if (p == client) return true;
  return false;
}

void append_client(t_connection *c, t_object *client) {
  void **field;
  // The newcomer becomes the tail, so a link left over from earlier use is cleared first.
  next_client(c, client, &field);
  if (field) *field = nullptr;
  if (!c->firstclient) {
    c->firstclient = client;
    return;
  }
  for (void *p = c->firstclient;;) {
    void *next = next_client(c, p, &field);
    if (!next) {
      // field now addresses the tail's own next field, so storing there links the client in.
      if (field) *field = client;
      return;
    }
    p = next;
  }
}

void remove_client(t_connection *c, t_object *client) {
  void **field;
  if (c->firstclient == client) {
    c->firstclient = (t_object *)next_client(c, client, &field);
    if (field) *field = nullptr;
    return;
  }
  // In the chain A, B, C, removing B stops at p = A: A's field receives C and B's field is
  // cleared. A client that is not in the chain changes nothing.
  for (void *p = c->firstclient; p;) {
    void **pfield;
    void *next = next_client(c, p, &pfield);
    if (next == client) {
      void *after = next_client(c, client, &field);
      if (pfield) *pfield = after;
      if (field) *field = nullptr;
      return;
    }
    p = next;
  }
}

}  // namespace

void connection_server(t_object *server, t_symbol *name) {
  static t_symbol *const ps_freeserver = gensym("freeserver");
  static t_symbol *const ps_newserver = gensym("newserver");
  t_symbol *key = rendezvous_name(name);
  t_connection *c = find(key);
  if (!c) {
    c = make(key);
    if (c) c->server = server;
    return;
  }
  // Sent before the server is replaced, because send_all passes c->server: clients get the
  // departing server with "freeserver" and the new one with "newserver".
  if (c->server) send_all(c, ps_freeserver, nullptr);
  c->server = server;
  send_all(c, ps_newserver, nullptr);
}

void *connection_client(t_object *client, t_symbol *name, t_symbol *classname,
                        t_connection_nextfn nextfn) {
  if (!client || !nextfn) {
    error("connection_client: no client or no next function");
    return nullptr;
  }
  t_symbol *key = rendezvous_name(name);
  t_connection *c = find(key);
  // Checked before anything is stored, so a refused client leaves the record as it was.
  if (c && c->server && classname && object_classname(c->server) != classname) return (void *)-1;
  if (!c) c = make(key);
  if (!c) return nullptr;
  // One function serves the whole chain and the latest caller's replaces it, so all clients of a
  // name must be walkable by the same function.
  c->nextfn = nextfn;
  // Appending a member again would clear its next field, cutting off the clients behind it, and
  // then link it to itself.
  if (!has_client(c, client)) append_client(c, client);
  return c->server;
}

void connection_send(t_object *server, t_symbol *name, t_symbol *selector, void *arg) {
  t_connection *c = find(rendezvous_name(name));
  // Only the registered server of the name can send; a call from another object is ignored.
  if (c && server && c->server == server && selector) send_all(c, selector, arg);
}

void connection_delete(t_object *object, t_symbol *name) {
  static t_symbol *const ps_freeserver = gensym("freeserver");
  t_connection *c = find(rendezvous_name(name));
  if (!c || !object) return;
  if (c->server == object) {
    // The server stays set during the walk. A client that deletes itself in response therefore
    // still finds a server in the nested call, which keeps the record from being disposed of under
    // send_all.
    if (c->firstclient) send_all(c, ps_freeserver, nullptr);
    c->server = nullptr;
  } else {
    remove_client(c, object);
  }
  // A connection with neither server nor clients goes.
  if (!c->server && !c->firstclient) dispose(c);
}

// ---- Links -------------------------------------------------------------------

namespace {

t_class *link_class() {
  static t_class *const c =
      class_new("dll", nullptr, as_method(dll_free), sizeof(t_dll), nullptr, 0);
  return c;
}

}  // namespace

void dll_initclass(void) { link_class(); }

t_dll *dll_new(t_dll *head) {
  t_dll *x = (t_dll *)object_alloc(link_class());
  if (!x) return nullptr;
  x->next = head;
  x->prev = nullptr;
  x->target = nullptr;
  x->fn = nullptr;
  x->flags = 0;
  // Overwrites head's prev, so head must be the first link of its list.
  if (head) head->prev = x;
  return x;
}

// Only the neighbours are updated. An owner that stores this link as its head must move that
// pointer itself.
void dll_free(t_dll *x) {
  if (x->prev) x->prev->next = x->next;
  if (x->next) x->next->prev = x->prev;
  x->prev = x->next = nullptr;
}

void dll_relink(t_dll *x, t_dll *head) {
  // Relinking the head before itself would make its next and prev point to itself.
  if (!x || x == head) return;
  if (x->prev) x->prev->next = x->next;
  if (x->next) x->next->prev = x->prev;
  x->prev = nullptr;
  x->next = head;
  if (head) head->prev = x;
}

t_qor_err dll_addentry(t_dll *x, t_qor_int flags, t_symbol *key, t_object *o) {
  if (!x || !key) return QOR_ERR_INVALID_PTR;
  // Replaces the whole word, whereas dll_removeentry clears only the bits given: adding with 3 and
  // then removing with 1 leaves 2.
  x->flags = (t_qor_uint)flags;
  return object_obex_storeflags(x, key, o, QOR_HOLD_REF);
}

t_qor_err dll_removeentry(t_dll *x, t_qor_int flags, t_symbol *key) {
  if (!x || !key) return QOR_ERR_INVALID_PTR;
  x->flags &= ~(t_qor_uint)flags;
  object_obex_chuck(&x->d_ob, key);
  return QOR_ERR_NONE;
}

void dll_notify(t_dll *x, t_symbol *key, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_object *o = nullptr;
  if (!x || !key || object_obex_lookup(&x->d_ob, key, &o) != QOR_ERR_NONE || !o) return;
  // The count is widened to a pointer-sized word to travel as one argument word of the variadic
  // call.
  object_method(o, key, s, (void *)(intptr_t)ac, av);
}
