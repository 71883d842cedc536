// Choosing a command reaches its receiver's command table as well as its
// plainly typed methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/jmenu.h"
#include "patcher/ui_services.h"

namespace {

// Sends menu commands to a receiver whose methods append a line to s_heard, and compares that log
// with what choosing, toggling, inverting or updating should produce. The fixture binds a fresh
// receiver to the symbol "jmenutest_target", the name by which the commands find it. Menus and
// commands are made by each test and freed there, menus before the commands their items refer to.
// The last two tests need no fixture and check key commands and enabling by name.
struct receiver {
  t_object ob;
};

// Shared by the receiver's methods and emptied in SetUp; a test that checks several steps also
// clears it in between.
std::vector<std::string> s_heard;

// Writes the selector followed by its arguments as integers, so "duplicate" sent with the id 7
// becomes "duplicate 7".
std::string heard(t_symbol *s, t_qor_int ac, t_atom *av) {
  std::string line = s->s_name;
  for (t_qor_int i = 0; i < ac; ++i) line += " " + std::to_string(atom_getlong(av + i));
  return line;
}

// Registered with class_addcommand, so it gets the selector and an atom list where the typed
// methods get plain arguments.
t_qor_err table_command(t_object *, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *) {
  s_heard.push_back(heard(s, ac, av));
  return QOR_ERR_NONE;
}

void typed_method(t_object *, t_qor_int n) { s_heard.push_back("plain " + std::to_string(n)); }
// n is the new state, 1 or 0, whereas typed_method receives the command's id.
void toggle_method(t_object *, t_qor_int n) { s_heard.push_back("toggle " + std::to_string(n)); }
void dirty_method(t_object *) { s_heard.push_back("optionsdirty"); }
void enum_method(t_object *, t_symbol *text, t_qor_int id) {
  s_heard.push_back(std::string("pick ") + text->s_name + " " + std::to_string(id));
}
// The receiver is its own window, so the tests can pass x wherever a window or an update target is
// wanted.
void *getwind_method(t_object *x) { return x; }
// Disables "plain", enables "duplicate", has no answer for the others.
void *updatecommand_method(t_object *, t_symbol *name) {
  if (name == gensym("plain")) return (void *)0;
  if (name == gensym("duplicate")) return (void *)1;
  // -1 means no answer, which has to stay distinct from 0, the answer that disables an item.
  return (void *)-1;
}
void show_method(t_object *, t_qor_int) { s_heard.push_back("show"); }
void hide_method(t_object *, t_qor_int) { s_heard.push_back("hide"); }

// toggle_method stands under two selectors and logs the same word for both; the test tells them
// apart by the "optionsdirty" line that follows only the one without the quiet flag.
t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("jmenutest_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addcommand(k, QOR_METHOD(table_command), nullptr, nullptr, "duplicate");
    class_addmethod(k, QOR_METHOD(typed_method), "plain", A_INT, 0);
    class_addmethod(k, QOR_METHOD(toggle_method), "jmenutest_toggle", A_INT, 0);
    class_addmethod(k, QOR_METHOD(toggle_method), "jmenutest_quiet", A_INT, 0);
    class_addmethod(k, QOR_METHOD(dirty_method), "optionsdirty", 0);
    class_addmethod(k, QOR_METHOD(enum_method), "jmenutest_pick", A_SYM, A_INT, 0);
    class_addmethod(k, QOR_METHOD(show_method), "jmenutest_show", A_INT, 0);
    class_addmethod(k, QOR_METHOD(getwind_method), "getwind", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(updatecommand_method), "updatecommand", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(hide_method), "jmenutest_hide", A_INT, 0);
    return k;
  }();
  return c;
}

class CommandChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    s_heard.clear();
    x = (t_object *)object_alloc(receiver_class());
    // A command's target is a symbol, and this binding is what makes that symbol lead to x.
    gensym("jmenutest_target")->s_thing = x;
  }
  void TearDown() override {
    // Unbound before the object is freed, so the symbol never points at a dead receiver.
    gensym("jmenutest_target")->s_thing = nullptr;
    object_free(x);
  }
  t_object *x = nullptr;
};

