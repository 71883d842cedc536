// The loopback MIDI driver: inputs "loop1", "loop2" and outputs "loop1",
// "loop2". What output n gets arrives on input n, from the driver's own
// thread, stamped now, in whole messages as a MIDI interface delivers them.
// Ports made on request loop to the input of the same name. No settings of
// its own.
#include "QorAPI.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Packet {
  t_qor_int to;  // the input's id
  unsigned char bytes[3];
  int count;
};

// The bytes sent to one output, grouped into whole messages as they leave:
// a channel or system-common message leaves with its last data byte, and
// data bytes after a channel message make a message of the same status
// (running status). Real-time bytes, the bytes of a system-exclusive message
// and data bytes outside any message leave one by one; a message cut short
// by a new status leaves as it is. Only the bytes sent leave.
class Stream {
 public:
  template <typename Emit>
  void feed(unsigned char b, Emit emit) {
    if (b >= 0xF8) return emit(&b, 1);
    if (b >= 0x80) {
      flush(emit);
      running_ = b <= 0xF0 ? b : 0;
      if (b == 0xF0 || b == 0xF7 || !data_bytes(b)) return emit(&b, 1);
      bytes_[held_++] = b;
      whole_ = 1 + data_bytes(b);
      return;
    }
    if (!held_) {
      if (!running_ || running_ == 0xF0) return emit(&b, 1);
      whole_ = data_bytes(running_);
    }
    bytes_[held_++] = b;
    if (held_ == whole_) flush(emit);
  }

 private:
  template <typename Emit>
  void flush(Emit emit) {
    if (held_) emit(bytes_, held_);
    held_ = 0;
  }

  // Data bytes that follow the status byte.
  static int data_bytes(unsigned char status) {
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure: 1
    return status == 0xF2 ? 2 : status == 0xF1 || status == 0xF3 ? 1 : 0;
  }

  unsigned char running_ = 0;  // channel status, 0xF0 inside system exclusive, else 0
  unsigned char bytes_[3] = {};
  int held_ = 0;
  int whole_ = 0;  // bytes of the message being held
};

struct t_loopback {
  t_sysmidi_driver d;
  std::mutex *lock;
  std::condition_variable *wake;
  std::deque<Packet> *queue;
  std::map<t_qor_int, Stream> *streams;  // by output id
  std::thread *worker;
  bool running;
};

t_class *s_class = nullptr;

constexpr t_qor_int kFlags = SYSMIDI_PORT_ENABLED | SYSMIDI_PORT_SAVED;

// Queued from inside the walk of the inputs, which holds the manager's
// ring mutex: a port found there cannot be deleted before its packet is in.
void queue_on_input(t_sysmidi_port *in, void *arg) {
  Packet *p = (Packet *)arg;
  if (in->p_id == p->to && in->p_enabled) sysmidi_enqbigpacket(in, p->bytes, 0.0, p->count, 1);
}

void deliver(t_loopback *x) {
  std::unique_lock<std::mutex> hold(*x->lock);
  for (;;) {
    x->wake->wait(hold, [x] { return !x->running || !x->queue->empty(); });
    if (!x->running) return;
    Packet p = x->queue->front();
    x->queue->pop_front();
    hold.unlock();
    // Looked up by id each time, so that a deleted input receives nothing.
    sysmidi_iterate(queue_on_input, &p, 1);
    hold.lock();
  }
}

struct Lookup {
  t_symbol *name;
  t_object *driver;
  t_qor_int id;
};

void match_name(t_sysmidi_port *p, void *arg) {
  Lookup *l = (Lookup *)arg;
  if (!l->id && p->p_name == l->name && p->p_driver == l->driver) l->id = p->p_id;
}

