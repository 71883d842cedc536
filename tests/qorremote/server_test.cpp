// The server and the client calls between them: URLs from the start
// parameter, calls over TCP and local sockets, ids, reach, re-entrant reads,
// the receiver's messages, the peer host, stopping and limits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/objects/attr_access.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/qor_startup.h"
#include "settings/preferences.h"
#include "remote_fixture.h"
#include "app/receiver/qor_receiver_app.h"

using namespace remote_test;

namespace {

int thread_count() {
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

// The thread count once threads just joined have left the task list (they
// may stay listed a moment after the join returns): at most want, if it comes
// down to it within a second.
int settled_thread_count(int want) {
  int n = thread_count();
  for (int i = 0; i < 500 && n > want; i++) {
    usleep(2000);
    n = thread_count();
  }
  return n;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string runtime_dir() {
  char dir[512];
  return qorremote_runtimedir(dir, sizeof dir) ? std::string() : std::string(dir);
}

// A raw request to the server on port, its token just before "message ".
std::string request(int port, const std::string &rest, bool token = true) {
  std::string auth = token ? "auth " + token_of(port) + " " : "";
  size_t at = rest.find("message ");
  return "remote " + rest.substr(0, at) + auth + rest.substr(at);
}

class Server : public RemoteFixture {};

TEST_F(Server, ThePortOrNameStartedWithGivesThePeersUrl) {
  t_qorserver *s = qorserver_new();
  t_atom a = L(7400);
  EXPECT_EQ(qorserver_start(s, gensym("startqorserver"), 1, &a), -1);
  EXPECT_STREQ(qorserver_getremoteurl()->s_name, "qorremote://127.0.0.1:7401");
  EXPECT_EQ(atom_getlong(&s->startparam), 7400);
  a = S("hostpipe");
  qorserver_start(s, gensym("startqorserver"), 1, &a);
  EXPECT_STREQ(qorserver_getremoteurl()->s_name, "hostpipe_LS");
  qorserver_free(s);
  EXPECT_EQ(qorserver_instance(), nullptr);

  int port = free_tcp_port();
  start_server(L(port));
  EXPECT_EQ(qorserver_getremoteurl()->s_name, tcp_url(port + 1));
  int fd = raw_tcp(port);
  EXPECT_GE(fd, 0) << "listens on the port itself";
  if (fd >= 0) close(fd);
  // The token file is ours alone, and goes with the server.
  std::string file = runtime_dir() + "/remote-" + std::to_string(port) + ".token";
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(runtime_dir()), 0700u);
  qorserver_free(qorserver_instance());
  EXPECT_EQ(mode_of(file), 0u);
}

struct Transport {
  const char *what;
  bool tcp;
};
// Test names stay the same from build to build (no pointer bytes).
void PrintTo(const Transport &t, std::ostream *os) { *os << t.what; }

class ServerCalls : public Server, public ::testing::WithParamInterface<Transport> {
 protected:
  std::string url_;
  void SetUp() override {
    Server::SetUp();
    if (GetParam().tcp) {
      int port = free_tcp_port();
      start_server(L(port));
      url_ = tcp_url(port);
    } else {
      start_server(S("calls"));
      url_ = "qorremote://calls";
      EXPECT_EQ(mode_of(runtime_dir() + "/calls"), 0600u);
    }
  }
  t_symbol *url() const { return gensym(url_.c_str()); }
};

TEST_P(ServerCalls, GoodRequestsAreAnsweredAndOtherClassesRefused) {
  t_remoteobject *p = remote_object_new_typed(url(), gensym("nobox"), gensym("remoteprobe"), 0, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->id, 0);
  t_atom arg = L(42), rv;
  EXPECT_EQ(remote_object_method_typed(p, gensym("echo"), 1, &arg, &rv, 0, nullptr), 0);
  EXPECT_EQ(atom_getlong(&rv), 42);
  // An object answer travels as content and is rebuilt here.
  EXPECT_EQ(remote_object_method_typed(p, gensym("makedict"), 0, nullptr, &rv, 0, nullptr), 0);
  ASSERT_EQ(rv.a_type, A_OBJ);
  t_qor_int made = 0;
  EXPECT_EQ(dictionary_getlong((t_dictionary *)rv.a_w.w_obj, gensym("made"), &made), 0);
  EXPECT_EQ(made, 7);
  object_free(rv.a_w.w_obj);
  t_atom nine = L(9);
  EXPECT_EQ(remote_object_attr_setvalueof(p, gensym("value"), 1, &nine, 0, nullptr), 0);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(remote_object_attr_getvalueof(p, gensym("value"), &ac, &av, 0, nullptr), 0);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 9);
  sysmem_freeptr(av);
  EXPECT_EQ(remote_object_method_typed(p, gensym("nosuchmethod"), 0, nullptr, &rv, 0, nullptr), -1);
  object_free(p);

  t_dictionary *shared = dictionary_new();
  gensym("remote_shared")->s_thing = (t_object *)shared;
  t_remoteobject *g = remote_object_get(url(), gensym("remote_shared"), 0, nullptr);
  EXPECT_NE(g, nullptr);
  if (g) object_free(g);
  EXPECT_TRUE(qor_object::is_object(shared));
  gensym("remote_shared")->s_thing = nullptr;
  object_free(shared);

  // Classes outside the allow-list are neither made nor found.
  EXPECT_EQ(remote_object_new_typed(url(), gensym("nobox"), gensym("hashtab"), 0, nullptr, 0, nullptr), nullptr);
  t_object *other = (t_object *)object_new(gensym("nobox"), gensym("hashtab"));
  gensym("remote_other")->s_thing = other;
  EXPECT_EQ(remote_object_get(url(), gensym("remote_other"), 0, nullptr), nullptr);
  gensym("remote_other")->s_thing = nullptr;
  object_free(other);
}

TEST_P(ServerCalls, TwoGetsOfOneNameGiveTwoIdsAndFreeingOneFreesNothing) {
  t_dictionary *d = dictionary_new();
  gensym("remote_twice")->s_thing = (t_object *)d;
  t_remoteobject *a = remote_object_get(url(), gensym("remote_twice"), 0, nullptr);
  t_remoteobject *b = remote_object_get(url(), gensym("remote_twice"), 0, nullptr);
  ASSERT_TRUE(a && b);
  t_qor_int first = a->id, second = b->id;
  EXPECT_NE(first, second);
  object_free(a);  // sends "object_free" for its id
  EXPECT_TRUE(qor_object::is_object(d));
  EXPECT_EQ(gensym("remote_twice")->s_thing, (t_object *)d);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(qorserver_getobjectfromid(qorserver_instance(), first), nullptr);
  EXPECT_EQ(qorserver_getobjectfromid(qorserver_instance(), second), (t_object *)d);
  remote_object_attr_getvalueof(b, gensym("nosuch"), &ac, &av, 0, nullptr);
  if (av) sysmem_freeptr(av);
  // Ids are never reused.
  t_remoteobject *c = remote_object_get(url(), gensym("remote_twice"), 0, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_GT(c->id, second);
  object_free(b);
  object_free(c);
  gensym("remote_twice")->s_thing = nullptr;
  object_free(d);
}

TEST_P(ServerCalls, TheClientRebuildsOnlyAllowedClasses) {
  t_remoteobject *p = remote_object_new_typed(url(), gensym("nobox"), gensym("remoteprobe"), 0, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  t_symbol *only_probe[] = {gensym("remoteprobe")};
  qorremote_setallowedclasses(1, only_probe);
  t_atom rv;
  EXPECT_EQ(remote_object_method_typed(p, gensym("makedict"), 0, nullptr, &rv, 0, nullptr), -1);
  EXPECT_EQ(rv.a_type, A_NOTHING);
  object_free(p);
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerCalls,
                         ::testing::Values(Transport{"tcp", true}, Transport{"local", false}),
                         [](const auto &info) { return std::string(info.param.what); });

// A fake peer on its own port, with a token file as a server of ours writes.
struct FakePeer {
  int fd = -1, port = 0;
  FakePeer() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, (struct sockaddr *)&a, sizeof a);
    listen(fd, 4);
    getsockname(fd, (struct sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
    char token[QORREMOTE_TOKEN_CHARS + 1];
    qorremote_token_write(port, token, sizeof token);
  }
  ~FakePeer() {
    close(fd);
    qorremote_token_remove(port);
  }
};

TEST_F(Server, AFlagOneRequestWaitsOutAMainThreadClientWait) {
  int port = free_tcp_port();
  start_server(L(port));
  FakePeer peer;
  std::string reentrant, held_early, held_late;
  std::atomic<int> held_fd{-1};
  std::thread fake([&] {
    int c = accept(peer.fd, nullptr, nullptr);
    std::string got = read_all(c, 3000);  // the main thread's request
    // While the main thread waits for us: a flag-1 request stays, a plain one is served.
    int held = raw_tcp(port);
    std::string r1 = request(port, "flags 1 message object_get \"x\"") + std::string(1, '\0') + "\r\n";
    send(held, r1.data(), r1.size(), 0);
    reentrant = raw_exchange([&] { return raw_tcp(port); },
                             request(port, "message object_get \"x\"") + std::string(1, '\0') + "\r\n");
    struct pollfd p = {held, POLLIN, 0};
    held_early = poll(&p, 1, 200) > 0 ? "answered" : "";
    held_fd = held;
    std::string answer = "remote message object_get_response 0 5" + std::string(1, '\0') + "\r\n";
    send(c, answer.data(), answer.size(), 0);
    close(c);
  });
  t_remoteobject *x = remote_object_get(gensym(tcp_url(peer.port).c_str()), gensym("anything"), 0, nullptr);
  fake.join();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->id, 5);
  x->id = 0;  // the fake peer answers no "object_free"
  object_free(x);
  EXPECT_NE(reentrant.find("remote message object_get_response -1 0"), std::string::npos) << reentrant;
  EXPECT_EQ(held_early, "");
  // The next pass of the service queue serves it.
  held_late = off_main([&] { return read_all(held_fd, 3000); });
  close(held_fd);
  EXPECT_NE(held_late.find("object_get_response -1 0"), std::string::npos) << held_late;
}

TEST_F(Server, TheReceiverStartsOneServerAndStopsItOnce) {
  m_obj_init();
  t_object *qor = gensym("qor")->s_thing;
  int port = free_tcp_port();
  t_atom a = L(port);
  typedmess(qor, gensym("startqorserver"), 1, &a);
  t_qorserver *s = qorserver_instance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(qorserver_getremoteurl()->s_name, tcp_url(port + 1));
  // A second start while it runs does nothing: same server, port and URL.
  t_atom b = S("other");
  typedmess(qor, gensym("startqorserver"), 1, &b);
  for (int i = 0; i < 4; i++) sched_dequeue();
  EXPECT_EQ(qorserver_instance(), s);
  EXPECT_EQ(qorserver_getremoteurl()->s_name, tcp_url(port + 1));
  EXPECT_EQ(atom_getlong(&s->startparam), port);
  int fd = raw_tcp(port);
  EXPECT_GE(fd, 0) << "still listens on the first port";
  if (fd >= 0) close(fd);
  typedmess(qor, gensym("stopqorserver"), 0, nullptr);
  EXPECT_EQ(qorserver_instance(), nullptr);
  typedmess(qor, gensym("stopqorserver"), 0, nullptr);
  typedmess(qor, gensym("startqorserver"), 0, nullptr);
  EXPECT_EQ(qorserver_instance(), nullptr);
}

// The allow-list, the listening address and the content limit are
// preferences: set on the receiver, they are the settings the server reads.
TEST_F(Server, TheSettingsArePreferencesOfTheReceiver) {
  m_obj_init();
  t_object *qor = gensym("qor")->s_thing;
  t_atom only = S("string");
  ASSERT_EQ(object_attr_setvalueof(qor, gensym("remote_allowedclasses"), 1, &only), 0);
  EXPECT_EQ(qorremote_classallowed(gensym("string")), 1);
  EXPECT_EQ(qorremote_classallowed(gensym("dictionary")), 0);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(qor, gensym("remote_allowedclasses"), &ac, &av), 0);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getsym(av), gensym("string"));
  sysmem_freeptr(av);
  ASSERT_EQ(object_attr_setvalueof(qor, gensym("remote_allowedclasses"), 0, nullptr), 0);
  EXPECT_EQ(qorremote_classallowed(gensym("string")), 0) << "an empty list allows none";

