// The data view component off the desktop: what its cell components send
// (a units cell's typed values and unit, a check box holding 2), editors
// that open only on editable cells and from the return key, sorting again
// in the same direction, notifications it does not know, colour drops, and
// the "choose" button's folder and file dialogs.
#include <gtest/gtest.h>
#include <stddef.h>

#include "core/console_capture.h"
#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/runtime/filehandle.h"
#include "core/objects/attr.h"
#include "patcher/jdrag.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/dataview_view_fixture.h"

using namespace dataview_view;

namespace {

// Drives the data view's component directly through a Table and checks what reaches the client.
// Each test starts the JUCE toolkit before its Table, so that the Table is destroyed while the
// toolkit still runs. A typical test changes a Row, refreshes the list, fetches a cell by its
// component type and acts on it, then compares the log in heard() and the Row's fields. Where a
// change travels over the message loop, run_messages must come before the check. Tests that
// replace the file dialog handler or the default folder put the former one back.
t_atom number(t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  return a;
}

// The header tells its listeners of changes on the message loop.
void run_messages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

t_atom symbol_atom(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}

}  // namespace

TEST(DataViewComponent, AUnitsCellSendsTheTypedValuesAndKeepsItsUnitWithinSixteenAtoms) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name", "units"});
  t.rows[0].values = {number(5), symbol_atom("ms")};
  // The row was changed behind the view's back, so the list is refreshed before its cell is
  // fetched.
  t.list()->updateContent();
  auto *cell = t.cellComponent<LabelCustomComponent>("units", 0);
  ASSERT_NE(cell, nullptr);
  // Makes the cell read its value from the client again; the label checked next depends on it.
  cell->setState();
  EXPECT_EQ(cell->getLabel().getText(), "5") << "all values but the unit";
  cell->sendText("10");
  // The log shows only the last atom sent, here the unit; that 10 arrived too is checked in the
  // row below.
  const std::vector<std::string> framed = {"begin units", "value units ms", "end units"};
  EXPECT_EQ(heard(), framed);
  ASSERT_EQ(t.rows[0].values.size(), 2u);
  EXPECT_EQ(atom_getlong(&t.rows[0].values[0]), 10);
  juce::String many;
  // Twenty numbers, more than the cell can send along with its unit.
  for (int i = 1; i <= 20; i++) many << i << " ";
  cell->sendText(many);
  // Numbers 16 to 20 are dropped so that the unit still has the last of the 16 places, index 15.
  ASSERT_EQ(t.rows[0].values.size(), 16u) << "15 typed values and the unit";
  EXPECT_EQ(atom_getlong(&t.rows[0].values[14]), 15);
  EXPECT_EQ(atom_getsym(&t.rows[0].values[15]), gensym("ms"));
  // Two edits have been logged by now; clearing leaves only what the empty text sends.
  heard().clear();
  cell->sendText("");
  const std::vector<std::string> empty = {"begin units", "end units"};
  EXPECT_EQ(heard(), empty) << "an empty text sends no value";
}

TEST(DataViewComponent, ACheckBoxHoldingTwoShowsOnAndSendsZero) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name", "check"});
  // Neither 0 nor 1, to show that any nonzero value counts as checked.
  t.rows[0].check = 2;
  t.list()->updateContent();
  auto *cell = t.cellComponent<CheckBoxCustomComponent>("check", 0);
  ASSERT_NE(cell, nullptr);
  cell->setState();
  EXPECT_TRUE(cell->getToggle().getToggleState());
  // Return toggles the box and reports the key as used. The box was shown on, so 0 is sent, and
  // the 2 is not kept.
  EXPECT_TRUE(cell->returnKeyPressed());
  const std::vector<std::string> expected = {"begin check", "value check 0", "end check"};
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(t.rows[0].check, 0);
}

