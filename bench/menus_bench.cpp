// Menus from the interface file: loading 300 commands and 30 menus, building
// a 40-item bar menu through the model (with its "updatemenu" pass) against
// building the same toolkit menu directly, and running a chosen command.
// Loading again reports each command as a duplicate on standard output: run
// with --benchmark_out and standard output sent elsewhere.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/path.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "ui/interface_menus.h"
#include "ui/qor_menumodel.h"

#include "bench_check.h"

namespace {

namespace fs = std::filesystem;

// The object header comes first, so a pointer to this can be used as a t_object.
struct receiver {
  t_object ob;
};
long s_heard = 0;  // commands the receiver got
// The one method behind all the bench_cmd and bench_item messages, so a rise in s_heard tells how
// many commands arrived.
void heard(receiver *, t_qor_int) { s_heard++; }
// As the qor receiver answers it: the update for no window.
void updatemenu(receiver *, t_jm *menu) { interface_setmenus_forwindow(nullptr, menu); }
// Answers non-null whatever command it is asked about.
void *updatecommand(receiver *, t_symbol *) { return (void *)1; }

// Makes the single object that receives the commands, with one method to each command name:
// bench_cmd0 to bench_cmd299 and bench_item0 to bench_item39. It starts the kernel too, so it has
// to run before anything else here.
t_object *make_receiver() {
  static t_object *const x = [] {
    obex_kernel_startup();
    t_class *k = class_new("menusbench_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    for (int i = 0; i < 300; ++i) class_addmethod(k, QOR_METHOD(heard), ("bench_cmd" + std::to_string(i)).c_str(), A_INT, 0);
    for (int i = 0; i < 40; ++i) class_addmethod(k, QOR_METHOD(heard), ("bench_item" + std::to_string(i)).c_str(), A_INT, 0);
    class_addmethod(k, QOR_METHOD(updatemenu), "updatemenu", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(updatecommand), "updatecommand", A_CANT, 0);
    auto *r = (t_object *)object_alloc(k);
    // The commands name this symbol as their target; the binding to "qor" below lets the same
    // object answer the menu updates.
    gensym("menusbench_target")->s_thing = r;
    gensym("qor")->s_thing = r;
    return r;
  }();
  return x;
}

// 300 commands with shortcuts and toggles, 30 menus of 10 entries each.
std::string interface_text() {
  std::string s = R"({"interface": {"commands": [)";
  for (int i = 0; i < 300; ++i) {
    if (i) s += ",";
    // Every third command, 100 in all, has flag 1. The shortcuts go round F1 to F12: command 11
    // gets F12 and command 12 gets F1 again, so 25 commands share each.
    s += R"({"message": "bench_cmd)" + std::to_string(i) + R"(", "label": "Command )" + std::to_string(i) +
         R"(", "target": "menusbench_target", "flags": )" + std::to_string(i % 3 == 0 ? 1 : 0) +
         R"(, "shortcut": "shift F)" + std::to_string(i % 12 + 1) + R"("})";
  }
  s += R"(], "menus": [)";
  for (int m = 0; m < 30; ++m) {
    if (m) s += ",";
    s += R"({"id": "bench_menu)" + std::to_string(m) + R"(", "label": "Menu )" + std::to_string(m) + R"(", "commands": [)";
    // Menu m takes commands m * 10 to m * 10 + 9. Menu 29 ends at bench_cmd299, so each command
    // stands in exactly one menu.
    for (int i = 0; i < 10; ++i) s += (i ? ",\"bench_cmd" : "\"bench_cmd") + std::to_string(m * 10 + i) + "\"";
    s += "]}";
  }
  s += R"(], "menubar": {"id": "bench_bar", "menus_runtime": ["bench_menu0"]}}})";
  return s;
}