  preferences_setlong("remote_contentlimit", 1000);
  EXPECT_EQ(qorremote_getcontentlimit(), 1000);
  EXPECT_EQ(preferences_getlong("remote_contentlimit"), 1000);
  preferences_setlong("remote_contentlimit", 16 * 1024 * 1024);
  EXPECT_EQ(preferences_getlong("remote_anyaddress"), 0) << "127.0.0.1 only by default";
  preferences_setlong("remote_anyaddress", 1);
  EXPECT_EQ(qorremote_getanyaddress(), 1);
  preferences_setlong("remote_anyaddress", 0);
  EXPECT_EQ(qorremote_getanyaddress(), 0);
}

TEST_F(Server, APeerHostStartsUsWithSmsAndBothSidesUseTheTokenFiles) {
  m_obj_init();
  // Our port and the host's (ours + 1) both free.
  int port = 0;
  for (int i = 0; i < 20 && !port; i++) {
    int p = free_tcp_port();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // As the servers do: ports of ended connections in TIME_WAIT are free.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)(p + 1));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr *)&a, sizeof a) == 0) port = p;
    close(fd);
  }
  ASSERT_NE(port, 0);
  char *saved = g_qorapp_commandline;
  std::string line = "/sms " + std::to_string(port) + " other.qorpat";
  g_qorapp_commandline = line.data();
  t_symbol *url = qorserver_getremoteurl();
  g_qorapp_commandline = saved;
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->s_name, tcp_url(port + 1));
  for (int i = 0; i < 4; i++) sched_dequeue();
  // The host reads our token file to call us; without it nothing is answered.
  t_dictionary *d = dictionary_new();
  gensym("host_sees")->s_thing = (t_object *)d;
  std::string get = "message object_get \"host_sees\"" + std::string(1, '\0') + "\r\n";
  std::string with = off_main([&] { return raw_exchange([&] { return raw_tcp(port); }, request(port, get)); });
  std::string without =
      off_main([&] { return raw_exchange([&] { return raw_tcp(port); }, request(port, get, false), 500); });
  EXPECT_NE(with.find("object_get_response 0 "), std::string::npos) << with;
  EXPECT_EQ(without, "");
  gensym("host_sees")->s_thing = nullptr;
  object_free(d);
  // We call the host's server with the token the host wrote for its port.
  int hostfd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(hostfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)(port + 1));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(hostfd, (struct sockaddr *)&a, sizeof a), 0);
  listen(hostfd, 2);
  EXPECT_EQ(remote_object_get(url, gensym("hostobject"), 0, nullptr), nullptr) << "no token file: nothing sent";
  char token[QORREMOTE_TOKEN_CHARS + 1];
  ASSERT_EQ(qorremote_token_write(port + 1, token, sizeof token), 0);
  std::string seen;
  std::thread host([&] {
    int c = accept(hostfd, nullptr, nullptr);
    seen = read_all(c, 3000);
    std::string answer = "remote message object_get_response 0 3" + std::string(1, '\0') + "\r\n";
    send(c, answer.data(), answer.size(), 0);
    close(c);
  });
  t_remoteobject *x = remote_object_get(url, gensym("hostobject"), 0, nullptr);
  host.join();
  close(hostfd);
  qorremote_token_remove(port + 1);
  EXPECT_EQ(seen.rfind("remote auth " + std::string(token) + " message object_get \"hostobject\"", 0), 0u) << seen;
  ASSERT_NE(x, nullptr);
  x->id = 0;
  object_free(x);
}

