// Attribute rows of an inspector over the test classes: revert values, the
// cell answers the data view reads and the enablers of the window commands.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"
#include "inspectee_fixture.h"
#include "toolwindows/jinspector.h"

namespace {

// Builds an inspector by hand around two test objects and checks its rows' revert values, the
// answers given to the data view and the command enablers. The list `one` holds only a and is what
// the inspector inspects; `two` holds a and b, for rows over several objects. row() makes a row
// for a named attribute, select() puts it into the view's selection, and enabled() asks the
// controller, whose answer can depend on that selection. SetUp needs the base fixture first, since
// it supplies dv, and TearDown frees the rows before the objects they describe.
class AttrEditorTest : public DataViewTest {
 protected:
  void SetUp() override {
    DataViewTest::SetUp();
    a = make();
    b = make();
    // Cleared memory leaves the fields not set here at zero, so a test turns on only what it
    // needs, such as showsaveable.
    inspector = (t_jinspector *)sysmem_newptrclear(sizeof(t_jinspector));
    inspector->rows = hashtab_new(0);
    inspector->dv = dv;
    inspector->brgba = {1, 1, 1, 1};
    inspector->frgba = {0.95, 0.95, 0.95, 1};
    one = objectlist_new(1, &a);
    t_object *ab[] = {a, b};
    two = objectlist_new(2, ab);
    inspector->inspectees = one;
    shown = view();
    controller.inspector = inspector;
  }
  void TearDown() override {
    hashtab_free(inspector->rows);  // frees the rows
    sysmem_freeptr(inspector);
    object_free(one);
    object_free(two);
    object_free(a);
    object_free(b);
    DataViewTest::TearDown();
  }
  // The inspector's table holds the row and TearDown frees it there, so callers must not free the
  // result.
  t_attreditor *row(const char *name, t_objectlist *list = nullptr) {
    return attreditor_new(inspector, list ? list : one, gensym(name), 1, 0);
  }
  void select(t_attreditor *r) { shown->selection = {r}; }
  t_qor_int enabled(const char *command) { return inspectorcontroller_enabler(&controller, gensym(command)); }

  t_object *a = nullptr, *b = nullptr;
  t_jinspector *inspector = nullptr;
  t_objectlist *one = nullptr, *two = nullptr;
  RecordingView *shown = nullptr;
  t_inspectorcontroller controller = {};
};

}  // namespace

TEST_F(AttrEditorTest, RowsKeepARevertValueOnlyForOneObject) {
  // Set before the row is made, so 3 becomes the revert value and the later 4 counts as a change.
  object_attr_setlong(a, gensym("level"), 3);
  t_attreditor *single = row("level");
  EXPECT_EQ(single->revertcount, 1);
  EXPECT_EQ(attreditor_changed(single), 0);
  t_object *found = nullptr;
  hashtab_lookup(inspector->rows, gensym("level"), &found);
  EXPECT_EQ(found, (t_object *)single);
  object_attr_setlong(a, gensym("level"), 4);
  EXPECT_EQ(attreditor_changed(single), 1);

  t_attreditor *several = attreditor_new(inspector, two, gensym("gain"), 1, 0);
  EXPECT_EQ(several->revertcount, 0);
  jinspector_value_beginchange(inspector, gensym("value"), several);  // no capture for two objects
  EXPECT_EQ(several->revertcount, 0);
  // Editing is marked as begun even though no revert value was captured.
  EXPECT_EQ(inspector->editing, 1);
  EXPECT_STREQ(several->dragrole->s_name, "attribute");
  EXPECT_STREQ(attreditor_category(several)->s_name, "oltest_a");

  t_object *held = nullptr;
  object_method(single, gensym("getfirstobject"), &held);
  EXPECT_EQ(held, a);
  // Starts at 5 so that the 0 below shows that the method wrote its answer.
  t_qor_int flag = 5;
  object_method(single, gensym("sendboxattr"), &flag);  // not an object box
  EXPECT_EQ(flag, 0);
}

TEST_F(AttrEditorTest, RevertFollowsChangesAndFreezeFollowsFrozenEntries) {
  object_attr_setlong(a, gensym("level"), 3);
  t_attreditor *r = row("level");
  select(r);
  EXPECT_EQ(enabled("revert"), 0);  // the value is the revert value
  object_attr_setlong(a, gensym("level"), 9);
  EXPECT_EQ(enabled("revert"), 1);
  EXPECT_EQ(enabled("freeze"), 1);
  EXPECT_EQ(enabled("unfreeze"), 0);
  // Freezing takes the current value, 9, so setfrozen has nothing to do until the value becomes
  // 10.
  object_attr_freeze(a, gensym("level"), 1);
  EXPECT_EQ(enabled("freeze"), 0);
  EXPECT_EQ(enabled("unfreeze"), 1);
  EXPECT_EQ(enabled("setfrozen"), 0);
  object_attr_setlong(a, gensym("level"), 10);
  EXPECT_EQ(enabled("setfrozen"), 1);

  // withrow is the answer while the "level" row is selected, without the one after the selection
  // is cleared. Only addattr and attr_reveal work with no row.
  struct Case {
    const char *command;
    t_qor_int withrow, without;
  } cases[] = {
      {"addattr", 1, 1},          {"attr_reveal", 1, 1}, {"copyattribute", 1, 0}, {"attr_ref", 1, 0},
      {"makeselectedattr", 1, 0}, {"removeattr", 0, 0},  {"cut", 0, 0},           {"setdefault", 0, 0},
  };
  for (auto &c : cases) EXPECT_EQ(enabled(c.command), c.withrow) << c.command;
  shown->selection.clear();
  for (auto &c : cases) EXPECT_EQ(enabled(c.command), c.without) << c.command;
  // With no inspector even addattr, which needs no row, is off.
  controller.inspector = nullptr;
  EXPECT_EQ(enabled("addattr"), 0);
}

