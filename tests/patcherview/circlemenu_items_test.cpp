// The circular menu's items for a box and what choosing one sends.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/clue.h"
#include "patcherview/circlemenu_items.h"

namespace {
using namespace qor_view;

// What the listeners were sent, in order. It is global because class methods are plain functions
// and cannot capture a test's state; tests clear it before each step they check.
std::vector<std::string> s_heard;
// A marker that is only compared, not dereferenced: it shows that the pointer given with the list
// comes back unchanged when a row is chosen.
void *s_listdata = (void *)0x1234;

// One class plays the application, the view and the box. The obex slot is needed because
// collecting the items stores the box in the view.
struct listener {
  t_object ob;
  void *obex;
};

// Bound to both circletest_toggle and circletest_quiet, so a quiet toggle is also logged as
// "toggle".
void toggle_method(t_object *, t_qor_int n) { s_heard.push_back("toggle " + std::to_string(n)); }
void plain_method(t_object *, t_qor_int n) { s_heard.push_back("plain " + std::to_string(n)); }
void dirty_method(t_object *) { s_heard.push_back("optionsdirty"); }
// A generated list of three: an entry, a separator, a checked entry.
void list_method(t_object *, t_symbol *, t_object *, t_qor_int *count, t_symbol ***names, void ***icons,
                 void **data, char *keep) {
  *count = 3;
  *names = (t_symbol **)sysmem_newptr(3 * sizeof(t_symbol *));
  (*names)[0] = gensym("one");
  (*names)[1] = gensym("-");
  (*names)[2] = gensym("!two");
  *icons = nullptr;
  *data = s_listdata;
  *keep = 0;
}
// The arguments are the row's index, its text, one that is not checked here, and the list's item
// data. A wrong count returns before anything is logged, so the caller's comparison fails as well.
void pick_method(t_object *, t_symbol *, t_qor_int ac, t_atom *av) {
  ASSERT_EQ(ac, 4);
  s_heard.push_back("pick " + std::to_string(atom_getlong(av)) + " " + atom_getsym(av + 1)->s_name);
  EXPECT_EQ(atom_getobj(av + 3), s_listdata);
}

// A null text is logged as "-"; that is how the end of a preview appears in the expected lists.
void track_method(t_object *, t_symbol *command, t_object *, t_symbol *text, t_qor_int index) {
  s_heard.push_back("track " + std::string(command ? command->s_name : "?") + " " +
                    (text ? text->s_name : "-") + " " + std::to_string(index));
}

t_class *listener_class() {
  // Made once and shared by all the tests, so the class is not registered again under the same
  // name.
  static t_class *c = [] {
    t_class *k = class_new("circletest_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(toggle_method), "circletest_toggle", A_INT, 0);
    class_addmethod(k, QOR_METHOD(toggle_method), "circletest_quiet", A_INT, 0);
    class_addmethod(k, QOR_METHOD(plain_method), "circletest_plain", A_INT, 0);
    class_addmethod(k, QOR_METHOD(dirty_method), "optionsdirty", 0);
    // A_CANT because the method takes raw pointers to fill in, which cannot be passed as message
    // atoms.
    class_addmethod(k, QOR_METHOD(list_method), "circletest_list", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(pick_method), "circletest_pick", A_GIMME, 0);
    class_addmethod(k, QOR_METHOD(track_method), "enumitemtrack", A_CANT, 0);
    class_obexoffset_set(k, offsetof(listener, obex));
    return k;
  }();
  return c;
}

// The name is given twice, so a row's text equals the message its command sends. The caller owns
// the command: menus refer to it but do not free it.
t_jcommand *command(const char *name, t_qor_int flags, t_symbol *target) {
  t_jcommand *c = jcommand_new(gensym(name), gensym(name), target);
  c->flags = flags;
  return c;
}

// A menu of a command and a command whose list is generated, with an
// optional separator between them.
struct FilesMenu {
  explicit FilesMenu(bool separated) {
    // Setting enummsg makes this command expand into the rows that circletest_list returns, in
    // place of a row of its own. The members declared below are already initialised when this body
    // runs.
    pick->enummsg = gensym("circletest_list");
    jmenu_add(menu, plain);
    if (separated) jmenu_addseparator(menu);
    jmenu_add(menu, pick);
  }
  ~FilesMenu() {
    // The menu goes first, while the commands its items refer to still exist.
    object_free(menu);
    object_free(plain);
    object_free(pick);
  }
  t_jcommand *plain = command("circletest_plain", 0, gensym("circletest_nobody"));
  t_jcommand *pick = command("circletest_pick", 0, gensym("circletest_nobody"));
  t_jm *menu = jm_new("Files");
};

// Binds a listener to the symbol "qor" for the length of a test, so that commands aimed at it can
// be heard.
class CircleMenuChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    s_heard.clear();
    app = (t_object *)object_alloc(listener_class());
    view = (t_object *)object_alloc(listener_class());
    box = (t_object *)object_alloc(listener_class());
    saved = gensym("qor")->s_thing;
    gensym("qor")->s_thing = app;
  }
  void TearDown() override {
    // The old binding returns before the application object is freed, so the symbol is not left
    // pointing at freed memory.
    gensym("qor")->s_thing = saved;
    object_free(box);
    object_free(view);
    object_free(app);
  }
  t_object *app = nullptr, *view = nullptr, *box = nullptr, *saved = nullptr;
};