TEST(DataViewComponent, EditorsOpenOnlyOnEditableCellsAndFromReturnOnASelectedRow) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple", "Banana"}, {"name", "count"});
  // Only the first row is locked, so the same column holds one cell of each sort.
  t.rows[0].editable = false;
  t.list()->updateContent();
  auto *locked = t.cellComponent<LabelCustomComponent>("count", 0);
  auto *open = t.cellComponent<LabelCustomComponent>("count", 1);
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(open, nullptr);
  locked->edit();
  EXPECT_FALSE(locked->isEditing()) << "the client says the cell is not editable";
  // Row 1 is editable but not yet selected, so only the missing selection can keep its editor
  // shut.
  t.list()->returnKeyPressed(1);
  EXPECT_FALSE(open->isEditing()) << "return does nothing on a row that is not selected";
  t.list()->selectRow(1);
  t.list()->returnKeyPressed(1);
  EXPECT_TRUE(open->isEditing());
  EXPECT_FALSE(open->returnKeyPressed()) << "while editing, return is left to the editor";
  // Closes the editor and discards its text, so no edit is left open when the Table is destroyed.
  open->getLabel().hideEditor(true);
}

TEST(DataViewComponent, SortingTheSortColumnInTheSameDirectionSortsAgain) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Cherry", "Apple", "Banana"}, {"name"});
  // Names the client's "compare" method as the sort test, which orders the rows by name.
  jcolumn_setcustomsort(jdataview_getnamedcolumn(t.dv, gensym("name")), gensym("compare"));
  jdataview_sortcolumn(t.dv, gensym("name"), 1);
  // Lets the header deliver the first sort before the second is asked for; otherwise the two could
  // arrive as one change and be logged once.
  run_messages();
  jdataview_sortcolumn(t.dv, gensym("name"), 1);
  run_messages();
  const std::vector<std::string> expected = {"sortdata name", "sortdata name"};
  EXPECT_EQ(heard(), expected);
  // Apple was added second, so finding it at the top shows that the rows were really sorted.
  EXPECT_EQ(t.rowAt(0)->name, "Apple");
  EXPECT_EQ(t.view->getSortColumn(), t.columnId("name"));
}

TEST(DataViewComponent, AnUnknownNotificationIsPostedAndIgnored) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name"});
  // Called only to take out what was captured earlier, so that the count below covers this test's
  // lines alone.
  console_capture::console_lines();
  t.view->handleNotification(t.dv, gensym("nosuchthing"), nullptr);
  // A column that was never added to the data view. The notification itself is a known one, so it
  // must neither post a line nor change the header.
  t_jcolumn *absent = jcolumn_new();
  t.view->handleNotification(t.dv, gensym("columnminmaxchanged"), absent);
  object_free(absent);
  const std::vector<std::string> lines = console_capture::console_texts();
  // Just one line: the unknown name was posted, and the absent column passed in silence.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "DataViewComponent::handleNotification: unknown notification [nosuchthing]");
  EXPECT_EQ(t.list()->getHeader().getNumColumns(false), 1) << "a column the header lacks changes nothing";
}

TEST(DataViewComponent, ACharacterHeightFontMakesItsCapitalsAboutTheFontSizeHigh) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name"});
  const float normal = t.view->getGlobalFont().getHeight();
  EXPECT_FLOAT_EQ(normal, (float)jdataview_getfontsize(t.dv)) << "line height by default";
  // Switches the font to character height; the size set next is then the height of a capital, not
  // of the line.
  t.view->handleNotification(t.dv, gensym("usecharheight"), nullptr);
  jdataview_setfontsize(t.dv, 20);
  const juce::Font &f = t.view->getGlobalFont();
  // Line height divided by capital height. At a ratio of 1.4, for example, a size of 20 needs a
  // font 28 high.
  const float ratio = getHeightToCharHeightRatio(f);
  ASSERT_GT(ratio, 1.0f);
  EXPECT_NEAR(f.getHeight(), 20.0f * ratio, 0.01f);
  juce::GlyphArrangement glyphs;
  // An "H" has a flat top and no descender, so the height of its outline is the height of a
  // capital.
  glyphs.addLineOfText(f, "H", 0, 0);
  juce::Path outline;
  glyphs.createPath(outline);
  // Measures the drawn shape rather than trusting the ratio, and allows one unit for the shape of
  // the typeface.
  EXPECT_NEAR(outline.getBounds().getHeight(), 20.0f, 1.0f) << "the capital is the size high";
}

TEST(DataViewComponent, AViewDeletedBeforeItsDataViewIsForgotten) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name"});
  delete t.view;
  // Keeps the Table's destructor from deleting the view a second time.
  t.view = nullptr;
  EXPECT_EQ(jdataview_firstview(t.dv), nullptr);
  t_jrgba grey = {0.5, 0.5, 0.5, 1};
  jdataview_setrowcolor1(t.dv, &grey);  // tells the views there are
  jdataview_selectall(t.dv);
  // The row is still there, but with no view left nothing becomes selected, even after selecting
  // all.
  EXPECT_EQ(jdataview_selectedrowcount(t.dv), 0);
}

