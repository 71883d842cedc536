// The message bytes as written, and the reader over a socket pair: blank
// lines, long selectors and lines, carriage returns, content, peers that
// close early, limits and tokens.
#include <ifaddrs.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include "core/runtime/console.h"
#include "remote_fixture.h"

using namespace remote_test;

namespace {

// Checks the message format from both ends over a Unix socket pair: one end is wrapped in a
// tcpconnection, the other is a plain descriptor the test reads and writes itself. Pair joins the
// two, and a listener given to it makes the connection count as accepted, which brings in the
// token and time-out rules. Message collects what the reader hands out and frees it. Two tests use
// real TCP sockets instead, because a token belongs to a port on this host. After Pair::written
// nothing more can be sent from the connection's end.
struct Pair {
  int ours = -1, peer = -1;
  t_tcpconnection *conn = nullptr;
  explicit Pair(t_tcpconnection *listener = nullptr) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    ours = fds[0];
    peer = fds[1];
    // From here the connection has charge of ours; the destructor frees the connection and closes
    // only peer.
    conn = tcpconnection_newwithsocket(ours, nullptr, listener);
  }
  ~Pair() {
    if (conn) object_free(conn);
    // end() sets peer to -1, so the descriptor isn't closed twice. A second close could hit a
    // descriptor opened since.
    if (peer >= 0) close(peer);
  }
  // Expects a single write to take all the bytes. Large input is fed from a second thread, as a
  // blocking write may have to wait for the reader.
  void feed(const std::string &bytes) const { ASSERT_EQ(write(peer, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void end() {
    close(peer);
    peer = -1;
  }
  // What the writer put on the wire, up to the peer's buffer.
  std::string written() const {
    // Closes only the writing half, so read_all meets the end of the stream after the last byte.
    shutdown(ours, SHUT_WR);
    return read_all(peer, 500);
  }
};

// Owns argv and content, which the reader allocates, and frees them at the end of its scope. Null
// pointers from a failed read are skipped.
struct Message {
  t_qor_err err = 0;
  std::string selector;
  t_qor_int argc = 0;
  t_atom *argv = nullptr;
  t_qor_int flags = 0, length = 0;
  char *content = nullptr;
  ~Message() {
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
  }
};

// Reads one message. If the reader sets no selector, the selector becomes an empty string.
void read_one(t_tcpconnection *c, Message &m) {
  t_symbol *s = nullptr;
  m.err = qorremote_readmessage((t_object *)c, &s, &m.argc, &m.argv, &m.flags, &m.length, &m.content);
  m.selector = s ? s->s_name : "";
}

std::string readline(t_tcpconnection *c, t_qor_err *err) {
  char *text = nullptr;
  t_qor_int length = 0;
  *err = (t_qor_err)(intptr_t)object_method(c, gensym("readline"), &text, &length);
  std::string line = text ? std::string(text, (size_t)length) : "<none>";
  if (text) sysmem_freeptr(text);
  return line;
}

class Message_ : public RemoteFixture {};

TEST_F(Message_, TheWriterSendsTheBytesOfEachForm) {
  // Atom text is followed by a zero byte on the wire. Inside a literal it would cut the string
  // short, so it is added as a string of one character.
  const std::string nul(1, '\0');
  {
    Pair p;
    t_atom name = S("box7");
    ASSERT_EQ(qorremote_sendmessage((t_object *)p.conn, gensym("object_get"), 1, &name, 0, 0, nullptr), 0);
    EXPECT_EQ(p.written(), "remote message object_get \"box7\"" + nul + "\r\n");
  }
  {
    Pair p;  // no atoms: no blank after the selector
    ASSERT_EQ(qorremote_sendmessage((t_object *)p.conn, gensym("object_free_response"), 0, nullptr, 0, 0, nullptr), 0);
    // The zero byte goes with the atoms, so it is missing here too. Flags and length of 0 write no
    // fields.
    EXPECT_EQ(p.written(), "remote message object_free_response\r\n");
  }
  {
    Pair p;
    t_atom id = L(3);
    // Flags 1 and length 12 each add a field before "message". The twelve content bytes follow the
    // header line and get a line end of their own, which the length doesn't count.
    ASSERT_EQ(qorremote_sendmessage((t_object *)p.conn, gensym("object_free"), 1, &id, 1, 12, "twelve bytes"), 0);
    EXPECT_EQ(p.written(), "remote flags 1 content-length 12 message object_free 3" + nul + "\r\ntwelve bytes\r\n");
  }
}

TEST_F(Message_, AClientTokenGoesJustBeforeMessageAndNeverIntoTraces) {
  // The listener's threads trace too: the hook is in place before they start
  // and stays until they have ended.
  static std::mutex tracing;
  // Static because the hook is a plain function pointer and its lambda can capture nothing. The
  // text would survive a repeated run, hence the clear.
  static std::string traced;
  traced.clear();
  t_cpost_write saved = cpost_write;
  cpost_write = [](int, const void *text, size_t n) -> long {
    std::lock_guard<std::mutex> hold(tracing);
    traced.append(static_cast<const char *>(text), n);
    return (long)n;
  };
  int port = free_tcp_port();
  t_qorserver *s = start_server(L(port));
  ASSERT_NE(s, nullptr);
  std::string token = token_of(port);
  ASSERT_EQ(token.size(), 32u);
  t_object *c = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  ASSERT_EQ((t_qor_err)(intptr_t)object_method(c, gensym("connect"), gensym(tcp_url(port).c_str())), 0);
  // Stored atomically because the server's threads may read the flag at the same time. Tracing is
  // on only around this one send.
  __atomic_store_n(&g_qorremote_debug, 1, __ATOMIC_RELAXED);
  EXPECT_EQ(qorremote_sendmessage(c, gensym("object_free"), 0, nullptr, 0, 0, nullptr), 0);
  __atomic_store_n(&g_qorremote_debug, 0, __ATOMIC_RELAXED);
  object_free(c);
  qorserver_free(s);
  cpost_write = saved;
  // Read without the lock, since the threads that trace ended with the server.
  EXPECT_NE(traced.find("qorremote_sendmessage: (main thread) [remote message object_free]"), std::string::npos)
      << traced;
  EXPECT_EQ(traced.find(token), std::string::npos);
  // On the wire the token sits before "message ".
  Pair p;
  // This pair never connected through an address, so the token is set by hand; the extra byte
  // copies the terminating zero.
  memcpy(p.conn->token, token.c_str(), token.size() + 1);
  qorremote_sendmessage((t_object *)p.conn, gensym("object_free"), 0, nullptr, 1, 0, nullptr);
  EXPECT_EQ(p.written(), "remote flags 1 auth " + token + " message object_free\r\n");
}

// A token file names a server of this host: a client calling the same port
// on another host connects nowhere and sends nothing.
TEST_F(Message_, AClientSendsNoTokenToAnotherHost) {
  std::string other;
  struct ifaddrs *list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (struct ifaddrs *i = list; i && other.empty(); i = i->ifa_next) {
      // An interface may have no address at all, so the pointer is tested before the family.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      struct in_addr a = ((struct sockaddr_in *)i->ifa_addr)->sin_addr;
      char text[INET_ADDRSTRLEN];
      if ((ntohl(a.s_addr) >> 24) != 127 && inet_ntop(AF_INET, &a, text, sizeof text)) other = text;
    }
    freeifaddrs(list);
  }
  if (other.empty()) GTEST_SKIP() << "no address but loopback";
  int port = free_tcp_port();
  // Non-blocking, so that the accept below returns -1 at once when no call is waiting. That result
  // shows the client never connected.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  // Listening on every address means a call to the other address would get through; the failure
  // must therefore come from the client.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(fd, (struct sockaddr *)&a, sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  char token[QORREMOTE_TOKEN_CHARS + 1];
  ASSERT_EQ(qorremote_token_write(port, token, sizeof token), 0);
  t_object *c = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  std::string url = "qorremote://" + other + ":" + std::to_string(port);
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(c, gensym("connect"), gensym(url.c_str())), QOR_ERR_GENERIC);
  EXPECT_EQ(object_method(c, gensym("gettoken")), nullptr);
  object_free(c);
  EXPECT_LT(accept(fd, nullptr, nullptr), 0);
  // The same port on the loopback address is called with the token.
  c = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(c, gensym("connect"), gensym(tcp_url(port).c_str())), 0);
  const char *sent = (const char *)object_method(c, gensym("gettoken"));
  EXPECT_STREQ(sent ? sent : "", token);
  object_free(c);
  // The test wrote this token file itself, without a server, so it also removes it.
  qorremote_token_remove(port);
  close(fd);
}