TEST_F(CircleMenuChoice, QorCommandsSendTheirMessageThenOptionsDirty) {
  t_symbol *qor = gensym("qor");
  t_jcommand *toggle = command("circletest_toggle", JCOMMAND_TOGGLE, qor);
  t_jcommand *quiet = command("circletest_quiet", JCOMMAND_TOGGLE | JCOMMAND_TOGGLE_QUIET, qor);
  t_jcommand *plain = command("circletest_plain", 0, qor);
  t_jm *menu = jm_new("Options");
  // The same command is added twice to get an unchecked item 1 and, with the next line, a checked
  // item 2.
  for (t_jcommand *c : {toggle, toggle, quiet, plain}) jmenu_add(menu, c);
  jm_checkitem(menu, 2, 1);
  // A toggle sends the opposite of its mark: 1 for unchecked item 1, 0 for checked item 2. The
  // quiet flag drops the "optionsdirty" that would follow, and a command that is no toggle sends
  // its own id.
  struct Case {
    t_qor_int item;
    std::vector<std::string> heard;
  } cases[] = {
      {1, {"toggle 1", "optionsdirty"}},
      {2, {"toggle 0", "optionsdirty"}},
      {3, {"toggle 1"}},
      {4, {"plain " + std::to_string(plain->id), "optionsdirty"}},
  };
  // Items 1 and 2 show one command; an id of its own makes item 2's mark read.
  jm_item(menu, 2)->cmdid = 0x7ff0;
  for (const Case &k : cases) {
    s_heard.clear();
    const CircleMenuItems items = circlemenu_collect(menu, view, box);
    // The choice is made by command id, not by position, which is why items 1 and 2 must not share
    // one.
    circlemenu_choose(menu, jm_item(menu, k.item)->cmdid, view, box, items);
    EXPECT_EQ(s_heard, k.heard) << "item " << k.item;
  }
  EXPECT_FALSE(jm_getcheck(menu, 1));  // the item itself is left as it was
  s_heard.clear();
  circlemenu_choose(menu, 0x7fee, view, box, CircleMenuItems{});  // no such item
  EXPECT_TRUE(s_heard.empty());
  object_free(menu);
  // The toggle is listed once here although the menu held it twice, so it is freed once.
  for (t_jcommand *c : {toggle, quiet, plain}) object_free(c);
}

