// Scripting and group operations in large patchers: "script move" against
// the rectangle setter, "bringtofront" and "sendtoback" of 1,000 boxes,
// "find" over 5,000 boxes, and the duplicate test of "script connect" among
// 10,000 cords.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/linklist.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_arrange.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_find.h"

#include "bench_box.h"
#include "bench_check.h"

namespace {


// Builds patchers of named boxes and times operations on them, through script messages or direct
// calls. Each benchmark calls setup, which registers the classes once per process through a static
// initialiser, then makes its own patcher and frees it after the loop. The patcher is not rebuilt
// between iterations, so an iteration starts from what the one before it left. After the timing,
// each benchmark reports a figure read from the patcher or gathered from the results, which shows
// whether the work was really done.
void setup() {
  static bool done = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    jpatchline_initclass();
    bench_box::register_class("scriptbenchbox", 0);
    return true;
  }();
  (void)done;
}

// A patcher without a list of lines counts as having no cords.
long cords(t_jpatcher *p) { return p->p_lines ? (long)linklist_getsize(p->p_lines) : 0; }

// A patcher of n boxes named b0, b1, ...
t_jpatcher *named_patcher(int n, std::vector<t_object *> *boxes) {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_atom a;
  // The same atom, holding the patcher, is the creation argument of each box.
  atom_setobj(&a, p);
  for (int i = 0; i < n; i++) {
    t_object *b = (t_object *)object_new_typed(gensym("box"), gensym("scriptbenchbox"), 1, &a);
    char name[32];
    snprintf(name, sizeof name, "b%d", i);
    jbox_setname((t_jbox *)b, gensym(name));
    // Index i in the vector is the box named b followed by i, so boxes[2500] and the name b2500
    // mean the same box. Callers that need no pointers pass null.
    if (boxes) boxes->push_back(b);
  }
  return p;
}

void BM_ScriptMove(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = named_patcher(5000, &boxes);
  t_symbol *script = gensym("script");
  t_atom m[4];
  atom_setsym(&m[0], gensym("move"));
  atom_setsym(&m[1], gensym("b2500"));
  long i = 0;
  for (auto _ : state) {
    // The x position runs from 0 to 255 and starts over (i = 256 gives 0), so successive moves go
    // to different places while y stays 7.
    atom_setlong(&m[2], i & 255);
    atom_setlong(&m[3], 7);
    typedmess(&p->p_ob, script, 4, m);
    i++;
  }
  t_rect r{};
  jbox_get_patching_rect(boxes[2500], &r);
  bench_check::each(state, "moved_to_y", r.y);  // 7 once the moves were made
  object_free(p);
}
BENCHMARK(BM_ScriptMove);

void BM_SetRectDirect(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = named_patcher(5000, &boxes);
  t_object *b = boxes[2500];
  long i = 0;
  for (auto _ : state) {
    // Follows the same x and y sequence as the script benchmark, so the two differ in the route
    // taken and not in the positions.
    t_rect r{(double)(i & 255), 7, 50, 20};
    jbox_set_patching_rect(b, &r);
    i++;
  }
  t_rect r{};
  jbox_get_patching_rect(b, &r);
  bench_check::each(state, "moved_to_y", r.y);
  object_free(p);
}
BENCHMARK(BM_SetRectDirect);

// How many of the set's boxes are the front (last) or back (first) ones of
// the patcher's list, as many as the set holds.
double moved(t_jpatcher *p, const std::vector<t_atom> &set, bool front) {
  std::vector<t_object *> wanted;
  for (const t_atom &a : set) wanted.push_back((t_object *)atom_getobj(&a));
  // Sorted by address for the binary search below; the order of the set itself plays no part in
  // the count.
  std::sort(wanted.begin(), wanted.end());
  double n = 0;
  size_t seen = 0;
  // Walks inwards from the chosen end for as many boxes as the set holds. With a set of 1,000, the
  // result is 1,000 when the boxes at that end are exactly the set, and 990 when ten others stand
  // among them.
  for (t_object *b = front ? jpatcher_get_lastobject(&p->p_ob) : jpatcher_get_firstobject(&p->p_ob);
       b && seen < set.size(); b = front ? jbox_get_prevobject(b) : jbox_get_nextobject(b), seen++)
    n += std::binary_search(wanted.begin(), wanted.end(), b);
  return n;
}