TEST_F(Server, StoppingEndsEveryConnectionThreadAndPendingRequest) {
  // A sanitizer's own helper thread starts with the first thread made: it is
  // there before the count.
  std::thread([] {}).join();
  int before = settled_thread_count(1);
  // Peers whose header line has come hold a thread each while their content
  // is awaited; one that has sent nothing holds none.
  start_server(S("stopping"));
  std::vector<int> idle;
  std::string head = std::string("remote content-length 100 message object_get \"x\"") + std::string(1, '\0') + "\r\n";
  for (int i = 0; i < 6; i++) {
    idle.push_back(raw_local("stopping"));
    send(idle.back(), head.data(), head.size(), 0);
  }
  idle.push_back(raw_local("stopping"));
  // One request queued for the main thread, never served.
  int queued = raw_local("stopping");
  std::string r = std::string("remote message object_get \"x\"") + std::string(1, '\0') + "\r\n";
  send(queued, r.data(), r.size(), 0);
  t_qorserver *s = qorserver_instance();
  auto *listener = (t_tcpconnection *)s->listener;
  for (int i = 0; i < 500 && tcpconnection_activecount(listener) < 7; i++) usleep(2000);
  EXPECT_EQ(tcpconnection_activecount(listener), 7);
  for (int i = 0; i < 500 && !linklist_getsize(s->pending); i++) usleep(2000);
  EXPECT_EQ(linklist_getsize(s->pending), 1);
  qorserver_free(s);
  EXPECT_EQ(settled_thread_count(before), before);
  EXPECT_EQ(read_all(queued, 1000), "");
  for (int fd : idle) {
    EXPECT_EQ(read_all(fd, 1000), "");
    close(fd);
  }
  close(queued);
  for (int i = 0; i < 4; i++) sched_dequeue();  // frees the contexts
}

