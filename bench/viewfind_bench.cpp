// Find in a view, offscreen: one search from the find bar over 10,000 object
// boxes in two levels of subpatchers (10 x 10 subpatchers of 100 boxes),
// the patcher's "find" alone, and a plain case-insensitive substring loop
// over the same class names and texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_find.h"
#include "patcher/patcher_traverse.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_messages.h"
#include "ui/patcherframe.h"

#include "bench_check.h"

namespace {

// Boots the runtime once, builds a nested patcher from generated JSON text and times three ways of
// looking for the same needle in it. the_world() does all the preparing on its first call and the
// benchmarks share its result, so whatever one of them changed in the patcher or view would be
// seen by those run after it. The view search uses the find text stored in the view beforehand,
// the patcher search takes the needle as an argument, and the plain loop reads only the strings
// gathered from the boxes.
constexpr int kOuter = 10, kInner = 10, kLeaves = 100;
const char *const kNeedle = "PRINT";

// The number picks the text by its remainder, so 5 gives "print found 5" and 6 gives "+ 6". Over
// the ids 1 to 10,000 that makes 2,000 leaves whose text contains the needle, and the other four
// texts never do.
std::string leaf_text(int i) {
  switch (i % 5) {
    case 0: return "print found " + std::to_string(i);
    case 1: return "+ " + std::to_string(i);
    case 2: return "t b b";
    case 3: return "pack 0 " + std::to_string(i);
    default: return "route a b c";
  }
}

// The text goes into the JSON as it is, without escaping, so it must hold no quote or backslash.
// Boxes sit 20 to a row: id 25 lands at x = 10 + 5 * 60 = 310 and y = 10 + 1 * 30 = 40. A
// non-empty inner is written as the box's own "patcher" entry.
std::string objbox(int id, const std::string &text, const std::string &inner = "") {
  return "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(id) + "\",\"text\":\"" + text +
         "\",\"patching_rect\":[" + std::to_string(10 + (id % 20) * 60) + "," + std::to_string(10 + (id / 20) * 30) +
         ",50,20]" + (inner.empty() ? "" : ",\"patcher\":" + inner) + "}}";
}

// The comma goes before each box but the first, so an empty list still gives valid JSON with
// "boxes":[].
std::string patcher_json(const std::vector<std::string> &boxes) {
  std::string s = "{\"fileversion\":1,\"rect\":[0,0,800,600],\"boxes\":[";
  for (size_t i = 0; i < boxes.size(); i++) s += (i ? "," : "") + boxes[i];
  return s + "],\"lines\":[]}";
}

// Both pointers stay null when the document can't be parsed or the patcher can't be made.
struct world {
  t_jpatcher *patcher = nullptr;
  t_patcherview *view = nullptr;
  std::vector<std::string> texts;  // every class name and box text, as the search sees them
};

// Adds the class name of the object the box holds, or of the box itself when it holds none, and
// then the text if there is one. A box with a text thus gives two strings, one without gives a
// single string.
t_qor_int gather(void *arg, t_object *box) {
  auto *w = (world *)arg;
  t_object *held = jbox_get_object(box);
  w->texts.push_back(object_classname(held ? held : box)->s_name);
  if (t_object *tf = jbox_get_textfield(box))
    if (const char *t = (const char *)object_method(tf, gensym("getptr"))) w->texts.push_back(t);
  return 0;
}

world &the_world() {
  // A static set by a lambda runs this only on the first call. The startup calls come first
  // because the patcher and view below are made by class name.
  static world w = [] {
    startup_fillhooks();
    obex_kernel_startup();
    jpatcher_api_init();
    builtin_table_bind();
    internals_initclass();
    std::vector<std::string> outer;
    int id = 1;
    for (int o = 0; o < kOuter; o++) {
      std::vector<std::string> middle;
      for (int m = 0; m < kInner; m++) {
        std::vector<std::string> leaves;
        // Two numberings run here: box ids start again at 1 in each subpatcher, while id counts on
        // through them all. The first leaf of the second subpatcher is therefore "obj-1" with the
        // text "+ 101".
        for (int l = 0; l < kLeaves; l++) leaves.push_back(objbox(l + 1, leaf_text(id++)));
        middle.push_back(objbox(m + 1, "p leaves", patcher_json(leaves)));
      }
      outer.push_back(objbox(o + 1, "p middle", patcher_json(middle)));
    }
    outer.push_back(objbox(kOuter + 1, "print here"));
    const std::string doc = "{\"patcher\":" + patcher_json(outer) + "}";
    world made;
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setobj(&result, nullptr);
    // The parsed tree belongs to this function: it is freed once the patcher has been made from
    // it, also when that gave null.
    if (jsonreader_parse_len(r, doc.c_str(), (t_qor_int)doc.size(), &result) == QOR_ERR_NONE) {
      t_atom a = result;
      made.patcher = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
      object_free(atom_getobj(&result));
    }
    object_free(r);
    if (!made.patcher) return made;
    made.patcher->p_locked = 0;
    t_atom av[2];
    atom_setobj(&av[0], made.patcher);
    atom_setsym(&av[1], gensym(""));
    made.view = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    made.view->v_locked = 0;
    patcherview_makeframe(made.view);
    // The find text is set once here, so the timed search doesn't include setting it.
    object_method(made.view, gensym("setfindtext"), (void *)kNeedle);
    t_object *stopped = nullptr;
    // Comes last, when the patcher is complete, and goes into subpatchers so that the leaves are
    // gathered too.
    jpatcher_iterate(made.patcher, gather, &made, JPATCHER_ITERATE_SUBPATCHERS | JPATCHER_ITERATE_BOXES, &stopped);
    return made;
  }();
  return w;
}

void BM_ViewSearchFromTheFindBar(benchmark::State &state) {
  world &w = the_world();
  if (!w.view) {
    state.SkipWithError("no view");
    return;
  }
  for (auto _ : state) patcherview_findqfn(w.view);
  bench_check::each(state, "matches_here", (double)w.view->v_findcount1);
  state.counters["subpatchers"] = (double)w.view->v_findcount2;
  // Two strings per box: 10,000 leaves, 100 inner boxes, 10 outer ones and "print here" give
  // 20,222 strings and so 10,111 boxes, as long as each has a text.
  state.counters["boxes"] = (double)(w.texts.size() / 2);
}
BENCHMARK(BM_ViewSearchFromTheFindBar)->Unit(benchmark::kMillisecond);

void BM_PatcherFind(benchmark::State &state) {
  world &w = the_world();
  double matched = 0;
  for (auto _ : state) {
    long n = 0, pn = 0;
    // Reset on each pass, because the search hands back new arrays that are freed inside the timed
    // loop.
    t_atom *ids = nullptr, *pairs = nullptr;
    jpatcher_find(w.patcher, kNeedle, 0xffff, &n, &ids, &pn, &pairs);
    sysmem_freeptr(ids);
    sysmem_freeptr(pairs);
    benchmark::DoNotOptimize(n);
    matched += (double)n;
  }
  bench_check::done(state, "matched", matched);
}
BENCHMARK(BM_PatcherFind)->Unit(benchmark::kMillisecond);

// The floor: lowering each class name and text and looking for the needle.
void BM_PlainSubstringLoop(benchmark::State &state) {
  world &w = the_world();
  std::string needle = kNeedle;
  // tolower is defined only for unsigned char values and EOF, hence the cast before a possibly
  // negative char reaches it.
  for (char &c : needle) c = (char)std::tolower((unsigned char)c);
  double matched = 0;
  for (auto _ : state) {
    long found = 0;
    for (const std::string &t : w.texts) {
      // Works on a copy so that the gathered strings keep their case for the next pass. It counts
      // strings, not boxes: a box whose class name and text both contain the needle counts twice.
      std::string lowered = t;
      for (char &c : lowered) c = (char)std::tolower((unsigned char)c);
      if (lowered.find(needle) != std::string::npos) found++;
    }
    benchmark::DoNotOptimize(found);
    matched += (double)found;
  }
  bench_check::done(state, "matched", matched);
}
BENCHMARK(BM_PlainSubstringLoop)->Unit(benchmark::kMillisecond);

}  // namespace