void loopback_send(t_sysmidi_driver *d, t_sysmidi_port *port, t_qor_int count, t_qor_int b1, t_qor_int b2,
                   t_qor_int b3) {
  t_loopback *x = (t_loopback *)d;
  if (!port || !port->p_enabled || count < 1) return;
  Lookup in = {port->p_name, &x->d.d_ob, 0};
  sysmidi_iterate(match_name, &in, 1);
  if (!in.id) return;
  const unsigned char sent[3] = {(unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
  {
    std::lock_guard<std::mutex> hold(*x->lock);
    if (!x->running) return;
    Stream &stream = (*x->streams)[port->p_id];
    for (int i = 0; i < (count > 3 ? 3 : (int)count); ++i)
      stream.feed(sent[i], [&](const unsigned char *bytes, int n) {
        Packet p = {in.id, {}, n};
        std::copy(bytes, bytes + n, p.bytes);
        x->queue->push_back(p);
      });
  }
  x->wake->notify_one();
}

void *loopback_new(void) {
  t_loopback *x = (t_loopback *)object_alloc(s_class);
  if (!x) return nullptr;
  x->d.d_name = gensym("loopback");
  x->d.d_send = loopback_send;
  x->lock = new std::mutex;
  x->wake = new std::condition_variable;
  x->queue = new std::deque<Packet>;
  x->streams = new std::map<t_qor_int, Stream>;
  return x;
}

void loopback_stop(t_loopback *x) {
  {
    std::lock_guard<std::mutex> hold(*x->lock);
    x->running = false;
  }
  x->wake->notify_all();
  if (x->worker) {
    x->worker->join();
    delete x->worker;
    x->worker = nullptr;
  }
}

void loopback_free(t_loopback *x) {
  loopback_stop(x);
  delete x->streams;
  delete x->queue;
  delete x->wake;
  delete x->lock;
}

void loopback_info(t_loopback *x) { x->d.d_available = 1; }

void loopback_setup(t_loopback *x, t_sysmidi *) {
  for (const char *name : {"loop1", "loop2"})
    sysmidi_createport(sysmidi_uniqueid(), name[4] - '0', gensym(name), &x->d.d_ob, 1, kFlags);
  for (const char *name : {"loop1", "loop2"})
    sysmidi_createport(sysmidi_uniqueid(), name[4] - '0', gensym(name), &x->d.d_ob, 0, kFlags);
}

void loopback_openports(t_loopback *x) {
  std::lock_guard<std::mutex> hold(*x->lock);
  if (x->running) return;
  x->running = true;
  x->worker = new std::thread(deliver, x);
}

void loopback_portenable(t_loopback *, t_sysmidi_port *, t_qor_int) {}

// "createinport NAME" / "createoutport NAME": a port made on request.
void loopback_create(t_loopback *x, t_symbol *s, long argc, t_atom *argv) {
  if (argc < 1 || atom_gettype(argv) != A_SYM) return;
  const t_qor_int isinput = s == gensym("createinport");
  sysmidi_createport(sysmidi_uniqueid(), 0, atom_getsym(argv), &x->d.d_ob, isinput,
                     kFlags | SYSMIDI_PORT_REQUESTED);
}

void loopback_delete(t_loopback *x, t_sysmidi_port *port, t_qor_int isinput, short *answer) {
  if (!isinput && port) {
    std::lock_guard<std::mutex> hold(*x->lock);
    x->streams->erase(port->p_id);
  }
  if (answer) *answer = 1;
}

}  // namespace

QOR_EXTERN_C __attribute__((visibility("default"))) void loopback_main(void *bundle) __asm__("main");

void loopback_main(void *) {
  s_class = class_new("loopback", QOR_METHOD(loopback_new), QOR_METHOD(loopback_free), sizeof(t_loopback), nullptr, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_info), "mididriverinfo", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_setup), "setup", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_openports), "openports", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_portenable), "portenable", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_stop), "stop", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_create), "createinport", A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_create), "createoutport", A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_delete), "deleteinport", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(loopback_delete), "deleteoutport", A_CANT, 0);
  class_register(gensym("box"), s_class);
}
