// The inspector box in a headless patcher: made from a box dictionary with
// its inspectees, it fills its data view by tab and search text and writes
// edits to every inspected object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/files/filetype.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "inspectee_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "projects/filekind.h"
#include "toolwindows/dataview_interface.h"
#include "toolwindows/jinspector.h"

namespace {

// Makes real inspector boxes inside a headless patcher and checks what they show and what they
// write to the objects they inspect. The fixture creates the patcher and two test objects, and
// inspector() describes a box in a dictionary and lets the patcher build it. Tests look rows up by
// attribute name in the box's rows table, then act on them through messages or direct jinspector
// calls. Results are read from the data view, from the inspected objects or from the patcher's
// controller. The patcher is freed before the objects, so they still exist while its boxes go
// away.
class InspectorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    p = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    a = make();
    b = make();
  }
  void TearDown() override {
    object_free(p);
    object_free(a);
    object_free(b);
  }
  // Returns null when no box could be made, so callers assert on the result before using it. The
  // order of objs matters, because rows read from the first object in the list.
  t_jinspector *inspector(std::vector<t_object *> objs) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("qorclass"), gensym("inspector"));
    std::vector<t_atom> atoms(objs.size());
    for (size_t i = 0; i < objs.size(); i++) atom_setobj(&atoms[i], objs[i]);
    dictionary_appendatoms(d, gensym("inspectees"), (t_qor_int)atoms.size(), atoms.data());
    t_object *box = newobject_fromdictionary(p, d);
    return box ? (t_jinspector *)box : nullptr;
  }
  // hashtab_lookup returns zero on success, hence the negation. The pointer is tested too, so a
  // key that holds null does not count as a row.
  static bool has_row(t_jinspector *x, const char *name) {
    t_object *r = nullptr;
    return !hashtab_lookup(x->rows, gensym(name), &r) && r;
  }
  t_object *p = nullptr, *a = nullptr, *b = nullptr;
};

}  // namespace

TEST_F(InspectorBoxTest, TabsAndSearchChooseTheShownRows) {
  t_jinspector *x = inspector({a, b});
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(objectlist_count(x->inspectees), 2);
  // The table keeps every row whatever the tab or search text, so its size is the number that the
  // view showing all rows must reach.
  t_qor_int rows = hashtab_getsize(x->rows);
  EXPECT_GT(rows, 3);
  EXPECT_FALSE(has_row(x, "solo"));  // unique: not for two objects
  // View 3 shows every row, view 0 the basic ones, and an index with no view, such as 9 below,
  // leaves the data view empty.
  jinspector_selectview(x, 3);
  EXPECT_EQ(jdataview_getnumrows(x->dv), rows);
  ASSERT_EQ(jdataview_numsections(x->dv), 2);  // the first section, and one for the class's category
  // Sections count from 0, so index 1 is the second section, the one named after the objects'
  // class.
  EXPECT_STREQ(jdataview_section_getname(x->dv, jdataview_getnthsection(x->dv, 1))->s_name, "oltest_a");
  t_object *tab = nullptr;
  hashtab_lookup(objectlist_classtabs(), gensym("oltest_a"), &tab);
  // The table stores a symbol where an object pointer is expected, hence the cast. Symbols with
  // the same text are one pointer, so comparing addresses is enough.
  EXPECT_EQ((t_symbol *)tab, jinspector_alltabname());
  EXPECT_STREQ(jinspector_alltabname()->s_name, "All \xE2\x96\xBC");

  // Setting the field alone changes nothing on screen; the rows are filtered when a view is
  // selected again.
  x->searchtext = gensym("LEV");  // upper case finds "level"
  jinspector_selectview(x, 3);
  EXPECT_EQ(jdataview_getnumrows(x->dv), 1);
  x->searchtext = gensym("");
  jinspector_selectview(x, 0);
  EXPECT_EQ(jdataview_getnumrows(x->dv), 5);  // no basic rows: five visited by name
  jinspector_selectview(x, 9);
  EXPECT_EQ(jdataview_getnumrows(x->dv), 0);
}