TEST_F(Message_, TheReaderSkipsBlankLinesCutsLongSelectorsAndParsesAtoms) {
  Pair p;
  std::string selector(3000, 's');
  p.feed("\r\n\n\r\nremote flags 1 content-length 4 message object_get \"a b\" 5 2.5" + std::string(1, '\0') +
         "\r\nabcd\r\nremote message " + selector + "\r\n");
  Message m;
  read_one(p.conn, m);
  ASSERT_EQ(m.err, 0);
  EXPECT_EQ(m.selector, "object_get");
  EXPECT_EQ(m.flags, 1);
  ASSERT_EQ(m.length, 4);
  EXPECT_EQ(std::string(m.content, 4), "abcd");
  ASSERT_EQ(m.argc, 3);
  EXPECT_STREQ(atom_getsym(m.argv)->s_name, "a b");
  EXPECT_EQ(atom_getlong(m.argv + 1), 5);
  EXPECT_FLOAT_EQ(atom_getfloat(m.argv + 2), 2.5f);
  Message cut;  // the content's line end reads as a blank line
  read_one(p.conn, cut);
  ASSERT_EQ(cut.err, 0);
  // Of the 3000 characters 2047 are kept. The rest is dropped and not taken for atoms, as argc
  // shows.
  EXPECT_EQ(cut.selector, std::string(2047, 's'));
  EXPECT_EQ(cut.argc, 0);
}

