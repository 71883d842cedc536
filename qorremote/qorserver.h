// The remote-object server: at most one per process. It listens on a TCP
// port or a local socket, takes one request per connection on a thread of
// its own and serves it on the main thread, where every object operation
// runs. Objects that peers create or find stand in a table under ids.
#pragma once

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/runtime/qelem.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"

QOR_BEGIN_C

typedef struct _qorserver {
  t_object ob;
  t_hashtab *idtable;      // id -> serverobject record
  t_object *listener;      // the listening connection, or null
  t_qor_int nextid;      // 1 at creation; ids are never reused
  t_atom startparam;       // attribute "startparam"
  t_symbol *remoteurl;     // where the peer's server is reached, or null
  t_linklist *pending;     // request contexts waiting for the main thread
  t_qelem *servicequeue;   // serves the pending requests
  t_systhread_mutex mutex; // guards the pending list and client read contexts
  t_systhread_cond cond;   // announces their changes
  t_qor_int stopping;    // set while stopping: no request is queued
  struct _qorservercontext *current;  // the request being served
  t_qor_int entercount;  // nesting of the serving loop
} t_qorserver;

typedef struct _qorservercontext {
  t_object ob;
  t_qorserver *server;
  t_object *connection;
  t_symbol *selector;
  t_qor_int argc;
  t_atom *argv;
  t_qor_int flags;
  t_qor_int contentlength;
  char *content;
  t_systhread_mutex mutex;
  t_systhread_cond cond;
  t_qor_int done;
  t_qelem *freequeue;      // frees the context on the main thread
} t_qorservercontext;

// A record of the id table. Making it binds the object to the name; freeing
// it frees the object when owned.
typedef struct _serverobject {
  t_object ob;
  t_symbol *name;
  t_qor_int id;
  t_qor_int owned;
} t_serverobject;

QOR_API t_qorserver *qorserver_new(void);
QOR_API void qorserver_free(t_qorserver *x);
// Starts listening on the first atom (a port or a local-socket name), on the
// main thread's low-priority queue. Always -1, as the receiver expects.
QOR_API t_qor_err qorserver_start(t_qorserver *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API t_qor_err qorserver_stop(t_qorserver *x);
QOR_API t_qor_err qorserver_handleconnection(t_qorserver *x, t_object *connection);
// Serves the pending requests on the main thread; with fromread nonzero
// those sent with flag 1 stay.
QOR_API void qorserver_serviceconnections(t_qor_int fromread);
// The server, or null.
QOR_API t_qorserver *qorserver_instance(void);
// The URL of the peer's server, starting ours from "/sms " on the command
// line when none runs; null when there is none.
QOR_API t_symbol *qorserver_getremoteurl(void);
// The content of the request being served (0 and null when it has none).
QOR_API t_qor_err qorserver_getcontent(t_qor_int *length, char **content);
// The object of an id, or null.
QOR_API t_object *qorserver_getobjectfromid(t_qorserver *x, t_qor_int id);

// For a main loop: waits up to ms milliseconds until a request is pending
// that a plain pass would serve; 1 when one is.
QOR_API t_qor_int qorserver_waitpending(t_qorserver *x, t_qor_int ms);
// Whether a request other than those sent with flag 1 is pending; call with
// the server's mutex held.
QOR_API t_qor_int qorserver_servablelocked(t_qorserver *x);

QOR_END_C
