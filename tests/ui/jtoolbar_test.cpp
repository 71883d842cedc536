// Toolbars read from the interface file: items of commands and of menus,
// clicks, and the status a toolbar shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/jtoolbar.h"

namespace {

namespace fs = std::filesystem;

// Loads an interface description with three commands, two menus and one toolbar, then checks the
// toolbar's items, what a click on each runs and the status an item reports. The commands name a
// target symbol, and the test binds an object to that symbol, so a click ends in one of the heard_
// functions, which append a word to s_heard. The object must be bound before the clicks and
// unbound before it is freed, since the symbol holds a bare pointer.
struct receiver {
  t_object ob;
};
std::vector<std::string> s_heard;
void heard_cut(receiver *, t_qor_int) { s_heard.push_back("cut"); }
void heard_a(receiver *, t_qor_int) { s_heard.push_back("a"); }
void heard_b(receiver *, t_qor_int) { s_heard.push_back("b"); }
// Enables "tbtest_cut" only.
void *updatecommand(receiver *, t_symbol *name) { return (void *)(intptr_t)(name == gensym("tbtest_cut")); }

// Built once by the static initialiser on the first call; later calls return the same class. The
// message names must match the "message" fields in the JSON below, or a click finds no method to
// run.
t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("tbtest_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(heard_cut), "tbtest_cut", A_INT, 0);
    class_addmethod(k, QOR_METHOD(heard_a), "tbtest_a", A_INT, 0);
    class_addmethod(k, QOR_METHOD(heard_b), "tbtest_b", A_INT, 0);
    class_addmethod(k, QOR_METHOD(updatecommand), "updatecommand", A_CANT, 0);
    return k;
  }();
  return c;
}

t_qor_int collect(void *item, void *names) {
  static_cast<std::vector<std::string> *>(names)->push_back(((t_jtoolbaritem *)item)->name->s_name);
  return 0;
}

TEST(Toolbar, ItemsRunTheirCommandOrTheirMenusDefaultAndShowTheCommandsStatus) {
  const fs::path dir = fs::temp_directory_path() / ("qor_toolbar_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "qorinterface.json") << R"({"interface": {
    "commands": [{"message": "tbtest_cut", "target": "tbtest_target", "flags": 16},
                 {"message": "tbtest_a", "target": "tbtest_target"},
                 {"message": "tbtest_b", "target": "tbtest_target"}],
    "menus": [{"id": "tbtest_menu", "label": "More", "commands": ["tbtest_a", "tbtest_b"], "defaultcommand": "tbtest_b"},
              {"id": "tbtest_plain", "label": "Plain", "commands": ["tbtest_a"]}],
    "toolbars": [{"id": "tbtest_bar", "commands": ["tbtest_cut", "tbtest_nothing", "tbtest_menu", "tbtest_plain"],
                  "flags": 5}]}})";
  short folder = 0;
  char file[QOR_PATH_CHARS];
  ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file, sizeof file), 0);
  ASSERT_EQ(jmenu_interface_fromfile("qorinterface.json", folder), 0);
  fs::remove_all(dir);

  t_jtoolbar *bar = jtoolbar_lookup(gensym("tbtest_bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->flags, 5);
  std::vector<std::string> names;
  jtoolbar_funall(bar, collect, &names);
  // Of the four names listed for the bar, "tbtest_nothing" is neither a command nor a menu, so
  // three items remain. The positions used below count without it: 1 is tbtest_menu and 2 is
  // tbtest_plain.
  EXPECT_EQ(names, (std::vector<std::string>{"tbtest_cut", "tbtest_menu", "tbtest_plain"}));

  auto *x = (t_object *)object_alloc(receiver_class());
  gensym("tbtest_target")->s_thing = x;
  auto item = [&](t_qor_int i) { return (t_jtoolbaritem *)linklist_getindex(bar->items, i); };
  struct row {
    t_qor_int item;
    std::string heard;
  } rows[] = {{0, "cut"}, {1, "b"}, {2, "a"}};  // a menu runs its default, else its first command
  for (const row &r : rows) {
    // Emptied per click, so the comparison also shows that a click runs exactly one command.
    s_heard.clear();
    EXPECT_EQ(jtoolbaritem_processclick(item(r.item), nullptr, 0, 0, 0), 0);
    EXPECT_EQ(s_heard, std::vector<std::string>{r.heard});
  }
  // Both start at -1, a value the status is not expected to take, so an untouched variable can be
  // told from one set to 0.
  t_qor_int checked = -1, enabled = -1;
  jtoolbaritem_getstatus(item(0), nullptr, &checked, &enabled);
  EXPECT_EQ(checked, 1);  // checked at creation (flag 16)
  EXPECT_EQ(enabled, 1);
  checked = enabled = -1;
  jtoolbaritem_getstatus(item(1), nullptr, &checked, &enabled);  // no command: nothing written
  EXPECT_EQ(checked, -1);
  EXPECT_EQ(enabled, -1);
  gensym("tbtest_target")->s_thing = nullptr;
  object_free(x);
  EXPECT_EQ(jtoolbar_lookup(gensym("tbtest_none")), nullptr);
}

}  // namespace