TEST_F(Message_, ContentIsReadAfterAMissingMessageSoTheNextOneIsInStep) {
  Pair p;
  // The header has a length but no "message". The five bytes of "hello" must still be consumed, or
  // they would be read as the next header and the good message would fail.
  p.feed("remote content-length 5 nothing here\r\nhello\r\nremote message after\r\n");
  Message bad;
  read_one(p.conn, bad);
  EXPECT_EQ(bad.err, -1);
  EXPECT_EQ(bad.content, nullptr);
  Message next;
  read_one(p.conn, next);
  EXPECT_EQ(next.err, 0);
  EXPECT_EQ(next.selector, "after");
}

TEST_F(Message_, ReadlineDropsCarriageReturnsAnywhereAndKeepsLongLinesWhole) {
  Pair p;
  std::string longline(1000, 'x');
  // The first line holds four carriage returns and must come out as "abc". The long line ends in a
  // bare newline, which is enough to end a line.
  p.feed("a\rb\r\rc\r\n" + longline + "\npartial");
  // Bytes already written stay readable after the close, so the reader gets both full lines before
  // it meets the end.
  p.end();
  t_qor_err err = 0;
  EXPECT_EQ(readline(p.conn, &err), "abc");
  EXPECT_EQ(err, 0);
  EXPECT_EQ(readline(p.conn, &err), longline);
  EXPECT_EQ(err, 0);
  // The peer closed mid-line: -1 and the partial line.
  EXPECT_EQ(readline(p.conn, &err), "partial");
  EXPECT_EQ(err, -1);
  Message m;
  read_one(p.conn, m);
  EXPECT_EQ(m.err, -1);
  // After a disconnect readline fails without handing out any text, unlike the partial line above.
  object_method(p.conn, gensym("disconnect"));
  EXPECT_EQ(readline(p.conn, &err), "<none>");
  EXPECT_EQ(err, -1);
}