TEST_F(InspectorBoxTest, EditsReachEveryObjectAndFreedObjectsLeaveTheList) {
  t_jinspector *x = inspector({a, b});
  ASSERT_NE(x, nullptr);
  t_object *row = nullptr;
  hashtab_lookup(x->rows, gensym("level"), &row);
  ASSERT_NE(row, nullptr);
  t_atom v;
  atom_setlong(&v, 42);
  // An edit is a begin, one or more sets, and an end. The editing field must be back at 0
  // afterwards, so a begin without its end would leave the box in an edit.
  object_method(x, gensym("value_beginchange"), gensym("value"), row);
  // Message arguments travel as pointer-sized values, so the atom count of 1 is widened and cast
  // before the call.
  object_method(x, gensym("value_setvalue"), gensym("value"), row, (void *)(intptr_t)1, &v);
  object_method(x, gensym("value_endchange"), gensym("value"), row);
  EXPECT_EQ(object_attr_getlong(a, gensym("level")), 42);
  EXPECT_EQ(object_attr_getlong(b, gensym("level")), 42);
  EXPECT_EQ(x->editing, 0);

  jinspector_attr_deleted(x, gensym("gain"));  // retired, still alive for the data view
  EXPECT_FALSE(has_row(x, "gain"));
  // Only the notification is sent; the object itself stays alive until TearDown frees it.
  object_notify(a, gensym("free"), nullptr);  // the first goes: rows read the next one
  EXPECT_EQ(objectlist_count(x->inspectees), 1);
  EXPECT_FALSE(objectlist_contains(x->inspectees, a));
  // The row found before the change is kept and only its attribute pointer is moved to the
  // remaining object.
  EXPECT_EQ(((t_attreditor *)row)->attr, object_attr_get(b, gensym("level")));
}

TEST(InspectorBox, ADictionaryWithoutInspecteesMakesNoBox) {
  jpatcher_api_init();
  t_object *p = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *box = newobject_sprintf(p, "@qorclass inspector @patching_rect 0 0 200 200");
  // Either outcome passes: no box at all, or a box of some other class put in its place.
  EXPECT_TRUE(!box || object_classname(box) != gensym("inspector"));
  object_free(p);
}

TEST_F(InspectorBoxTest, ValueCellEditorsFollowTheEditorKind) {
  t_jinspector *x = inspector({a});
  ASSERT_NE(x, nullptr);
  // The expected editor kind and option bits for each attribute. An options value of -1 equals the
  // starting value set in the loop, which is what remains when the call writes no options.
  struct Case {
    const char *name;
    t_qor_int kind, options;
  } cases[] = {
      {"level", 2, 512}, {"gain", 2, 256}, {"fontsize", 2, 2048}, {"colour", 4, -1},
      {"mode", 5, 8},    {"idx", 5, 9},    {"pair", 2, -1},
  };
  for (auto &c : cases) {
    t_object *row = nullptr;
    hashtab_lookup(x->rows, gensym(c.name), &row);
    ASSERT_NE(row, nullptr) << c.name;
    t_qor_int kind = -1, options = -1;
    object_method(x, gensym("value_rowcomponent"), gensym("value"), row, &kind, &options);
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(options, c.options) << c.name;
  }
  t_object *row = nullptr;
  hashtab_lookup(x->rows, gensym("level"), &row);
  // The row is not rebuilt after this, so the disabled state must be read from the object when the
  // cell's editor is requested.
  object_attr_setdisabled(a, gensym("level"), 1);
  t_qor_int kind = 0, options = 0;
  jinspector_value_rowcomponent(x, gensym("value"), (t_attreditor *)row, &kind, &options);
  // The usual 512 for level stays, with 4096 added for the disabled attribute, 4608 in all.
  EXPECT_EQ(options, 512 | 4096);
}

TEST_F(InspectorBoxTest, ToolsRevertAndManageInstanceAttributes) {
  // Must come before the inspector is made: revert goes back to the value the attribute had then,
  // so the later 8 returns to 3.
  object_attr_setlong(a, gensym("level"), 3);
  t_jinspector *x = inspector({a});
  ASSERT_NE(x, nullptr);
  t_object *level = nullptr;
  hashtab_lookup(x->rows, gensym("level"), &level);
  object_attr_setlong(a, gensym("level"), 8);
  jinspector_tool_revert(x, gensym("tool"), (t_attreditor *)level);
  EXPECT_EQ(object_attr_getlong(a, gensym("level")), 3);

  // No row is needed to add an attribute. The call returns the new row, which the rest of the test
  // renames and then removes.
  t_attreditor *added = jinspector_tool_addinstance(x, gensym("tool"), nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->name->s_name, "untitled_attr_1");
  EXPECT_TRUE(object_attr_instanceattr(a, added->name));
  t_qor_int kind = 0, options = 0;
  jinspector_name_rowcomponent(x, gensym("name"), added, &kind, &options);
  EXPECT_EQ(kind, 2);  // a user attribute's name is editable

  t_atom same;
  atom_setsym(&same, gensym("untitled_attr_1"));
  jinspector_name_setvalue(x, gensym("name"), added, 1, &same);  // unchanged: nothing
  EXPECT_TRUE(has_row(x, "untitled_attr_1"));
  t_atom renamed;
  atom_setsym(&renamed, gensym("mine"));
  // A rename replaces the attribute on the object: the old name is gone from both the rows and the
  // object. The row pointer stays valid and is used again below.
  jinspector_name_setvalue(x, gensym("name"), added, 1, &renamed);
  EXPECT_FALSE(has_row(x, "untitled_attr_1"));
  EXPECT_TRUE(has_row(x, "mine"));
  EXPECT_EQ(object_attr_get(a, gensym("untitled_attr_1")), nullptr);
  EXPECT_TRUE(object_attr_instanceattr(a, gensym("mine")));

  // Level belongs to the class and not to this one object, so the call must leave its row in
  // place.
  jinspector_tool_removeinstance(x, gensym("tool"), (t_attreditor *)level);  // not an instance attribute
  EXPECT_TRUE(has_row(x, "level"));
  jinspector_tool_removeinstance(x, gensym("tool"), added);
  EXPECT_FALSE(has_row(x, "mine"));
  EXPECT_EQ(object_attr_get(a, gensym("mine")), nullptr);
}

