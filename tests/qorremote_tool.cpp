// A process of ours for the Python checks and the benchmark:
//   serve <port|name> [header_ms]  runs a remote-object server (started with
//       the qor receiver's "startqorserver") until standard input closes;
//       peers may reach "shared" (a dictionary) and class "remoteprobe";
//   shmem <name> <semaphore>       shared memory holding "qor shared bytes"
//       and a semaphore, kept until standard input closes;
//   launch <program> <document>    launches the program and says when it ended.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/sysipc.h"
#include "core/runtime/sysprocess.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorserver.h"

namespace {

std::atomic<bool> s_input_open{true};

void watch_input() {
  std::thread([] {
    char buf[256];
    while (read(0, buf, sizeof buf) > 0) {
    }
    s_input_open = false;
  }).detach();
}

struct probe {
  t_object ob;
  t_qor_int value;
};

t_qor_err probe_echo(probe *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  if (ac > 0) *rv = av[0];
  return QOR_ERR_NONE;
}

t_class *s_probe = nullptr;
void *probe_new() { return object_alloc(s_probe); }

void make_probe() {
  s_probe = class_new("remoteprobe", QOR_METHOD(probe_new), nullptr, sizeof(probe), nullptr, 0);
  class_addmethod(s_probe, QOR_METHOD(probe_echo), "echo", A_GIMMERET, 0);
  class_addattr(s_probe, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(probe, value)));
  class_register(gensym("nobox"), s_probe);
}

int serve(const char *param, const char *header_ms) {
  jsonreader_initclass();
  jsonwriter_initclass();
  m_obj_init();
  make_probe();
  t_symbol *allowed[] = {gensym("dictionary"), gensym("atomarray"), gensym("string"), gensym("remoteprobe")};
  qorremote_setallowedclasses(4, allowed);
  if (header_ms) qorremote_settimeouts(atoi(header_ms), 0);
  gensym("shared")->s_thing = (t_object *)dictionary_new();
  t_atom a;
  char *end = nullptr;
  long port = strtol(param, &end, 10);
  if (*param && !*end)
    atom_setlong(&a, (t_qor_int)port);
  else
    atom_setsym(&a, gensym(param));
  typedmess(gensym("qor")->s_thing, gensym("startqorserver"), 1, &a);
  for (int i = 0; i < 4; i++) sched_dequeue();
  printf("ready %d\n", (int)getpid());
  fflush(stdout);
  watch_input();
  while (s_input_open) {
    qorserver_waitpending(qorserver_instance(), 5);
    sched_dequeue();
  }
  typedmess(gensym("qor")->s_thing, gensym("stopqorserver"), 0, nullptr);
  printf("stopped\n");
  return 0;
}

int shmem(const char *name, const char *semname) {
  t_sysshmem shm = nullptr;
  t_syssem sem = nullptr;
  if (sysshmem_alloc(&shm, name, 4096, 0) || syssem_create(&sem, semname, 0, 3)) return 1;
  memcpy(sysshmem_getptr(shm), "qor shared bytes", 16);
  printf("ready\n");
  fflush(stdout);
  watch_input();
  while (s_input_open) usleep(2000);
  sysshmem_close(shm);
  syssem_close(sem);
  return 0;
}

std::atomic<int> s_ended{0};
void *ended(void *) {
  s_ended++;
  return nullptr;
}

int launch(const char *program, const char *document) {
  t_qor_int pid = sysprocess_launch(program, document);
  if (!pid) return 1;
  t_sysprocesswatcher *w = sysprocesswatcher_new(pid, QOR_METHOD(ended), nullptr);
  printf("launched %d\n", (int)pid);
  fflush(stdout);
  while (!s_ended) usleep(2000);
  printf("ended %d running %d\n", s_ended.load(), (int)sysprocess_isrunning(pid));
  object_free(w);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (obex_kernel_startup()) return 1;
  qorremote_init();
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc > 2) return serve(argv[2], argc > 3 ? argv[3] : nullptr);
  if (mode == "shmem" && argc > 3) return shmem(argv[2], argv[3]);
  if (mode == "launch" && argc > 3) return launch(argv[2], argv[3]);
  fprintf(stderr, "usage: qorremote_tool serve|shmem|launch ...\n");
  return 2;
}
