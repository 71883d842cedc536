// A patcher filled with 5,000 boxes of a plain box class: the creation of
// the boxes (timed alone) and the freeing of the patcher with them, and the
// look-up of every box by id.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/atom.h"
#include "core/class.h"
#include "core/obex_init.h"
#include "core/object.h"
#include "core/symbol.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

namespace {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

struct plainbox {
  t_jbox b;
};

t_class *s_box = nullptr;

plainbox *plainbox_new(t_symbol *, long argc, t_atom *argv) {
  plainbox *x = (plainbox *)object_alloc(s_box);
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}

void plainbox_free(plainbox *x) { jbox_free(&x->b); }

void setup() {
  static bool done = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    s_box = class_new("benchbox", M(plainbox_new), M(plainbox_free), sizeof(plainbox), nullptr, A_GIMME, 0);
    jbox_initclass(s_box, 0);
    class_register(gensym("box"), s_box);
    return true;
  }();
  (void)done;
}

t_jpatcher *fill(long n, std::vector<t_object *> *boxes) {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_atom a;
  atom_setobj(&a, p);
  for (long i = 0; i < n; i++) {
    t_object *b = (t_object *)object_new_typed(gensym("box"), gensym("benchbox"), 1, &a);
    if (boxes) boxes->push_back(b);
  }
  return p;
}

void BM_create_boxes(benchmark::State &state) {
  setup();
  const long n = state.range(0);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    t_jpatcher *p = fill(n, nullptr);
    auto made = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(made - start).count());
    object_free(p);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_create_boxes)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_create_and_free(benchmark::State &state) {
  setup();
  const long n = state.range(0);
  for (auto _ : state) object_free(fill(n, nullptr));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_create_and_free)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_lookup_by_id(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = fill(state.range(0), &boxes);
  std::vector<t_symbol *> ids;
  for (t_object *b : boxes) ids.push_back(((t_jbox *)b)->b_id);
  for (auto _ : state)
    for (t_symbol *id : ids) benchmark::DoNotOptimize(jpatcher_getboxfromid(&p->p_ob, id));
  state.SetItemsProcessed(state.iterations() * (long)ids.size());
  object_free(p);
}
BENCHMARK(BM_lookup_by_id)->Arg(5000);

}  // namespace
