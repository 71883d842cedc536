// Running commands from the menu bar: enumerated entries, the edit-menu
// override, the application menu first in the bar and the key presses that
// run a window's commands.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/path.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "kernel_fixture.h"
#include "ui/interface_menus.h"
#include "ui/menu_enumerate.h"
#include "ui/qor_menumodel.h"
#include "patcher/ui_services.h"

namespace {

// Drives menus and commands through their functions and checks what runs, with which arguments,
// and how items, ids, marks and enabled states change. Commands name a target symbol; the fixture
// binds an object to one such symbol, and its methods append lines to s_heard, which the tests
// compare in order. Enumerated commands call a method that adds entries to a menu. MenuRun keeps
// the objects to free in made, with menus ahead of their commands, and MenuBarKeys adds a menu bar
// for the key press tests.
struct receiver {
  t_object ob;
};
std::vector<std::string> s_heard;
t_qor_int s_enumerations = 0;

// An enumerated entry runs its command's method with the entry's text, its id and its reference.
// The second entry with id 5000 would be heard as "second 5000 77".
void things_method(t_object *, t_symbol *text, t_qor_int id, t_qor_int reference) {
  s_heard.push_back(std::string(text->s_name) + " " + std::to_string(id) + " " + std::to_string(reference));
}
// With an enumarg set on the command, that symbol arrives between the id and the reference. The id
// is left out of the line, so the expected text is a constant: "second recent 77".
void tagged_method(t_object *, t_symbol *text, t_qor_int, t_symbol *tag, t_qor_int reference) {
  s_heard.push_back(std::string(text->s_name) + " " + tag->s_name + " " + std::to_string(reference));
}
void close_method(t_object *, t_qor_int) { s_heard.push_back("close"); }
// A window closing itself while its command runs.
void closeself_method(t_object *window, t_qor_int) {
  // Clearing with null must leave the running command's window as the target, while clearing with
  // the window itself must drop it. The two lines heard are therefore "target" and then "none".
  jmenu_cleartargetwind(nullptr);
  s_heard.push_back(jmenu_gettargetwind() == window ? "target" : "none");
  jmenu_cleartargetwind(window);
  s_heard.push_back(jmenu_gettargetwind() == window ? "target" : "none");
}
// A window's command that runs another window's command, which frees the first.
t_object *s_outer = nullptr, *s_inner = nullptr;
t_jcommand *s_freeouter = nullptr;
void nested_method(t_object *window, t_qor_int) {
  // This runs a second command for s_inner while the one for s_outer is still in progress. That
  // inner command clears s_outer as a target, so when control returns here the outer window must
  // not be put back.
  jmenu_command_process(s_freeouter, s_freeouter->id, s_inner);
  s_heard.push_back(jmenu_gettargetwind() == window ? "freed target back" : "no target");
}
// Only the target record is cleared. The object itself stays allocated until TearDown, so
// nested_method can still compare against its pointer.
void freeouter_method(t_object *, t_qor_int) { jmenu_cleartargetwind(s_outer); }
void show_method(t_object *, t_qor_int id) { s_heard.push_back("show " + std::to_string(id)); }
void hide_method(t_object *, t_qor_int id) { s_heard.push_back("hide " + std::to_string(id)); }
void windowmenuindex_method(t_object *, t_qor_int n) { s_heard.push_back("index " + std::to_string(n)); }
// Two entries, the second carrying a reference.
void *listthings(t_object *, t_jm *menu, t_jcommand *command) {
  // Counts the runs, which lets a test tell a refilled menu from one left alone even when the
  // number of entries is the same.
  ++s_enumerations;
  jmenu_addenum3(menu, command, "first", nullptr, 1);
  t_jm_item *second = nullptr;
  jmenu_addenum3(menu, command, "second", &second, 1);
  // The reference is written once the entry exists and reaches the command's method as its last
  // argument: 77 for this entry, 0 for the first, which never gets one.
  if (second) second->reference = 77;
  return nullptr;
}
void *getassoc(t_object *) { return nullptr; }
void *canclose(t_object *) { return (void *)1; }
// A window's answer for its own commands: off for "menuruntest_winoff", on
// for "menuruntest_winon", none (-1) for the others.
void *window_updatecommand(t_object *, t_symbol *name) {
  if (name == gensym("menuruntest_winoff")) return nullptr;
  if (name == gensym("menuruntest_winon")) return (void *)1;
  return (void *)(intptr_t)-1;
}

// Made once and shared by the tests. The methods that commands run are registered with their
// argument types, while those that receive pointers, such as listthings, use A_CANT. There is no
// updatecommand here, so this receiver gives no answer about whether its commands are enabled.
t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("menuruntest_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(things_method), "menuruntest_things", A_SYM, A_INT, A_INT, 0);
    class_addmethod(k, QOR_METHOD(tagged_method), "menuruntest_tagged", A_SYM, A_INT, A_SYM, A_INT, 0);
    class_addmethod(k, QOR_METHOD(close_method), "close", A_INT, 0);
    class_addmethod(k, QOR_METHOD(show_method), "menuruntest_show", A_INT, 0);
    class_addmethod(k, QOR_METHOD(hide_method), "menuruntest_hide", A_INT, 0);
    class_addmethod(k, QOR_METHOD(windowmenuindex_method), "windowmenuindex", A_INT, 0);
    class_addmethod(k, QOR_METHOD(listthings), "listthings", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getassoc), "getassoc", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(canclose), "canclose", A_CANT, 0);
    return k;
  }();
  return c;
}

// Lists as many entries as s_listed says, and lists afresh whenever it is
// asked about its command, as the qor receiver does for its Subwindows.
int s_listed = 0;
// Only appends, so a correct count depends on the old entries being removed before each call. With
// s_listed at 3 it adds "entry 0", "entry 1" and "entry 2".
void *listcount(t_object *, t_jm *menu, t_jcommand *command) {
  for (int i = 0; i < s_listed; ++i) jmenu_addenum3(menu, command, ("entry " + std::to_string(i)).c_str(), nullptr, 1);
  return nullptr;
}
// The invalidation happens inside the question, while the update of the menu above is still under
// way, so the menus must tolerate being refilled at that moment. The answer -1 means no answer on
// enabling.
void *relist_updatecommand(t_object *, t_symbol *name) {
  jmenu_command_invalidate(name, nullptr, nullptr);
  return (void *)(intptr_t)-1;
}

