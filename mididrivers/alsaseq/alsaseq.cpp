// The ALSA sequencer MIDI driver: one client "Qor" with a virtual input port
// "Qor in" and a virtual output port "Qor out". Available only when the
// sequencer opens. Events that reach the input port are turned into bytes on
// the driver's own thread and handed over stamped now; bytes for the output
// port go to its subscribers at once.
#include "QorAPI.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct t_alsaseq {
  t_sysmidi_driver d;
  snd_seq_t *seq;
  int inport, outport;  // sequencer port numbers
  t_qor_int in_id;    // the manager's input port
  snd_midi_event_t *decoder, *encoder;
  std::mutex *sendlock;
  std::thread *reader;
  std::atomic<bool> *running;
};

t_class *s_class = nullptr;

constexpr t_qor_int kFlags = SYSMIDI_PORT_ENABLED | SYSMIDI_PORT_SAVED;
constexpr size_t kDecodeBytes = 4096;

struct Incoming {
  t_qor_int id;
  unsigned char *bytes;
  long length;
};

// Queued from inside the walk of the inputs, which holds the manager's ring
// mutex, so that the port cannot be deleted in between.
void queue_on_input(t_sysmidi_port *in, void *arg) {
  Incoming *p = (Incoming *)arg;
  if (in->p_id == p->id && in->p_enabled) sysmidi_enqbigpacket(in, p->bytes, 0.0, p->length, 1);
}

void read_events(t_alsaseq *x) {
  unsigned char bytes[kDecodeBytes];
  const int count = snd_seq_poll_descriptors_count(x->seq, POLLIN);
  struct pollfd fds[8];
  const int n = snd_seq_poll_descriptors(x->seq, fds, count < 8 ? count : 8, POLLIN);
  while (x->running->load()) {
    if (poll(fds, n, 50) <= 0) continue;
    snd_seq_event_t *ev = nullptr;
    while (snd_seq_event_input(x->seq, &ev) >= 0 && ev) {
      const long len = snd_midi_event_decode(x->decoder, bytes, sizeof bytes, ev);
      Incoming in = {x->in_id, bytes, len};
      if (len > 0) sysmidi_iterate(queue_on_input, &in, 1);
    }
  }
}

void alsaseq_send(t_sysmidi_driver *d, t_sysmidi_port *port, t_qor_int count, t_qor_int b1, t_qor_int b2,
                  t_qor_int b3) {
  t_alsaseq *x = (t_alsaseq *)d;
  if (!x->seq || !port || !port->p_enabled || count < 1) return;
  const unsigned char bytes[3] = {(unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
  std::lock_guard<std::mutex> hold(*x->sendlock);
  for (t_qor_int i = 0; i < count && i < 3; ++i) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    if (snd_midi_event_encode_byte(x->encoder, bytes[i], &ev) == 1) {
      snd_seq_ev_set_source(&ev, x->outport);
      snd_seq_ev_set_subs(&ev);
      snd_seq_ev_set_direct(&ev);
      snd_seq_event_output_direct(x->seq, &ev);
    }
  }
}

void *alsaseq_new(void) {
  t_alsaseq *x = (t_alsaseq *)object_alloc(s_class);
  if (!x) return nullptr;
  x->d.d_name = gensym("alsaseq");
  x->d.d_send = alsaseq_send;
  x->inport = x->outport = -1;
  x->sendlock = new std::mutex;
  x->running = new std::atomic<bool>(false);
  return x;
}

void alsaseq_stop(t_alsaseq *x) {
  x->running->store(false);
  if (x->reader) {
    x->reader->join();
    delete x->reader;
    x->reader = nullptr;
  }
}

void alsaseq_free(t_alsaseq *x) {
  alsaseq_stop(x);
  if (x->decoder) snd_midi_event_free(x->decoder);
  if (x->encoder) snd_midi_event_free(x->encoder);
  if (x->seq) snd_seq_close(x->seq);
  delete x->running;
  delete x->sendlock;
}

// Opens the sequencer: the driver is available only when that works.
void alsaseq_info(t_alsaseq *x) {
  if (x->seq) return;
  if (snd_seq_open(&x->seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
    x->seq = nullptr;
    return;
  }
  snd_seq_nonblock(x->seq, 1);
  snd_seq_set_client_name(x->seq, "Qor");
  x->inport = snd_seq_create_simple_port(x->seq, "Qor in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  x->outport = snd_seq_create_simple_port(x->seq, "Qor out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (x->inport < 0 || x->outport < 0 || snd_midi_event_new(kDecodeBytes, &x->decoder) < 0 ||
      snd_midi_event_new(16, &x->encoder) < 0)
    return;
  snd_midi_event_no_status(x->decoder, 1);
  x->d.d_available = 1;
}

void alsaseq_setup(t_alsaseq *x, t_sysmidi *) {
  x->in_id = sysmidi_uniqueid();
  sysmidi_createport(x->in_id, x->inport, gensym("Qor in"), &x->d.d_ob, 1, kFlags);
  sysmidi_createport(sysmidi_uniqueid(), x->outport, gensym("Qor out"), &x->d.d_ob, 0, kFlags);
}

void alsaseq_openports(t_alsaseq *x) {
  if (!x->seq || x->running->load()) return;
  x->running->store(true);
  x->reader = new std::thread(read_events, x);
}

void alsaseq_portenable(t_alsaseq *, t_sysmidi_port *, t_qor_int) {}

}  // namespace

QOR_EXTERN_C __attribute__((visibility("default"))) void alsaseq_main(void *bundle) __asm__("main");

void alsaseq_main(void *) {
  s_class = class_new("alsaseq", QOR_METHOD(alsaseq_new), QOR_METHOD(alsaseq_free), sizeof(t_alsaseq), nullptr, 0);
  class_addmethod(s_class, QOR_METHOD(alsaseq_info), "mididriverinfo", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(alsaseq_setup), "setup", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(alsaseq_openports), "openports", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(alsaseq_portenable), "portenable", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(alsaseq_stop), "stop", A_CANT, 0);
  class_register(gensym("box"), s_class);
}
