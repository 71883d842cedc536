// remote_object_method_typed between two processes of ours on loopback, a
// connection per call, against the same exchanges on raw sockets in the same
// run. The program starts itself again as the server process: one port is a
// remote-object server, the other a raw socket server that answers each
// request line with a fixed response line.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorserver.h"
#include "qorremote/runtimedir.h"

#include "bench_check.h"

// Runs one request and one answer over a fresh loopback connection, either through the
// remote-object library or by hand on a socket, and times both. Whichever benchmark runs first
// builds the static ServerProcess, which spawns this same executable with QOR_REMOTE_BENCH_SERVE
// set; main sees the variable and goes to serve instead of the benchmarks. Both benchmarks share
// that child and its two ports until the static is destroyed at exit. The runtime folder has to be
// set in both processes before the remote library starts, because the token is exchanged through
// it.
extern char **environ;

namespace {

// The text holds a zero byte before the line end, so its length must come from sizeof less one
// (the literal's own terminator); strlen would stop after 42.
const char kResponse[] = "remote message object_method_typed_response 0 42\0\r\n";

struct probe {
  t_object ob;
};

t_qor_err probe_echo(probe *, t_symbol *, t_qor_int ac, t_atom *av, t_atom *rv) {
  // With no arguments rv is left as the caller had it.
  if (ac > 0) *rv = av[0];
  return QOR_ERR_NONE;
}

t_class *s_probe = nullptr;
void *probe_new() { return object_alloc(s_probe); }

int listen_on(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Lets bind succeed while old connections on the same port are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr *)&a, sizeof a) || listen(fd, 128)) return -1;
  return fd;
}