TEST(DataViewComponent, ATextCellDeletedWhileEditingGivesItsTextBackOnce) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name", "count"});
  auto *cell = t.cellComponent<LabelCustomComponent>("count", 0);
  ASSERT_NE(cell, nullptr);
  cell->edit();
  ASSERT_TRUE(cell->isEditing());
  // Puts text in the open editor without a change message, so nothing has been sent when the view
  // is deleted.
  cell->getLabel().getCurrentTextEditor()->setText("42", false);
  delete t.view;
  t.view = nullptr;
  // Exactly one framed edit: closing the editor during deletion must not send the text again. The
  // client outlives the view, so the value still reaches the row.
  const std::vector<std::string> expected = {"begin count", "value count 42", "end count"};
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(t.rows[0].count, 42);
}

namespace {

// Dark pixels of a component's picture left of x and from x on.
std::pair<int, int> dark_pixels(juce::Component &c, int x) {
  // At scale 1 one pixel is one unit of the component, so x can be given in the cell's own
  // coordinates.
  const juce::Image image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
  std::pair<int, int> n{0, 0};
  // Unpainted pixels are transparent and would have a low brightness too, so a pixel counts as
  // dark only if it is also more than half opaque.
  for (int y = 0; y < image.getHeight(); y++)
    for (int i = 0; i < image.getWidth() - 2; i++)  // the cell's right line aside
      if (image.getPixelAt(i, y).getAlpha() > 128 && image.getPixelAt(i, y).getBrightness() < 0.5f)
        (i < x ? n.first : n.second)++;
  return n;
}

}  // namespace

// With three choices on offer, value 1 has a text to show, while value 5 is past the end and
// leaves only the arrows. A value of 0 with no options set shows its text as well.
TEST(DataViewComponent, MenuCellsShowTheirChoiceAndOpenOnlyWithTwoItemsOrMore) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Case {
    t_qor_int options, items, value;
    bool text;
  } cases[] = {{QOR_CELLOPT_1, 3, 1, true}, {QOR_CELLOPT_1, 3, 5, false}, {0, 3, 0, true}};
  for (const Case &k : cases) {
    // Each case needs its own table, and adds the menu column only after the row is set up,
    // because the cell's options are read when it is made.
    Table t({"Apple"}, {"name"});
    t.rows[0].menuOptions = k.options;  // cells keep the options they were made with
    t.rows[0].menuItems = k.items;
    t.rows[0].menuValue = k.value;
    t.addColumn("menu");
    run_messages();
    auto *cell = t.cellComponent<MenuCustomComponent>("menu", 0);
    ASSERT_NE(cell, nullptr);
    cell->setState();
    // Splits the picture at x = 14: the arrows lie to the left and the choice's text to the right.
    const std::pair<int, int> dark = dark_pixels(*cell, 14);
    EXPECT_GT(dark.first, 0) << "the arrows, value " << k.value;
    EXPECT_EQ(dark.second > 0, k.text) << "the choice's text, value " << k.value;
  }
  Table t({"Apple"}, {"name"});
  // This row offers a single item, so there is nothing to choose between.
  t.rows[0].menuItems = 1;
  t.addColumn("menu");
  run_messages();
  auto *cell = t.cellComponent<MenuCustomComponent>("menu", 0);
  ASSERT_NE(cell, nullptr);
  cell->openMenu();  // returns at once: a single item opens no menu
  EXPECT_FALSE(t.view->isMenuShowing());
  // Not even a "begin" is sent when no menu opens.
  EXPECT_TRUE(heard().empty());
}