t_class *lister_class() {
  static t_class *c = [] {
    t_class *k = class_new("menuruntest_lister", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listcount), "listcount", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(relist_updatecommand), "updatecommand", A_CANT, 0);
    return k;
  }();
  return c;
}

// Stands for a window object: same class name, never registered.
t_class *window_class() {
  static t_class *c = [] {
    t_class *k = class_new("jwind", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(close_method), "close", A_INT, 0);
    class_addmethod(k, QOR_METHOD(closeself_method), "menuruntest_closeself", A_INT, 0);
    class_addmethod(k, QOR_METHOD(nested_method), "menuruntest_nested", A_INT, 0);
    class_addmethod(k, QOR_METHOD(freeouter_method), "menuruntest_freeouter", A_INT, 0);
    class_addmethod(k, QOR_METHOD(window_updatecommand), "updatecommand", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getassoc), "getassoc", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(canclose), "canclose", A_CANT, 0);
    return k;
  }();
  return c;
}

// A window that answers none of the commands and is associated with s_owner.
t_object *s_owner = nullptr;
// Reads s_owner at the time of the call, so a test can choose the owner after the class has been
// made. It must set the pointer back to null, because the object it names is freed at the end of
// the test.
void *owner_of(t_object *) { return s_owner; }
t_class *ownedwindow_class() {
  static t_class *c = [] {
    t_class *k = class_new("jwind", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_of), "getassoc", A_CANT, 0);
    return k;
  }();
  return c;
}

// Objects made through command() and menu() are freed by TearDown in the order of made. A test
// that binds another symbol, sets the bar or creates an object outside made has to undo that
// itself.
class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    s_heard.clear();
    s_enumerations = 0;
    x = (t_object *)object_alloc(receiver_class());
    gensym("menuruntest_target")->s_thing = x;
  }
  void TearDown() override {
    // The override is global state. Turning it off here keeps it from reaching the next test even
    // when a failed ASSERT leaves a test early.
    interface_editmenuoverride_enable(0);
    // Unbound before the first free, so nothing that looks up the target while menus and commands
    // go away can reach x, which is freed last.
    gensym("menuruntest_target")->s_thing = nullptr;
    for (t_object *o : made) object_free(o);
    object_free(x);
  }
  t_jcommand *command(const char *message, const char *target, const char *shortcut = "") {
    // The message is passed for both leading arguments, so an item's text equals the command's
    // message. The tests rely on this when they compare item texts with names such as
    // "menuruntest_things".
    t_jcommand *c = jcommand_new(gensym(message), gensym(message), gensym(target));
    jmenu_parseshortcut(shortcut, &c->keys);
    made.push_back((t_object *)c);
    return c;
  }
  t_jm *menu(const char *title) {
    t_jm *m = jm_new(title);
    made.insert(made.begin(), (t_object *)m);  // menus go before their commands
    return m;
  }
  t_object *x = nullptr;
  std::vector<t_object *> made;
};

TEST_F(MenuRun, EnumeratedEntriesRunTheirCommandWithTextIdAndReference) {
  t_jcommand *things = command("menuruntest_things", "menuruntest_target");
  things->enummsg = gensym("listthings");
  things->enumtarget = gensym("menuruntest_target");
  t_jm *m = menu("Things");
  jmenu_add(m, things);
  ASSERT_EQ(jm_itemcount(m), 2);
  // Item positions count from 1. The ids, not the positions, identify an entry when it is run, and
  // both ids lead back to the same command.
  const t_qor_int first = jm_item(m, 1)->cmdid, second = jm_item(m, 2)->cmdid;
  EXPECT_NE(first, second);
  EXPECT_EQ(jcommand_fromid(second), things);
  // The second entry runs first, so a result that followed the menu's order instead of the id
  // would show up in s_heard.
  EXPECT_EQ(jmenu_process(second, nullptr), 0);
  EXPECT_EQ(jmenu_process(first, nullptr), 0);
  EXPECT_EQ(s_heard, (std::vector<std::string>{"second " + std::to_string(second) + " 77",
                                                "first " + std::to_string(first) + " 0"}));
  // Invalidating fills the menu again, with ids never given before.
  jmenu_command_invalidate(things->name, nullptr, nullptr);
  EXPECT_EQ(s_enumerations, 2);
  ASSERT_EQ(jm_itemcount(m), 2);
  // A refill makes new items with higher ids. An id remembered from before finds nothing, rather
  // than running whichever entry now has that place.
  EXPECT_GT(jm_item(m, 1)->cmdid, second);
  EXPECT_EQ(jmenuitem_fromid(first, nullptr), nullptr);
}

TEST_F(MenuRun, AnEnumerationArgumentGoesBeforeTheReference) {
  t_jcommand *tagged = command("menuruntest_tagged", "menuruntest_target");
  tagged->enummsg = gensym("listthings");
  tagged->enumtarget = gensym("menuruntest_target");
  tagged->enumarg = gensym("recent");
  t_jm *m = menu("Tagged");
  jmenu_add(m, tagged);
  ASSERT_EQ(jm_itemcount(m), 2);
  EXPECT_EQ(jmenu_process(jm_item(m, 2)->cmdid, nullptr), 0);
  EXPECT_EQ(s_heard, (std::vector<std::string>{"second recent 77"}));
}