TEST_F(CommandChoice, ReachesCommandTableAndTypedMethodsWithTheCommandId) {
  t_jcommand *table = jcommand_new(gensym("duplicate"), gensym("Duplicate"), gensym("jmenutest_target"));
  t_jcommand *plain = jcommand_new(gensym("plain"), gensym("Plain"), gensym("jmenutest_target"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(jcommand_choose(table), 1);
  EXPECT_EQ(jcommand_choose(plain), 1);
  // The argument sent along is the id the command was given when it was made, so the expected
  // lines are built from it.
  EXPECT_EQ(s_heard, (std::vector<std::string>{"duplicate " + std::to_string(table->id),
                                               "plain " + std::to_string(plain->id)}));

  // Through a menu item, and not when the item is disabled.
  t_jm *menu = jm_new("Edit");
  t_qor_int n = jmenu_add(menu, table);
  ASSERT_GT(n, 0);
  s_heard.clear();
  EXPECT_EQ(jm_choose(menu, n), 1);
  jm_setitem(menu, n, 0);
  // Once disabled, the item answers 0 and adds nothing, so the log still holds the single line of
  // the first choice.
  EXPECT_EQ(jm_choose(menu, n), 0);
  EXPECT_EQ(s_heard.size(), 1u);
  object_free(menu);
  object_free(table);
  object_free(plain);
}

TEST_F(CommandChoice, SendsNothingWithoutALiveReceiver) {
  // Nothing is bound to this target name, so the command exists but has nowhere to go.
  t_jcommand *c = jcommand_new(gensym("duplicate"), gensym("Duplicate"), gensym("jmenutest_nobody"));
  EXPECT_EQ(jcommand_choose(c), 0);
  EXPECT_EQ(jcommand_choose(nullptr), 0);
  EXPECT_TRUE(s_heard.empty());
  object_free(c);
}

// The message doubles as name and label; the flags are written directly into the command
// afterwards.
t_jcommand *file_command(const char *message, t_qor_int flags, t_symbol *target) {
  t_jcommand *c = jcommand_new(gensym(message), gensym(message), target);
  c->flags = flags;
  return c;
}

TEST_F(CommandChoice, RunsTogglesEnumerationsAndInvertedLabelsForTheChosenItem) {
  t_object *saved_qor = gensym("qor")->s_thing;
  // "optionsdirty" is meant for the object bound to "qor", so x takes that place for the test and
  // the saved binding is put back at the end.
  gensym("qor")->s_thing = x;
  t_symbol *target = gensym("jmenutest_target");
  t_jcommand *toggle = file_command("jmenutest_toggle", JCOMMAND_TOGGLE, target);
  t_jcommand *quiet = file_command("jmenutest_quiet", JCOMMAND_TOGGLE | JCOMMAND_TOGGLE_QUIET, target);
  t_jcommand *pick = file_command("jmenutest_pick", 0, target);
  // Nothing here answers "listthings", which is what leads to the placeholder entry checked below.
  pick->enummsg = gensym("listthings");
  t_jcommand *show = file_command("jmenutest_show", 0, target);
  show->invmsg = gensym("jmenutest_hide");
  show->invlabel = gensym("Hide");
  t_jm *menu = jm_new("Options");
  for (t_jcommand *c : {toggle, quiet, pick, show}) jmenu_add(menu, c);
  // Item 2 is the quiet toggle. Being checked, it must send 0 when chosen, while the unchecked
  // first item sends 1.
  jm_checkitem(menu, 2, 1);

  // Without an enumerator the enumerated command shows one "standin" entry
  // of an id of its own, which runs the command with its text and id.
  ASSERT_EQ(jm_itemcount(menu), 4);
  ASSERT_STREQ(jm_gettext(menu, 3), "standin");
  // The entry's own id has to be read from the item, since the enumerated command's id does not
  // stand for it.
  const t_qor_int entry = jm_item(menu, 3)->cmdid;
  EXPECT_NE(entry, pick->id);
  struct row {
    t_jcommand *command;
    t_qor_int id;
    std::vector<std::string> heard;
  } rows[] = {
      {toggle, toggle->id, {"toggle 1", "optionsdirty"}},
      {quiet, quiet->id, {"toggle 0"}},
      {pick, entry, {"pick standin " + std::to_string(entry)}},
      {show, show->id, {"show"}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.command->name->s_name);
    s_heard.clear();
    EXPECT_EQ(jmenu_process(r.id, nullptr), 0);
    EXPECT_EQ(s_heard, r.heard);
  }
  s_heard.clear();
  // Item 4 now reads like the command's invlabel, so choosing it sends invmsg, "jmenutest_hide",
  // in place of the command's name.
  jm_settext(menu, 4, "Hide");
  jmenu_process(show->id, nullptr);
  EXPECT_EQ(s_heard, std::vector<std::string>{"hide"});

  // "window" sends to the window itself, none without one; unknown ids run nothing.
  t_jcommand *close = file_command("plain", 0, gensym("window"));
  s_heard.clear();
  EXPECT_EQ(jmenu_command_process(close, close->id, x), 0);
  // With a window the answer is 0 and "plain" is heard; without one it is -1 and nothing is sent,
  // which is why the log below has a single line.
  EXPECT_EQ(jmenu_command_process(close, close->id, nullptr), -1);
  EXPECT_EQ(jmenu_process(-5, nullptr), -1);
  EXPECT_EQ(s_heard, std::vector<std::string>{"plain " + std::to_string(close->id)});
  EXPECT_EQ(jmenu_gettargetwind(), nullptr);

  gensym("qor")->s_thing = saved_qor;
  object_free(menu);
  for (t_jcommand *c : {toggle, quiet, pick, show, close}) object_free(c);
}

// The item pick_item will answer with; 0 stands for a popup dismissed without a choice.
t_qor_int s_pick = 0;
std::vector<std::string> s_shown;
// Takes the user's place when a popup opens: notes what each entry shows and whether it is off,
// then answers the one-based position in s_pick.
t_qor_int pick_item(t_jm *menu) {
  s_shown.clear();
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm_item *i = jm_item(menu, n);
    // Separators need not carry the enabled flag, so they are left out of the test for being off.
    const bool off = !(i->flags & (JM_ITEM_ENABLED | JM_ITEM_SEPARATOR));
    s_shown.push_back(std::string(off ? "off:" : "") + i->text->s_name);
  }
  return s_pick;
}

TEST_F(CommandChoice, ProxyPopupAnswersTheIndexOfTheChosenName) {
  jm_setpopupresponder(pick_item);
  // The leading parenthesis makes a disabled entry and is not shown, so "(b" appears as "off:b" in
  // s_shown.
  t_symbol *names[] = {gensym("a"), gensym("-"), gensym("(b"), gensym("c")};
  struct row {
    t_qor_int item, index;
  } rows[] = {{4, 3}, {1, 0}, {0, -1}, {3, -1}, {2, -1}};
  // The responder counts from 1 and the answer from 0, so picking item 4 gives 3. Dismissing the
  // popup, the disabled item 3 and the separator at 2 all give -1.
  for (const row &r : rows) {
    s_pick = r.item;
    EXPECT_EQ(jmenu_proxy_popup(4, names, x, 0, 0), r.index) << "item " << r.item;
  }
  EXPECT_EQ(s_shown, (std::vector<std::string>{"a", "-", "off:b", "c"}));
  s_pick = 1;
  EXPECT_EQ(jmenu_proxy_popup(4, names, nullptr, 0, 0), -1);  // no window
  jm_setpopupresponder(nullptr);
  // With the responder taken away there is nobody to choose, so the answer is the same as for a
  // dismissed popup.
  EXPECT_EQ(jmenu_proxy_popup(4, names, x, 0, 0), -1);  // nothing chosen
}

TEST_F(CommandChoice, UpdateRestoresLabelsAndAsksTheReceivers) {
  t_symbol *target = gensym("jmenutest_target");
  t_jcommand *plain = jcommand_new(gensym("plain"), gensym("Plain"), target);
  t_jcommand *dup = jcommand_new(gensym("duplicate"), gensym("Duplicate"), target);
  t_jcommand *other = jcommand_new(gensym("jmenutest_show"), gensym("Show"), target);
  // The target "owner" is not a bound symbol in this test; it is settled by the object passed to
  // jmenu_update.
  t_jcommand *owned = jcommand_new(gensym("plain"), gensym("Owned"), gensym("owner"));
  t_jm *menu = jm_new("Edit"), *sub = jm_new("Sub");
  jmenu_add(menu, plain);
  jmenu_add(menu, dup);
  jmenu_add(menu, other);
  jm_assignsubmenu(menu, jm_appenditem(menu, "Sub"), sub);
  jmenu_add(sub, owned);
  // Label and states are put out of step first, so that an update that did nothing would show:
  // item 1 has a foreign label and is enabled, item 2 is disabled although its receiver will say
  // yes.
  jm_settext(menu, 1, "Plain Move");
  jm_setitem(menu, 2, 0);
  jm_setitem(menu, 3, 0);
  jmenu_update(menu, x);
  EXPECT_STREQ(jm_gettext(menu, 1), "Plain");
  EXPECT_EQ(jm_item(menu, 1)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_NE(jm_item(menu, 2)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(jm_item(menu, 3)->flags & JM_ITEM_ENABLED, 0);  // no answer: unchanged
  EXPECT_EQ(jm_item(sub, 1)->flags & JM_ITEM_ENABLED, 0);   // the owner answered
  // Without a target, "owner" commands stay as they are.
  jm_setitem(sub, 1, 1);
  jmenu_update(menu, nullptr);
  EXPECT_NE(jm_item(sub, 1)->flags & JM_ITEM_ENABLED, 0);
  object_free(menu);
  object_free(sub);
  for (t_jcommand *c : {plain, dup, other, owned}) object_free(c);
}

TEST_F(CommandChoice, SetTextAndInvertLastUntilTheNextUpdate) {
  t_jcommand *show = jcommand_new(gensym("jmenutest_show"), gensym("Show"), gensym("jmenutest_target"));
  show->invlabel = gensym("Hide");
  t_jm *first = jm_new("One"), *second = jm_new("Two");
  jmenu_add(first, show);
  // The same command sits in two menus, and a change by name must reach both of their items.
  jmenu_add(second, show);
  struct row {
    const char *what;
    t_qor_int (*change)(const char *);
    const char *shown;
  } rows[] = {
      {"settext", [](const char *n) { return jmenu_command_settext(n, "Show Everything"); }, "Show Everything"},
      {"invert 1", [](const char *n) { return jmenu_command_invert(n, 1); }, "Hide"},
      {"invert 0", [](const char *n) { return jmenu_command_invert(n, 0); }, "Show"},
  };
  for (const row &r : rows) {
    EXPECT_EQ(r.change("jmenutest_show"), 0) << r.what;
    for (t_jm *m : {first, second}) EXPECT_STREQ(jm_gettext(m, 1), r.shown) << r.what;
    // Only the first menu is updated before the check; the second follows at the end of the round,
    // so that the next row starts with both at "Show".
    jmenu_update(first, nullptr);
    EXPECT_STREQ(jm_gettext(first, 1), "Show") << r.what;  // the label is back
    // The temporary text must not have been written into the command, or there would be no label
    // to go back to.
    EXPECT_EQ(show->label, gensym("Show")) << r.what;
    jmenu_update(second, nullptr);
  }
  EXPECT_EQ(jmenu_command_settext("jmenutest_nosuchcommand", "x"), -1);
  EXPECT_EQ(jmenu_command_invert("jmenutest_nosuchcommand", 1), -1);
  object_free(first);
  object_free(second);
  object_free(show);
}

TEST_F(CommandChoice, SubmenuEnablerDecidesTheSubmenuItem) {
  t_jcommand *enabler = jcommand_new(gensym("plain"), gensym("Plain"), gensym("owner"));
  t_jcommand *inner = jcommand_new(gensym("duplicate"), gensym("Duplicate"), gensym("owner"));
  t_jm *menu = jm_new("Edit"), *sub = jm_new("Sub");
  jm_assignsubmenu(menu, jm_appenditem(menu, "Sub"), sub);
  jmenu_add(sub, inner);
  // The receiver would enable "duplicate", so a disabled inner item shows that it was not asked.
  jm_setitem(sub, 1, 0);
  // The enabler is a command's name; that command's target, "owner", decides about the item that
  // opens the submenu.
  sub->enabler = gensym("plain");
  auto enabled = [](t_jm *m, t_qor_int n) { return (jm_item(m, n)->flags & JM_ITEM_ENABLED) != 0; };
  jmenu_update(menu, x);
  EXPECT_FALSE(enabled(menu, 1));  // the owner disables the enabler
  EXPECT_FALSE(enabled(sub, 1));   // the submenu itself is not updated
  // Starts the item enabled again, so that it would be seen if an update without a target still
  // disabled it.
  jm_setitem(menu, 1, 1);
  jmenu_update(menu, nullptr);
  EXPECT_TRUE(enabled(menu, 1));  // no target: nothing decides
  sub->enabler = nullptr;
  jmenu_update(menu, x);
  EXPECT_TRUE(enabled(sub, 1));  // without enabler its items are asked
  // A menu an enumeration built is not updated.
  jm_setitem(sub, 1, 0);
  // Set by hand here. The inner item was just switched off, and the receiver would switch it on
  // again if the update went into this menu.
  sub->menuflags |= JM_MENU_ENUMERATED;
  jmenu_update(menu, x);
  EXPECT_FALSE(enabled(sub, 1));
  object_free(menu);
  object_free(sub);
  object_free(enabler);
  object_free(inner);
}

TEST(KeyCommands, OfferedByNamespaceSelectorAndClass) {
  // As "definecommand" stores it: the count of the message's atoms, 0, the
  // message. Past a record without argument lies a class name it must not read.
  auto record = [](const char *selector, const char *arg) {
    // The fourth atom is always filled, even when the count says there is no argument. For
    // "insertobj" without argument it holds a real class name, so reading past the count would
    // give 1 in "nobox" where 0 is expected.
    std::vector<t_atom> r(4);
    atom_setlong(&r[0], arg ? 2 : 1);
    atom_setlong(&r[1], 0);
    atom_setsym(&r[2], gensym(selector));
    atom_setsym(&r[3], gensym(arg ? arg : "jmenutest_receiver"));
    return r;
  };
  // Puts the receiver's class into "nobox", so that "insertobj" has one class it can find there.
  class_register(gensym("nobox"), receiver_class());
  // In "box" each row is enabled, even with an unknown class or none. In "nobox" an "insertobj"
  // needs a class registered in that very namespace, and "sendbox" is refused.
  struct row {
    const char *selector, *arg, *name_space;
    t_qor_int enabled;
  } rows[] = {
      {"keycommandmenu", nullptr, "nobox", 1},
      {"insertobj", "jmenutest_receiver", "nobox", 1},
      {"insertobj", "jmenutest_nosuchclass", "box", 1},
      {"insertobj", "jmenutest_nosuchclass", "nobox", 0},
      {"insertobj", "jmenutest_receiver", "jmenutest_space", 0},
      {"insertobj", nullptr, "nobox", 0},
      {"insertobj", nullptr, "box", 1},
      {"sendbox", "x", "nobox", 0},
      {"sendbox", "x", "box", 1},
  };
  for (const row &r : rows) {
    std::vector<t_atom> rec = record(r.selector, r.arg);
    EXPECT_EQ(interface_keycommand_enabled(rec.data(), gensym(r.name_space)), r.enabled)
        << r.selector << " " << (r.arg ? r.arg : "") << " in " << r.name_space;
  }
  // A null record is answered with 0, even in the namespace that accepts the rest.
  EXPECT_EQ(interface_keycommand_enabled(nullptr, gensym("box")), 0);
}

TEST(CommandEnable, ByNameReachesEveryItem) {
  t_jcommand *c = jcommand_new(gensym("jmenutest_enable"), gensym("E"), gensym("qor"));
  t_jm *a = jm_new("A"), *b = jm_new("B");
  jmenu_add(a, c);
  jmenu_add(b, c);
  EXPECT_EQ(jmenu_command_enable("jmenutest_enable", 0), 0);
  // Both items hang on the same command, so one call by name has to switch them in either menu.
  EXPECT_EQ(jm_item(a, 1)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(jm_item(b, 1)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(jmenu_command_enable("jmenutest_nosuchcommand", 1), -1);
  object_free(a);
  object_free(b);
  object_free(c);
}

}  // namespace
