// MIDI Setup over the loopback ports: one window, its rows in the manager's
// order, the cells' texts, values, menus, colours and styles, edits stored
// in the port records, rows of deleted ports leaving, the remembered
// rectangle.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_types.h"
#include "internals/sysmidi.h"
#include "midi_fixture.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/midisetup.h"

namespace {

t_symbol *S(const char *s) { return gensym(s); }

void send_sm(const char *sel, std::vector<t_atom> av) {
  typedmess(&sysmidi_getinstance()->m_ob, gensym(sel), (t_qor_int)av.size(), av.data());
}

std::string text(t_object *viewer, const char *col, t_object *row) {
  char buf[256] = "?";
  object_method(viewer, S("getcelltext"), S(col), row, buf, (void *)(intptr_t)sizeof buf);
  return buf;
}

t_qor_int value(t_object *viewer, const char *col, t_object *row, t_qor_int *count) {
  t_atom a;
  atom_setlong(&a, -1);
  *count = 1;
  object_method(viewer, S("getcellvalue"), S(col), row, count, &a);
  return atom_getlong(&a);
}

void set(t_object *viewer, const char *msg, t_object *row, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  object_method(viewer, S(msg), S(""), row, (void *)(intptr_t)1, &a);
}

class MidiSetup : public ::testing::Test {
 protected:
  void SetUp() override { jpatcher_api_init(); }
  void TearDown() override {
    if (t_object *p = midisetup_patcher()) object_free(p);
    ASSERT_EQ(midisetup_current(), nullptr) << "closing the patcher frees the window";
    ASSERT_EQ(deviceviewer_current(), nullptr) << "and the current-viewer reference";
  }
  t_object *open() {
    sysmidi_setup();
    t_object *viewer = deviceviewer_current();
    EXPECT_NE(viewer, nullptr);
    return viewer;
  }
};

TEST_F(MidiSetup, OneWindowListsInputsThenOutputsInTheManagersOrder) {
  double x, y, w, h;
  midisetup_getrect(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{300, 100, 400, 400})) << "a new run";
  const t_qor_int shown = sysmidi_setupshown();
  t_object *viewer = open();
  t_object *window = midisetup_current();
  ASSERT_NE(window, nullptr);
  sysmidi_setup();
  EXPECT_EQ(midisetup_current(), window) << "a second opening makes no second window";
  EXPECT_EQ(deviceviewer_current(), viewer);
  EXPECT_EQ(sysmidi_setupshown(), shown + 2);

  const t_qor_int ins = sysmidi_numinports(), outs = sysmidi_numoutports();
  ASSERT_EQ(deviceviewer_rowcount(viewer), ins + outs);
  for (t_qor_int i = 0; i < ins + outs; i++) {
    t_object *row = deviceviewer_row(viewer, i);
    const bool input = i < ins;
    EXPECT_EQ(text(viewer, "kind", row), input ? "input" : "output");
    EXPECT_EQ(text(viewer, "name", row), sysmidi_indextoname(input ? i : i - ins, input ? 1 : 0)->s_name);
    EXPECT_EQ(text(viewer, "enable", row), "") << "the On cell writes nothing";
  }

  t_object *first = deviceviewer_row(viewer, 0), *output = deviceviewer_row(viewer, ins);
  t_jrgba c{};
  object_method(viewer, S("getrowcolor"), first, (void *)(intptr_t)1, &c);
  EXPECT_DOUBLE_EQ(c.blue, .835) << "odd input rows: instripe1";
  object_method(viewer, S("getrowcolor"), output, (void *)(intptr_t)0, &c);
  EXPECT_DOUBLE_EQ(c.red, .933) << "even output rows: outstripe2";
}