// TCP connections that send nothing hold no thread: good requests are still
// served, and past the limit the oldest silent one is closed first.
TEST_F(Server, SilentConnectionsHoldNoThreadAndTheOldestIsClosedFirst) {
  qorremote_settimeouts(60000, 60000);
  int port = free_tcp_port();
  start_server(L(port));
  auto *listener = (t_tcpconnection *)qorserver_instance()->listener;
  auto is_closed = [](int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    char c;
    return poll(&p, 1, 0) > 0 && recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  };
  gensym("after_flood")->s_thing = (t_object *)dictionary_new();
  auto good_request = [&] {
    return off_main([&] {
      return raw_exchange([&] { return raw_tcp(port); },
                          request(port, "message object_get \"after_flood\"") + std::string(1, '\0') + "\r\n");
    });
  };
  // Every silent peer's first-line deadline lies at least a second after
  // this; before it, only the limit can close one.
  auto first_connect = std::chrono::steady_clock::now();
  std::vector<int> fds;
  for (int i = 0; i < QORREMOTE_UNAUTHENTICATED_LIMIT; i++) fds.push_back(raw_tcp(port));
  fds.push_back(raw_tcp(port));
  for (int i = 0; i < 2500 && !is_closed(fds[0]); i++) usleep(2000);
  EXPECT_TRUE(is_closed(fds[0])) << "the oldest goes when one more comes";
  bool before_deadlines = std::chrono::steady_clock::now() - first_connect < std::chrono::milliseconds(QORREMOTE_FIRSTLINE_MS);
  if (before_deadlines) {
    EXPECT_FALSE(is_closed(fds[1]));
    EXPECT_FALSE(is_closed(fds.back()));
  } else {
    std::fprintf(stderr, "note: the machine was too slow to tell eviction from the first-line deadline\n");
  }
  EXPECT_NE(good_request().find("object_get_response 0 "), std::string::npos);
  // The served request's thread counts itself out just after its answer.
  for (int i = 0; i < 100 && tcpconnection_activecount(listener) > 0; i++) usleep(2000);
  EXPECT_EQ(tcpconnection_activecount(listener), 0);
  // The first line's deadline is short whatever the header time-out.
  for (int i = 0; i < 2500 && !is_closed(fds.back()); i++) usleep(2000);
  EXPECT_TRUE(is_closed(fds.back()));
  for (int fd : fds) close(fd);
  EXPECT_NE(good_request().find("object_get_response 0 "), std::string::npos);
  object_free(gensym("after_flood")->s_thing);
  gensym("after_flood")->s_thing = nullptr;
}