TEST_F(MenuRun, CommandWithItsOwnSubmenuEnumeratesIntoIt) {
  t_jcommand *things = command("menuruntest_things", "menuruntest_target");
  things->enummsg = gensym("listthings");
  things->enumtarget = gensym("menuruntest_target");
  // The flag has to be set before jmenu_add, because adding the command is what creates the
  // submenu. It is found afterwards under the command's name followed by "_submenu".
  things->flags = JCOMMAND_OWN_SUBMENU;
  t_jm *m = menu("Things");
  jmenu_add(m, things);
  t_jm *sub = jmenu_lookup(gensym("menuruntest_things_submenu"));
  ASSERT_NE(sub, nullptr);
  // The submenu came from jmenu_add and not from menu(), so it is put into made by hand. It goes
  // to the front to be freed before the command its entries belong to.
  made.insert(made.begin(), (t_object *)sub);
  // The parent holds one placeholder carrying the submenu of the entries.
  ASSERT_EQ(jm_itemcount(m), 1);
  EXPECT_EQ(jm_getsubmenu(m, 1), sub);
  EXPECT_NE(jm_item(m, 1)->flags & JM_ITEM_PLACEHOLDER, 0);
  EXPECT_NE(sub->menuflags & JM_MENU_ENUMERATED, 0);
  ASSERT_EQ(jm_itemcount(sub), 2);
  const t_qor_int second = jm_item(sub, 2)->cmdid;
  EXPECT_EQ(jmenu_process(second, nullptr), 0);
  EXPECT_EQ(s_heard, std::vector<std::string>{"second " + std::to_string(second) + " 77"});
  // Enumerating again empties and refills the same submenu; the placeholder stays.
  jmenu_command_invalidate(things->name, nullptr, nullptr);
  EXPECT_EQ(s_enumerations, 2);
  ASSERT_EQ(jm_itemcount(m), 1);
  EXPECT_EQ(jm_getsubmenu(m, 1), sub);
  ASSERT_EQ(jm_itemcount(sub), 2);
  EXPECT_GT(jm_item(sub, 1)->cmdid, second);
  // The submenu is never enumerated into directly.
  jmenu_enumerate(sub, things);
  EXPECT_EQ(s_enumerations, 2);
  EXPECT_EQ(jm_itemcount(sub), 2);
}

// A submenu holding such a command, as the Window menu's Subwindows: an
// update of the menu above asks the command's receiver, and the entries
// follow what it lists now.
TEST_F(MenuRun, AnUpdateAsksTheReceiverOfACommandWithItsOwnSubmenuToListAfresh) {
  t_object *lister = (t_object *)object_alloc(lister_class());
  gensym("menuruntest_lister")->s_thing = lister;
  // Starting from nothing shows that the submenu exists as soon as the command is added, even when
  // the receiver lists no entries.
  s_listed = 0;
  t_jcommand *listed = command("menuruntest_listed", "menuruntest_lister");
  listed->enummsg = gensym("listcount");
  listed->enumtarget = gensym("menuruntest_lister");
  listed->flags = JCOMMAND_OWN_SUBMENU;
  t_jm *top = menu("Window"), *holder = menu("Subwindows");
  jmenu_add(holder, listed);
  // Three levels result: top carries holder, holder has the command's placeholder, and the
  // placeholder carries sub. The update below starts at top, so it has to go down through both to
  // reach the entries. jm_appenditem returns the position that jm_assignsubmenu needs.
  jm_assignsubmenu(top, jm_appenditem(top, "Subwindows"), holder);
  t_jm *sub = jmenu_lookup(gensym("menuruntest_listed_submenu"));
  ASSERT_NE(sub, nullptr);
  made.insert(made.begin(), (t_object *)sub);
  EXPECT_EQ(jm_itemcount(sub), 0);
  // The counts grow and then shrink. Entries left from an earlier round would give 2 + 3 = 5 in
  // the second round instead of 3.
  for (int count : {2, 3, 1}) {
    s_listed = count;
    jmenu_update(top, nullptr);
    ASSERT_EQ(jm_itemcount(holder), 1);
    EXPECT_EQ(jm_getsubmenu(holder, 1), sub);
    EXPECT_EQ(jm_itemcount(sub), count);
  }
  // The lister is not in made, so it is unbound and freed here. The command that names it is freed
  // later, in TearDown, and must not find a dangling pointer under the symbol.
  gensym("menuruntest_lister")->s_thing = nullptr;
  object_free(lister);
}

TEST_F(MenuRun, ClearingACommandEmptiesItsOwnSubmenuAndKeepsItsPlace) {
  t_jcommand *things = command("menuruntest_things", "menuruntest_target");
  things->enummsg = gensym("listthings");
  things->enumtarget = gensym("menuruntest_target");
  things->flags = JCOMMAND_OWN_SUBMENU;
  things->navkey = 'T';
  t_jm *m = menu("Things");
  // The items around the command put its placeholder at position 2 of 3, so the checks after
  // clearing can tell that it kept its place.
  jm_appenditem(m, "Before");
  jmenu_add(m, things);
  jm_appenditem(m, "After");
  t_jm *sub = jmenu_lookup(gensym("menuruntest_things_submenu"));
  ASSERT_NE(sub, nullptr);
  made.insert(made.begin(), (t_object *)sub);
  EXPECT_EQ(sub->navkey, 'T');  // made with the command's label and navkey
  EXPECT_EQ(sub->title, things->label);
  t_jm_item *plain = jm_item(sub, jm_appenditem(sub, "Other"));  // no command: stays
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(jm_itemcount(sub), 3);
  // Kept to show that a cleared entry's id no longer finds an item.
  const t_qor_int entry = jm_item(sub, 1)->cmdid;

  jmenu_clearenums((t_object *)m, (t_object *)things);
  ASSERT_EQ(jm_itemcount(m), 3);
  EXPECT_STREQ(jm_gettext(m, 2), "menuruntest_things");
  EXPECT_EQ(jm_getsubmenu(m, 2), sub);
  ASSERT_EQ(jm_itemcount(sub), 1);
  EXPECT_STREQ(jm_gettext(sub, 1), "Other");
  EXPECT_EQ(jmenuitem_fromid(entry, nullptr), nullptr);

  // Without an enumerator the submenu gets the "standin", which clearing removes too.
  gensym("menuruntest_target")->s_thing = nullptr;
  jmenu_command_invalidate(things->name, nullptr, nullptr);
  // A refill empties the whole submenu, unlike clearing: the hand-made "Other" is gone and a
  // single item is left.
  ASSERT_EQ(jm_itemcount(sub), 1);
  EXPECT_STREQ(jm_gettext(sub, 1), "standin");
  // With no command named, the entries go whatever their command, but the placeholder at position
  // 2 still carries its submenu.
  jmenu_clearenums((t_object *)m, nullptr);
  EXPECT_EQ(jm_itemcount(sub), 0);
  EXPECT_EQ(jm_getsubmenu(m, 2), sub);
}

