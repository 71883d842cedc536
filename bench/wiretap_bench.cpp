// 1,000,000 ints sent by a box's outlet through one cord to a box that takes
// them, tracing on: the cord unwatched, and the cord watched (the watchpoint
// records each message under its lock and counts it).
#include <benchmark/benchmark.h>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/wiretap.h"

#include "bench_check.h"

namespace {

// Sends ints from one small box to another through a single cord and times it with the cord plain
// or watched. A Cord builds the patcher, the two boxes and their connection, and its destructor
// takes them down again; run() makes one for either benchmark. Both boxes are of the same class,
// which the first Cord registers. The receiving box adds up and counts what arrives, and that
// count shows that the messages got through.
struct tapbox {
  t_jbox b;
  void *out;
  t_qor_int sum;
  long received;
};
t_class *s_box = nullptr;

void *tapbox_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (tapbox *)object_alloc(s_box);
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  // Messages for the first inlet go to the box object itself.
  x->b.b_firstin = &x->b.b_ob;
  x->out = outlet_new(x, nullptr);
  x->sum = 0;
  x->received = 0;
  // Comes last, when the outlet and the counters are set.
  jbox_ready(&x->b);
  return x;
}
void tapbox_free(tapbox *x) { jbox_free(&x->b); }
void tapbox_int(tapbox *x, t_qor_int v) {
  x->sum += v;
  x->received++;
}

constexpr int kMessages = 1000000;

struct Cord {
  t_jpatcher *p = nullptr;
  tapbox *source = nullptr, *sink = nullptr;

  tapbox *make(double y) {
    // One decimal is printed, so 60 becomes "60.0" in the rectangle.
    return (tapbox *)newobject_sprintf(&p->p_ob, "@qorclass tapbench_box @patching_rect 10 %.1f 40 20", y);
  }

  explicit Cord(bool watched) {
    startup_fillhooks();
    obex_kernel_startup();
    jpatcher_api_init();
    // Later Cords find s_box set and skip this, so the class is registered once however often the
    // library calls run().
    if (!s_box) {
      s_box = class_new("tapbench_box", QOR_METHOD(tapbox_new), QOR_METHOD(tapbox_free), sizeof(tapbox), nullptr,
                        A_GIMME, 0);
      class_addmethod(s_box, QOR_METHOD(tapbox_int), "int", A_INT, 0);
      s_box->c_flags |= QOR_CLASS_TAKESDICT;
      jbox_initclass(s_box, 0);
      class_register(gensym("box"), s_box);
    }
    p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    source = make(10);
    sink = make(60);
    jpatcher_connectobj(p, &source->b.b_ob, 0, &sink->b.b_ob, 0, 0, 0, 0);
    if (watched) {
      t_atom info[2];
      atom_setlong(info, 0);
      atom_setlong(info + 1, QOR_WIRETAP_WATCH);
      // The patcher has just the one cord, so its first line is the one to watch.
      object_attr_setvalueof(jpatcher_get_firstline(&p->p_ob), gensym("wiretap_info"), 2, info);
    }
    // Turned on after everything is built, so that only the sending is traced.
    trace_enable(1);
  }
  ~Cord() {
    // Tracing is a global switch, so it is turned off here, before the patcher goes, and doesn't
    // stay on for later benchmarks.
    trace_enable(0);
    object_free(p);
  }
};

void run(benchmark::State &state, bool watched) {
  Cord c(watched);
  if (!c.source || !c.sink) {
    state.SkipWithError("no boxes");
    return;
  }
  const long before = c.sink->received;
  for (auto _ : state) {
    // The values run from 0 to 255 over and over, which keeps the sum small.
    for (int i = 0; i < kMessages; i++) outlet_int(c.source->out, i & 0xFF);
    benchmark::DoNotOptimize(c.sink->sum);
  }
  // Only the messages of the timed loop: 1,000,000 for each pass if none is lost.
  bench_check::done(state, "received", (double)(c.sink->received - before));
  state.SetItemsProcessed(state.iterations() * kMessages);
  // An inverted rate is seconds per message: one pass of 0.02 s gives 0.00000002, which is shown
  // as 20n.
  state.counters["ns_per_message"] =
      benchmark::Counter((double)state.iterations() * kMessages, benchmark::Counter::kIsRate |
                                                                    benchmark::Counter::kInvert);
}

void BM_UnwatchedCord(benchmark::State &state) { run(state, false); }
void BM_WatchedCord(benchmark::State &state) { run(state, true); }

}  // namespace

BENCHMARK(BM_UnwatchedCord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchedCord)->Unit(benchmark::kMillisecond);