TEST_F(MidiSetup, AbbrevAndOffsetMenusStoreIntoThePortRecord) {
  t_object *viewer = open();
  t_object *row = deviceviewer_row(viewer, 0);
  t_sysmidi_port *port = sysmidi_indextoport(0, 1);

  t_atom items[40];
  t_qor_int n = 40;
  char *enabled = nullptr;
  object_method(viewer, S("getcellmenu"), S("abbrev"), row, &n, items, &enabled, nullptr);
  ASSERT_EQ(n, 27);
  EXPECT_EQ(atom_getsym(items), S("_"));
  EXPECT_EQ(atom_getsym(items + 3), S("c"));
  EXPECT_EQ(atom_getsym(items + 26), S("z"));
  ASSERT_NE(enabled, nullptr);
  EXPECT_EQ(enabled[26], 1);
  sysmem_freeptr(enabled);
  n = 40;
  object_method(viewer, S("getcellmenu"), S("offset"), row, &n, items, nullptr, nullptr);
  ASSERT_EQ(n, 20);
  EXPECT_EQ(atom_getlong(items + 19), 304);
  n = 5;
  object_method(viewer, S("getcellmenu"), S("abbrev"), row, &n, items, nullptr, nullptr);
  EXPECT_EQ(n, 5) << "copied within the caller's room";

  set(viewer, "abbrev_setvalue", row, 3);
  EXPECT_EQ(port->p_abbrev, 3);
  EXPECT_EQ(text(viewer, "abbrev", row), "c");
  t_qor_int count = 0;
  EXPECT_EQ(value(viewer, "abbrev", row, &count), 3);
  set(viewer, "abbrev_setvalue", row, 0);
  EXPECT_EQ(text(viewer, "abbrev", row), "-");

  set(viewer, "offset_setvalue", row, 3);
  EXPECT_EQ(port->p_chanoffset, 48);
  EXPECT_EQ(value(viewer, "offset", row, &count), 3);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(text(viewer, "offset", row), "48");
  value(viewer, "name", row, &count);
  EXPECT_EQ(count, 0);

  const char was = port->p_enabled;
  set(viewer, "enable_setvalue", row, was ? 0 : 1);
  EXPECT_EQ(port->p_enabled, was ? 0 : 1);
  set(viewer, "enable_setvalue", row, was);

  send_sm("autosetup", {});
  EXPECT_EQ(text(viewer, "abbrev", row), "a") << "renumbered ports read again";
  EXPECT_EQ(text(viewer, "offset", deviceviewer_row(viewer, 1)), "16");
}

TEST_F(MidiSetup, DriverWordBitTwoShowsItalicsAndDeletedPortsLeave) {
  t_sysmidi *m = sysmidi_getinstance();
  t_object *driver = sysmidi_indextoport(0, 1)->p_driver;
  t_sysmidi_port *odd = sysmidi_createport(sysmidi_uniqueid(), 4, S("setup_italic"), driver, 1, SYSMIDI_PORT_ENABLED);
  ASSERT_NE(odd, nullptr);
  t_object *viewer = open();
  const t_qor_int rows = deviceviewer_rowcount(viewer);
  t_object *italic = nullptr, *plain = deviceviewer_row(viewer, 0);
  for (t_qor_int i = 0; i < rows; i++)
    if (text(viewer, "name", deviceviewer_row(viewer, i)) == "setup_italic") italic = deviceviewer_row(viewer, i);
  ASSERT_NE(italic, nullptr);
  t_qor_int style = 0, align = 0;
  object_method(viewer, S("textstyle"), S("name"), italic, &style, &align);
  EXPECT_EQ(style, 2);
  style = 0;
  object_method(viewer, S("textstyle"), S("name"), plain, &style, &align);
  EXPECT_EQ(style, 0) << "the preset style stays";
  t_qor_int kind = -1, options = -1;
  object_method(viewer, S("enable_rowcomponent"), S("enable"), italic, &kind, &options);
  EXPECT_EQ(kind, 1) << "a plain check box";

  sysmidi_deleteport(S("setup_italic"), 1);
  ASSERT_EQ(sysmidi_nametoport(m, S("setup_italic"), 1), nullptr);
  EXPECT_EQ(deviceviewer_rowcount(viewer), rows - 1) << "the deleted port's row left";
  for (t_qor_int i = 0; i < rows - 1; i++) EXPECT_NE(text(viewer, "name", deviceviewer_row(viewer, i)), "setup_italic");
}

TEST_F(MidiSetup, ClosingAndReopeningKeepsTheWindowsRectangle) {
  open();
  object_free(midisetup_patcher());
  EXPECT_EQ(midisetup_current(), nullptr);
  open();
  EXPECT_NE(midisetup_current(), nullptr);
  double x, y, w, h;
  midisetup_getrect(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{300, 100, 400, 400}))
      << "without a view the remembered rectangle stays";
}

}  // namespace
