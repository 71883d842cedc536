// namedpipeconnection: requests over FIFO pairs in the private runtime folder.
#include "qorremote/namedpipeconnection.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "qorremote/listenthreads.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"
#include "qorremote/runtimedir.h"

namespace {

// Carries requests over pairs of FIFOs, with one object type acting as listener, as accepted
// connection and as client. A listener's threads call take, which makes a fresh pair under the
// listener's name, waits for a first byte and wraps both ends in a new object; serve then passes
// that object to the server. A client's connect opens the same two paths crosswise. The listener's
// cancel descriptor is lent to the streams it accepts, so it must stay open until the threads have
// been joined.
t_class *s_class = nullptr;

// snprintf answers the length it wanted to write, so a result of size or more means a path was
// cut, and the pair is refused.
bool fifo_paths(const t_namedpipeconnection *x, const char *name, char *in, char *out, size_t size) {
  char full[1024];
  snprintf(full, sizeof full, "%s%s", x->prefix ? x->prefix : "", name);
  char base[1024];
  if (qorremote_runtimepath(full, base, sizeof base)) return false;
  return (size_t)snprintf(in, size, "%s.in", base) < size && (size_t)snprintf(out, size, "%s.out", base) < size;
}

// A descriptor of a FIFO of ours, 0600; blocking after it is open.
int open_fifo(const char *path, int mode) {
  // O_NONBLOCK lets a read-only open return without a writer and makes a write-only open fail when
  // nobody reads, so an absent peer is an error and not a hang. O_NOFOLLOW refuses a symbolic link
  // as the last part of the path.
  int fd = open(path, mode | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  // Checked on the open descriptor and not on the path, so the answer holds for the very file in
  // use. Mode 0600 & 077 is 0 and passes; 0640 leaves 040 and is refused.
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A leftover FIFO is removed and made anew; anything else at the path stays and the call fails.
// The chmod is needed because the umask can take bits from mkfifo's mode: umask 0200 would leave
// 0400.
bool make_fifo(const char *path) {
  struct stat st;
  if (lstat(path, &st) == 0 && (!S_ISFIFO(st.st_mode) || unlink(path) != 0)) return false;
  return mkfifo(path, 0600) == 0 && chmod(path, 0600) == 0;
}

// On null the two descriptors still belong to the caller, who must close them.
t_qorstream *new_stream(int rfd, int wfd) {
  t_qorstream *s = (t_qorstream *)sysmem_newptr(sizeof(t_qorstream));
  if (s) qorstream_init(s, rfd, wfd, 0);
  return s;
}

void *pipe_new(void) {
  t_namedpipeconnection *x = (t_namedpipeconnection *)object_alloc(s_class);
  if (!x) return nullptr;
  // Zero is a valid descriptor, so -1 marks none.
  x->cancelfd = -1;
  x->prefix = (char *)sysmem_newptrclear(1);
  return x;
}

// Runs on the thread that took the connection, which takes no other until the handler returns.
void serve(void *job) {
  t_namedpipeconnection *c = static_cast<t_namedpipeconnection *>(job);
  object_method(c->server, g_qorremote_sym.handleconnection, c);
}

void drop(void *job) { object_free(job); }

// A fresh pipe and its first byte: a connection, or null.
void *take(void *arg) {
  t_namedpipeconnection *x = static_cast<t_namedpipeconnection *>(arg);
  char in[1100], out[1100];
  if (!fifo_paths(x, x->name->s_name, in, out, sizeof in) || !make_fifo(in) || !make_fifo(out)) {
    // The listener's thread calls take again at once after a null, so this pause keeps a lasting
    // failure from becoming a busy loop.
    systhread_sleep(5);
    return nullptr;
  }
  int rfd = open_fifo(in, O_RDONLY);
  unsigned char first = 0;
  // The stop flag is read after the wait, because the wait also ends when the listener is
  // cancelled.
  bool got = rfd >= 0 && qorstream_waitreadable(rfd, x->cancelfd, 0) && !__atomic_load_n(&x->stop, __ATOMIC_ACQUIRE) && read(rfd, &first, 1) == 1;
  // The client opened the reply pipe before writing.
  int wfd = got ? open_fifo(out, O_WRONLY) : -1;
  // Open descriptors outlive their names, so this client keeps its pair while the next take makes
  // new FIFOs under the same name. On failure the same lines clear away the unused pair.
  unlink(in);
  unlink(out);
  t_namedpipeconnection *c = wfd >= 0 ? (t_namedpipeconnection *)pipe_new() : nullptr;
  if (c) c->pipe = new_stream(rfd, wfd);
  if (!c || !c->pipe) {
    // Here c has no stream yet, so freeing it closes neither descriptor; that is done by hand
    // below.
    if (c) object_free(c);
    if (rfd >= 0) close(rfd);
    if (wfd >= 0) close(wfd);
    return nullptr;
  }
  c->server = x->server;
  c->peeked = first;
  c->haspeeked = 1;
  // The byte used to detect the client goes back to the front of the stream: of "abc", 'a' is read
  // from buf and "bc" from the FIFO.
  c->pipe->buf[0] = first;
  c->pipe->len = 1;
  // Only the stream borrows the listener's descriptor; the connection's own cancelfd stays -1.
  c->pipe->cancelfd = x->cancelfd;
  c->pipe->headerdeadline = qorstream_now() + qorremote_getheadertimeout();
  c->pipe->contenttimeout = qorremote_getcontenttimeout();
  return c;
}

t_qor_err np_connect(t_namedpipeconnection *x, t_symbol *url) {
  char in[1100], out[1100];
  if (!url || x->pipe || !fifo_paths(x, url->s_name, in, out, sizeof in)) return QOR_ERR_GENERIC;
  // The reply pipe is opened first: the server opens its writing end without waiting, once a byte
  // has come, and that fails unless this side already reads.
  int rfd = open_fifo(out, O_RDONLY);
  int wfd = rfd >= 0 ? open_fifo(in, O_WRONLY) : -1;
  if (wfd < 0 || !(x->pipe = new_stream(rfd, wfd))) {
    if (rfd >= 0) close(rfd);
    if (wfd >= 0) close(wfd);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

t_qor_err np_disconnect(t_namedpipeconnection *x) {
  if (!x->pipe) return QOR_ERR_GENERIC;
  qorstream_close(x->pipe);
  sysmem_freeptr(x->pipe);
  x->pipe = nullptr;
  return QOR_ERR_NONE;
}

t_qor_err np_stoplistening(t_namedpipeconnection *x) {
  if (!x->listenthread) return QOR_ERR_NONE;
  // Set before the eventfd is written, so that a thread woken by it finds the flag.
  __atomic_store_n(&x->stop, 1, __ATOMIC_RELEASE);
  uint64_t one = 1;
  if (write(x->cancelfd, &one, sizeof one) < 0) return QOR_ERR_GENERIC;
  // Waits for serving threads too, so it lasts until their handlers return. Closing the descriptor
  // before this could leave a thread waiting on a number already reused.
  listenthreads_stop(x->threads);
  x->listenthread = nullptr;
  close(x->cancelfd);
  x->cancelfd = -1;
  return QOR_ERR_NONE;
}

t_qor_err np_startlistening(t_namedpipeconnection *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv) return QOR_ERR_GENERIC;
  np_stoplistening(x);
  __atomic_store_n(&x->stop, 0, __ATOMIC_RELEASE);
  x->server = (t_object *)atom_getobj(argv + 1);
  t_symbol *name = atom_getsym(argv);
  char in[1100], out[1100];
  if (!name->s_name[0] || !fifo_paths(x, name->s_name, in, out, sizeof in)) return QOR_ERR_GENERIC;
  x->name = name;
  x->cancelfd = eventfd(0, EFD_CLOEXEC);
  // Made once and kept for later starts; pipe_free gives it up.
  if (!x->threads) x->threads = listenthreads_new(take, serve, drop, x);
  t_qor_err err = x->cancelfd >= 0 ? listenthreads_start(x->threads) : QOR_ERR_GENERIC;
  // Only a mark that listening is on: it holds the thread state's address, not a thread to join.
  if (!err) x->listenthread = (t_systhread)x->threads;
  if (err) {
    x->listenthread = nullptr;
    if (x->cancelfd >= 0) close(x->cancelfd);
    x->cancelfd = -1;
  }
  return err;
}

t_qor_int np_isconnected(t_namedpipeconnection *x) { return x->pipe && qorstream_isopen(x->pipe); }

// Without a pipe this answers 0, while np_read answers -1.
t_qor_int np_write(t_namedpipeconnection *x, const char *data, t_qor_int length) {
  return x->pipe ? qorstream_write(x->pipe, data, length) : 0;
}

t_qor_int np_read(t_namedpipeconnection *x, char *data, t_qor_int length) {
  return x->pipe ? qorstream_read(x->pipe, data, length) : -1;
}

t_qor_err np_readline(t_namedpipeconnection *x, char **text, t_qor_int *length) {
  if (!x->pipe || !qorstream_isopen(x->pipe)) return QOR_ERR_GENERIC;
  return qorstream_readline(x->pipe, text, length);
}

t_qor_err np_waitforclientdisconnect(t_namedpipeconnection *x) {
  if (x->pipe) qorstream_waitdisconnect(x->pipe, x->pipe->cancelfd >= 0 ? qorremote_getheadertimeout() : 0);
  return QOR_ERR_NONE;
}

const char *np_gettoken(t_namedpipeconnection *x) { return nullptr; }

void pipe_free(t_namedpipeconnection *x) {
  // Threads end first, since take still uses the name, the prefix and cancelfd.
  np_stoplistening(x);
  np_disconnect(x);
  listenthreads_free(x->threads);
  x->threads = nullptr;
  if (x->prefix) sysmem_freeptr(x->prefix);
  x->prefix = nullptr;
}

}  // namespace

void namedpipeconnection_initclass(void) {
  using qor_method::as_method;
  t_class *c = class_new("namedpipeconnection", as_method(pipe_new), as_method(pipe_free),
                         sizeof(t_namedpipeconnection), nullptr, A_CANT, 0);
  if (!c) return;
  class_addmethod(c, as_method(np_connect), "connect", A_CANT, 0);
  class_addmethod(c, as_method(np_disconnect), "disconnect", A_CANT, 0);
  class_addmethod(c, as_method(np_startlistening), "startlistening", A_GIMME, 0);
  class_addmethod(c, as_method(np_stoplistening), "stoplistening", A_CANT, 0);
  class_addmethod(c, as_method(np_isconnected), "isconnected", A_CANT, 0);
  class_addmethod(c, as_method(np_write), "write", A_CANT, 0);
  class_addmethod(c, as_method(np_read), "read", A_CANT, 0);
  class_addmethod(c, as_method(np_readline), "readline", A_CANT, 0);
  class_addmethod(c, as_method(np_waitforclientdisconnect), "waitforclientdisconnect", A_CANT, 0);
  class_addmethod(c, as_method(np_gettoken), "gettoken", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}