TEST_F(MenuRun, ClearingWithoutAMenuClearsEveryMenuShowingTheCommand) {
  t_jcommand *things = command("menuruntest_things", "menuruntest_target");
  things->enummsg = gensym("listthings");
  things->enumtarget = gensym("menuruntest_target");
  t_jm *a = menu("A"), *b = menu("B");
  jm_appenditem(a, "Kept");
  jmenu_add(a, things);
  jmenu_add(b, things);
  ASSERT_EQ(jm_itemcount(a), 3);
  ASSERT_EQ(jm_itemcount(b), 2);
  // No menu is given, so both a and b are cleared. In a the count falls from 3 to 1, because
  // "Kept" was not added by an enumeration; b had only its two entries and ends up empty.
  jmenu_clearenums(nullptr, (t_object *)things);
  ASSERT_EQ(jm_itemcount(a), 1);
  EXPECT_STREQ(jm_gettext(a, 1), "Kept");
  EXPECT_EQ(jm_itemcount(b), 0);
  jmenu_clearenums(nullptr, nullptr);  // nothing named: nothing happens
}

TEST_F(MenuRun, CommandIdsStartAboveTheToolkitsAndEditingCommandsKeepItsIds) {
  t_jcommand *cut = command("cut", "window"), *undo = command("undo", "window");
  t_jcommand *first = command("menuruntest_idfirst", "qor"), *next = command("menuruntest_idnext", "qor");
  // Earlier tests may already have taken ids, so the exact number is unknown. Only the lower bound
  // and the step of one between two commands made in a row can be checked.
  EXPECT_EQ(cut->id, 4099);
  EXPECT_EQ(undo->id, 4104);
  EXPECT_GE(first->id, 4353);
  EXPECT_EQ(next->id, first->id + 1);
  EXPECT_EQ(jcommand_fromid(cut->id), cut);
}

TEST_F(MenuRun, AFixedIdFindsItsCommandOnlyWhenNoCommandHasIt) {
  t_jcommand *quit = command("menuruntest_quit", "menuruntest_target"), *other = command("menuruntest_other", "qor");
  t_jm *m = menu("App");
  jmenu_add(m, quit);
  const t_qor_int own = jm_item(m, 1)->cmdid, fixed = 0x71756974;
  // The rows run in order and depend on one another: the first gives the fixed id to
  // menuruntest_quit, which is why the second must be refused. The row with fixed + 1 uses a free
  // id, so it fails on its unknown name alone, and the last check confirms that the id stayed
  // unused.
  const struct {
    const char *name;
    t_qor_int id, result;
  } rows[] = {{"menuruntest_quit", fixed, 0},
              {"menuruntest_other", fixed, -1},      // taken by now
              {"menuruntest_other", other->id, -1},  // its own
              {"menuruntest_other", own, -1},        // an item's
              {"menuruntest_nosuch", fixed + 1, -1},
              {"menuruntest_other", 0, -1}};
  for (const auto &r : rows) EXPECT_EQ(jmenu_command_setid(r.name, r.id), r.result) << r.name << " " << r.id;
  EXPECT_EQ(jcommand_fromid(fixed), quit);
  // The item in the menu still has the id it was given when added, so the command is now found by
  // both numbers.
  EXPECT_EQ(jcommand_fromid(own), quit);
  EXPECT_EQ(jm_item(m, 1)->cmdid, own);  // the item keeps its id
  EXPECT_EQ(jcommand_fromid(fixed + 1), nullptr);
}