TEST_F(InspectorBoxTest, HintsNameTheLabelAndSayWhenNoDescriptionExists) {
  t_jinspector *x = inspector({a});
  ASSERT_NE(x, nullptr);
  t_object *row = nullptr;
  hashtab_lookup(x->rows, gensym("colour"), &row);
  const char *headline = nullptr, *text = nullptr;
  // Reference starts at 5 so that the 0 expected below shows the call really wrote it.
  char reference = 5, style = 0;
  object_method(x, gensym("cell_clue"), gensym("value"), row, &headline, &text, &reference, &style);
  EXPECT_STREQ(headline, "Colour");
  EXPECT_STREQ(text, "No reference description available");
  EXPECT_EQ(reference, 0);
  // With this set, the same call returns names instead of readable text: the class name as
  // headline, the attribute name as text, and reference 1.
  x->cluelookupattr = 1;
  jinspector_cell_clue(x, gensym("value"), (t_attreditor *)row, &headline, &text, &reference, &style);
  EXPECT_STREQ(headline, "inspector");
  EXPECT_STREQ(text, "colour");
  EXPECT_EQ(reference, 1);

  const char *classname = nullptr, *name = nullptr;
  jinspector_columnheaderclue(x, jdataview_getnamedcolumn(x->dv, gensym("attrname")), 0, &classname, &name, &reference);
  // The name handed back for a column header is the column's own name with "header" added.
  EXPECT_STREQ(name, "attrnameheader");
  t_qor_int count = 0;
  t_atom *objects = nullptr;
  jinspector_getfonttarget(x, &count, &objects, nullptr);
  // An assertion that stops the test, because the next line reads the first atom and the array
  // would still be null if nothing was found.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(atom_getobj(objects), a);
  // The array of targets is allocated by the call and belongs to the caller.
  sysmem_freeptr(objects);
}

TEST_F(InspectorBoxTest, EditingAPatcherOpensItsOwnTransactionAndAnObjectNone) {
  t_jinspector *x = inspector({p});
  ASSERT_NE(x, nullptr);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(p);
  ASSERT_NE(c, nullptr);
  // A null row is enough here, because the transaction depends on what is inspected and not on the
  // row being edited.
  jinspector_value_beginchange(x, gensym("value"), nullptr);
  EXPECT_NE(jpatchercontroller_toptransaction(c), nullptr);
  jinspector_value_endchange(x, gensym("value"), nullptr);
  EXPECT_EQ(jpatchercontroller_toptransaction(c), nullptr);

  // The second inspector lives in the same patcher but inspects a plain object, so an edit raises
  // its editing count while the patcher's controller gets no transaction.
  t_jinspector *y = inspector({a});
  ASSERT_NE(y, nullptr);
  jinspector_value_beginchange(y, gensym("value"), nullptr);
  EXPECT_EQ(y->editing, 1);
  EXPECT_EQ(jpatchercontroller_toptransaction(c), nullptr);
  jinspector_value_endchange(y, gensym("value"), nullptr);
  EXPECT_EQ(y->editing, 0);
}