namespace {

// A drag item of the role "attribute" that carries a colour too, so that a
// drop taking its colour would show.
struct AttributeDragItem {
  // The object header comes first, as the item is allocated and passed on as an object.
  t_object ob;
  t_symbol *dragrole;
  double color[4];
};

// Makes a new item on each call, with the class built only once, and returns the drag as the text
// that a JUCE drag carries.
const char *attribute_drag_description() {
  static t_class *c = [] {
    t_class *k = class_new("dvattrdragitem", nullptr, nullptr, sizeof(AttributeDragItem), nullptr, 0);
    // The role and the colour are published as attributes, so code that knows the item only as an
    // object can read them by name.
    class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(AttributeDragItem, dragrole)));
    class_addattr(k, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(AttributeDragItem, color)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *item = (AttributeDragItem *)object_alloc(c);
  item->dragrole = gensym("attribute");
  // White, while the cell starts out black: had the drop taken this colour, the row's red would
  // change from 0 to 1.
  for (double &v : item->color) v = 1;
  t_object *drag = jdrag_new();
  jdrag_addsource(drag, &item->ob, nullptr);
  return jdrag_tostring(drag);
}

// Imitates a drag with no source component at a fixed point in the cell, so the tests differ only
// in the description text.
juce::DragAndDropTarget::SourceDetails drag_of_text(const char *text) {
  return juce::DragAndDropTarget::SourceDetails(juce::var(juce::String::fromUTF8(text)), nullptr, {5, 5});
}

}  // namespace

TEST(DataViewComponent, AColourCellTakesADroppedColourAndLeavesADroppedAttribute) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name", "colour"});
  t.list()->updateContent();
  auto *cell = t.cellComponent<ColorCustomComponent>("colour", 0);
  ASSERT_NE(cell, nullptr);
  cell->setState();
  EXPECT_EQ(cell->getColour(), juce::Colours::black);
  // Text that describes no drag, empty text included, is turned away before any drop.
  EXPECT_FALSE(cell->isInterestedInDragSource(drag_of_text("plain text")));
  EXPECT_FALSE(cell->isInterestedInDragSource(drag_of_text("")));

  const char *attribute = attribute_drag_description();
  // The cell does accept the attribute drag, so it is the drop itself that must leave the colour
  // alone.
  ASSERT_TRUE(cell->isInterestedInDragSource(drag_of_text(attribute)));
  cell->itemDragEnter(drag_of_text(attribute));
  cell->itemDropped(drag_of_text(attribute));
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // log.
  EXPECT_TRUE(heard().empty()) << heard().front();
  EXPECT_EQ(t.rows[0].colour[0], 0.) << "an attribute drop changes nothing";

  const char *red = jdrag_color_tostring(1, 0, 0, 0.5);
  ASSERT_TRUE(cell->isInterestedInDragSource(drag_of_text(red)));
  cell->itemDragEnter(drag_of_text(red));
  cell->itemDropped(drag_of_text(red));
  // Begin, value and end. The middle line holds only the alpha, which may be rounded, so the
  // colour is checked in the row instead.
  ASSERT_EQ(heard().size(), 3u);
  EXPECT_EQ(heard().front(), "begin colour");
  EXPECT_EQ(heard().back(), "end colour");
  EXPECT_EQ(t.rows[0].colour[0], 1.);
  EXPECT_EQ(t.rows[0].colour[1], 0.);
  EXPECT_EQ(t.rows[0].colour[2], 0.);
  // The tolerance leaves room for 8-bit colour, where 0.5 can come back as 128/255, about 0.502.
  EXPECT_NEAR(t.rows[0].colour[3], 0.5, 0.01);
  // The swatch shows what the client answers, so it must read the value again before its colour is
  // checked.
  cell->setState();
  EXPECT_EQ(cell->getColour().getRed(), 255) << "the swatch reads the new colour back";
}

// Dropped or not, a drag leaves no highlight: the swatch paints as before it entered.
TEST(DataViewComponent, AColourCellDropClearsItsHighlight) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple"}, {"name", "colour"});
  t.list()->updateContent();
  auto *cell = t.cellComponent<ColorCustomComponent>("colour", 0);
  ASSERT_NE(cell, nullptr);
  // With a height of 18, the point (1, 9) compared below lies on the left edge at mid-height,
  // where the outline is drawn.
  cell->setSize(40, 18);
  const juce::Image before = cell->createComponentSnapshot(cell->getLocalBounds(), false);
  const char *attribute = attribute_drag_description();
  // An attribute drop leaves the colour as it is, so a difference after the drop could only be a
  // highlight left behind.
  cell->itemDragEnter(drag_of_text(attribute));
  const juce::Image over = cell->createComponentSnapshot(cell->getLocalBounds(), false);
  EXPECT_NE(over.getPixelAt(1, 9), before.getPixelAt(1, 9)) << "a drag over the cell is outlined";
  cell->itemDropped(drag_of_text(attribute));
  const juce::Image after = cell->createComponentSnapshot(cell->getLocalBounds(), false);
  EXPECT_EQ(after.getPixelAt(1, 9), before.getPixelAt(1, 9));
}