TEST_F(AttrEditorTest, MenusCopyWithinTheRoomGivenAndShortEnablersLeaveTheRestOn) {
  t_attreditor *mode = row("mode");
  object_attr_setsym(a, gensym("mode"), gensym("b"));
  t_atom items[8];
  // count goes in as the room in items and comes out as the number copied. current starts at -2
  // because -1 is a real answer, for a value that the menu does not list.
  t_qor_int count = 8, current = -2;
  char *on = nullptr;
  jinspector_getcellmenu(inspector, gensym("value"), mode, &count, items, &on, &current);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(current, 1);
  ASSERT_NE(on, nullptr);
  // The first byte is zero, so the length is given explicitly; read as a C string it would be
  // empty.
  EXPECT_EQ(std::string(on, 3), std::string("\0\1\1", 3));  // two listed, the third enabled
  // The array of flags belongs to the caller once the call returns.
  sysmem_freeptr(on);

  count = 2;  // room for two items only
  jinspector_getcellmenu(inspector, gensym("value"), mode, &count, items, nullptr, nullptr);
  EXPECT_EQ(count, 2);

  object_attr_setlong(a, gensym("idx"), 3);
  count = 8;
  jinspector_getcellmenu(inspector, gensym("value"), row("idx"), &count, items, &on, &current);
  EXPECT_EQ(current, 3);
  // The variable still held the freed pointer, so null shows that the call writes it even when
  // there are no flags to give.
  EXPECT_EQ(on, nullptr);
  object_attr_setsym(a, gensym("mode"), gensym("q"));
  jinspector_getcellmenu(inspector, gensym("value"), mode, &count, items, nullptr, &current);
  EXPECT_EQ(current, -1);

  // Both numbers must come back untouched from the name column, which has no menu.
  count = 8;
  current = 7;
  jinspector_getcellmenu(inspector, gensym("name"), mode, &count, items, nullptr, &current);  // other columns
  EXPECT_EQ(count, 8);
  EXPECT_EQ(current, 7);
}

TEST_F(AttrEditorTest, NameColoursStylesAndDescriptions) {
  t_attreditor *r = row("colour");
  t_jrgba c = {0, 0, 0, 0};
  EXPECT_EQ(jinspector_name_textcolor(inspector, gensym("name"), r, &c), 0);
  object_attr_freeze(a, gensym("colour"), 1);
  EXPECT_NE(jinspector_name_textcolor(inspector, gensym("name"), r, &c), 0);
  EXPECT_NEAR(c.blue, 0.6157, 1e-4);
  object_attr_setdisabled(a, gensym("colour"), 1);  // grey wins over frozen
  jinspector_name_textcolor(inspector, gensym("name"), r, &c);
  EXPECT_DOUBLE_EQ(c.red, 0.6);

  char text[512];
  jinspector_getcelldescription(inspector, gensym("value"), r, text);
  EXPECT_STREQ(text, "Colour");
  std::string longlabel(700, 'x');
  object_attr_addattr_parse(a, "gain", "label", gensym("symbol"), 0, longlabel.c_str());
  jinspector_getcelldescription(inspector, gensym("value"), row("gain"), text);
  // The 700 characters are cut to fit 512 bytes: 511 and the ending null. The call is not told the
  // buffer's size, so a caller has to provide that much.
  EXPECT_EQ(strlen(text), 511u);

  t_qor_int style = 0;
  inspector->showsaveable = 1;
  jinspector_name_textstyle(inspector, gensym("name"), row("level"), &style);
  EXPECT_EQ(style, 2);  // not saved with the object
  // Starts at 9 so that the 0 below must have been written by the call.
  t_qor_int kind = 9, options = 0;
  jinspector_name_rowcomponent(inspector, gensym("name"), row("level"), &kind, &options);
  EXPECT_EQ(kind, 0);
  t_jrgba odd, even;
  jinspector_getcellcolor(inspector, gensym("name"), r, 1, &odd);
  jinspector_getcellcolor(inspector, gensym("name"), r, 0, &even);
  // Odd rows take frgba and even rows brgba, which SetUp gave different red parts to tell them
  // apart.
  EXPECT_DOUBLE_EQ(odd.red, 0.95);
  EXPECT_DOUBLE_EQ(even.red, 1.0);
}
