// tcpconnection: TCP and local sockets over the operating system's sockets.
#include "qorremote/tcpconnection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "qorremote/listenthreads.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"

namespace {

// Connects, listens and moves bytes for TCP and local sockets behind one object class. A listener
// holds accepted sockets until a line with text has come; take then turns the socket and its bytes
// into a connection, and serve gives that to the server's handleconnection. A TCP client reads the
// port's token from its file, and the accepted side compares with the listener's copy, while local
// peers are checked by user id. Stopping sets the stop flag and signals cancelfd before the
// threads are ended, and only then closes the descriptors they wait on.
t_class *s_class = nullptr;

// Small messages go out at once instead of waiting for earlier ones to be acknowledged. A failure
// is ignored, since the connection works without it.
void set_nodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The job is a connection made by take, with its server field already copied from the listener.
void serve(void *job) {
  t_tcpconnection *c = static_cast<t_tcpconnection *>(job);
  object_method(c->server, g_qorremote_sym.handleconnection, c);
}

// Ends a connection without serving it; tcp_free closes its socket.
void drop(void *job) { object_free(job); }

}  // namespace

// Accepted connections wait here, without a thread, until their header line
// has come whole (read here, then handed to a thread with the bytes read),
// their first-line deadline passes or, at the limit, a newer one pushes the
// oldest out. Only the thread that takes touches it.
struct qorremote_unauthset {
  struct waiting {
    // Owned by the set until hand_out passes it to a connection; -1 marks an entry already closed
    // and due for removal.
    int fd;
    int64_t deadline;
    std::vector<char> bytes;  // read so far
    bool linetext;            // the line being read has text
    bool complete;            // a line with text has ended
  };
  std::vector<waiting> conns;  // oldest first
};

