// Remote-object tests: a private runtime folder of the test program's own,
// a probe class peers may reach, free ports, raw peers on sockets and a
// main thread that keeps serving while they run.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorserver.h"
#include "qorremote/runtimedir.h"
#include "qorremote/tcpconnection.h"

namespace remote_test {

// The runtime folder lies in a new folder before any test runs.
inline const std::string &runtime_parent() {
  static const std::string dir = [] {
    std::string d = make_temp_folder("qorremote-test-");
    if (d.empty()) d = "/tmp";
    qorremote_setruntimebase(d.c_str());
    return d;
  }();
  return dir;
}
inline const std::string &g_runtime_parent_init = runtime_parent();

// The probe: "echo" answers its first atom, "makedict" a dictionary holding
// "made" 7, attribute "value".
struct probe {
  t_object ob;
  t_qor_int value;
};

inline int &echo_calls() {
  static int n = 0;
  return n;
}

inline t_qor_err probe_echo(probe *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  echo_calls()++;
  if (ac > 0) *rv = av[0];
  return QOR_ERR_NONE;
}

inline t_qor_err probe_makedict(probe *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("made"), 7);
  atom_setobj(rv, (t_object *)d);
  return QOR_ERR_NONE;
}

inline void *probe_new() { return object_alloc(class_findbyname(gensym("nobox"), gensym("remoteprobe"))); }

inline t_class *probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("remoteprobe", QOR_METHOD(probe_new), nullptr, sizeof(probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(probe_echo), "echo", A_GIMMERET, 0);
    class_addmethod(k, QOR_METHOD(probe_makedict), "makedict", A_GIMMERET, 0);
    class_addattr(k, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(probe, value)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Classes the tests allow: the defaults and the probe.
inline void allow_probe() {
  t_symbol *names[] = {gensym("dictionary"), gensym("atomarray"), gensym("string"), gensym("remoteqorpathsync"),
                       gensym("remoteprobe")};
  qorremote_setallowedclasses(5, names);
}

inline int free_tcp_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, (struct sockaddr *)&a, sizeof a);
  getsockname(fd, (struct sockaddr *)&a, &len);
  int port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline std::string tcp_url(int port) { return "qorremote://127.0.0.1:" + std::to_string(port); }

inline int raw_tcp(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int raw_local(const std::string &name) {
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  if (qorremote_runtimepath(name.c_str(), a.sun_path, sizeof a.sun_path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes or ms pass.
inline std::string read_all(int fd, int ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                   .count();
    if (left <= 0) break;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, (size_t)n);
    // A whole line is there.
    if (got.find("\r\n") != std::string::npos) break;
  }
  return got;
}

// Sends the bytes on a new connection and reads the answer ("" for none).
inline std::string raw_exchange(std::function<int()> open, const std::string &bytes, int ms = 3000) {
  int fd = open();
  if (fd < 0) return "<no connection>";
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += (size_t)n;
  }
  std::string got = read_all(fd, ms);
  close(fd);
  return got;
}

inline std::string token_of(int port) {
  char token[QORREMOTE_TOKEN_CHARS + 1];
  return qorremote_token_read(port, token, sizeof token) ? std::string() : std::string(token);
}

// Runs the main thread's queue (and so the server's requests) until done()
// holds or 10 s pass.
inline bool serve_until(const std::function<bool()> &done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    qorserver_waitpending(qorserver_instance(), 2);
    for (int i = 0; i < 4; i++) sched_dequeue();
  }
  return true;
}

// Runs fn on a thread while the main thread serves; its result.
template <typename F>
auto off_main(F fn) -> decltype(fn()) {
  auto f = std::async(std::launch::async, fn);
  serve_until([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return f.get();
}

// The server, started on the parameter and listening.
inline t_qorserver *start_server(const t_atom &param) {
  t_qorserver *s = qorserver_new();
  t_atom a = param;
  qorserver_start(s, gensym("startqorserver"), 1, &a);
  for (int i = 0; i < 4; i++) sched_dequeue();
  return s;
}

using atom_build::L;
using atom_build::S;

class RemoteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qorremote_init();
    jsonreader_initclass();
    jsonwriter_initclass();
    probe_class();
    allow_probe();
    qorremote_settimeouts(5000, 30000);
  }
  void TearDown() override {
    qorserver_free(qorserver_instance());
    for (int i = 0; i < 4; i++) sched_dequeue();
    t_symbol *defaults[] = {gensym("dictionary"), gensym("atomarray"), gensym("string"),
                            gensym("remoteqorpathsync")};
    qorremote_setallowedclasses(4, defaults);
    qorremote_settimeouts(5000, 30000);
  }
};

}  // namespace remote_test
