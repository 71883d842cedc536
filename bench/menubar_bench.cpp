// Installing a menubar of 60 script menus of 50 items, beside appending the
// same items through sysmenu_appenditem.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/menubar.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/sysmem.h"
#include "ui/sysmenu.h"

#include "bench_check.h"

namespace {

// With 50 items to a menu this makes 3,000 items for each install.
constexpr int kMenus = 60;
constexpr int kItems = 50;

void setup() {
  static bool done = [] {
    obex_kernel_startup();
    m_obj_init();
    menubar_initclass();
    return true;
  }();
  (void)done;
}

// Writes the menubar as script text, one message to each semicolon: the header, the menus with
// their items, then the end.
std::string script() {
  std::string s = "#N menubar 64 0; #X about Bench;";
  for (int m = 0; m < kMenus; ++m) {
    // Menu numbers start at 5, so the 60 menus run from 5 to 64 and the last equals the number in
    // the header. Change kMenus and the header has to follow.
    int n = m + 5;
    s += " #X menutitle " + std::to_string(n) + " Menu" + std::to_string(n) + ";";
    for (int i = 1; i <= kItems; ++i) s += " #X item " + std::to_string(n) + " " + std::to_string(i) + " Item/K;";
  }
  return s + " #X end;";
}

// Makes the object by evaluating the script and picks it up from g_qor_newest. The caller owns it
// and frees it.
t_object *make_menubar() {
  std::string text = script();
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle((t_qor_size)text.size());
  // Copied without the closing zero; the length is handed to binbuf_text instead.
  memcpy(*h, text.data(), text.size());
  binbuf_text(b, h, (t_qor_int)text.size());
  sysmem_freehandle(h);
  // Cleared first, so a script that makes nothing answers null and not an object made earlier.
  g_qor_newest = nullptr;
  binbuf_eval(b, 0, nullptr, nullptr);
  object_free(b);
  return g_qor_newest;
}

// Times "int" 1 on one menubar again and again. The "int" 0 in between takes it down, so that the
// next 1 has an install to do.
void BM_MenubarInstall(benchmark::State &state) {
  setup();
  t_object *x = make_menubar();
  t_atom one, zero;
  atom_setlong(&one, 1);
  atom_setlong(&zero, 0);
  double installed = 0;
  for (auto _ : state) {
    typedmess(x, gensym("int"), 1, &one);
    state.PauseTiming();
    // Must be read before the 0 is sent, which would clear it.
    installed += ((t_menubar *)x)->installed != 0;
    typedmess(x, gensym("int"), 1, &zero);
    state.ResumeTiming();
  }
  object_free(x);
  bench_check::done(state, "installed", installed);
}
BENCHMARK(BM_MenubarInstall)->Unit(benchmark::kMillisecond);

// The first install of a fresh menubar, which makes every item's command.
void BM_MenubarFirstInstall(benchmark::State &state) {
  setup();
  t_atom one;
  atom_setlong(&one, 1);
  double installed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new object for each iteration, made and freed with the clock stopped, so that no install
    // finds commands left from the one before.
    t_object *x = make_menubar();
    state.ResumeTiming();
    typedmess(x, gensym("int"), 1, &one);
    state.PauseTiming();
    installed += ((t_menubar *)x)->installed != 0;
    object_free(x);
    state.ResumeTiming();
  }
  bench_check::done(state, "installed", installed);
}
BENCHMARK(BM_MenubarFirstInstall)->Unit(benchmark::kMillisecond);

void BM_SysmenuAppendSameItems(benchmark::State &state) {
  setup();
  double items = 0;
  for (auto _ : state) {
    for (int m = 0; m < kMenus; ++m) {
      // Making the menu is timed along with its 50 appends; counting and disposing are not.
      t_jm *menu = sysmenu_new(0, "Menu");
      for (int i = 0; i < kItems; ++i) sysmenu_appenditem(menu, "Item/K");
      state.PauseTiming();
      // Adds 50 for each full menu, so 3,000 an iteration.
      items += (double)jm_itemcount(menu);
      sysmenu_dispose(menu);
      state.ResumeTiming();
    }
  }
  bench_check::done(state, "items", items);
}
BENCHMARK(BM_SysmenuAppendSameItems)->Unit(benchmark::kMillisecond);

}  // namespace