TEST_F(InspectorBoxTest, AFileChooserOfAFileKindOffersThatKindsTypes) {
  // Two types are added under one kind name, and the chooser must offer both in the order they
  // were added.
  filekind_add(gensym("inspectorsound"), gensym(".snd1"), gensym("SND1"), nullptr);
  filekind_add(gensym("inspectorsound"), gensym(".snd2"), gensym("SND2"), nullptr);
  t_jinspector *x = inspector({a});
  ASSERT_NE(x, nullptr);
  t_object *found = nullptr;
  hashtab_lookup(x->rows, gensym("level"), &found);
  ASSERT_NE(found, nullptr);
  auto *row = (t_attreditor *)found;
  // A kind that was added gives its types, filefolder gives the single type "fold", and an unknown
  // kind gives an empty list and no error.
  struct Case {
    const char *filetype;
    std::vector<std::string> types;
  } cases[] = {
      {"inspectorsound", {"SND1", "SND2"}},
      {"filefolder", {"fold"}},
      {"nosuchkind", {}},
      {"", {}},
  };
  // The test writes the row's file type directly, so the original is kept and put back before the
  // row is torn down.
  t_symbol *was = row->filetype;
  for (auto &c : cases) {
    row->filetype = gensym(c.filetype);
    // If the call left count at -1, the loop below would not run and names would stay empty, just
    // as for a count of 0.
    t_qor_int count = -1;
    t_qor_uint *types = nullptr;
    char owned = 0;
    jinspector_getcellfiletypes(x, gensym("value"), row, &count, &types, &owned);
    std::vector<std::string> names;
    for (t_qor_int i = 0; i < count; i++) {
      // Four characters of a type code plus the terminating zero.
      char text[5];
      fileformat_typetostring(types[i], text);
      names.push_back(text);
    }
    EXPECT_EQ(names, c.types) << c.filetype;
    // The owned flag says whether the array was allocated for the caller; when it is not set, the
    // pointer must not be freed.
    if (owned && types) sysmem_freeptr(types);
  }
  row->filetype = was;
}

namespace {

// A file-level record, because the font panel hook is a plain function pointer with no argument to
// carry test state.
struct FontPanelHeard {
  int calls = 0;
  std::vector<t_object *> targets;
};
FontPanelHeard s_fontpanel_heard;

// The call count grows across calls while the targets are replaced each time, so they describe the
// latest call only.
void record_fontpanel(t_qor_int count, t_atom *targets, t_object *, t_qor_int) {
  s_fontpanel_heard.calls++;
  s_fontpanel_heard.targets.clear();
  for (t_qor_int i = 0; i < count; i++) s_fontpanel_heard.targets.push_back((t_object *)atom_getobj(targets + i));
}

}  // namespace

TEST_F(InspectorBoxTest, AFontChangeOfAnInspectedObjectTellsTheFontPanelItsTargets) {
  t_jinspector *x = inspector({a, b});
  ASSERT_NE(x, nullptr);
  // The record outlives any one test, so it is cleared before the hook is set.
  s_fontpanel_heard = {};
  jdataview_setfontpanelcall(record_fontpanel);
  object_attr_setlong(a, gensym("level"), 4);  // not a font attribute
  EXPECT_EQ(s_fontpanel_heard.calls, 0);
  object_attr_setfloat(a, gensym("fontsize"), 14);
  EXPECT_EQ(s_fontpanel_heard.calls, 1);
  // The panel hears about every inspected object in list order, although only the first one's font
  // size changed.
  EXPECT_EQ(s_fontpanel_heard.targets, (std::vector<t_object *>{a, b}));
  // The hook is shared by all data views, so it is removed before other tests change fonts.
  jdataview_setfontpanelcall(nullptr);
}

TEST_F(InspectorBoxTest, TheBoxTakesItsContainersSizeLessItsOrigin) {
  t_jinspector *x = inspector({a});
  ASSERT_NE(x, nullptr);
  t_rect at{10, 20, 100, 100};
  jbox_set_patching_rect((t_object *)x, &at);
  // Both directions are switched on, so the width and the height each follow the container.
  jdataview_setautosizeright(x->dv, 1);
  jdataview_setautosizebottom(x->dv, 1);
  double w = 0, h = 0;
  EXPECT_EQ(jdataview_containersize(x->dv, (t_object *)x, 500, 400, &w, &h), 1);
  // The container's 500 less the box's left edge at 10 gives 490, and 400 less the top at 20 gives
  // 380. The same size must also end up in the box's patching rectangle, which is read back below.
  EXPECT_EQ(w, 490);
  EXPECT_EQ(h, 380);
  t_rect now{};
  jbox_get_patching_rect((t_object *)x, &now);
  EXPECT_EQ(now.width, 490);
  EXPECT_EQ(now.height, 380);
}
