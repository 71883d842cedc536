// Operator messages: a chain of 100 "+" boxes passing an int along, and an
// expr box evaluating a 10-term expression, each against the same arithmetic
// done as a chain of direct C calls in the same run (the "ratio" counter:
// box time over direct time). Each benchmark also reports the allocations
// made per message: blocks from the system allocator (malloc is counted in
// this program) and bytes from the kernel's small-block heaps.
#include <benchmark/benchmark.h>

#include <stddef.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_operators.h"

#include "alloc_meter.h"
#include "bench_check.h"

namespace {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// The end of a chain: keeps what arrives.
struct end {
  t_object ob;
  t_qor_int last;
};
void end_int(end *x, t_qor_int n) { x->last = n; }

t_class *end_class() {
  static t_class *c = [] {
    obex_kernel_startup();
    t_class *k = class_new("operators_bench_end", nullptr, nullptr, sizeof(end), nullptr, 0);
    class_addmethod(k, M(end_int), "int", A_INT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A source object with one int outlet.
void *source_outlet(t_object **owner) {
  *owner = (t_object *)object_alloc(end_class());
  return intout(*owner);
}

// ---- The same arithmetic as direct C calls ---------------------------------

struct cnode;
using cfn = void (*)(cnode *, int32_t);
struct cnode {
  cfn fn;
  cnode *next;
  int32_t right;
  int32_t last;
};

__attribute__((noinline)) void cnode_add(cnode *x, int32_t n) {
  const int32_t r = (int32_t)((uint32_t)n + (uint32_t)x->right);
  if (x->next)
    x->next->fn(x->next, r);
  else
    x->last = r;
}

// Nanoseconds per call of the chain's head, measured here.
template <typename F>
double ns_per_call(F call) {
  const int rounds = 200000;
  for (int i = 0; i < 1000; i++) call(i);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) call(i);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds;
}

constexpr int kChain = 100;

double direct_chain_ns() {
  std::vector<cnode> nodes(kChain);
  for (int i = 0; i < kChain; i++) nodes[i] = {cnode_add, i + 1 < kChain ? &nodes[i + 1] : nullptr, 1, 0};
  volatile cfn head = cnode_add;
  const double ns = ns_per_call([&](int i) { head(&nodes[0], i); });
  benchmark::DoNotOptimize(nodes[kChain - 1].last);
  return ns;
}

// ---- A chain of 100 "+" boxes ----------------------------------------------

void BM_PlusChain(benchmark::State &state) {
  obex_kernel_startup();
  obj2_init();
  std::vector<t_object *> boxes;
  t_atom one;
  atom_setlong(&one, 1);
  for (int i = 0; i < kChain; i++) boxes.push_back((t_object *)plus_new(gensym("+"), 1, &one));
  for (int i = 0; i + 1 < kChain; i++) outlet_add(boxes[i]->o_outlet, boxes[i + 1]);
  end *tail = (end *)object_alloc(end_class());
  outlet_add(boxes[kChain - 1]->o_outlet, tail);
  t_object *src;
  void *out = source_outlet(&src);
  outlet_add(out, boxes[0]);

  alloc_meter meter;
  t_qor_int n = 0;
  for (auto _ : state) {
    outlet_int(out, n++);
    benchmark::DoNotOptimize(tail->last);
  }
  const double messages = (double)state.iterations() * kChain;
  meter.report(state, messages, "msg");
  if (tail->last != n - 1 + kChain) state.SkipWithError("wrong sum at the end of the chain");
  bench_check::each(state, "right_sums", tail->last == n - 1 + kChain);
  state.SetItemsProcessed((int64_t)messages);
  const double box_ns = ns_per_call([&](int i) { outlet_int(out, i); }) / kChain;
  const double direct_ns = direct_chain_ns() / kChain;
  state.counters["ns_per_hop"] = box_ns;
  state.counters["direct_ns_per_hop"] = direct_ns;
  state.counters["ratio"] = box_ns / direct_ns;

  object_free(src);
  object_free(tail);
  for (t_object *b : boxes) object_free(b);
}
BENCHMARK(BM_PlusChain);

// ---- An expr box with a 10-term expression ---------------------------------

const char *kExpr = "$i1 + $i2 * 3 - 7 + $i1 * $i2 - 11 + $i3 * 5 + 13 - $i1 + 17 * $i3";

__attribute__((noinline)) int32_t direct_expr(int32_t a, int32_t b, int32_t c) {
  auto add = [](int32_t x, int32_t y) { return (int32_t)((uint32_t)x + (uint32_t)y); };
  auto sub = [](int32_t x, int32_t y) { return (int32_t)((uint32_t)x - (uint32_t)y); };
  auto mul = [](int32_t x, int32_t y) { return (int32_t)((uint32_t)x * (uint32_t)y); };
  int32_t v = add(a, mul(b, 3));
  v = sub(v, 7);
  v = add(v, mul(a, b));
  v = sub(v, 11);
  v = add(v, mul(c, 5));
  v = add(v, 13);
  v = sub(v, a);
  return add(v, mul(17, c));
}

void BM_Expr10Terms(benchmark::State &state) {
  obex_kernel_startup();
  std::vector<t_atom> av;
  std::string text = kExpr;
  for (size_t i = 0, j; i < text.size(); i = j + 1) {
    j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    t_atom a;
    atom_setsym(&a, gensym(text.substr(i, j - i).c_str()));
    av.push_back(a);
  }
  t_object *x = (t_object *)c_expr_new(gensym("expr"), (long)av.size(), av.data());
  if (!x) {
    state.SkipWithError("expr did not compile");
    return;
  }
  end *tail = (end *)object_alloc(end_class());
  outlet_add(x->o_outlet, tail);
  // Slots 2 and 3 through their inlets, then the left inlet evaluates.
  t_object *src;
  void *out = source_outlet(&src);
  outlet_add(out, x);
  t_atom b, c;
  atom_setlong(&b, 5);
  atom_setlong(&c, -3);
  typedmess(x, gensym("in1"), 1, &b);
  typedmess(x, gensym("in2"), 1, &c);

  alloc_meter meter;
  t_qor_int n = 0;
  for (auto _ : state) {
    outlet_int(out, n++);
    benchmark::DoNotOptimize(tail->last);
  }
  meter.report(state, (double)state.iterations(), "msg");
  if (tail->last != direct_expr(n - 1, 5, -3)) state.SkipWithError("wrong result");
  bench_check::each(state, "right_results", tail->last == direct_expr(n - 1, 5, -3));
  state.SetItemsProcessed(state.iterations());
  volatile int32_t sink = 0;
  const double box_ns = ns_per_call([&](int i) { outlet_int(out, i); });
  const double direct_ns = ns_per_call([&](int i) { sink = direct_expr(i, 5, -3); });
  state.counters["ns_per_msg"] = box_ns;
  state.counters["direct_ns_per_msg"] = direct_ns;
  state.counters["ratio"] = box_ns / direct_ns;

  object_free(src);
  object_free(tail);
  object_free(x);
}
BENCHMARK(BM_Expr10Terms);

}  // namespace