void BM_LoadInterfaceFile(benchmark::State &state) {
  make_receiver();
  // The process number in the name keeps runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("qor_menus_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // whole before the first load.
  std::ofstream(dir / "bench_interface.json") << interface_text();
  short folder = 0;
  char file[QOR_PATH_CHARS];
  // The loader takes a file name and a folder number, so the directory is turned into that number
  // here, once and untimed.
  path_frompathname(dir.c_str(), &folder, file, sizeof file);
  double loaded = 0;
  for (auto _ : state) {
    t_qor_err err = jmenu_interface_fromfile("bench_interface.json", folder);
    benchmark::DoNotOptimize(err);
    loaded += err == QOR_ERR_NONE;
  }
  // Waits for the end of the loop because each iteration reads the file again.
  fs::remove_all(dir);
  bench_check::done(state, "files_loaded", loaded);
}
BENCHMARK(BM_LoadInterfaceFile)->Unit(benchmark::kMillisecond);

// A bar of one 40-item menu of commands.
struct bar_menu {
  t_jmenubar *bar;
  t_jm *menu;
  // Builds the command objects directly, without an interface file. The receiver is made first
  // because it starts the kernel that the symbols and menus need.
  bar_menu() {
    make_receiver();
    menu = jm_new("Bench");
    for (int i = 0; i < 40; ++i) {
      t_jcommand *c = jcommand_new(gensym(("bench_item" + std::to_string(i)).c_str()),
                                   gensym(("Item " + std::to_string(i)).c_str()), gensym("menusbench_target"));
      // Items 0, 4, 8 and so on to 36 are given "shift n", ten of the 40.
      jmenu_parseshortcut(i % 4 ? "" : "shift n", &c->keys);
      jmenu_add(menu, c);
    }
    bar = jmenubar_new(gensym("bench_bar40"));
    jmenubar_addmenu(bar, menu, 0);
  }
};

// Built at the first use and then shared, so the benchmarks that call it work on the same 40 items
// in whatever order they run.
bar_menu &forty() {
  static bar_menu b;
  return b;
}

void BM_GetMenuForIndex40(benchmark::State &state) {
  // The model is made outside the loop, and index 0 is the bar's one menu.
  QorMenuModel model(forty().bar);
  double items = 0;
  for (auto _ : state) {
    juce::PopupMenu m = model.getMenuForIndex(0, "Bench");
    benchmark::DoNotOptimize(m);
    items += m.getNumItems();
  }
  bench_check::done(state, "items", items);
}
BENCHMARK(BM_GetMenuForIndex40)->Unit(benchmark::kMicrosecond);

// The same items added to a toolkit menu directly.
void BM_PopupMenuDirect40(benchmark::State &state) {
  // Reads the model's own items, so both sides build from the same texts and ids. No update pass
  // runs here: the enabled flags are taken as they stand.
  t_jm *menu = forty().menu;
  double items = 0;
  for (auto _ : state) {
    juce::PopupMenu m;
    // Items are numbered from 1, so the count itself is a valid index.
    for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
      t_jm_item *item = jm_item(menu, n);
      juce::PopupMenu::Item entry(juce::String::fromUTF8(item->text->s_name));
      entry.itemID = (int)item->cmdid;
      entry.isEnabled = (item->flags & JM_ITEM_ENABLED) != 0;
      m.addItem(entry);
    }
    benchmark::DoNotOptimize(m);
    items += m.getNumItems();
  }
  bench_check::done(state, "items", items);
}
BENCHMARK(BM_PopupMenuDirect40)->Unit(benchmark::kMicrosecond);

void BM_ProcessCommand(benchmark::State &state) {
  forty();
  const t_qor_int id = jm_item(forty().menu, 20)->cmdid;
  // The benchmark library may call this function several times to settle on an iteration count,
  // and s_heard is not reset between calls, so the difference is what counts.
  const long before = s_heard;
  for (auto _ : state) benchmark::DoNotOptimize(jmenu_process(id, nullptr));
  bench_check::done(state, "commands_heard", (double)(s_heard - before));
}
BENCHMARK(BM_ProcessCommand);

}  // namespace