// On a local socket too, a peer whose header line is not whole holds no
// thread; when every thread serves a whole request, the next waits for one
// to come free instead of being dropped.
TEST_F(Server, AWholeRequestWaitsForAThreadAndAPartialLineHoldsNone) {
  start_server(S("threads"));
  auto *listener = (t_tcpconnection *)qorserver_instance()->listener;
  gensym("waiting_for_thread")->s_thing = (t_object *)dictionary_new();
  std::vector<int> partial;
  for (int i = 0; i < 40; i++) {
    partial.push_back(raw_local("threads"));
    send(partial.back(), "remote mess", 11, 0);
  }
  // Whole headers whose content never comes hold every thread.
  std::string head = std::string("remote content-length 100 message object_get \"x\"") + std::string(1, '\0') + "\r\n";
  std::vector<int> holders;
  for (int i = 0; i < QORREMOTE_CONNECTION_LIMIT; i++) {
    holders.push_back(raw_local("threads"));
    send(holders.back(), head.data(), head.size(), 0);
  }
  for (int i = 0; i < 1000 && tcpconnection_activecount(listener) < QORREMOTE_CONNECTION_LIMIT; i++) usleep(2000);
  EXPECT_EQ(tcpconnection_activecount(listener), QORREMOTE_CONNECTION_LIMIT) << "partial lines hold no thread";
  std::string good = std::string("remote message object_get \"waiting_for_thread\"") + std::string(1, '\0') + "\r\n";
  auto answer = std::async(std::launch::async, [&] {
    return raw_exchange([] { return raw_local("threads"); }, good, 8000);
  });
  usleep(200000);
  close(holders.back());  // its thread comes free
  holders.pop_back();
  serve_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  EXPECT_NE(answer.get().find("object_get_response 0 "), std::string::npos);
  for (int fd : holders) close(fd);
  for (int fd : partial) close(fd);
  object_free(gensym("waiting_for_thread")->s_thing);
  gensym("waiting_for_thread")->s_thing = nullptr;
}