namespace {

// A row's object that answers whether it may be dragged.
struct Draggable {
  t_object ob;
  t_qor_int can;
};

// The integer answer is returned in the pointer itself, as the client does for editable cells.
void *draggable_candrag(Draggable *x) { return (void *)(intptr_t)x->can; }

t_class *draggable_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestdraggable", nullptr, nullptr, sizeof(Draggable), nullptr, 0);
    class_addmethod(k, QOR_METHOD(draggable_candrag), "candrag", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

TEST(DataViewComponent, ARowDragsItsObjectUnlessTheObjectSaysItCannot) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Table t({"Apple", "Banana", "Cherry", "Date"}, {"name"});
  auto *yes = (Draggable *)object_alloc(draggable_class());
  auto *no = (Draggable *)object_alloc(draggable_class());
  yes->can = 1;
  no->can = 0;
  // An object without the method counts as draggable; only one that answers 0 is held back.
  auto *plain = (t_object *)object_alloc(client_class());  // no "candrag"
  t.rows[0].object = &yes->ob;
  t.rows[1].object = &no->ob;
  t.rows[2].object = plain;
  // Returns the drag text for one row. The range is half open, so {2, 3} is row 2 alone, and a
  // negative row leaves the set empty.
  auto describe = [&](int row) {
    juce::SparseSet<int> rows;
    if (row >= 0) rows.addRange({row, row + 1});
    return t.view->getSectionDragSourceDescription(t.section, rows);
  };
  jdataview_setdragenabled(t.dv, 1);
  struct Case {
    int row;
    t_object *dragged;
  } cases[] = {{0, &yes->ob}, {1, nullptr}, {2, plain}, {3, nullptr}, {-1, nullptr}};
  // Row 1's object refuses, row 3 has no object and -1 stands for no rows: these three must give
  // an empty text.
  for (const Case &k : cases) {
    const juce::String text = describe(k.row);
    if (!k.dragged) {
      EXPECT_TRUE(text.isEmpty()) << k.row;
      continue;
    }
    // Turning the text back into a drag shows that it leads to the very object of the row, not to
    // a copy.
    t_object *drag = jdrag_fromstring(text.toRawUTF8());
    ASSERT_NE(drag, nullptr) << k.row;
    EXPECT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), k.dragged) << k.row;
  }
  jdataview_setdragenabled(t.dv, 0);
  // Row 0 could be dragged a moment ago, so the empty text is due to the setting alone.
  EXPECT_TRUE(describe(0).isEmpty()) << "dragging off";
  // The rows only point at these objects, and the Table does not free them, so the test does.
  object_free(yes);
  object_free(no);
  object_free(plain);
}

namespace {

// The dialog a "choose" button opens: its kind and types, answering the
// folder and name set, or cancelled.
struct ScriptedDialog {
  // The handler is a plain function with no argument for its own data, so it finds the dialog
  // through this pointer. Only one may exist at a time.
  static ScriptedDialog *current;
  // Starts as a kind that no case expects, so a button that opens no dialog fails the check on the
  // kind.
  e_qor_filedialog_kind kind = QOR_FILEDIALOG_SAVE;
  std::vector<t_qor_uint> types;
  bool confirm = true;
  short folder = 0;
  const char *name = "";
  qor_filedialog_handler previous;

  // Setting a handler returns the one it replaces, which the destructor puts back.
  ScriptedDialog() : previous(filedialog_sethandler(answer)) { current = this; }
  ~ScriptedDialog() {
    filedialog_sethandler(previous);
    current = nullptr;
  }
  // Records what was asked for even when cancelling, so a cancelled case can still check the
  // dialog's kind. Returns 1 for cancelled and 0 for chosen.
  static short answer(e_qor_filedialog_kind kind, short, const char *, char *name, short *path, t_qor_uint *,
                      const t_qor_uint *types, short count) {
    ScriptedDialog &d = *current;
    d.kind = kind;
    // A negative count is treated as an empty list.
    d.types.assign(types, types + std::max<short>(count, 0));
    if (!d.confirm) return 1;
    *path = d.folder;
    // The name is written only if the caller gave a buffer for it.
    if (name) snprintf(name, QOR_FILENAME_CHARS, "%s", d.name);
    return 0;
  }
};
ScriptedDialog *ScriptedDialog::current = nullptr;

}  // namespace

