// The parameters window's table box: cell texts, values, editability,
// colours and menus per record type, and edits through the set-value messages.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_types.h"
#include "param_fixture.h"
#include "param_loaded.h"
#include "parameter/param_hub_windata.h"
#include "toolwindows/jdataview.h"

namespace {

using param_loaded::Loaded;
using param_loaded::tester;

// One loaded record for each of the types Float, Enum, Blob and File, with a table box to query
// about them.
struct Table : Loaded {
  // Null when the patcher failed to load, so the tests assert it before sending any message.
  t_object *box;
  Table()
      : Loaded({tester("obj-1", "\"parameter_longname\":\"f\",\"parameter_shortname\":\"fs\","
                                "\"parameter_mmax\":127.0,\"parameter_unitstyle\":4,\"parameter_modmode\":4"),
                tester("obj-2", "\"parameter_longname\":\"e\",\"parameter_type\":2,\"parameter_invisible\":1,"
                                "\"parameter_enum\":[\"a\",\"b\"]"),
                tester("obj-3", "\"parameter_longname\":\"b\",\"parameter_type\":3"),
                tester("obj-4", "\"parameter_longname\":\"file\",\"parameter_type\":4")}) {
    box = p ? newobject_sprintf((t_object *)p, "@qorclass param_hub_windata @patching_rect 0. 0. 400. 300.")
            : nullptr;
  }
  std::string text(const char *id, const char *col) {
    // A marker: a cell that is truly empty must be written as "", not left alone.
    char buf[256] = "untouched";
    // The size is cast to pointer width because it travels through an untyped message call.
    object_method(box, gensym("getcelltext"), gensym(col), record(id), buf, (void *)(intptr_t)sizeof buf);
    return buf;
  }
  std::string value(const char *id, const char *col) {
    t_atom atoms[8];
    // Goes in as the room in atoms and comes back as the number filled in.
    t_qor_int n = 8;
    object_method(box, gensym("getcellvalue"), gensym(col), record(id), &n, atoms);
    return param_fixture::atoms_text(std::vector<t_atom>(atoms, atoms + n));
  }
  bool editable(const char *id, const char *col) {
    // The answer arrives as a pointer-sized result, where null means no.
    return object_method(box, gensym("getcelleditable"), gensym(col), record(id)) != nullptr;
  }
  bool grey(const char *id, const char *col) {
    // Starts as opaque black, so a cell that leaves the colour alone does not count as grey.
    t_jrgba c = {0, 0, 0, 1};
    object_method(box, gensym("getcelltextcolor"), gensym(col), record(id), &c);
    return c.red == 0.5 && c.green == 0.5 && c.blue == 0.5;
  }
  // Renders a menu as one line: a bar between items, a minus before a disabled one, and the
  // current index after the @.
  std::string menu(const char *id, const char *col) {
    t_atom items[16];
    // -2 is no valid answer, so it shows up if the method never sets the index; -1 stands for no
    // current item.
    t_qor_int n = 16, current = -2;
    // May stay null, which is read as no item being disabled.
    char *enabled = nullptr;
    object_method(box, gensym("getcellmenu"), gensym(col), record(id), &n, items, &enabled, &current);
    std::string out;
    for (t_qor_int i = 0; i < n; i++)
      out += std::string(i ? "|" : "") + (enabled && !enabled[i] ? "-" : "") + atom_getsym(items + i)->s_name;
    // The array of flags belongs to the caller.
    if (enabled) sysmem_freeptr(enabled);
    return out + " @" + std::to_string(current);
  }
};

// Choice columns give their label both as text and as a symbol, while the range gives real atoms:
// "0. 127." against two floats, or one symbol for each enum item. A column that does not apply
// gives empty text and no atoms. The Blob's short name was never set and reads as its long name;
// the File record's stays empty.
TEST(ParamWindowCells, TextsAndValuesPerType) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  struct Case {
    const char *id, *col, *text, *value;
  } cases[] = {
      {"obj-1", "parameter_longname", "f", "Sf"},
      {"obj-1", "parameter_type", "Float", "SFloat"},
      {"obj-1", "parameter_unitstyle", "Loudness (Decibels)", "SLoudness (Decibels)"},
      {"obj-1", "parameter_modmode", "Absolute", "SAbsolute"},
      {"obj-1", "parameter_invisible", "Automated and Stored", "SAutomated and Stored"},
      {"obj-1", "parameter_range", "0. 127.", "F0 F127"},
      {"obj-2", "parameter_type", "Enum", "SEnum"},
      {"obj-2", "parameter_invisible", "Stored Only", "SStored Only"},
      {"obj-2", "parameter_range", "a b", "Sa Sb"},
      {"obj-3", "parameter_type", "Blob", "SBlob"},
      {"obj-3", "parameter_shortname", "b", "Sb"},
      {"obj-3", "parameter_range", "", ""},
      {"obj-3", "parameter_mval", "empty", "Sempty"},
      {"obj-4", "parameter_type", "File", "SFile"},
      {"obj-4", "parameter_longname", "file", "Sfile"},
      {"obj-4", "parameter_shortname", "", ""},
      {"obj-4", "parameter_exponent", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(t.text(c.id, c.col), c.text) << c.id << " " << c.col;
    EXPECT_EQ(t.value(c.id, c.col), c.value) << c.id << " " << c.col;
  }
}

TEST(ParamWindowCells, ABlobDictionaryCountsItsEntries) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  t_dictionary *d = dictionary_new();
  // Three keys, which the cell must count instead of showing their contents.
  for (const char *k : {"x", "y", "z"}) dictionary_appendlong(d, gensym(k), 1);
  t_atom a;
  atom_setobj(&a, d);
  object_attr_setvalueof(t.record("obj-3"), gensym("parameter_mval"), 1, &a);
  EXPECT_EQ(t.text("obj-3", "parameter_mval"), "3 entries");
  EXPECT_EQ(t.value("obj-3", "parameter_mval"), "S3 entries");
  // The test made the dictionary and frees it once both readings are done.
  object_free(d);
}