TEST_F(Message_, HeadersAndContentPastTheLimitsOrUnreadableLengthsAreRefused) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  // 4294967295 is 2^32 - 1, which would turn into -1 if cut to 32 bits. 16777217 is one more than
  // the default limit of 16 * 1024 * 1024 = 16777216. "12ab" must be refused as a whole and not
  // read as 12.
  const Case cases[] = {
      {"header past 65,536 bytes", "remote message x " + std::string(70000, 'a') + "\r\n"},
      {"blank lines past the header limit", std::string(70000, '\n') + "remote message x\r\n"},
      {"content-length 4294967295", "remote content-length 4294967295 message x\r\n"},
      {"content-length over the limit", "remote content-length 16777217 message x\r\n"},
      {"content-length -5", "remote content-length -5 message x\r\n"},
      {"content-length with letters", "remote content-length 12ab message x\r\n"},
      {"content cut short", "remote content-length 10 message x\r\nshort"},
      {"no remote", "message x\r\n"},
  };
  for (const Case &c : cases) {
    Pair p;
    // Feeds beside the reader, so a write larger than the socket's buffer can't hold up the test
    // before reading starts.
    std::thread feeder([&] {
      p.feed(c.bytes);
      // Ends the stream, so the reader of the cut-short content meets the end and not a silent
      // peer. The descriptor stays open for Pair to close.
      shutdown(p.peer, SHUT_WR);
    });
    Message m;
    read_one(p.conn, m);
    feeder.join();
    EXPECT_EQ(m.err, -1) << c.what;
    EXPECT_EQ(m.content, nullptr) << c.what;
  }
  // The limit is a setting; 16 MiB is the default.
  EXPECT_EQ(qorremote_getcontentlimit(), 16 * 1024 * 1024);
}

TEST_F(Message_, AnAcceptedTcpConnectionNeedsItsListenersToken) {
  t_tcpconnection listener = {};
  listener.port = 1;
  // 0 would be a valid descriptor, so the zeroed struct needs -1 here to stand for none.
  listener.cancelfd = -1;
  strcpy(listener.token, "0123456789abcdef0123456789abcdef");
  // In order: no token, a token whose last character differs, the right token with one character
  // too many, an empty token, and the exact token after a flags field. Only the last is accepted,
  // so a matching beginning is not enough.
  const std::pair<std::string, t_qor_err> cases[] = {
      {"remote message object_get\r\n", -1},
      {"remote auth 0123456789abcdef0123456789abcdee message object_get\r\n", -1},
      {"remote auth 0123456789abcdef0123456789abcdef0 message object_get\r\n", -1},
      {"remote auth  message object_get\r\n", -1},
      {"remote flags 1 auth 0123456789abcdef0123456789abcdef message object_get\r\n", 0},
  };
  for (const auto &c : cases) {
    Pair p(&listener);
    p.feed(c.first);
    Message m;
    read_one(p.conn, m);
    EXPECT_EQ(m.err, c.second) << c.first;
  }
}

TEST_F(Message_, AnIdlePeerRunsOutOfTimeOnAnAcceptedConnection) {
  // Set before either pair is made, so both connections run under the short limits.
  qorremote_settimeouts(100, 100);
  t_tcpconnection listener = {};
  listener.cancelfd = -1;
  Pair p(&listener);
  p.feed("remote mess");  // never ends its line
  auto start = std::chrono::steady_clock::now();
  Message m;
  read_one(p.conn, m);
  EXPECT_EQ(m.err, -1);
  // The peer stays open and silent, so only the time-out can end this read. The bound is loose to
  // allow for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  Pair q(&listener);
  // Here the header is complete but only three of the ten promised bytes arrive, so the wait for
  // content must run out as well.
  q.feed("remote content-length 10 message x\r\nabc");
  read_one(q.conn, m);
  EXPECT_EQ(m.err, -1);
}

}  // namespace