TEST(DataViewComponent, TheChooseButtonSendsTheChosenFolderOrFileAsTheCellsText) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  const t_qor_uint folderType = 0x666f6c64, textType = 0x54455854;  // 'fold', 'TEXT'
  const short temp = path_tempfolder();
  char folderName[QOR_PATH_CHARS], fileName[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(temp, "", folderName), 0);
  t_filehandle fh = nullptr;
  // Only the file's existence matters, so it is closed at once without writing to it.
  ASSERT_EQ(path_createsysfile("m70-not-on-the-search-path.txt", temp, 0x54455854, &fh), 0);
  sysfile_close(fh);
  // A file the search finds (here in the default folder) is given by its bare name.
  short searched = 0;
  ASSERT_EQ(path_createfolder(temp, "m70-searched", &searched), 0);
  ASSERT_EQ(path_createsysfile("m70-on-the-search-path.txt", searched, 0x54455854, &fh), 0);
  sysfile_close(fh);
  const short previousDefault = path_getdefault();
  // Makes the new folder searchable, so its file can be sent by bare name, while the file in the
  // temporary folder needs its full path.
  path_setdefault(searched, 0);
  ASSERT_EQ(path_topathname(temp, "m70-not-on-the-search-path.txt", fileName), 0);
  struct Case {
    std::vector<t_qor_uint> types;
    bool confirm;
    e_qor_filedialog_kind kind;
    short folder;
    const char *name;
    std::string sent;  // the text the client gets, empty for none
  } cases[] = {
      {{folderType}, true, QOR_FILEDIALOG_FOLDER, temp, "", folderName},
      {{textType}, true, QOR_FILEDIALOG_OPEN, temp, "m70-not-on-the-search-path.txt", fileName},
      // 'fold' among other types opens a file
      {{folderType, textType}, true, QOR_FILEDIALOG_OPEN, temp, "m70-not-on-the-search-path.txt", fileName},
      {{textType}, true, QOR_FILEDIALOG_OPEN, searched, "m70-on-the-search-path.txt", "m70-on-the-search-path.txt"},
      {{textType}, false, QOR_FILEDIALOG_OPEN, temp, "m70-not-on-the-search-path.txt", ""},
  };
  // A table per case starts with a cleared log and a fresh cell, and the dialog's handler is
  // removed again at the end of each pass.
  for (const Case &k : cases) {
    Table t({"Apple"}, {"name", "file"});
    t.rows[0].fileTypes = k.types;
    // A known text, so that a cancelled dialog can be seen to leave it in place.
    t.rows[0].text = "before";
    t.list()->updateContent();
    auto *cell = t.cellComponent<LabelCustomComponent>("file", 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->getButton(), nullptr);
    EXPECT_EQ(cell->getButton()->getButtonText(), "choose");
    ScriptedDialog dialog;
    dialog.confirm = k.confirm;
    dialog.folder = k.folder;
    dialog.name = k.name;
    // The click is only posted here; the dialog opens and answers while run_messages runs the
    // loop.
    cell->getButton()->triggerClick();
    run_messages();
    EXPECT_EQ(dialog.kind, k.kind) << k.sent;
    // The list of types is compared only for file dialogs.
    if (k.kind == QOR_FILEDIALOG_OPEN) EXPECT_EQ(dialog.types, k.types);
    if (k.sent.empty()) {
      EXPECT_TRUE(heard().empty()) << "a cancelled dialog sends nothing";
      EXPECT_EQ(cell->getLabel().getText(), "before");
      continue;
    }
    // The "file" column logs its whole text, so the entire path or name appears in the line.
    const std::vector<std::string> framed = {"begin file", "value file " + k.sent, "end file"};
    EXPECT_EQ(heard(), framed);
    EXPECT_EQ(t.rows[0].text, k.sent);
    EXPECT_EQ(cell->getLabel().getText().toStdString(), k.sent);
  }
  path_setdefault(previousDefault, 0);
  path_deletefile("m70-on-the-search-path.txt", searched);
  path_deletefile("m70-searched", temp);
  path_deletefile("m70-not-on-the-search-path.txt", temp);
}