// Local sockets lie in "/tmp/com.karvo93.<euid>", where any peer of ours
// looks for them.
TEST_F(Server, ALocalSocketHasTheFixedPathOfItsName) {
  qorremote_setruntimebase(nullptr);
  const std::string name = "fixedpath-" + std::to_string(getpid());
  const std::string path = "/tmp/com.karvo93." + std::to_string(geteuid()) + "/" + name;
  start_server(S(name.c_str()));
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of("/tmp/com.karvo93." + std::to_string(geteuid())), 0700u);
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(connect(fd, (struct sockaddr *)&a, sizeof a), 0) << "a peer reaches it by the path alone";
  close(fd);
  qorserver_free(qorserver_instance());
  EXPECT_EQ(mode_of(path), 0u);
  qorremote_setruntimebase(runtime_parent().c_str());
}

TEST_F(Server, TheRuntimeFolderMustBeOursAlone) {
  std::string parent = make_temp_folder("qorremote-dir-");
  ASSERT_FALSE(parent.empty());
  qorremote_setruntimebase(parent.c_str());
  std::string dir = parent + "/com.karvo93." + std::to_string(geteuid());
  char path[512];
  EXPECT_EQ(qorremote_runtimepath("ok", path, sizeof path), 0);
  EXPECT_EQ(mode_of(dir), 0700u) << "made 0700";
  EXPECT_EQ(std::string(path), dir + "/ok");
  for (const char *bad : {"a/b", "..", ".", ""}) EXPECT_EQ(qorremote_runtimepath(bad, path, sizeof path), -1) << bad;
  // A pre-made folder that others may enter is refused, and no server listens in it.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(qorremote_runtimepath("ok", path, sizeof path), -1);
  start_server(S("refused"));
  EXPECT_EQ(raw_local("refused"), -1);
  qorserver_free(qorserver_instance());
  EXPECT_EQ(mode_of(dir + "/refused"), 0u);
  rmdir(dir.c_str());
  std::string elsewhere = parent + "/elsewhere";
  mkdir(elsewhere.c_str(), 0700);
  symlink(elsewhere.c_str(), dir.c_str());
  EXPECT_EQ(qorremote_runtimepath("ok", path, sizeof path), -1) << "a link is refused";
  unlink(dir.c_str());
  // A plain file in its place is no folder.
  close(open(dir.c_str(), O_CREAT | O_WRONLY, 0700));
  EXPECT_EQ(qorremote_runtimepath("ok", path, sizeof path), -1) << "a file is refused";
  remove_folder(parent);
  qorremote_setruntimebase(runtime_parent().c_str());
}