TEST_F(MenuRun, EachItemOfACommandHasItsOwnIdAndRunsAsItself) {
  t_jcommand *show = command("menuruntest_show", "menuruntest_target", "e");
  // An item showing the invlabel sends invmsg in place of the command's own message. Only the item
  // in b gets the text "Hide" below, so one command runs as hide from b and as show from a.
  show->invmsg = gensym("menuruntest_hide");
  show->invlabel = gensym("Hide");
  t_jcommand *cut = command("cut", "menuruntest_target");
  t_jm *a = menu("A"), *b = menu("B");
  jmenu_add(a, show);
  jmenu_add(a, cut);
  // The separator moves the command to position 2 in b, so the place reported to the menu-bar
  // object differs between the two menus.
  jm_appendseparator(b);
  jmenu_add(b, show);
  jmenu_add(b, cut);
  // The first item takes the command's own id and the second gets a fresh one. Editing commands
  // are the exception: cut has 4099 in both menus.
  const t_qor_int inA = jm_item(a, 1)->cmdid, inB = jm_item(b, 2)->cmdid;
  EXPECT_EQ(inA, show->id);
  EXPECT_NE(inB, inA);
  EXPECT_GT(inB, 4352);
  EXPECT_EQ(jm_item(b, 3)->cmdid, 4099);  // the toolkit's editing ids stay shared
  EXPECT_EQ(jm_item(a, 2)->cmdid, 4099);
  t_jm *found = nullptr;
  EXPECT_EQ(jmenuitem_fromid(inB, &found), jm_item(b, 2));
  EXPECT_EQ(found, b);
  EXPECT_EQ(jcommand_fromid(inB), show);

  // Each item runs with its own id and text; the menu-bar object hears its place.
  gensym("menubar")->s_thing = x;
  jm_settext(b, 2, "Hide");
  EXPECT_EQ(jmenu_process(inB, nullptr), 0);
  EXPECT_EQ(jmenu_process(inA, nullptr), 0);
  interface_menubar_process(inB);
  interface_menubar_process(inA);
  gensym("menubar")->s_thing = nullptr;
  EXPECT_EQ(s_heard, (std::vector<std::string>{"hide " + std::to_string(inB), "show " + std::to_string(inA),
                                                "index 2", "index 1"}));

  // Both items share the key press without being reported as a clash.
  t_jmenubar *bar = jmenubar_new(gensym("menuruntest_idbar"));
  made.insert(made.begin(), (t_object *)bar);
  jmenubar_addmenu(bar, a, 0);
  jmenubar_addmenu(bar, b, 0);
  QorMenuModel model(bar);
  // reportSharedKeys prints the clashes it finds, so the output is captured to show that it stayed
  // silent as well as returning 0.
  testing::internal::CaptureStdout();
  EXPECT_EQ(model.reportSharedKeys(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Both items match the key press, and the first in the order of the bar is chosen, which is the
  // one in a.
  EXPECT_EQ(model.commandForKey(juce::KeyPress('e', juce::ModifierKeys::commandModifier, 'e')), inA);

  // A command added again after its items went takes its own id back.
  jmenu_clearcommands(a, show);
  jmenu_clearcommands(b, show);
  jmenu_add(b, show);
  EXPECT_EQ(jm_item(b, jm_itemcount(b))->cmdid, show->id);
}

TEST_F(MenuRun, AWindowFreedByItsCommandIsNoLongerItsTarget) {
  auto *window = (t_object *)object_alloc(window_class());
  // Handing the window to made keeps its memory until TearDown, so the command can end the
  // window's role as target without the pointer going bad during the test.
  made.push_back(window);
  t_jcommand *closeself = command("menuruntest_closeself", "window");
  EXPECT_EQ(jmenu_command_process(closeself, closeself->id, window), 0);
  EXPECT_EQ(s_heard, (std::vector<std::string>{"target", "none"}));
  EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

TEST_F(MenuRun, AWindowFreedByACommandRunningInsideItsOwnIsNotMadeTheTargetAgain) {
  s_outer = (t_object *)object_alloc(window_class());
  s_inner = (t_object *)object_alloc(window_class());
  made.push_back(s_outer);
  made.push_back(s_inner);
  t_jcommand *nested = command("menuruntest_nested", "window");
  s_freeouter = command("menuruntest_freeouter", "window");
  // s_outer becomes the target, its method runs the inner command for s_inner, and that one clears
  // s_outer. On the way back neither window may remain as the target.
  EXPECT_EQ(jmenu_command_process(nested, nested->id, s_outer), 0);
  EXPECT_EQ(s_heard, (std::vector<std::string>{"no target"}));
  EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

TEST_F(MenuRun, EditMenuOverrideLeavesOnlyTheEditingCommandsEnabled) {
  struct row {
    const char *message, *target;
    bool enabled;
  } rows[] = {{"cut", "window", true},        {"copy", "window", true},      {"paste", "window", true},
              {"undo", "owner", true},        {"redo", "window", true},      {"selectall", "window", true},
              {"duplicate", "window", false}, {"menuruntest_own", "owner", false},
              {"menuruntest_qor", "qor", true}};
  t_jm *m = menu("Edit");
  for (const row &r : rows) jmenu_add(m, command(r.message, r.target));
  // Odd positions start enabled and even ones disabled, so the pass below has to change items both
  // ways: "copy" at 2 must be turned on and "duplicate" at 7 turned off.
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n) jm_setitem(m, n, n % 2);
  interface_editmenuoverride_enable(1);
  jm_setitem(m, 9, 1);
  // x is not a window object. With the override on, the editing commands are enabled all the same,
  // whether their target is "window" or "owner".
  interface_setmenus_forwindow(x, m);
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n) {
    SCOPED_TRACE(rows[n - 1].message);
    EXPECT_EQ((jm_item(m, n)->flags & JM_ITEM_ENABLED) != 0, rows[n - 1].enabled);
  }
  // Off again: no window object disables the window and owner commands.
  interface_editmenuoverride_enable(0);
  interface_setmenus_forwindow(nullptr, m);
  EXPECT_EQ(jm_item(m, 1)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(jm_item(m, 8)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_NE(jm_item(m, 9)->flags & JM_ITEM_ENABLED, 0);
}

TEST_F(MenuRun, AWindowCommandIsEnabledAsTheWindowAnswers) {
  t_object *w = (t_object *)object_alloc(window_class());
  made.push_back(w);
  t_jm *m = menu("Window");
  const char *names[] = {"menuruntest_winoff", "menuruntest_winon", "menuruntest_winsilent"};
  for (const char *name : names) jmenu_add(m, command(name, "window"));
  // With the items disabled to begin with, the second and third can only end up enabled because
  // the call turned them on.
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n) jm_setitem(m, n, 0);
  interface_setmenus_forwindow(w, m);
  EXPECT_EQ(jm_item(m, 1)->flags & JM_ITEM_ENABLED, 0) << "the window says no";
  EXPECT_NE(jm_item(m, 2)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_NE(jm_item(m, 3)->flags & JM_ITEM_ENABLED, 0) << "no answer: enabled as a window command";
}

TEST_F(MenuRun, AWindowCommandTheWindowDoesNotAnswerGoesToTheWindowsOwner) {
  t_object *w = (t_object *)object_alloc(ownedwindow_class());
  made.push_back(w);
  s_owner = x;
  t_jcommand *show = command("menuruntest_show", "window"), *close = command("close", "window");
  // This window has no menuruntest_show method, so the search goes on through its getassoc method,
  // which returns s_owner, and ends at x.
  EXPECT_EQ(jcommand_windowreceiver(show, w, nullptr), x);
  // The id given here is handed on to the method as its argument, so any number will do: 7 is
  // heard as "show 7".
  EXPECT_EQ(jmenu_command_process(show, 7, w), 0);
  EXPECT_EQ(s_heard, std::vector<std::string>{"show 7"}) << "the owner ran it";
  t_object *answering = (t_object *)object_alloc(window_class());
  made.push_back(answering);
  EXPECT_EQ(jcommand_windowreceiver(close, answering, x), answering) << "a window answering it keeps it";
  EXPECT_EQ(jcommand_windowreceiver(show, nullptr, x), x) << "without a window: the owner given";
  // x is freed in TearDown, and the pointer would otherwise outlive it into the next test.
  s_owner = nullptr;
}

// Positions run from 1 up to and including the item count.
std::vector<std::string> texts_in_order(t_jm *m) {
  std::vector<std::string> out;
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n) out.push_back(jm_gettext(m, n));
  return out;
}

// Sorted: a folder lists its files in no fixed order.
std::vector<std::string> texts_of(t_jm *m) {
  std::vector<std::string> out = texts_in_order(m);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MenuRun, AnEnumeratedDashIsASeparatorThatGoesWithItsCommand) {
  t_jcommand *c = command("menuruntest_dash", "menuruntest_target");
  t_jm *m = menu("Dashes");
  jm_appenditem(m, "kept");
  jmenu_addenum3(m, c, "one", nullptr, 1);
  jmenu_addenum((t_object *)m, (t_object *)c, "-");
  jmenu_addenum3(m, c, "two", nullptr, 1);
  jmenu_addenum((t_object *)m, nullptr, "-");  // an entry of no command too
  std::vector<bool> separators;
  // In the menu record a dash is an item like the others; it becomes a separator when the toolkit
  // menu is built, so that is where the test looks. The five items are kept, one, dash, two and
  // dash, which gives separators at the third and fifth places.
  const QorPopupMenu shown = jm_jucemenu(m, true);
  for (juce::PopupMenu::MenuItemIterator it(shown); it.next();)
    separators.push_back(it.getItem().isSeparator);
  EXPECT_EQ(separators, (std::vector<bool>{false, false, true, false, true}));
  // The last dash goes as well, although it was added without a command. Only "kept", which came
  // from jm_appenditem, stays.
  jmenu_clearenums((t_object *)m, (t_object *)c);
  EXPECT_EQ(texts_in_order(m), std::vector<std::string>{"kept"});
}

// The names of the folder in the order the path layer lists them.
std::vector<std::string> listed_order(short folder) {
  std::vector<std::string> out;
  // If the folder can't be opened the pointer is null, the loop doesn't run and the result is
  // empty.
  t_pathfolder *f = path_openfolder(folder);
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (f && path_foldernextfile(f, &type, name, 0)) out.push_back(name);
  path_closefolder(f);
  return out;
}

TEST_F(MenuRun, FolderEnumerationMakesSubmenusDropsSuffixesAndKeepsTheFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qor_enumpath_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "m");
  // The names cover a kind that is left out (pic.png), a hidden file, and one file inside each of
  // the two folders.
  for (const char *f : {"a.qorpat", "b.txt", "pic.png", ".hidden.qorpat", "sub/c.qorpat", "z.qorpat", "m/d.txt"})
    std::ofstream(dir / f) << "{}";
  short folder = 0;
  char file[QOR_PATH_CHARS];
  ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file, sizeof file), 0);
  t_jcommand *c = command("menuruntest_clip", "menuruntest_target");
  t_jm *m = menu("Clippings");
  t_hashtab *table = jmenu_enumerate_newtable();
  // Flags 3 with types: entries in the folder's own order, folders as
  // submenus among the files, names without suffixes.
  std::vector<std::string> expected;
  // The expected list is built from the same listing order the enumeration uses, since the file
  // system promises no order of its own.
  for (const std::string &name : listed_order(folder)) {
    if (name[0] == '.' || name == "pic.png") continue;
    // For a folder, which has no dot in its name here, rfind returns npos and substr keeps
    // everything: "a.qorpat" becomes "a" and "sub" stays "sub".
    expected.push_back(name.substr(0, name.rfind('.')));
  }
  for (int round = 0; round < 2; ++round) {  // a second run reuses the folders' menus
    jmenu_enumerate_path((t_object *)m, (t_object *)c, folder, JMENU_ENUMERATE_SUBMENUS | JMENU_ENUMERATE_NOSUFFIX,
                         nullptr, 1, table);
    EXPECT_EQ(texts_in_order(m), expected) << round;
    for (const char *nested : {"sub", "m"}) {
      // A folder's menu is registered under "enumeratepath_" and the folder's name. The second
      // round has to refill that same menu, so it still holds one entry and not two.
      t_jm *sub = jmenu_lookup(gensym((std::string("enumeratepath_") + nested).c_str()));
      ASSERT_NE(sub, nullptr) << nested;
      EXPECT_STREQ(jm_gettitle(sub), nested);
      EXPECT_EQ(sub->menuflags, JM_MENU_ENUMERATED | JM_MENU_NESTED) << nested;
      EXPECT_EQ(texts_in_order(sub), std::vector<std::string>{std::string(nested) == "sub" ? "c" : "d"}) << round;
      // The folder's item belongs to the command and carries that menu.
      t_jm_item *carrier = nullptr;
      // The place of the folder's item depends on the listing order, so it is searched for by the
      // submenu it carries.
      for (t_qor_int n = 1; n <= jm_itemcount(m); ++n)
        if (jm_getsubmenu(m, n) == sub) carrier = jm_item(m, n);
      ASSERT_NE(carrier, nullptr) << nested;
      EXPECT_EQ(carrier->command, (t_object *)c);
    }
  }
  t_jm *sub = jmenu_lookup(gensym("enumeratepath_sub"));
  // Each file's entry runs the command and finds its file in the table.
  t_qor_int id = 0;
  // The entry is found by its text for the same reason. The id comes from the second round, so the
  // table has to hold the ids of the latest run.
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n)
    if (!strcmp(jm_gettext(m, n), "a")) id = jm_item(m, n)->cmdid;
  EXPECT_EQ(jcommand_fromid(id), c);
  t_qor_uint type = 0;
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  EXPECT_EQ(jmenu_enumerate_getfile(table, id, &type, name, &path, nullptr), 0);
  EXPECT_STREQ(name, "a.qorpat");
  EXPECT_EQ(path, folder);
  // Only a handful of ids were given out here, so one that lies 1000 further on has no record in
  // the table.
  EXPECT_EQ(jmenu_enumerate_getfile(table, id + 1000, &type, name, &path, nullptr), -1);
  // By the item's text or the file's name.
  for (const char *by : {"a", "a.qorpat"}) {
    // Emptied before each lookup, so a name left over from the previous one can't pass for a
    // result.
    name[0] = 0;
    EXPECT_EQ(jmenu_enumerate_getfilebyname(table, by, &type, name, &path, nullptr), 0) << by;
    EXPECT_STREQ(name, "a.qorpat") << by;
  }
  EXPECT_EQ(jmenu_enumerate_getfilebyname(table, "nothing", &type, name, &path, nullptr), -1);
  // A nested file is found too, in its own folder.
  EXPECT_EQ(jmenu_enumerate_getfilebyname(table, "c", &type, name, &path, nullptr), 0);
  // The earlier lookups left the top folder in path, so a different value shows that the nested
  // file reports the folder it lies in.
  EXPECT_NE(path, folder);
  // Clearing the command from every menu takes the folders' items and their
  // entries with it; the menus built from the record stay whole.
  jmenu_clearenums(nullptr, (t_object *)c);
  EXPECT_EQ(jm_itemcount(m), 0);
  EXPECT_EQ(jm_itemcount(sub), 0);
  EXPECT_EQ(jm_jucemenu(m, false).getNumItems(), 0);
  // Without type kinds every entry is an item, folders included.
  jmenu_enumerate_path((t_object *)m, (t_object *)c, folder, JMENU_ENUMERATE_SUBMENUS | JMENU_ENUMERATE_ELLIPSIS,
                       nullptr, 0, nullptr);
  // Suffixes are kept now and the ellipsis is added to folders too. pic.png appears because no
  // kinds restrict the list, while the hidden file is still left out.
  EXPECT_EQ(texts_of(m), (std::vector<std::string>{"a.qorpat...", "b.txt...", "m...", "pic.png...", "sub...", "z.qorpat..."}));
  object_free(table);
  fs::remove_all(dir);
}