void BM_BringToFront1000(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = named_patcher(5000, &boxes);
  std::vector<t_atom> set(1000);
  // Takes b0, b5, b10 and so on up to b4995, so the set starts out spread over the whole list and
  // not in one block.
  for (int i = 0; i < 1000; i++) atom_setobj(&set[i], boxes[i * 5]);
  for (auto _ : state) jpatcher_bringtofront(p, nullptr, (long)set.size(), set.data());
  bench_check::each(state, "in_front", moved(p, set, true));
  object_free(p);
}
BENCHMARK(BM_BringToFront1000)->Unit(benchmark::kMillisecond);

void BM_SendToBack1000(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = named_patcher(5000, &boxes);
  std::vector<t_atom> set(1000);
  // The same spread as for bringing to front, so the two directions can be compared.
  for (int i = 0; i < 1000; i++) atom_setobj(&set[i], boxes[i * 5]);
  for (auto _ : state) jpatcher_sendtoback(p, nullptr, (long)set.size(), set.data());
  bench_check::each(state, "at_back", moved(p, set, false));
  object_free(p);
}
BENCHMARK(BM_SendToBack1000)->Unit(benchmark::kMillisecond);

void BM_Find5000(benchmark::State &state) {
  setup();
  t_jpatcher *p = named_patcher(5000, nullptr);
  double found = 0;
  for (auto _ : state) {
    long n = 0, pn = 0;
    // Reset to null for each search; the arrays that come back belong to the caller and are freed
    // inside the loop, so memory does not grow with the iterations.
    t_atom *ids = nullptr, *pairs = nullptr;
    // Of the 5,000 names, those with b49 in them are b49, b490 to b499 and b4900 to b4999, 111 in
    // all.
    jpatcher_find(p, "b49", 7, &n, &ids, &pn, &pairs);
    benchmark::DoNotOptimize(n);
    found += (double)n;
    sysmem_freeptr(ids);
    sysmem_freeptr(pairs);
  }
  bench_check::done(state, "found", found);
  object_free(p);
}
BENCHMARK(BM_Find5000)->Unit(benchmark::kMillisecond);

void BM_ScriptConnectDuplicate(benchmark::State &state) {
  setup();
  std::vector<t_object *> boxes;
  t_jpatcher *p = named_patcher(101, &boxes);
  // 101 boxes give 101 * 100 = 10,100 ordered pairs, enough for 10,000 cords. With 100 cords from
  // each box, the limit is reached after the box at index 99, so the cord from b50 to b51 tested
  // below is among them.
  for (int i = 0; i < 101; i++)
    for (int j = 0; j < 101 && cords(p) < 10000; j++)
      if (i != j) jpatcher_connectobj(p, boxes[i], 0, boxes[j], 0, 0, 0, 0);
  state.counters["cords"] = (double)cords(p);
  t_symbol *script = gensym("script");
  t_atom m[5];
  atom_setsym(&m[0], gensym("connect"));
  atom_setsym(&m[1], gensym("b50"));
  atom_setlong(&m[2], 0);
  atom_setsym(&m[3], gensym("b51"));
  atom_setlong(&m[4], 0);
  for (auto _ : state) typedmess(&p->p_ob, script, 5, m);
  // A duplicate is refused: the cords stay as they were.
  bench_check::each(state, "cords_kept", (double)cords(p));
  object_free(p);
}
BENCHMARK(BM_ScriptConnectDuplicate);

}  // namespace