// Peers of another user, on abstract sockets that need no folder.
TEST_F(Server, APeerOfAnotherUserIsRefusedBothWays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  EXPECT_EQ(qorremote_peerisus(pair[0]), 1);
  close(pair[0]);
  close(pair[1]);
  auto abstract = [](const std::string &name) {
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    memcpy(a.sun_path + 1, name.data(), name.size());
    return a;
  };
  std::string ours = "qorremote-peer-" + std::to_string(getpid());
  std::string theirs = ours + "-nobody";
  int lfd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un a = abstract(ours);
  ASSERT_EQ(bind(lfd, (struct sockaddr *)&a, sizeof a), 0);
  listen(lfd, 2);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) || setuid(65534)) _exit(2);
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un to = abstract(ours);
    if (connect(c, (struct sockaddr *)&to, sizeof to)) _exit(3);
    int l = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un at = abstract(theirs);
    if (bind(l, (struct sockaddr *)&at, sizeof at) || listen(l, 2)) _exit(4);
    char go = 1;
    if (write(ready[1], &go, 1) != 1) _exit(5);
    int s = accept(l, nullptr, nullptr);
    char buf;
    if (read(c, &buf, 1) < 0 || s < 0) _exit(6);
    _exit(0);
  }
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  int accepted = accept(lfd, nullptr, nullptr);
  EXPECT_EQ(qorremote_peerisus(accepted), 0) << "a server refuses a client of another user";
  int c = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un to = abstract(theirs);
  ASSERT_EQ(connect(c, (struct sockaddr *)&to, sizeof to), 0);
  EXPECT_EQ(qorremote_peerisus(c), 0) << "a client refuses a server of another user";
  close(c);
  close(accepted);
  close(lfd);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(ready[1]);
}

// A second listener on a name in use leaves the first one reachable; a
// socket that nobody listens on any more is taken over.
TEST_F(Server, ALocalSocketNameInUseIsRefusedAndAStaleOneReplaced) {
  t_qorserver *s = qorserver_new();
  auto listen_on = [&](t_object *c, const char *name) {
    t_atom atoms[2] = {S(name), {}};
    atom_setobj(atoms + 1, (t_object *)s);
    method start = object_getmethod(c, gensym("startlistening"));
    return (t_qor_err)(intptr_t)start(c, gensym("startlistening"), 2, atoms);
  };
  std::string path = runtime_dir() + "/inuse";
  t_object *first = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  t_object *second = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  ASSERT_EQ(listen_on(first, "inuse"), 0);
  struct stat before, after;
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  EXPECT_EQ(listen_on(second, "inuse"), -1);
  ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the first listener's socket stays";
  EXPECT_EQ(after.st_ino, before.st_ino);
  object_free(second);
  object_free(first);
  // A socket left behind by a listener that ended without removing it.
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  ASSERT_EQ(qorremote_runtimepath("stale", a.sun_path, sizeof a.sun_path), 0);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, (struct sockaddr *)&a, sizeof a), 0);
  close(fd);
  t_object *third = (t_object *)object_new(gensym("nobox"), gensym("tcpconnection"));
  EXPECT_EQ(listen_on(third, "stale"), 0);
  object_free(third);
}