TEST(ParamWindowCells, EditabilityAndColoursFollowTypeAndReadOnly) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  struct Case {
    const char *id, *col;
    bool editable, grey;
  } cases[] = {
      {"obj-1", "parameter_exponent", true, false},  {"obj-1", "parameter_mval", true, false},
      {"obj-4", "parameter_mval", true, false},      {"obj-4", "parameter_exponent", false, true},
      {"obj-4", "parameter_longname", true, false},  {"obj-3", "parameter_invisible", true, false},
      {"obj-3", "parameter_range", false, true},     {"obj-3", "parameter_order", true, false},
  };
  // In this table grey is exactly the opposite of editable; the colour tells the user what can be
  // changed.
  for (const Case &c : cases) {
    EXPECT_EQ(t.editable(c.id, c.col), c.editable) << c.id << " " << c.col;
    EXPECT_EQ(t.grey(c.id, c.col), c.grey) << c.id << " " << c.col;
  }
  // A read-only record keeps only its names and order editable, and greys the rest.
  t.record("obj-1")->readonly = 1;
  EXPECT_TRUE(t.editable("obj-1", "parameter_longname"));
  EXPECT_TRUE(t.editable("obj-1", "parameter_order"));
  EXPECT_FALSE(t.editable("obj-1", "parameter_mval"));
  EXPECT_FALSE(t.editable("obj-1", "parameter_exponent"));
  EXPECT_TRUE(t.grey("obj-1", "parameter_mval"));
  EXPECT_FALSE(t.grey("obj-1", "parameter_shortname"));
  // Read-only also disables "Update Initial Value", which is enabled for the same record
  // otherwise.
  EXPECT_EQ(t.menu("obj-1", "tool"), "Reveal in Patcher|--|-Set to Initial Value|-Update Initial Value @-1");
  // Cleared again so that the colour below comes from linked names alone.
  t.record("obj-1")->readonly = 0;
  t.record("obj-1")->linknames = 1;
  t_jrgba c = {0, 0, 0, 1};
  // Asked for directly, because grey() could only tell that the colour is not grey.
  object_method(t.box, gensym("getcelltextcolor"), gensym("parameter_longname"), t.record("obj-1"), &c);
  EXPECT_DOUBLE_EQ(c.blue, 0.5);
  EXPECT_DOUBLE_EQ(c.red, 0.2);
}

TEST(ParamWindowCells, MenusEnableByType) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  EXPECT_EQ(t.menu("obj-1", "parameter_modmode"), "None|Unipolar|Bipolar|Additive|Absolute @4");
  // The menu offers what the setter would keep: an enum record turns mode 1 into none, so that
  // item is disabled.
  EXPECT_EQ(t.menu("obj-2", "parameter_modmode"), "None|-Unipolar|-Bipolar|-Additive|Absolute @0");
  // No visibility was set for this Blob, yet item 1 is current, because Blobs read 0 as 1.
  EXPECT_EQ(t.menu("obj-3", "parameter_invisible"), "-Automated and Stored|Stored Only|Hidden @1");
  // The tool column is a list of commands, so it has no current item.
  EXPECT_EQ(t.menu("obj-1", "tool"), "Reveal in Patcher|--|-Set to Initial Value|Update Initial Value @-1");
  const std::string units = t.menu("obj-1", "parameter_unitstyle");
  // Checks just the start and the end of the long list; the current index 4 is the style stored in
  // the record.
  EXPECT_EQ(units.substr(0, 15), "Integer|Floatin");
  EXPECT_NE(units.find("Native (Type-based) @4"), std::string::npos);
}

