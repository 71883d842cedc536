// A patcher filled with 5,000 boxes of a plain box class: the creation of
// the boxes (timed alone), the same with 10,000 cords between them, the
// freeing of the patcher with them, and the look-up of every box by id.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/proxy.h"
#include "core/objects/outlet.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

#include "bench_check.h"

namespace {

// Times building, freeing and searching a patcher of thousands of boxes. setup() registers two box
// classes once, a plain one and one with inlets and outlets for cords. fill() makes a patcher with
// n boxes of one class, passing the patcher as the sole constructor argument, and wire() joins the
// boxes with cords. The benchmarks differ in what the clock covers: two take manual times around
// the building alone, one includes the freeing, and the last searches a patcher built beforehand.
template <typename F>
method M(F f) {
  // The detour through void (*)(void) is the generic form that GCC's -Wcast-function-type accepts.
  // The cast drops the signature, so the A_ type list given at registration has to match the real
  // function.
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// The t_jbox comes first, so a pointer to the struct is also a pointer to its box; BM_lookup_by_id
// depends on this when it casts a box to t_jbox.
struct plainbox {
  t_jbox b;
};

// Two inlets and two outlets, for the cords.
struct wiredbox {
  t_jbox b;
  // Owned by the box and released in wiredbox_free.
  void *proxy;
  // The proxy is given this field's address, so the field has to live as long as the proxy does.
  t_qor_int in;
};

t_class *s_box = nullptr;

// The order matters: jbox_new sets up the box from the arguments, b_firstin is then pointed at the
// box itself, as it holds no separate object, and jbox_ready comes last, once the struct is
// complete.
plainbox *plainbox_new(t_symbol *, long argc, t_atom *argv) {
  plainbox *x = (plainbox *)object_alloc(s_box);
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}

void plainbox_free(plainbox *x) { jbox_free(&x->b); }

// The box part is taken down while the proxy still exists; the proxy goes after it.
void wiredbox_free(wiredbox *x) {
  jbox_free(&x->b);
  object_free(x->proxy);
}

t_class *s_wired = nullptr;

// An empty handler: the class answers "int" with no work behind it.
void wiredbox_int(wiredbox *, t_qor_int) {}

wiredbox *wiredbox_new(t_symbol *, long argc, t_atom *argv) {
  wiredbox *x = (wiredbox *)object_alloc(s_wired);
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  x->proxy = proxy_new(x, 1, &x->in);
  outlet_new(x, nullptr);
  outlet_new(x, nullptr);
  jbox_ready(&x->b);
  return x;
}

void setup() {
  // Both constructors allocate from the class pointers filled in here, so setup() has to run
  // before fill().
  static bool done = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    s_box = class_new("benchbox", M(plainbox_new), M(plainbox_free), sizeof(plainbox), nullptr, A_GIMME, 0);
    jbox_initclass(s_box, 0);
    class_register(gensym("box"), s_box);
    s_wired = class_new("benchwired", M(wiredbox_new), M(wiredbox_free), sizeof(wiredbox), nullptr, A_GIMME, 0);
    class_addmethod(s_wired, M(wiredbox_int), "int", A_INT, 0);
    jbox_initclass(s_wired, 0);
    class_register(gensym("box"), s_wired);
    return true;
  }();
  (void)done;
}

t_jpatcher *fill(long n, std::vector<t_object *> *boxes, const char *classname = "benchbox") {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_atom a;
  atom_setobj(&a, p);
  for (long i = 0; i < n; i++) {
    t_object *b = (t_object *)object_new_typed(gensym("box"), gensym(classname), 1, &a);
    if (boxes) boxes->push_back(b);
  }
  return p;
}

// Box i feeds box i+1 (outlet 0 to inlet 0) and box i+2 (outlet 1 to inlet 1):
// about two cords a box. Answers the number of cords made.
long wire(t_jpatcher *p, const std::vector<t_object *> &boxes) {
  long made = 0;
  for (size_t i = 0; i < boxes.size(); i++)
    for (size_t k = 1; k <= 2 && i + k < boxes.size(); k++) {
      // The atoms are patcher, source box, outlet, destination box, inlet. For i = 0 and k = 2
      // that is boxes[0], 1, boxes[2], 1, which needs the second inlet that the wired class gets
      // from its proxy.
      t_atom av[5];
      atom_setobj(av, p);
      atom_setobj(av + 1, boxes[i]);
      atom_setlong(av + 2, (t_qor_int)(k - 1));
      atom_setobj(av + 3, boxes[i + k]);
      atom_setlong(av + 4, (t_qor_int)(k - 1));
      if (object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av)) made++;
    }
  return made;
}

void BM_create_boxes(benchmark::State &state) {
  setup();
  const long n = state.range(0);
  double boxes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    t_jpatcher *p = fill(n, nullptr);
    auto made = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(made - start).count());
    boxes += (double)jpatcher_getcount(p);
    // The time has been taken by now, so the freeing does not count.
    object_free(p);
  }
  bench_check::done(state, "boxes", boxes);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_create_boxes)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_create_boxes_and_cords(benchmark::State &state) {
  setup();
  const long n = state.range(0);
  long cords = 0;
  for (auto _ : state) {
    std::vector<t_object *> boxes;
    // Space is reserved before the clock starts, so growing the vector is not part of the measured
    // time.
    boxes.reserve((size_t)n);
    auto start = std::chrono::steady_clock::now();
    t_jpatcher *p = fill(n, &boxes, "benchwired");
    cords = wire(p, boxes);
    auto made = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(made - start).count());
    object_free(p);
  }
  // The last two boxes have fewer followers, so a full wiring makes 2n - 3 cords: for 5,000 boxes,
  // 4,998 x 2 + 1 + 0 = 9,997. The count tested is that of the last pass.
  if (cords < 2 * n - 3) state.SkipWithError(("cords were refused: " + std::to_string(cords)).c_str());
  bench_check::each(state, "cords", (double)cords);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_create_boxes_and_cords)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_create_and_free(benchmark::State &state) {
  setup();
  const long n = state.range(0);
  double boxes = 0;
  for (auto _ : state) {
    t_jpatcher *p = fill(n, nullptr);
    boxes += (double)jpatcher_getcount(p);
    object_free(p);
  }
  bench_check::done(state, "boxes", boxes);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_create_and_free)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_lookup_by_id(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = fill(state.range(0), &boxes);
  std::vector<t_symbol *> ids;
  // The ids are collected up front, which leaves the look-up and its count in the loop.
  for (t_object *b : boxes) ids.push_back(((t_jbox *)b)->b_id);
  double found = 0;
  for (auto _ : state)
    for (t_symbol *id : ids) {
      t_object *box = jpatcher_getboxfromid(&p->p_ob, id);
      benchmark::DoNotOptimize(box);
      found += box != nullptr;
    }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations() * (long)ids.size());
  object_free(p);
}
BENCHMARK(BM_lookup_by_id)->Arg(5000);

}  // namespace