// Listening that fails after the socket was made leaves nothing behind:
// here no descriptor is left for the listener's cancel event.
TEST_F(Server, ALocalListenerThatCannotStartLeavesNoSocket) {
  t_qorserver *s = qorserver_new();
  auto *c = (t_tcpconnection *)object_new(gensym("nobox"), gensym("tcpconnection"));
  ASSERT_NE(c, nullptr);
  t_atom atoms[2] = {S("nofds"), {}};
  atom_setobj(atoms + 1, (t_object *)s);
  method start = object_getmethod(c, gensym("startlistening"));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  DIR *d = opendir("/proc/self/fd");
  ASSERT_NE(d, nullptr);
  while (struct dirent *e = readdir(d)) highest = std::max(highest, atoi(e->d_name));
  closedir(d);
  struct rlimit low = saved;
  low.rlim_cur = (rlim_t)highest + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fill;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fill.push_back(fd);
  if (!fill.empty()) {
    close(fill.back());  // one left: the listening socket takes it
    fill.pop_back();
  }
  t_qor_err err = (t_qor_err)(intptr_t)start(c, gensym("startlistening"), 2, atoms);
  for (int fd : fill) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(err, -1);
  EXPECT_EQ(c->socketpath, nullptr);
  EXPECT_EQ(c->listenfd, -1);
  EXPECT_EQ(mode_of(runtime_dir() + "/nofds"), 0u);
  object_free(c);
}

TEST_F(Server, NamedPipesCarryARequestThroughPrivateFifos) {
  t_qorserver *s = qorserver_new();
  t_object *pipe_listener = (t_object *)object_new(gensym("nobox"), gensym("namedpipeconnection"));
  ASSERT_NE(pipe_listener, nullptr);
  t_atom atoms[2] = {S("pipetest"), {}};
  atom_setobj(atoms + 1, (t_object *)s);
  method start = object_getmethod(pipe_listener, gensym("startlistening"));
  ASSERT_EQ((t_qor_err)(intptr_t)start(pipe_listener, gensym("startlistening"), 2, atoms), 0);
  std::string in = runtime_dir() + "/pipetest.in";
  for (int i = 0; i < 500 && !mode_of(in); i++) usleep(2000);
  EXPECT_EQ(mode_of(in), 0600u);
  gensym("pipe_dict")->s_thing = (t_object *)dictionary_new();
  std::string answer = off_main([&] {
    t_object *c = (t_object *)object_new(gensym("nobox"), gensym("namedpipeconnection"));
    std::string got = "<no connect>";
    if (!(t_qor_err)(intptr_t)object_method(c, gensym("connect"), gensym("pipetest"))) {
      t_atom name = S("pipe_dict");
      qorremote_sendmessage(c, gensym("object_get"), 1, &name, 0, 0, nullptr);
      t_symbol *sel = nullptr;
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      t_qor_err err = qorremote_readmessage(c, &sel, &ac, &av, nullptr, nullptr, nullptr);
      got = err ? "<error>" : std::string(sel->s_name) + " " + std::to_string(ac ? atom_getlong(av) : 99);
      if (av) sysmem_freeptr(av);
    }
    object_free(c);
    return got;
  });
  EXPECT_EQ(answer, "object_get_response 0");
  object_method(pipe_listener, gensym("stoplistening"));
  object_free(pipe_listener);
  object_free(gensym("pipe_dict")->s_thing);
  gensym("pipe_dict")->s_thing = nullptr;
}

}  // namespace