TEST(ParamWindowEdits, SetValueMessagesConvertTheirAtoms) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  t_param_object *r = t.record("obj-1");
  // The message name alone picks the setting here, so the column is a dummy. The size is taken
  // from the vector, which may be empty.
  auto set = [&](const char *msg, std::vector<t_atom> atoms) {
    object_method(t.box, gensym(msg), gensym("x"), r, (void *)(intptr_t)atoms.size(), atoms.data());
  };
  t_atom a;
  atom_setsym(&a, gensym("Percent"));
  set("unitstyle_setvalue", {a});
  EXPECT_EQ(r->unitstyle, PARAM_UNIT_PERCENT);
  atom_setsym(&a, gensym("No such style"));
  set("unitstyle_setvalue", {a});
  // A label that matches no style falls back to Native and does not keep the earlier Percent.
  EXPECT_EQ(r->unitstyle, PARAM_UNIT_NATIVE);
  set("modmode_setvalue", {});
  // No atoms reset the mode from the loaded Absolute to None.
  EXPECT_EQ(r->modmode, PARAM_MOD_NONE);
  atom_setfloat(&a, 2.5);
  set("exponent_setvalue", {a});
  EXPECT_DOUBLE_EQ(r->exponent, 2.5);
  atom_setlong(&a, 7);
  set("order_setvalue", {a});
  EXPECT_EQ(r->order, 7);
  atom_setsym(&a, gensym("Hz"));
  set("units_setvalue", {a});
  EXPECT_STREQ(r->units->s_name, "Hz");
  // "Update Initial Value" first turns the initial value on.
  EXPECT_EQ(r->initial_enable, 0);
  // The index in the tool menu, counting from 0 and including the separator: "Update Initial
  // Value" is item 3.
  atom_setlong(&a, 3);
  set("tool_setvalue", {a});
  EXPECT_EQ(r->initial_enable, 1);
}

}  // namespace

namespace {

TEST(ParamWindowNotices, RowsFollowTheHubAndTheOrderSortKeepsItsDirection) {
  Table t;
  ASSERT_NE(t.box, nullptr);
  auto *dv = (t_jdataview *)param_hub_windata_dataview(t.box);
  ASSERT_NE(dv, nullptr);
  t_param_object *records[] = {t.record("obj-1"), t.record("obj-2"), t.record("obj-3"), t.record("obj-4")};
  // Rows are added by hand first; attaching to the hub afterwards lets its notices reach the box.
  param_hub_windata_addrows(t.box, 4, records);
  object_attach_byptr_register(t.box, t.hub(), gensym("nobox"));
  EXPECT_EQ(jdataview_getnumrows(dv), 4);
  // The hub's notices take a row away and bring it back.
  object_notify(t.hub(), gensym("param_remove"), t.record("obj-2"));
  EXPECT_EQ(jdataview_getnumrows(dv), 3);
  object_notify(t.hub(), gensym("param_add"), t.record("obj-2"));
  EXPECT_EQ(jdataview_getnumrows(dv), 4);
  t_jdataview_section *section = nullptr;
  // Checks that the returned row is the same record and not merely that the count is right: a
  // negative id would mean it is absent.
  EXPECT_GE(jdataview_row2id(dv, t.record("obj-2"), &section), 0);
  // By order, then name; a backward sort turns the answer round.
  t_param_object *f = t.record("obj-1"), *b = t.record("obj-3");
  // The second field is the direction: 1 for forward, 0 for backward.
  t_jdataview_sortrecord forward = {nullptr, 1, t.box, dv}, backward = {nullptr, 0, t.box, dv};
  // The data view calls the custom sort as a plain comparison of two rows.
  auto order_sort = (t_qor_int(*)(void *, void *))zgetfn(t.box, gensym("order_sort"));
  ASSERT_NE(order_sort, nullptr);
  // The direction is handed over here and remembered, because the comparison itself receives two
  // rows and nothing else.
  object_method(t.box, gensym("sortdata"), gensym("parameter_order"), &forward);
  // Neither record was given an order, so they tie at 0 and the long names decide: "b" comes
  // before "f".
  EXPECT_TRUE(order_sort(b, f));
  EXPECT_FALSE(order_sort(f, b));
  object_method(t.box, gensym("sortdata"), gensym("parameter_order"), &backward);
  // The same pair after the backward sort: the answer has turned round.
  EXPECT_FALSE(order_sort(b, f));
  // Undoes the registration while both the box and the hub still exist.
  object_detach_byptr(t.box, t.hub());
}

}  // namespace
