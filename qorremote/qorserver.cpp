// The server singleton: start and stop, connections handed to the main
// thread, the serving loop, the peer's URL and the request content.
#include "qorremote/qorserver.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/objects/lexer.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/qor_startup.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread_private.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"
#include "qorremote/qorserver_private.h"

namespace {

// Keeps one server whose connection threads hand requests over and wait while the main thread
// answers them. qorserver_handleconnection reads a message, puts a context in the pending list and
// blocks until it is marked done; a serving pass takes contexts out, runs them and marks them. The
// server's mutex guards the pending list and the stopping flag, and each context has its own mutex
// for its done flag. qorserver_new must come before qorserver_start, and stopping releases
// whatever is still queued.
t_class *s_class = nullptr;
t_qorserver *s_server = nullptr;

// The ordinary pass, run through servicequeue. The 0 says that no read is in progress, so requests
// flagged against re-entry are taken too.
void *service(t_qorserver *x) {
  qorserver_serviceconnections(0);
  return nullptr;
}

// Compares before freeing, so a pointer that is no longer the current server is left alone.
void *quit_free(t_qorserver *x) {
  if (x == s_server) object_free(x);
  return nullptr;
}

void *deferred_listen(t_qorserver *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  // The call was deferred, so the server may have been stopped or replaced since qorserver_start
  // asked for it.
  if (x != s_server || !x->listener) return nullptr;
  method m = object_getmethod(x->listener, g_qorremote_sym.startlistening);
  if (!m || (t_qor_err)(intptr_t)m(x->listener, s, argc, argv))
    error("qorserver: cannot listen on %s", atom_string(argv));
  return nullptr;
}

// The next context a pass serves, taken from the list; null when none.
t_qorservercontext *take_next(t_qorserver *x, t_qor_int fromread) {
  systhread_mutex_lock(x->mutex);
  t_qorservercontext *found = nullptr;
  for (t_qor_int i = 0, n = linklist_getsize(x->pending); i < n; i++) {
    auto *c = (t_qorservercontext *)linklist_getindex(x->pending, i);
    // During a nested read a request flagged against re-entry is passed over, not removed: with a
    // flagged A before an unflagged B, B is served now and A keeps its place for an ordinary pass.
    if (c && !(fromread && (c->flags & QORREMOTE_FLAG_NOREENTRY))) {
      found = c;
      linklist_chuckindex(x->pending, i);
      break;
    }
  }
  systhread_mutex_unlock(x->mutex);
  return found;
}

// Wakes the connection thread waiting in qorserver_handleconnection. Setting done under the
// context's mutex keeps the signal from being lost between that thread's test and its wait.
void finish(t_qorservercontext *c) {
  systhread_mutex_lock(c->mutex);
  c->done = 1;
  systhread_cond_signal(c->cond);
  systhread_mutex_unlock(c->mutex);
}

void process(t_qorserver *x, t_qorservercontext *c) {
  // A handler can itself read a message and so serve another request inside this one. Saving and
  // restoring current makes qorserver_getcontent answer for the outer request again afterwards.
  t_qorservercontext *previous = x->current;
  x->current = c;
  t_atom ret;
  atom_setlong(&ret, 0);
  // Only selectors that count as requests are called, so a peer cannot reach other methods of the
  // context by name.
  if (qorservercontext_isrequest(c->selector)) object_method_typed(c, c->selector, c->argc, c->argv, &ret);
  x->current = previous;
  if (c->argv) sysmem_freeptr(c->argv);
  if (c->content) sysmem_freeptr(c->content);
  c->argv = nullptr;
  c->argc = 0;
  c->content = nullptr;
  c->contentlength = 0;
  // Must stay last: once done is set, the connection thread may go on to queue the context's
  // release.
  finish(c);
}

void server_free(t_qorserver *x) {
  // Stopping comes first because it locks the mutex and walks the pending list, both released
  // below.
  qorserver_stop(x);
  if (x->idtable) hashtab_chuck(x->idtable);
  qelem_free(x->servicequeue);
  if (x->pending) object_free(x->pending);
  systhread_cond_free(x->cond);
  systhread_mutex_free(x->mutex);
  if (s_server == x) {
    s_server = nullptr;
    gensym("s_qorserver_instance")->s_thing = nullptr;
    // The quit task holds a plain pointer to x, which must not stay registered after x is gone.
    quittask_remove2(QOR_METHOD(quit_free), x);
  }
}

void *server_new(void) {
  t_qorserver *x = (t_qorserver *)object_alloc(s_class);
  if (!x) return nullptr;
  x->idtable = hashtab_new(0);
  x->nextid = 1;
  atom_setlong(&x->startparam, 0);
  x->pending = linklist_new();
  x->servicequeue = qelem_new(x, QOR_METHOD(service));
  systhread_mutex_new(&x->mutex, 0);
  systhread_cond_new(&x->cond);
  return x;
}

}  // namespace