TEST_F(CircleMenuChoice, GeneratedListsGiveIndexTextAndItemData) {
  FilesMenu files(true);
  t_jm *menu = files.menu;
  t_jcommand *plain = files.plain;
  jm_checkitem(menu, 1, 1);
  const CircleMenuItems items = circlemenu_collect(menu, view, box);
  // The separator takes position 2, so the command with the generated list is item 3.
  const t_qor_int base = jm_item(menu, 3)->cmdid;
  // Three menu items give five rows, because the last one expands into three. A generated id is
  // the command's id, the row's index shifted left by 16 and a flag bit. The separator uses up
  // index 1, so "two" has index 2, adding 0x20000. The "!" of "!two" becomes the check mark and is
  // cut from the text.
  struct Row {
    CircleMenuEntry::Kind kind;
    t_qor_int id;
    const char *text;
    bool checked;
  } rows[] = {
      {CircleMenuEntry::Item, plain->id, "circletest_plain", true},
      {CircleMenuEntry::Separator, 0, "", false},
      {CircleMenuEntry::Item, base | CIRCLEMENU_GENERATED_ITEM, "one", false},
      {CircleMenuEntry::Separator, 0, "", false},
      {CircleMenuEntry::Item, base | (2 << 16) | CIRCLEMENU_GENERATED_ITEM, "two", true},
  };
  ASSERT_EQ(items.entries.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(items.entries[i].kind, rows[i].kind) << i;
    EXPECT_EQ(items.entries[i].id, rows[i].id) << i;
    EXPECT_EQ(items.entries[i].text, rows[i].text) << i;
    EXPECT_EQ(items.entries[i].checked, rows[i].checked) << i;
  }
  EXPECT_EQ(items.itemdata, s_listdata);
  t_object *stored = nullptr;
  // Collecting also leaves the box in the view under "menu".
  object_obex_lookup(view, gensym("menu"), &stored);
  EXPECT_EQ(stored, box);
  EXPECT_EQ(circlemenu_item_index(rows[4].id), 2);
  circlemenu_choose(menu, rows[4].id, view, box, items);
  // Unlike the "qor" commands, this choice is not followed by "optionsdirty".
  EXPECT_EQ(s_heard, (std::vector<std::string>{"pick 2 two"}));
}

// A highlighted generated row is previewed under its command's message; the
// preview ends when that row loses the highlight or the menu closes, not
// when another row does. A command's row shows the command's clue.
TEST_F(CircleMenuChoice, HighlightedRowsArePreviewedOrShowTheirClue) {
  FilesMenu files(false);
  const CircleMenuItems items = circlemenu_collect(files.menu, view, box);
  ASSERT_EQ(items.entries.size(), 4u);
  // Index 2 is skipped because it is the generated separator.
  const CircleMenuEntry &command_row = items.entries[0], &one = items.entries[1], &two = items.entries[3];
  CircleMenuPreview preview(view, box);
  // The steps share one preview, so order matters. Lighting "one" replaces "two", which makes the
  // late leave of "two" silent. Leaving "one" sends the end, a null text with index 0, and leaving
  // it again sends nothing. The last step leaves "two" lit so that there is a preview to end
  // below.
  struct Step {
    const CircleMenuEntry *row;
    bool lit;
    std::vector<std::string> heard;
  } steps[] = {
      {&two, true, {"track circletest_pick two 2"}},
      {&one, true, {"track circletest_pick one 0"}},
      {&two, false, {}},  // the row left after the next one lit: no end
      {&one, false, {"track circletest_pick - 0"}},
      {&one, false, {}},
      {&two, true, {"track circletest_pick two 2"}},
  };
  for (const Step &k : steps) {
    s_heard.clear();
    preview.highlight(*k.row, k.lit);
    EXPECT_EQ(s_heard, k.heard) << k.row->text << (k.lit ? " lit" : " left");
  }
  s_heard.clear();
  preview.end();
  preview.end();
  EXPECT_EQ(s_heard, (std::vector<std::string>{"track circletest_pick - 0"})) << "closing ends it once";
  // A command without clue text clears the clue; no preview is sent.
  jclue_writetext(-1, "Old", "old text");
  s_heard.clear();
  // The clue was filled with old text just before, so an empty clue afterwards shows that it was
  // cleared and not merely unset.
  preview.highlight(command_row, true);
  EXPECT_TRUE(s_heard.empty());
  EXPECT_STREQ(jclue_gettext(), "");
}

TEST_F(CircleMenuChoice, AMenuOfSeparatorsOffersNothing) {
  t_jm *menu = jm_new("Empty");
  jmenu_addseparator(menu);
  // Separators alone do not count as items, so a caller can tell that there is nothing to choose.
  EXPECT_FALSE(circlemenu_collect(menu, view, box).hasItems());
  // A null menu is accepted and gives the same answer as one without items.
  EXPECT_FALSE(circlemenu_collect(nullptr, view, box).hasItems());
  object_free(menu);
}
}  // namespace