// Gives "zero", "one", "two" with references to the texts after the first.
t_qor_int three_texts(t_qor_int index, void *data, char *text, void **reference) {
  static const char *const texts[] = {"zero", "one", "two"};
  // Returning 0 ends the enumeration, and it happens before the counter is raised. Three texts in
  // each of two runs therefore give 6 calls, not 8.
  if (index >= 3) return 0;
  snprintf(text, JMENU_ENUMERATE_TEXT_CHARS, "%s", texts[index]);
  // The reference is not touched for index 0, and the test expects a null one for that entry.
  if (index > 0) *reference = (void *)texts[index];
  ++*(int *)data;
  return 1;
}

TEST_F(MenuRun, DataEnumerationAddsAnEntryPerTextAndKeepsTheReferences) {
  t_jcommand *c = command("menuruntest_data", "menuruntest_target");
  t_jm *m = menu("Data");
  t_hashtab *table = hashtab_new(0);
  int calls = 0;
  for (int round = 0; round < 2; ++round)  // a second run replaces the entries
    jmenu_enumerate_data((t_object *)m, (t_object *)c, 0, three_texts, &calls, table);
  EXPECT_EQ(calls, 6);
  ASSERT_EQ(texts_in_order(m), (std::vector<std::string>{"zero", "one", "two"}));
  const struct {
    t_qor_int n;
    const char *reference;
  } rows[] = {{1, nullptr}, {2, "one"}, {3, "two"}};
  for (const auto &r : rows) {
    t_object *found = nullptr;
    // The table is keyed by the entry's id, cast to the pointer type the lookup takes. found
    // starts as null, and EXPECT_STREQ treats two null pointers as equal, which covers the first
    // row.
    hashtab_lookup(table, (t_symbol *)(intptr_t)jm_item(m, r.n)->cmdid, &found);
    EXPECT_STREQ((const char *)found, r.reference) << r.n;
    EXPECT_EQ(jcommand_fromid(jm_item(m, r.n)->cmdid), c);
  }
  // The references point at string literals and not at objects, so the table has to go without
  // anything trying to free what it holds.
  hashtab_chuck(table);
}