void qorserver_initclass(void) {
  using qor_method::as_method;
  t_class *c = class_new("qorserver", as_method(server_new), as_method(server_free), sizeof(t_qorserver), nullptr,
                         A_CANT, 0);
  if (!c) return;
  class_addmethod(c, as_method(qorserver_start), "start", A_CANT, 0);
  class_addmethod(c, as_method(qorserver_stop), "stop", A_CANT, 0);
  class_addmethod(c, as_method(qorserver_handleconnection), "handleconnection", A_CANT, 0);
  if (t_object *a = attr_offset_new("startparam", gensym("atom"), 0, nullptr, nullptr,
                                    (t_qor_int)offsetof(t_qorserver, startparam)))
    class_addattr(c, a);
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_qorserver *qorserver_new(void) {
  qorremote_init();
  // A second call gives the existing server, so callers share one object and must not each free
  // it.
  if (s_server) return s_server;
  t_qorserver *x = (t_qorserver *)server_new();
  if (!x) return nullptr;
  s_server = x;
  gensym("s_qorserver_instance")->s_thing = (t_object *)x;
  quittask_install(QOR_METHOD(quit_free), x);
  return x;
}

void qorserver_free(t_qorserver *x) {
  if (x) object_free(x);
}

t_qorserver *qorserver_instance(void) { return s_server; }

// A symbol or a whole number says where to listen. A running listener is stopped first, and the
// new one starts listening only later, from deferred_listen, so a failure to listen is reported on
// the console and not by the return value.
t_qor_err qorserver_start(t_qorserver *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!x || argc <= 0 || !argv) return QOR_ERR_GENERIC;
  if (x->listener) qorserver_stop(x);
  x->startparam = argv[0];
  char url[1024];
  if (argv[0].a_type == A_SYM) {
    // The name "abc" gives the URL "abc_LS".
    snprintf(url, sizeof url, "%s_LS", argv[0].a_w.w_sym->s_name);
  } else if (argv[0].a_type == A_INT) {
    snprintf(url, sizeof url, "qorremote://127.0.0.1:%ld", (long)argv[0].a_w.w_long + 1);
  } else {
    return QOR_ERR_GENERIC;
  }
  x->remoteurl = gensym(url);
  x->listener = (t_object *)object_new(g_qorremote_sym.nobox, g_qorremote_sym.tcpconnection);
  if (x->listener) {
    t_atom atoms[2];
    atoms[0] = x->startparam;
    atom_setobj(atoms + 1, (t_object *)x);
    defer_low(x, QOR_METHOD(deferred_listen), g_qorremote_sym.startlistening, 2, atoms);
  }
  return QOR_ERR_GENERIC;
}

t_qor_err qorserver_stop(t_qorserver *x) {
  if (!x || !x->listener) return QOR_ERR_GENERIC;
  // Requests still waiting go unanswered: their threads end with the listener's.
  systhread_mutex_lock(x->mutex);
  // Stays set until the listener is gone, so a connection that finishes reading in the meantime is
  // refused instead of queued after the list was emptied.
  x->stopping = 1;
  while (auto *c = (t_qorservercontext *)linklist_getindex(x->pending, 0)) {
    linklist_chuckindex(x->pending, 0);
    // Takes the context's mutex while the server's is held. Code that needs both must keep this
    // order, or two threads could block each other.
    finish(c);
  }
  // Released before the listener stops, because connection threads still need this mutex to find
  // out that they are refused.
  systhread_mutex_unlock(x->mutex);
  t_qor_err err = (t_qor_err)(intptr_t)object_method(x->listener, g_qorremote_sym.stoplistening);
  object_free(x->listener);
  x->listener = nullptr;
  systhread_mutex_lock(x->mutex);
  x->stopping = 0;
  systhread_mutex_unlock(x->mutex);
  return err;
}

