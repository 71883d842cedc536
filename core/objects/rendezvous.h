// Named client/server rendezvous and notification links.
//
// Rendezvous: one object becomes the server of a name, any number of objects
// its clients; clients hear "newserver" when a server is set and "freeserver"
// when it leaves, and the server can send every client a message. A client
// method is called as method(client, server, argument).
//
// Notification links (class "dll", record in core/outlet.h): the two-way list
// elements of connections. An object stored in a link's extension under a
// key is sent every message that passes the link.
#pragma once

#include "core/objects/outlet.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Given a client: answers the next client and stores the address of the
// client's own "next" field in *field. Clients chain through a field of
// their own choosing.
typedef void *(*t_connection_nextfn)(void *client, void ***field);

// The record of one name (old-style class "connection", small header): the
// thing of the name with ".connect" appended while it exists.
typedef struct connection {
  struct messlist *o_messlist;
  t_qor_uint o_magic;
  t_symbol *name;             // "<name>.connect"
  t_object *server;           // or null
  t_object *firstclient;      // or null
  t_connection_nextfn nextfn;
} t_connection;

QOR_API void connection_server(t_object *server, t_symbol *name);
// Answers the current server (null when none yet), or (void *)-1 when a
// server of another class than the expected one (a null name accepts any)
// holds the name; the client then does not join.
QOR_API void *connection_client(t_object *client, t_symbol *name, t_symbol *classname,
                                t_connection_nextfn nextfn);
QOR_API void connection_send(t_object *server, t_symbol *name, t_symbol *selector, void *arg);
QOR_API void connection_delete(t_object *object, t_symbol *name);

// Links.
QOR_API void dll_initclass(void);
// A link before head (which may be null); the caller stores it as the new head.
QOR_API t_dll *dll_new(t_dll *head);
QOR_API void dll_free(t_dll *link);  // the class's free method: joins the neighbours
QOR_API void dll_relink(t_dll *link, t_dll *head);
// Sets the flags and stores the object under the key as a reference (never
// freed by the link); removing clears the given flag bits and the key.
QOR_API t_qor_err dll_addentry(t_dll *link, t_qor_int flags, t_symbol *key, t_object *o);
QOR_API t_qor_err dll_removeentry(t_dll *link, t_qor_int flags, t_symbol *key);
// Sends the object under the key the message named by the key with
// (selector, count, atoms), by direct call.
QOR_API void dll_notify(t_dll *link, t_symbol *key, t_symbol *s, t_qor_int ac, t_atom *av);

QOR_END_C