namespace {

using waiting = qorremote_unauthset::waiting;

// The set has no lock, so this may run only when no thread is taking from it.
void close_unauth(t_tcpconnection *x) {
  if (!x->unauth) return;
  for (auto &w : x->unauth->conns) close(w.fd);
  x->unauth->conns.clear();
}

int64_t firstline_deadline(int64_t now) {
  t_qor_int ms = qorremote_getheadertimeout();
  // The shorter of the header time-out and the first-line limit applies.
  return now + (ms < QORREMOTE_FIRSTLINE_MS ? ms : QORREMOTE_FIRSTLINE_MS);
}

// Reads what has come without waiting: false when the peer closed, failed or
// sent more than a header without ending its line.
bool read_more(waiting &w) {
  char chunk[4096];
  while (!w.complete) {
    ssize_t n = recv(w.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more to read for now is no failure: the connection stays in the set.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    // Blank lines do not count. In "\r\n\nabc\n" the first two line ends find no text, and the one
    // after "abc" completes the header line.
    for (ssize_t i = 0; i < n && !w.complete; i++) {
      if (chunk[i] == '\n')
        w.complete = w.linetext;
      else if (chunk[i] != '\r')
        w.linetext = true;
    }
    // The whole chunk is kept, even what follows the line, because those bytes have left the
    // socket. hand_out gives them back to the stream.
    w.bytes.insert(w.bytes.end(), chunk, chunk + n);
    // Tested only while the line is unfinished, so a large chunk that completes the line is
    // accepted.
    if (!w.complete && w.bytes.size() > QORREMOTE_HEADER_LIMIT) return false;
  }
  return true;
}

void admit(t_tcpconnection *x, int fd, int64_t now) {
  auto &conns = x->unauth->conns;
  // Giving up the oldest keeps the set within its limit and still lets a new peer in.
  if ((t_qor_int)conns.size() >= QORREMOTE_UNAUTHENTICATED_LIMIT) {
    close(conns.front().fd);
    conns.erase(conns.begin());
  }
  conns.push_back({fd, firstline_deadline(now), {}, false, false});
  // A peer that sent its request with the connection is ready at once.
  if (!read_more(conns.back())) {
    close(fd);
    conns.pop_back();
  }
}

t_tcpconnection *hand_out(t_tcpconnection *x, waiting &w) {
  // Only a TCP socket has this option; a listener with a socketpath is local.
  if (!x->socketpath) set_nodelay(w.fd);
  t_tcpconnection *c = tcpconnection_newwithsocket(w.fd, x->server, x);
  if (!c) {
    // No connection was made, so the descriptor is still ours to close. From here on the
    // connection owns it, and freeing the connection closes it.
    close(w.fd);
    return nullptr;
  }
  if (qorstream_preload(c->socket, w.bytes.data(), w.bytes.size())) {
    object_free(c);
    return nullptr;
  }
  return c;
}

// Acquire pairs with the release stores where listening starts and stops, so the flag can be read
// without a lock.
bool stopping(t_tcpconnection *x) { return __atomic_load_n(&x->stop, __ATOMIC_ACQUIRE) != 0; }

// Closes the waiting connections whose first line is late.
void expire(std::vector<waiting> &conns, int64_t now) {
  for (size_t i = 0; i < conns.size();) {
    // A connection whose line is whole is spared even past its deadline, as it only waits to be
    // handed out.
    if (conns[i].complete || conns[i].deadline > now) {
      i++;
      continue;
    }
    close(conns[i].fd);
    // The next entry moves into this place, so i stays where it is.
    conns.erase(conns.begin() + (long)i);
  }
}

// Takes the connections waiting to be accepted; a local peer must be ours.
void accept_all(t_tcpconnection *x) {
  // At most 64 per pass, so that a rush of new peers does not hold up those already waiting. The
  // rest keep the listening socket readable for the next poll.
  for (int i = 0; i < 64; i++) {
    int fd = accept4(x->listenfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // none left
    // The descriptor is shown plus one, so that descriptor 0 does not print as null.
    qorremote_trace("tcpconnection_listenthread: returned %p from waitForNextConnection\n",
                    fd >= 0 ? (void *)(intptr_t)(fd + 1) : nullptr);
    if (fd < 0) {
      // The listening socket can stay readable after such a failure, for example when the process
      // has no descriptors left. The pause keeps the loop from spinning.
      systhread_sleep(5);
      return;
    }
    if (x->socketpath && !qorremote_peerisus(fd))
      close(fd);
    else
      admit(x, fd, qorstream_now());
  }
}

// Accepts into the waiting set, reads the header lines that come and hands
// out the oldest connection whose line is whole; null when stopping.
void *take(void *arg) {
  t_tcpconnection *x = static_cast<t_tcpconnection *>(arg);
  auto &conns = x->unauth->conns;
  std::vector<struct pollfd> fds;
  std::vector<size_t> polled;  // the index in conns of each fds entry after the first two
  while (!stopping(x)) {
    // Looks at the set before polling, since one pass can complete several lines and each call
    // hands out a single connection. The others wait here for the next call.
    for (size_t i = 0; i < conns.size(); i++) {
      if (!conns[i].complete) continue;
      // Moved out before the erase, which destroys the entry.
      waiting w = std::move(conns[i]);
      conns.erase(conns.begin() + (long)i);
      return hand_out(x, w);
    }
    int64_t now = qorstream_now();
    expire(conns, now);
    // Slot 0 is the listening socket and slot 1 the cancel descriptor, so slot k belongs to
    // polled[k - 2].
    fds.assign({{x->listenfd, POLLIN, 0}, {x->cancelfd, POLLIN, 0}});
    polled.clear();
    int64_t next = 0;
    for (size_t i = 0; i < conns.size(); i++) {
      fds.push_back({conns[i].fd, POLLIN, 0});
      polled.push_back(i);
      if (!next || conns[i].deadline < next) next = conns[i].deadline;
    }
    // Sleeps until the earliest deadline: with next at 10500 and now at 10200 it waits 300 ms.
    // With nobody waiting there is no limit.
    int wait = next ? (int)(next > now ? next - now : 0) : -1;
    int n = poll(fds.data(), (nfds_t)fds.size(), wait);
    if (n < 0 && errno != EINTR) return nullptr;
    // The cancel descriptor is not read here, so one signal stays visible to every thread and
    // connection waiting on it.
    if (stopping(x) || fds[1].revents) return nullptr;
    // After a time-out or an interruption the loop starts over, and expire closes whatever has
    // become late.
    if (n <= 0) continue;
    // Closed ones are marked first and removed after, so the indices hold.
    for (size_t k = 2; k < fds.size(); k++) {
      waiting &w = conns[polled[k - 2]];
      if (fds[k].revents && !read_more(w)) {
        close(w.fd);
        w.fd = -1;
      }
    }
    for (size_t i = 0; i < conns.size();) {
      if (conns[i].fd < 0)
        conns.erase(conns.begin() + (long)i);
      else
        i++;
    }
    // Comes last because admitting can add and remove entries, which would upset the indices used
    // above.
    if (fds[0].revents) accept_all(x);
  }
  return nullptr;
}

// Connects a non-blocking socket within 100 ms; the socket is blocking after.
bool connect_within(int fd, const struct sockaddr *addr, socklen_t len) {
  int flags = fcntl(fd, F_GETFL);
  // A blocking connect could not be limited to 100 ms.
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = connect(fd, addr, len);
  if (r != 0 && errno == EINPROGRESS) {
    struct pollfd p = {fd, POLLOUT, 0};
    int err = 0;
    socklen_t errlen = sizeof err;
    // The socket becomes writable after a failed attempt too, and only SO_ERROR tells the two
    // apart.
    if (poll(&p, 1, 100) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errlen) == 0 && err == 0) r = 0;
  }
  // The old flags come back on failure as well as success, since the stream relies on blocking
  // reads.
  fcntl(fd, F_SETFL, flags);
  return r == 0;
}

bool local_address(const char *name, struct sockaddr_un *addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // Also fails when the folder is not private or the path does not fit the short sun_path field.
  return !qorremote_runtimepath(name, addr->sun_path, sizeof addr->sun_path);
}

int connect_local(const char *name) {
  struct sockaddr_un addr;
  if (!local_address(name, &addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The check after connecting makes sure that the answering server runs under our own user.
  if (!connect_within(fd, (struct sockaddr *)&addr, sizeof addr) || !qorremote_peerisus(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The IPv4 address of a host (a dotted address or a name).
bool resolve_ipv4(const char *host, struct in_addr *out) {
  // A dotted address needs no name lookup. For a name, the first address found is used.
  if (inet_pton(AF_INET, host, out) == 1) return true;
  struct addrinfo hints, *found = nullptr;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *out = ((struct sockaddr_in *)found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool is_loopback(struct in_addr a) { return (ntohl(a.s_addr) >> 24) == 127; }

// The port is cut to 16 bits here, so the caller must have checked its range.
int connect_tcp(struct in_addr host, long port) {
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr = host;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!connect_within(fd, (struct sockaddr *)&addr, sizeof addr)) {
    close(fd);
    return -1;
  }
  set_nodelay(fd);
  return fd;
}

t_qor_err tcp_connect(t_tcpconnection *x, t_symbol *url) {
  qorremote_trace("tcpconnection_connect: calling connect\n");
  // One object is either a client or a listener, and a connected one must disconnect first.
  if (!url || x->socket || x->listenfd >= 0) return QOR_ERR_GENERIC;
  const char *rest = strstr(url->s_name, "://");
  rest = rest ? rest + 3 : url->s_name;
  // Works on a copy, because the colon is overwritten and a symbol's name is shared.
  char text[2049];
  snprintf(text, sizeof text, "%s", rest);
  int fd = -1;
  if (char *colon = strchr(text, ':')) {
    *colon = 0;
    char *end = nullptr;
    long port = strtol(colon + 1, &end, 10);
    // A client sends the token of the port it calls, and nothing without one.
    // Token files belong to servers of this host: no other host is sent one.
    struct in_addr host;
    if (end != colon + 1 && port > 0 && port <= 65535 && resolve_ipv4(text, &host) && is_loopback(host) &&
        !qorremote_token_read(port, x->token, sizeof x->token))
      fd = connect_tcp(host, port);
  } else {
    fd = connect_local(text);
  }
  if (fd < 0) {
    // The token may have been read before the connection failed, and an unconnected object keeps
    // none.
    x->token[0] = 0;
    qorremote_trace("tcpconnection_connect: failed!\n");
    return QOR_ERR_GENERIC;
  }
  x->socket = (t_qorstream *)sysmem_newptr(sizeof(t_qorstream));
  if (!x->socket) {
    close(fd);
    return QOR_ERR_OUT_OF_MEM;
  }
  qorstream_init(x->socket, fd, fd, 1);
  qorremote_trace("tcpconnection_connect: succeeded\n");
  return QOR_ERR_NONE;
}

// Gives an error when there is nothing to close. Clearing the pointer allows a new connect.
t_qor_err tcp_disconnect(t_tcpconnection *x) {
  if (!x->socket) return QOR_ERR_GENERIC;
  qorstream_close(x->socket);
  sysmem_freeptr(x->socket);
  x->socket = nullptr;
  return QOR_ERR_NONE;
}

t_qor_err tcp_stoplistening(t_tcpconnection *x) {
  // Makes repeated calls harmless; both tcp_startlistening and tcp_free call this without asking
  // first.
  if (!x->listenthread) return QOR_ERR_NONE;
  // Set before the wake-up, so a thread that wakes finds the flag already there.
  __atomic_store_n(&x->stop, 1, __ATOMIC_RELEASE);
  uint64_t one = 1;
  // The write wakes the listening thread and every accepted connection that borrowed the
  // descriptor. If it fails, shutting the listening socket down still wakes the poll.
  if (write(x->cancelfd, &one, sizeof one) < 0) shutdown(x->listenfd, SHUT_RDWR);
  // Must come before the set and the descriptors are closed, as the taking thread uses both.
  listenthreads_stop(x->threads);
  close_unauth(x);
  x->listenthread = nullptr;
  close(x->listenfd);
  x->listenfd = -1;
  close(x->cancelfd);
  x->cancelfd = -1;
  if (x->port) qorremote_token_remove(x->port);
  x->port = 0;
  if (x->socketpath) {
    unlink(x->socketpath);
    sysmem_freeptr(x->socketpath);
    x->socketpath = nullptr;
  }
  memset(x->token, 0, sizeof x->token);
  return QOR_ERR_NONE;
}

int listen_local(t_tcpconnection *x, const char *name) {
  struct sockaddr_un addr;
  if (!local_address(name, &addr)) return -1;
  struct stat st;
  if (lstat(addr.sun_path, &st) == 0) {
    // A socket left by an ended server is replaced; one still answered, or
    // anything else, stays.
    if (!S_ISSOCK(st.st_mode)) return -1;
    // Connects just to learn whether anyone answers; a socket file without a listener refuses.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && connect_within(probe, (struct sockaddr *)&addr, sizeof addr);
    if (probe >= 0) close(probe);
    if (live || unlink(addr.sun_path) != 0) return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The mode is set between bind and listen, so no peer can connect while the file still has its
  // first mode.
  if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || chmod(addr.sun_path, 0600) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return -1;
  }
  // Kept for removing the file later; a path here also marks the listener as local, which makes
  // accept_all check the peer's user.
  x->socketpath = (char *)sysmem_newptr((t_qor_size)strlen(addr.sun_path) + 1);
  if (x->socketpath) strcpy(x->socketpath, addr.sun_path);
  return fd;
}

int listen_tcp(t_tcpconnection *x, long port) {
  if (port <= 0 || port > 65535) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted server take its port again while old connections are still winding down.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = htonl(qorremote_getanyaddress() ? INADDR_ANY : INADDR_LOOPBACK);
  // The token is written last. A second server that cannot bind the port then leaves the running
  // server's token file as it was.
  if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
      qorremote_token_write(port, x->token, sizeof x->token) != 0) {
    close(fd);
    return -1;
  }
  // Set only on success, since a nonzero port is what makes stopping remove the token file.
  x->port = port;
  return fd;
}

t_qor_err tcp_startlistening(t_tcpconnection *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv) return QOR_ERR_GENERIC;
  // Starting again replaces the earlier listening. The stop flag is cleared only after that, or
  // the old thread could miss it.
  tcp_stoplistening(x);
  __atomic_store_n(&x->stop, 0, __ATOMIC_RELEASE);
  x->server = (t_object *)atom_getobj(argv + 1);
  int fd = -1;
  // The atom's type chooses the kind: integer 7400 is a TCP port, while the symbol "7400" names a
  // local socket.
  if (argv[0].a_type == A_SYM && argv[0].a_w.w_sym->s_name[0])
    fd = listen_local(x, argv[0].a_w.w_sym->s_name);
  else if (argv[0].a_type == A_INT)
    fd = listen_tcp(x, argv[0].a_w.w_long);
  if (fd < 0) return QOR_ERR_GENERIC;
  // The listener accepts what has queued up without waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  x->listenfd = fd;
  x->cancelfd = eventfd(0, EFD_CLOEXEC);
  // The set and the threads object are made once and used again when listening restarts.
  if (!x->unauth) x->unauth = new qorremote_unauthset;
  if (!x->threads) x->threads = listenthreads_new(take, serve, drop, x);
  t_qor_err err = x->cancelfd >= 0 ? listenthreads_start(x->threads) : QOR_ERR_GENERIC;
  // The field serves as a mark: it holds the threads object, and tcp_stoplistening only tests
  // whether it is null.
  if (!err) x->listenthread = (t_systhread)x->threads;
  // Undoes every step so far, token and socket file included. tcp_stoplistening would do nothing
  // here, because listenthread is null.
  if (err) {
    x->listenthread = nullptr;
    if (x->cancelfd >= 0) close(x->cancelfd);
    x->cancelfd = -1;
    close(fd);
    x->listenfd = -1;
    if (x->port) qorremote_token_remove(x->port);
    x->port = 0;
    if (x->socketpath) {
      unlink(x->socketpath);
      sysmem_freeptr(x->socketpath);
      x->socketpath = nullptr;
    }
  }
  return err;
}

t_qor_int tcp_isconnected(t_tcpconnection *x) { return x->socket && qorstream_isopen(x->socket); }

t_qor_int tcp_write(t_tcpconnection *x, const char *data, t_qor_int length) {
  // Without a socket nothing is written, so the count is 0; tcp_read reports the same state as -1,
  // like a failed read.
  return x->socket ? qorstream_write(x->socket, data, length) : 0;
}

t_qor_int tcp_read(t_tcpconnection *x, char *data, t_qor_int length) {
  return x->socket ? qorstream_read(x->socket, data, length) : -1;
}

t_qor_err tcp_readline(t_tcpconnection *x, char **text, t_qor_int *length) {
  if (!x->socket || !qorstream_isopen(x->socket)) return QOR_ERR_GENERIC;
  return qorstream_readline(x->socket, text, length);
}

t_qor_err tcp_waitforclientdisconnect(t_tcpconnection *x) {
  // An accepted connection waits no longer than the header time-out, so a silent peer cannot hold
  // its thread. A client waits without limit.
  if (x->socket) qorstream_waitdisconnect(x->socket, x->needtoken || x->socket->cancelfd >= 0
                                                         ? qorremote_getheadertimeout() : 0);
  return QOR_ERR_NONE;
}

// An accepted TCP connection holds the token it expects, not one to send, so it gives null.
const char *tcp_gettoken(t_tcpconnection *x) { return x->token[0] && !x->needtoken ? x->token : nullptr; }

t_qor_err tcp_checktoken(t_tcpconnection *x, const char *given) {
  // Without needtoken any text passes, null included: local peers were already checked by user id
  // when accepted.
  if (!x->needtoken) return QOR_ERR_NONE;
  return qorremote_token_equal(given, x->token) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

void *tcp_new(void) {
  t_tcpconnection *x = (t_tcpconnection *)object_alloc(s_class);
  if (!x) return nullptr;
  // Both must be -1 from the start: 0 is a valid descriptor, and tcp_connect takes 0 or more as
  // listening.
  x->listenfd = -1;
  x->cancelfd = -1;
  return x;
}

void tcp_free(t_tcpconnection *x) {
  // Listening stops first, because the taking thread uses the set that is deleted below.
  tcp_stoplistening(x);
  tcp_disconnect(x);
  listenthreads_free(x->threads);
  x->threads = nullptr;
  delete x->unauth;
  x->unauth = nullptr;
  memset(x->token, 0, sizeof x->token);
}

}  // namespace

void tcpconnection_initclass(void) {
  using qor_method::as_method;
  t_class *c = class_new("tcpconnection", as_method(tcp_new), as_method(tcp_free), sizeof(t_tcpconnection), nullptr,
                         A_CANT, 0);
  if (!c) return;
  class_addmethod(c, as_method(tcp_connect), "connect", A_CANT, 0);
  class_addmethod(c, as_method(tcp_disconnect), "disconnect", A_CANT, 0);
  class_addmethod(c, as_method(tcp_startlistening), "startlistening", A_GIMME, 0);
  class_addmethod(c, as_method(tcp_stoplistening), "stoplistening", A_CANT, 0);
  class_addmethod(c, as_method(tcp_isconnected), "isconnected", A_CANT, 0);
  class_addmethod(c, as_method(tcp_write), "write", A_CANT, 0);
  class_addmethod(c, as_method(tcp_read), "read", A_CANT, 0);
  class_addmethod(c, as_method(tcp_readline), "readline", A_CANT, 0);
  class_addmethod(c, as_method(tcp_waitforclientdisconnect), "waitforclientdisconnect", A_CANT, 0);
  class_addmethod(c, as_method(tcp_gettoken), "gettoken", A_CANT, 0);
  class_addmethod(c, as_method(tcp_checktoken), "checktoken", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_tcpconnection *tcpconnection_newwithsocket(int fd, t_object *server, t_tcpconnection *listener) {
  qorremote_init();
  t_tcpconnection *x = (t_tcpconnection *)tcp_new();
  if (!x) return nullptr;
  x->socket = (t_qorstream *)sysmem_newptr(sizeof(t_qorstream));
  if (!x->socket) {
    // The descriptor is not closed on failure and still belongs to the caller, as hand_out
    // expects.
    object_free(x);
    return nullptr;
  }
  qorstream_init(x->socket, fd, fd, 1);
  x->server = server;
  if (listener) {
    // The server gives a peer limited time, and stopping ends every wait.
    x->socket->cancelfd = listener->cancelfd;
    // A fixed moment for all header lines, counted from now; the content time-out is a length that
    // starts with the first content read or with each write.
    x->socket->headerdeadline = qorstream_now() + qorremote_getheadertimeout();
    x->socket->contenttimeout = qorremote_getcontenttimeout();
    // Only a TCP listener has a port, so connections from a local one need no token.
    if (listener->port) {
      x->needtoken = 1;
      // A copy, since stopping wipes the listener's token while this connection may still have to
      // check one.
      memcpy(x->token, listener->token, sizeof x->token);
    }
  }
  return x;
}

t_qor_int tcpconnection_activecount(t_tcpconnection *listener) {
  return listener ? listenthreads_active(listener->threads) : 0;
}

t_qor_int qorremote_peerisus(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  // The system records the peer's user for a local socket, so the peer cannot choose it. A failed
  // query counts as a stranger.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return 0;
  return cred.uid == geteuid() ? 1 : 0;
}
