// Outlet sends: chains of 8, 100 and 1,000 objects passing an int (per hop,
// against a chain of direct C calls through function pointers), a fan-out of
// one outlet to 100 inlets or objects, and the same frame built with and
// without the message debugger's hooks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/outlet_frame.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include "bench_check.h"

namespace {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

struct hop {
  t_object ob;
  void *out;
  t_qor_int count;
};

// Each hop passes n + 1 on and then counts, so that no call is a tail call.
void hop_int(hop *x, t_qor_int n) {
  outlet_int(x->out, n + 1);
  x->count++;
}
// The end counts the messages that arrived.
void end_int(hop *x, t_qor_int) { x->count++; }
void end_in1(hop *x, t_qor_int) { x->count++; }

// A typed int send built here with (Traced) and without the debugger's
// hooks, called as outlet_int is.
template <bool Traced>
__attribute__((noinline)) void *frame_int(void *o, t_qor_int n) {
  return qor_outlet::send_frame<false, qor_outlet::monitoring::before, Traced>(
      (t_outlet *)o, qor_outlet::int_msg{n}, [n](t_dll *l) { qor_outlet::call_long(l->fn, l->target, n); });
}

template <bool Traced>
void frame_hop_int(hop *x, t_qor_int n) {
  frame_int<Traced>(x->out, n + 1);
  x->count++;
}

t_class *make_class(const char *name, method int_method) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(hop), nullptr, 0);
  class_addmethod(c, int_method, "int", A_INT, 0);
  class_addmethod(c, M(end_in1), "in1", A_INT, 0);
  return c;
}

t_class *end_class() {
  static t_class *c = make_class("outlet_bench_end", M(end_int));
  return c;
}

// A sender and n objects connected one after another; the last one ends the
// chain. Answers the sender's outlet.
struct chain {
  std::vector<hop *> objects;
  void *start = nullptr;

  chain(int n, t_class *passing) {
    obex_kernel_startup();
    hop *sender = (hop *)object_alloc(end_class());
    objects.push_back(sender);
    start = sender->out = intout(sender);
    for (int i = 0; i < n; i++) {
      hop *x = (hop *)object_alloc(i + 1 < n ? passing : end_class());
      outlet_add(objects.back()->out, x);
      if (i + 1 < n) x->out = intout(x);
      objects.push_back(x);
    }
  }
  ~chain() {
    for (hop *x : objects)
      while (x->ob.o_outlet) object_free(x->ob.o_outlet);
    for (hop *x : objects) object_free(x);
  }
};

// The same chain as plain C: each node, allocated on its own as objects are,
// calls the next one through a pointer.
struct direct_node {
  direct_node *next;
  void (*fn)(direct_node *, t_qor_int);
  t_qor_int count;
};

void direct_pass(direct_node *x, t_qor_int n) {
  x->next->fn(x->next, n + 1);
  x->count++;
}
void direct_end(direct_node *x, t_qor_int) { x->count++; }

struct direct_chain {
  std::vector<direct_node *> nodes;
  explicit direct_chain(int n) {
    for (int i = 0; i <= n; i++) {
      direct_node *d = (direct_node *)sysmem_newptrclear(sizeof(direct_node));
      d->fn = i < n ? direct_pass : direct_end;
      if (i > 0) nodes.back()->next = d;
      nodes.push_back(d);
    }
  }
  ~direct_chain() {
    for (direct_node *d : nodes) sysmem_freeptr(d);
  }
  void run(t_qor_int v) {
    void (*volatile fn)(direct_node *, t_qor_int) = nodes[0]->fn;
    fn(nodes[0], v);
  }
};

void per_hop(benchmark::State &state, int hops) {
  state.counters["ns_per_hop"] = benchmark::Counter(
      (double)state.iterations() * hops, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs both chains the same number of times, interleaved, and answers the
// ratio of their times.
template <typename A, typename B>
double ratio(A a, B b) {
  using clock = std::chrono::steady_clock;
  clock::duration ta{}, tb{};
  for (int round = 0; round < 20; round++) {
    auto t0 = clock::now();
    for (int i = 0; i < 200; i++) a(i);
    auto t1 = clock::now();
    for (int i = 0; i < 200; i++) b(i);
    auto t2 = clock::now();
    ta += t1 - t0;
    tb += t2 - t1;
  }
  return (double)ta.count() / (double)tb.count();
}

void BM_chain_outlets(benchmark::State &state) {
  const int n = (int)state.range(0);
  static t_class *passing = make_class("outlet_bench_hop", M(hop_int));
  chain c(n, passing);
  direct_chain d(n);
  t_qor_int v = 0;
  const t_qor_int before = c.objects.back()->count;
  for (auto _ : state) benchmark::DoNotOptimize(outlet_int(c.start, v++));
  bench_check::done(state, "arrived", (double)(c.objects.back()->count - before));
  per_hop(state, n);
  state.counters["x_direct"] = ratio([&](int i) { outlet_int(c.start, i); }, [&](int i) { d.run(i); });
}
BENCHMARK(BM_chain_outlets)->Arg(8)->Arg(100)->Arg(1000);

void BM_chain_direct(benchmark::State &state) {
  const int n = (int)state.range(0);
  direct_chain d(n);
  t_qor_int v = 0;
  const t_qor_int before = d.nodes.back()->count;
  for (auto _ : state) d.run(v++);
  benchmark::DoNotOptimize(d.nodes.back()->count);
  bench_check::done(state, "arrived", (double)(d.nodes.back()->count - before));
  per_hop(state, n);
}
BENCHMARK(BM_chain_direct)->Arg(8)->Arg(100)->Arg(1000);

// The frame instantiated here twice: the cost of the debugger hooks while
// tracing is off is the difference.
template <bool Traced>
void BM_chain_frame(benchmark::State &state) {
  const int n = (int)state.range(0);
  static t_class *passing =
      make_class(Traced ? "outlet_bench_traced" : "outlet_bench_untraced", M(frame_hop_int<Traced>));
  chain c(n, passing);
  t_qor_int v = 0;
  const t_qor_int before = c.objects.back()->count;
  for (auto _ : state) benchmark::DoNotOptimize(outlet_int(c.start, v++));
  bench_check::done(state, "arrived", (double)(c.objects.back()->count - before));
  per_hop(state, n);
}
BENCHMARK_TEMPLATE(BM_chain_frame, true)->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_chain_frame, false)->Arg(8)->Arg(1000);

// One outlet to 100 destinations: int inlets (arg 1) or the objects themselves.
void BM_fanout(benchmark::State &state) {
  const int n = (int)state.range(0);
  const bool inlets = state.range(1) != 0;
  obex_kernel_startup();
  hop *sender = (hop *)object_alloc(end_class());
  void *out = intout(sender);
  std::vector<hop *> targets;
  for (int i = 0; i < n; i++) {
    hop *x = (hop *)object_alloc(end_class());
    outlet_add(out, inlets ? intin(x, 1) : (void *)x);
    targets.push_back(x);
  }
  t_qor_int v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(outlet_int(out, v++));
  double arrived = 0;
  for (hop *x : targets) arrived += (double)x->count;
  bench_check::done(state, "arrived", arrived);
  state.counters["ns_per_target"] = benchmark::Counter(
      (double)state.iterations() * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  object_free(out);
  for (hop *x : targets) {
    while (x->ob.o_inlet) object_free(x->ob.o_inlet);
    object_free(x);
  }
  object_free(sender);
}
BENCHMARK(BM_fanout)->Args({100, 1})->Args({100, 0});

}  // namespace