TEST_F(MenuRun, BuildingMenusInCodeAndEnablingByTarget) {
  t_jcommand *win = command("menuruntest_win", "window"), *own = command("menuruntest_own", "owner");
  t_jm *m = menu("Built"), *sub = menu("Sub");
  // The calls that add a command, a separator or a submenu return the new item's position, counted
  // from 1, and 0 when nothing was added.
  EXPECT_EQ(jmenu_add(m, win), 1);
  EXPECT_EQ(jmenu_addseparator(m), 2);
  EXPECT_EQ(jmenu_addsubmenu(m, sub, own), 3);
  EXPECT_EQ(jmenu_addsubmenu(m, m, nullptr), 0);  // not into itself
  t_jm_item *entry = nullptr;
  // This one returns the entry's id instead of its position and hands back the item through the
  // pointer.
  const t_qor_int id = jmenu_addenum2(m, own, "entry", &entry);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cmdid, id);
  EXPECT_NE(entry->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(texts_in_order(m), (std::vector<std::string>{"menuruntest_win", "-", "Sub", "entry"}));
  EXPECT_EQ(jm_getsubmenu(m, 3), sub);
  // Two items belong to this command by now, the submenu's at 3 and the entry at 4; the lookup
  // gives the first.
  EXPECT_EQ(jmenu_getitemforcommand(m, own), jm_item(m, 3));
  EXPECT_EQ(jmenu_getitemforcommand(m, win), jm_item(m, 1));
  EXPECT_EQ(jmenu_getitemforcommand(sub, win), nullptr);
  // Works by the command's target, so both items of the owner command are disabled while the
  // window command at 1 keeps its state.
  jmenu_command_enableall_fortarget(gensym("owner"), 0);
  const struct {
    t_qor_int n;
    bool enabled;
  } rows[] = {{1, true}, {3, false}, {4, false}};
  for (const auto &r : rows) EXPECT_EQ((jm_item(m, r.n)->flags & JM_ITEM_ENABLED) != 0, r.enabled) << r.n;
  jm_checkitem(m, 1, 1);
  EXPECT_EQ(jmenuitem_getcheck(m, 1), 1);
  // The menu has four items, and a position past the end counts as unchecked.
  EXPECT_EQ(jmenuitem_getcheck(m, 9), 0);
  jmenu_clearitems(m);
  EXPECT_EQ(jm_itemcount(m), 0);
  EXPECT_EQ(jmenu_getitemforcommand(m, win), nullptr);
}

std::vector<t_qor_int> checks_of(t_jm *m) {
  std::vector<t_qor_int> out;
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n) out.push_back(jm_getcheck(m, n));
  return out;
}