// The raw server: each connection's request line answered, then closed when the client closes.
void raw_server(int fd) {
  for (;;) {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    int one = 1;
    // Without this, Nagle's algorithm could hold back small writes and the delay would be measured
    // as part of the exchange.
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    std::string got;
    // TCP may deliver the request in pieces, so the line end is looked for in everything received
    // so far, not in the last read.
    while (got.find("\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, (size_t)n);
    }
    if (write(c, kResponse, sizeof kResponse - 1) < 0) {
    }
    // Waits for the client to close first. Connections are served one at a time, so the next
    // accept happens after this one is closed.
    while (read(c, buf, sizeof buf) > 0) {
    }
    close(c);
  }
}

volatile sig_atomic_t s_ending = 0;
void on_term(int) { s_ending = 1; }

[[noreturn]] void serve(int port, int rawport) {
  // Installed before the start-up calls, so a SIGTERM that arrives during them sets the flag and
  // the loop below ends at its first test.
  signal(SIGTERM, on_term);
  qorremote_setruntimebase(getenv("QOR_REMOTE_BENCH_BASE"));
  obex_kernel_startup();
  qorremote_init();
  s_probe = class_new("remoteprobe", QOR_METHOD(probe_new), nullptr, sizeof(probe), nullptr, 0);
  class_addmethod(s_probe, QOR_METHOD(probe_echo), "echo", A_GIMMERET, 0);
  // The name space and class name must match those the parent passes to remote_object_new_typed.
  class_register(gensym("nobox"), s_probe);
  t_symbol *allowed[] = {gensym("remoteprobe")};
  qorremote_setallowedclasses(1, allowed);
  int rawfd = listen_on(rawport);
  std::thread(raw_server, rawfd).detach();
  t_qorserver *s = qorserver_new();
  t_atom a;
  atom_setlong(&a, port);
  qorserver_start(s, gensym("startqorserver"), 1, &a);
  // Ends on SIGTERM, or when the parent has died and this process has been adopted by process 1,
  // so a crashed benchmark leaves no server behind.
  while (!s_ending && getppid() != 1) {
    qorserver_waitpending(s, 5);
    sched_dequeue();
  }
  qorserver_free(s);  // removes the token file
  // Leaves without running static destructors or exit handlers, as the detached raw_server thread
  // is still using its socket.
  _exit(0);
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reports. The
// socket is closed again so that the child can bind the number itself.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, (struct sockaddr *)&a, sizeof a);
  getsockname(fd, (struct sockaddr *)&a, &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Owns the child process, the proxy to its object and the temporary folder. The constructor leaves
// proxy null when the server could not be reached, and users must test for that.
struct ServerProcess {
  pid_t pid = 0;
  int port = 0, rawport = 0;
  t_remoteobject *proxy = nullptr;
  std::string base;  // holds both processes' runtime folder, removed at the end
  ServerProcess() {
    char tmpl[] = "/tmp/qor-remote-bench-XXXXXX";
    if (mkdtemp(tmpl)) base = tmpl;
    qorremote_setruntimebase(base.c_str());
    setenv("QOR_REMOTE_BENCH_BASE", base.c_str(), 1);
    obex_kernel_startup();
    qorremote_init();
    port = free_port();
    rawport = free_port();
    std::string ports = std::to_string(port) + " " + std::to_string(rawport);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator; on failure the path becomes an empty string.
    self[n > 0 ? n : 0] = 0;
    char *argv[] = {self, nullptr};
    // Both processes run as one user, so they find the same runtime folder.
    setenv("QOR_REMOTE_BENCH_SERVE", ports.c_str(), 1);
    posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
    // The variable is set just around the spawn: the child has its copy of the environment by now,
    // and the parent must not pass it on to later children.
    unsetenv("QOR_REMOTE_BENCH_SERVE");
    std::string url = "qorremote://127.0.0.1:" + std::to_string(port);
    // The spawn returns before the child is listening, so creation is retried: 500 tries with 10
    // ms between them, about 5 seconds of sleeping at most.
    for (int i = 0; i < 500 && !proxy; i++) {
      proxy = remote_object_new_typed(gensym(url.c_str()), gensym("nobox"), gensym("remoteprobe"), 0, nullptr, 0,
                                      nullptr);
      if (!proxy) usleep(10000);
    }
  }
  ~ServerProcess() {
    // The proxy goes while the server still runs, and the folder after waitpid, when the child can
    // no longer use it.
    if (proxy) object_free(proxy);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::error_code ec;
    if (!base.empty()) std::filesystem::remove_all(base, ec);
  }
};

ServerProcess &server() {
  static ServerProcess s;
  return s;
}

void BM_RemoteObjectMethodTyped(benchmark::State &state) {
  ServerProcess &s = server();
  if (!s.proxy) {
    state.SkipWithError("no server process");
    return;
  }
  t_atom arg, rv;
  atom_setlong(&arg, 42);
  double answered = 0;
  for (auto _ : state) {
    // The error is tested first, so rv is read only after a call that succeeded.
    if (remote_object_method_typed(s.proxy, gensym("echo"), 1, &arg, &rv, 0, nullptr) || atom_getlong(&rv) != 42) {
      state.SkipWithError("call failed");
      break;
    }
    answered++;
  }
  bench_check::done(state, "answered", answered);
  state.SetItemsProcessed(state.iterations());
}
// Part of the work happens in the other process, which this process's CPU time would miss, so wall
// time is used.
BENCHMARK(BM_RemoteObjectMethodTyped)->UseRealTime()->MinTime(2.0);

// The same bytes each way on a raw connection per exchange.
void BM_RawSocketExchange(benchmark::State &state) {
  ServerProcess &s = server();
  char token[QORREMOTE_TOKEN_CHARS + 1] = "00000000000000000000000000000000";
  // The raw server looks for nothing but the line end, so the token matters here just for the
  // bytes it adds to the request.
  qorremote_token_read(s.port, token, sizeof token);
  std::string request = std::string("remote auth ") + token + " message object_method_typed 1 \"echo\" 42";
  // Appended separately because a zero inside a C string literal would end the text there.
  request.push_back('\0');
  request += "\r\n";
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)s.rawport);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char buf[256];
  double answered = 0;
  for (auto _ : state) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, (struct sockaddr *)&a, sizeof a) || write(fd, request.data(), request.size()) < 0) {
      state.SkipWithError("raw exchange failed");
      close(fd);
      break;
    }
    std::string got;
    while (got.find("\r\n") == std::string::npos) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, (size_t)n);
    }
    close(fd);
    // Adds 1 for a complete line and 0 when the connection ended early.
    answered += got.find("\r\n") != std::string::npos;
  }
  bench_check::done(state, "answered", answered);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSocketExchange)->UseRealTime()->MinTime(2.0);

}  // namespace

// Started again with QOR_REMOTE_BENCH_SERVE set, the program is the server.
int main(int argc, char **argv) {
  if (const char *ports = getenv("QOR_REMOTE_BENCH_SERVE")) {
    int port = 0, rawport = 0;
    // serve does not return, so the exit code 1 below is reached when the variable does not hold
    // two numbers.
    if (sscanf(ports, "%d %d", &port, &rawport) == 2) serve(port, rawport);
    return 1;
  }
  return bench_check::run(argc, argv);
}