// The calling thread stays here for the whole life of the request, first for the read, then for
// the answer, then until the client disconnects.
t_qor_err qorserver_handleconnection(t_qorserver *x, t_object *connection) {
  qorremote_trace("qorserver_handleconnection in\n");
  t_symbol *selector = nullptr;
  t_qor_int argc = 0, flags = 0, length = 0;
  t_atom *argv = nullptr;
  char *content = nullptr;
  if (qorremote_readmessage(connection, &selector, &argc, &argv, &flags, &length, &content)) {
    object_free(connection);
    return QOR_ERR_GENERIC;
  }
  t_qorservercontext *c = qorservercontext_new(x, connection, selector, argc, argv, flags, length, content);
  if (!c) return QOR_ERR_GENERIC;
  systhread_mutex_lock(x->mutex);
  // The flag is tested under the same lock as the append, so a request is either refused here or
  // already in the list when qorserver_stop empties it.
  bool queued = !x->stopping;
  if (queued) {
    linklist_append(x->pending, c);
    // Both wake-ups are needed: the queue element starts an ordinary pass, while the broadcast
    // reaches a thread already waiting in a nested read or in qorserver_waitpending.
    qelem_set(x->servicequeue);
    systhread_cond_broadcast(x->cond);
  }
  systhread_mutex_unlock(x->mutex);
  if (!queued) {
    object_free(c);
    return QOR_ERR_GENERIC;
  }
  systhread_mutex_lock(c->mutex);
  while (!c->done) systhread_cond_wait(c->cond, c->mutex);
  systhread_mutex_unlock(c->mutex);
  qorremote_trace("qorserver_handleconnection: calling waitforclientdisconnect\n");
  object_method(connection, g_qorremote_sym.waitforclientdisconnect);
  qorremote_trace("qorserver_handleconnection: back from waitforclientdisconnect \n");
  object_method(connection, g_qorremote_sym.disconnect);
  // The context is handed to its own queue element for release and must not be touched after this
  // line.
  qelem_set(c->freequeue);
  return QOR_ERR_NONE;
}

void qorserver_serviceconnections(t_qor_int fromread) {
  t_qorserver *x = s_server;
  if (!x) return;
  // Counts nested passes: 1 in an ordinary pass, 2 when a handler of that pass waits for a message
  // of its own. It appears only in the trace here.
  x->entercount++;
  qorremote_trace("qorserver_serviceconnections: fromread=%s entercount=%d\n", fromread ? "true" : "false",
                  (int)x->entercount);
  while (t_qorservercontext *c = take_next(x, fromread)) process(x, c);
  x->entercount--;
}

// The caller must hold x->mutex. The test has to agree with the one in take_next for a nested
// read.
t_qor_int qorserver_servablelocked(t_qorserver *x) {
  for (t_qor_int i = 0, n = linklist_getsize(x->pending); i < n; i++) {
    auto *c = (t_qorservercontext *)linklist_getindex(x->pending, i);
    if (c && !(c->flags & QORREMOTE_FLAG_NOREENTRY)) return 1;
  }
  return 0;
}

// Waits up to ms milliseconds and tells whether a request is queued, without taking it. The
// deadline is a fixed point in time, so wake-ups that find the list empty do not lengthen the
// wait.
t_qor_int qorserver_waitpending(t_qorserver *x, t_qor_int ms) {
  if (!x) return 0;
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (long)(ms % 1000) * 1000000L;
  // Keeps the nanoseconds below one second, as the timed wait requires. With 700000000 ns on the
  // clock, 2500 ms adds 2 s and 500000000 ns; the sum of 1200000000 becomes one more second and
  // 200000000 ns.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000L;
  }
  systhread_mutex_lock(x->mutex);
  int rc = 0;
  while (!linklist_getsize(x->pending) && rc != ETIMEDOUT)
    rc = pthread_cond_timedwait(&x->cond->cond, &x->mutex->mutex, &until);
  t_qor_int pending = linklist_getsize(x->pending) > 0;
  systhread_mutex_unlock(x->mutex);
  return pending;
}

t_symbol *qorserver_getremoteurl(void) {
  // The first request for the URL may start the server: the text after "/sms " on the command
  // line, or a default name, is read as one atom and sent to the "qor" receiver.
  if (!s_server) {
    const char *text = nullptr;
    if (g_qorapp_nocmdline)
      text = "qop2";
    else if (const char *sms = g_qorapp_commandline ? strstr(g_qorapp_commandline, "/sms ") : nullptr)
      text = sms + 5;
    t_atom a;
    t_qor_int pos = 0;
    t_object *receiver = gensym("qor")->s_thing;
    if (text && receiver && readatom(nullptr, 0, &text, &pos, (t_qor_int)strlen(text), &a))
      typedmess(receiver, gensym("startqorserver"), 1, &a);
  }
  // The server is looked up again because the message above may have created it; without one the
  // answer is null.
  return s_server ? s_server->remoteurl : nullptr;
}

// Lends the content of the request being served. The pointer is valid only until that request's
// handler returns, when process frees the block, so callers must neither free nor keep it. A
// request without content succeeds with length 0 and a null pointer.
t_qor_err qorserver_getcontent(t_qor_int *length, char **content) {
  if (!length || !content || !s_server || !s_server->current) return QOR_ERR_GENERIC;
  *length = s_server->current->content ? s_server->current->contentlength : 0;
  *content = s_server->current->content;
  return QOR_ERR_NONE;
}