TEST_F(MenuRun, CommandAttributesKeepTheMatchingItemChecked) {
  // Entries "10", "12", "Large": matched by text, by number or by place.
  struct row {
    const char *type;
    t_atom value;
    std::vector<t_qor_int> checks;
  } rows[3];
  // Each row has one value and the marks it should give. By name, "Large" is the third item; by
  // number, 12 matches the text "12", the second; by index, 0 is the first, because the index
  // counts from 0 while item positions count from 1.
  rows[0].type = "name", atom_setsym(&rows[0].value, gensym("Large")), rows[0].checks = {0, 0, 1};
  rows[1].type = "number", atom_setfloat(&rows[1].value, 12), rows[1].checks = {0, 1, 0};
  rows[2].type = "index", atom_setlong(&rows[2].value, 0), rows[2].checks = {1, 0, 0};
  for (row &r : rows) {
    SCOPED_TRACE(r.type);
    const std::string message = std::string("menuruntest_size_") + r.type;
    t_jcommand *c = command(message.c_str(), "menuruntest_target");
    t_jm *m = menu("Sizes");
    c->enummsg = gensym("listsizes");  // entries added by hand below
    for (const char *text : {"10", "12", "Large"}) jmenu_addenum3(m, c, text, nullptr, 1);
    ASSERT_EQ(jcommand_addattribute(c, gensym("size"), gensym(r.type)), 0);
    EXPECT_EQ(object_attr_getlong(c, gensym("size")), 0);
    // In the index row the new value is 0, which the attribute already holds. The mark must still
    // be set, so an unchanged value can't be skipped.
    object_attr_setvalueof(c, gensym("size"), 1, &r.value);
    EXPECT_EQ(checks_of(m), r.checks);
    // A new value moves the mark off the old item.
    t_atom other;
    // 99 is no item's text, number or place, so every mark has to go.
    atom_setlong(&other, 99);
    object_attr_setvalueof(c, gensym("size"), 1, &other);
    EXPECT_EQ(checks_of(m), (std::vector<t_qor_int>{0, 0, 0}));
  }
  // "colour" is not one of the three ways of matching, so adding the attribute must report an
  // error.
  EXPECT_NE(jcommand_addattribute(command("menuruntest_bad", "qor"), gensym("size"), gensym("colour")), 0);
}

TEST_F(MenuRun, ACommandWithoutClueTextClearsTheClue) {
  t_jcommand *c = command("menuruntest_clue", "qor");
  // A clue is put up first, so that an empty heading and text afterwards can only come from the
  // call being tested.
  jclue_writetext(-1, "Old", "old text");
  jmenu_showcmdclue(c->id);
  EXPECT_STREQ(jclue_getheading(), "");
  EXPECT_STREQ(jclue_gettext(), "");
  jclue_writetext(-1, "Old", "old text");
  // Closing a menu clears the clue too, even for a model that was given no menu bar.
  QorMenuModel().menuClosed();
  EXPECT_STREQ(jclue_gettext(), "");
}

// Adds a bar with a File menu and an application menu. Two commands in File share the key w, with
// close ahead of the other, so the tests can check which of them a key press picks.
class MenuBarKeys : public MenuRun {
 protected:
  void SetUp() override {
    // Has to come first: it empties s_heard and binds the target, and the menus and commands made
    // below go into the list its TearDown frees.
    MenuRun::SetUp();
    app = menu("<apple>");
    file = menu("File");
    close = command("close", "window", "w");
    other = command("menuruntest_other", "window", "w");  // the same key, later
    saveas = command("menuruntest_saveas", "window", "shift s");
    jmenu_add(app, command("menuruntest_about", "qor"));
    jmenu_add(file, close);
    jmenu_add(file, other);
    jmenu_add(file, saveas);
    bar = jmenubar_new(gensym("menuruntest_bar"));
    // File is added before the application menu on purpose, so finding the latter first in the
    // model shows that its place doesn't follow the order of adding.
    jmenubar_addmenu(bar, file, 0);
    jmenubar_addmenu(bar, app, 0);
    // Put at the front so the bar is freed before the menus it holds.
    made.insert(made.begin(), (t_object *)bar);
  }
  t_jm *app = nullptr, *file = nullptr;
  t_jcommand *close = nullptr, *other = nullptr, *saveas = nullptr;
  t_jmenubar *bar = nullptr;
};

TEST_F(MenuBarKeys, ApplicationMenuComesFirstAndTheFirstKeyPressWins) {
  QorMenuModel model(bar);
  const juce::StringArray names = model.getMenuBarNames();
  ASSERT_EQ(names.size(), 2);
  // The title "<apple>" only marks the application menu and must not appear as its name.
  EXPECT_NE(names[0], "<apple>");
  EXPECT_EQ(names[1], "File");
  EXPECT_EQ(model.menuAt(0), app);
  EXPECT_EQ(model.menuAt(2), nullptr);
  const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
  EXPECT_EQ(model.commandForKey(juce::KeyPress('w', cmd, 'w')), close->id);
  // Modifiers are part of the match: Ctrl and Shift together with s find saveas, whose shortcut is
  // "shift s".
  EXPECT_EQ(model.commandForKey(juce::KeyPress('s', cmd | shift, 's')), saveas->id);
  EXPECT_EQ(model.commandForKey(juce::KeyPress('w', 0, 'w')), 0);  // a plain key needs Ctrl
  // As typed with Ctrl: an upper-case key code and a control character.
  EXPECT_EQ(model.commandForKey(juce::KeyPress('W', cmd, 0x17)), close->id);
  testing::internal::CaptureStdout();
  // One clash is counted, for the two commands on w. The shortcut of saveas is used once and isn't
  // reported.
  EXPECT_EQ(model.reportSharedKeys(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("close and menuruntest_other"), std::string::npos) << out;
}

TEST_F(MenuBarKeys, AKeyPressRunsTheWindowCommandOnlyWhileItsItemIsEnabled) {
  // The current bar is global, and the fixture frees its own bar in TearDown. The earlier one is
  // kept here and set back at the end, so no pointer to a freed bar stays behind.
  t_jmenubar *before = jm_getbar();
  jm_setbar(bar);
  t_object *window = (t_object *)object_alloc(window_class());
  made.push_back(window);
  QorMenuKeys keys(window);
  const juce::KeyPress ctrl_w('w', juce::ModifierKeys::commandModifier, 'w');
  EXPECT_TRUE(keys.keyPressed(ctrl_w, nullptr));
  // Exactly one line is heard, so the second command with the same key did not run after the
  // first.
  EXPECT_EQ(s_heard, std::vector<std::string>{"close"});
  // Outside a window object the window's commands are disabled: nothing runs.
  QorMenuKeys nowhere(x);
  s_heard.clear();
  // The key press still counts as handled because an item has that key, even though the item is
  // disabled. Only a key that no item has, such as Ctrl and k below, is reported as not handled.
  EXPECT_TRUE(nowhere.keyPressed(ctrl_w, nullptr));
  EXPECT_TRUE(s_heard.empty());
  EXPECT_FALSE(keys.keyPressed(juce::KeyPress('k', juce::ModifierKeys::commandModifier, 'k'), nullptr));
  jm_setbar(before);
}

}  // namespace
