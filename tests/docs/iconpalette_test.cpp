// The explorer's icon view over the fixture catalogue: the icon grid and
// its row heights, the arrow keys' moves, clicks beside icons, open states
// kept across refilters and views, the class-wide fractions and cell size,
// the skin's pixels, shared SVG drawings and drags.
#include <stdint.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "docs/iconpalette.h"
#include "docs/iconpalette_private.h"
#include "notice_client.h"
#include "patcher/jdrag.h"

namespace {

using docs_test::mouse_event;
using docs_test::refilter;

// rfind with position 0 tries the match at index 0 alone, so this is a prefix test that does not
// search the rest of the string.
bool starts(const std::string &name, const char *prefix) { return name.rfind(prefix, 0) == 0; }
// The first nine objects of Math, with or without Lists.
bool nine_math(const std::string &n) { return starts(n, "math") && n < "math09"; }
// Nine names pass from Math because "math08" sorts below "math09" while "math09" itself does not;
// names beginning with "list" pass without a limit, which gives three icons in the fixture
// catalogue.
bool nine_math_and_lists(const std::string &n) { return nine_math(n) || starts(n, "list"); }

// Compares red, green and blue separately and ignores alpha. A tolerance of 0 asks for the same
// colour; larger ones leave room for gradients and smoothing.
bool near(juce::Colour a, juce::Colour b, int by) {
  return std::abs(a.getRed() - b.getRed()) <= by && std::abs(a.getGreen() - b.getGreen()) <= by &&
         std::abs(a.getBlue() - b.getBlue()) <= by;
}

// Fixture with an icon palette box, a component showing it and a client that records its notices.
// Every test starts with two open categories, Lists with 3 icons and Math with 9, in a row 300
// pixels wide with cells of 68 by 54. Most numbers in the tests follow from that: 300 / 68 gives 4
// columns, so Math fills cells 0-3, 4-7 and 8. Points given to click() count from the row's top
// left corner.
class IconPaletteTest : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    ASSERT_TRUE(docs_test::load_catalogue());
    box_ = make_box("iconpalette", "@patching_rect 0 0 300 400 @xsize 68 @ysize 54 @fontname Arial");
    ASSERT_TRUE(box_);
    view_component();
    // Nine icons of Math in one row of 300 pixels: 4 columns, 3 lines.
    refilter(box_, nine_math_and_lists);
    // An empty name opens every category. The rows must exist before set_row_width, which reads
    // the Math row without a null check.
    object_method(box_, gensym("disclosecategory"), gensym(""));
    set_row_width(300);
    // Attached after the filter and the layout, so that the client does not hear the notices of
    // the setup.
    client_ = docs_test::new_notice_client(box_);
  }
  // Undoes the setup in reverse: the client goes first, then the component, then what the base
  // fixture holds.
  void TearDown() override {
    docs_test::free_notice_client(client_);
    tree_.reset();
    DocsTest::TearDown();
  }
  // Separate from SetUp so that a test can drop the component and give the same box a second one.
  void view_component() {
    tree_ = new_component<ContainedComponent>(box_, 348, 400);
    ASSERT_TRUE(tree_);
  }
  // Lays the tree out (it does so asynchronously) and paints it once.
  juce::Image settle() {
    // Pending asynchronous updates are delivered while the message loop runs for 20 ms; a snapshot
    // taken without it could still show the old layout.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return tree_->createComponentSnapshot(tree_->getLocalBounds(), true, 1.0f);
  }
  // The icon row is the header's first sub-item. Answers null when the filter left the category
  // without a header, so callers that change the filter have to check.
  PaletteItem *row(const char *category) {
    ContainerItem *header = tree_->findHeader(category);
    return header ? dynamic_cast<PaletteItem *>(header->getSubItem(0)) : nullptr;
  }
  // Tests think in row widths, but only the component can be resized. The inset is what the tree
  // takes away from the component's width; it is measured on a settled layout and added to the
  // width wanted. The second settle makes the new row width readable at once.
  void set_row_width(int width) {
    settle();
    const int inset = tree_->getWidth() - row("Math")->getItemPosition(false).getWidth();
    tree_->setSize(width + inset, tree_->getHeight());
    settle();
  }
  t_symbol *selectedname() { return object_attr_getsym(box_, gensym("selectedname")); }
  // The method's answer is a number carried in a pointer, hence the cast through intptr_t. It
  // counts the icons of open categories: 12 with both open, 9 with Lists closed.
  t_qor_int count() { return (t_qor_int)(intptr_t)object_method(box_, gensym("count")); }
  // Calls the row's handler directly, without the tree's own hit testing, so the point must
  // already be relative to the row.
  void click(PaletteItem *r, juce::Point<float> at, juce::ModifierKeys mods = {}) {
    r->itemClicked(mouse_event(&tree_->getTreeView(), at, mods));
  }

  t_object *box_ = nullptr;
  std::unique_ptr<ContainedComponent> tree_;
  docs_test::NoticeClient *client_ = nullptr;
};

TEST_F(IconPaletteTest, GridColumnsLinesAndRowHeights) {
  PaletteItem *math = row("Math");
  ASSERT_TRUE(math);
  ASSERT_EQ(math->getCategory().icons.size(), 9);
  EXPECT_EQ(math->getItemPosition(false).getWidth(), 300);
  int columns = 0, lines = 0;
  math->getIconGrid(columns, lines);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(math->getItemHeight(), 3 * 54 + 8);
  // Columns are the whole cells that fit, but at least one, and lines are rounded up: 136 / 68
  // gives 2 columns and 9 icons then need 5 lines. Widths 67 and 0 are below one cell and still
  // give one column.
  const struct {
    int width, columns, lines;
  } cases[] = {{300, 4, 3}, {68, 1, 9}, {67, 1, 9}, {0, 1, 9}, {136, 2, 5}, {680, 10, 1}};
  for (const auto &c : cases) {
    math->getIconGrid(columns, lines, c.width);
    EXPECT_EQ(columns, c.columns) << c.width;
    EXPECT_EQ(lines, c.lines) << c.width;
  }
  // A row outside a tree has no width to divide, so its grid is 0 by 0 and its height is just the
  // 8 pixels added to the lines.
  PaletteItem loose("Loose", std::make_unique<Category>(), (t_iconpalette *)box_);
  loose.getIconGrid(columns, lines);
  EXPECT_EQ(columns + lines, 0) << "a row in no tree";
  EXPECT_EQ(loose.getItemHeight(), 8) << "an empty row";
  EXPECT_EQ(count(), 9 + 3);
}

// Directions in the table are 1 up, 2 down, 3 left and 4 right. With nothing selected, up enters
// at the first icon of the last line (8) and down at icon 0. Down from 5 would be 9, which does
// not exist, so it stops at 8. Left and right stay within their line yet count as handled; up from
// the first line and down from the last are not handled, which lets the selection leave the row.
TEST_F(IconPaletteTest, ArrowKeysMoveTheSelectionByTheTable) {
  PaletteItem *math = row("Math");  // 4 columns, 3 lines, 9 icons
  const struct {
    int from, direction, to;
    bool handled;
  } cases[] = {
      {-1, 1, 8, true},  {-1, 2, 0, true},  {-1, 3, -1, true}, {-1, 4, -1, true}, {2, 1, 2, false},
      {5, 1, 1, true},   {1, 2, 5, true},   {5, 2, 8, true},   {8, 2, 8, false},  {4, 3, 4, true},
      {5, 3, 4, true},   {3, 4, 3, true},   {6, 4, 7, true},   {8, 4, 8, true},
  };
  for (const auto &c : cases) {
    math->setSelected(c.from);
    EXPECT_EQ(math->moveSelection(c.direction), c.handled) << c.from << " " << c.direction;
    EXPECT_EQ(math->getSelected(), c.to) << c.from << " " << c.direction;
    // The name is compared where the selection moved or started empty. A key that leaves an
    // existing selection in place says nothing about the name, so those cases skip it.
    if (c.handled && (c.to != c.from || c.from == -1)) {
      char name[16];
      snprintf(name, sizeof name, "math%02d", c.to);
      EXPECT_EQ(selectedname(), c.to < 0 ? gensym("") : gensym(name)) << c.from << " " << c.direction;
    }
  }
  // One column: left and right are taken without a move.
  set_row_width(60);
  // A row of 60 pixels is narrower than a cell of 68, so the grid falls back to one column of nine
  // lines.
  for (int direction : {3, 4}) {
    math->setSelected(2);
    EXPECT_TRUE(math->moveSelection(direction));
    EXPECT_EQ(math->getSelected(), 2);
  }
}

// Lists stands above Math in the tree and its 3 icons fill a single line of the 4 columns. Its
// first line is therefore also its last, and one key up or down leaves the row.
TEST_F(IconPaletteTest, KeysGoFromAHeaderIntoItsRowAndBack) {
  juce::TreeView &tree = tree_->getTreeView();
  tree_->findHeader("Lists")->setSelected(true, true);
  EXPECT_TRUE(tree_->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
  EXPECT_EQ(tree.getSelectedItem(0), row("Lists"));
  EXPECT_EQ(row("Lists")->getSelected(), 0) << "down into a row selects its first icon";
  EXPECT_EQ(selectedname(), gensym("list00"));
  EXPECT_TRUE(tree_->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
  EXPECT_EQ(tree.getSelectedItem(0), tree_->findHeader("Lists")) << "up from the first line goes to the header";
  EXPECT_EQ(row("Lists")->getSelected(), -1) << "a selected header clears the icons";
  EXPECT_EQ(selectedname(), gensym("list00")) << "but keeps the name";
  // The item above the Math header is the open row of Lists, so the key enters that row from
  // below.
  tree_->findHeader("Math")->setSelected(true, true);
  EXPECT_TRUE(tree_->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
  EXPECT_EQ(tree.getSelectedItem(0), row("Lists"));
  EXPECT_EQ(row("Lists")->getSelected(), 0) << "up into a row selects the first icon of its last line";
  row("Lists")->setSelected(2);
  // With false as the last argument the key is not handed on to the tree: at the edge of the row
  // the call answers false and the caller decides.
  EXPECT_FALSE(tree_->paletteItemKeyPressed(row("Lists"), juce::KeyPress(juce::KeyPress::downKey), false))
      << "the last line without passing on";
  EXPECT_FALSE(tree_->keyPressed(juce::KeyPress('a'))) << "other keys are not taken";
}

// Cell 1 covers x 68 to 136. Its icon square is 0.61 * 68 = 41 pixels wide, centred at 102, and
// starts at y 6, so (100, 20) hits it, while (70, 2) lies in the cell but left of and above the
// square. The second line starts at y 54, which puts (100, 74) in cell 5. The four columns end at
// 272, so x 290 is in no cell.
TEST_F(IconPaletteTest, ClicksBesideAnIconClearTheSelection) {
  settle();
  PaletteItem *math = row("Math");
  const struct {
    const char *what;
    juce::Point<float> at;
    int selected;
    const char *name;
  } clicks[] = {
      {"on the icon of cell 1", {100, 20}, 1, "math01"},
      {"on its label, below the cell's icon", {100, 51}, 1, "math01"},
      {"in cell 1 beside icon and label", {70, 2}, -1, ""},
      {"on cell 5", {100, 74}, 5, "math05"},
      {"right of the last column", {290, 20}, -1, ""},
      {"there again, nothing selected", {290, 20}, -1, ""},
  };
  for (const auto &c : clicks) {
    click(math, c.at);
    EXPECT_EQ(math->getSelected(), c.selected) << c.what;
    EXPECT_EQ(selectedname(), gensym(c.name)) << c.what;
  }
  // Drops the notices of the clicks above, so that the comparisons below see just what follows.
  client_->heard.clear();
  math->itemDoubleClicked(mouse_event(&tree_->getTreeView(), {70, 2}));
  EXPECT_TRUE(client_->heard.empty()) << "a double-click beside the icon sends nothing";
  click(math, {100, 20});
  click(math, {100, 20}, juce::ModifierKeys::altModifier);
  math->itemDoubleClicked(mouse_event(&tree_->getTreeView(), {100, 20}));
  // The alt-click lands on the icon already selected, so no second "selectedname" comes before its
  // own notice. The order of the three entries matters.
  EXPECT_EQ(client_->heard, (std::vector<std::string>{"selectedname math01", "iconaltclicked math01", "action makeone"}));
  // Selecting in another row clears this one's highlight.
  click(row("Lists"), {30, 20});
  EXPECT_EQ(math->getSelected(), -1);
  EXPECT_EQ(selectedname(), gensym("list00"));
}

TEST_F(IconPaletteTest, OpenStatesSurviveRefiltersAndANewView) {
  auto nine = nine_math_and_lists;
  tree_->findHeader("Lists")->setOpen(false);
  EXPECT_EQ(count(), 9);
  // Two refilters in a row: the state has to be carried over again after it has been restored
  // once, not merely survive the first rebuild.
  refilter(box_, nine);
  refilter(box_, nine);
  EXPECT_FALSE(tree_->findHeader("Lists")->isOpen());
  EXPECT_TRUE(tree_->findHeader("Math")->isOpen());
  // This filter removes Lists altogether, so its closed state has no header to live in and must be
  // kept elsewhere until the category returns.
  refilter(box_, nine_math);
  EXPECT_EQ(tree_->findHeader("Lists"), nullptr);
  refilter(box_, nine);
  EXPECT_FALSE(tree_->findHeader("Lists")->isOpen()) << "back from the table";
  // The box is told that the view goes before the component is destroyed. Without a view there are
  // no rows to count, hence 0.
  object_method(box_, gensym("freepatcherview"), view_);
  tree_.reset();
  EXPECT_EQ(count(), 0);
  view_component();
  refilter(box_, nine);
  EXPECT_FALSE(tree_->findHeader("Lists")->isOpen());
  object_method(box_, gensym("disclosecategory"), gensym("Nowhere"));
  EXPECT_FALSE(tree_->findHeader("Math")->isOpen()) << "an unknown name closes every category";
  // Naming a category opens it and leaves the others closed: the count of 3 is Lists alone.
  object_method(box_, gensym("disclosecategory"), gensym("Lists"));
  EXPECT_TRUE(tree_->findHeader("Lists")->isOpen());
  EXPECT_EQ(count(), 3);
  object_method(box_, gensym("disclosecategory"), gensym(""));
  EXPECT_EQ(count(), 12);
  long n = 0;
  t_symbol **names = nullptr;
  // The array is allocated for the caller, who frees it with sysmem_freeptr; the symbols in it are
  // not the caller's to free.
  object_method(box_, gensym("getcategories"), &n, &names);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(names[0], gensym("Lists"));
  sysmem_freeptr(names);
}

TEST_F(IconPaletteTest, ParamsSetTheFractionsInOrderAndSizesAreAtLeastOne) {
  // A copy, not a reference: iconpalette_params() hands out the fractions shared by every box of
  // the class, and the message below changes them.
  const IconPaletteParams before = iconpalette_params();
  t_atom a[3];
  atom_setfloat(a, 0.5);
  atom_setfloat(a + 1, 0.3);
  atom_setlong(a + 2, 1);
  // Three atoms set the first three fractions in order, the integer 1 being read as 1.0; the later
  // fractions keep their values.
  object_method_typed(box_, gensym("params"), 3, a, nullptr);
  const IconPaletteParams &p = iconpalette_params();
  EXPECT_FLOAT_EQ(p.iconsize, 0.5f);
  EXPECT_FLOAT_EQ(p.fontsize, 0.3f);
  EXPECT_FLOAT_EQ(p.horizmargin, 1.0f);
  EXPECT_FLOAT_EQ(p.topmargin, before.topmargin);
  EXPECT_FLOAT_EQ(p.iconselectionborder, before.iconselectionborder);
  // The fractions outlive this box, so they are put back before the layout checks below and for
  // later tests in the same process. The checks above are EXPECTs, which do not return early and
  // skip this line.
  iconpalette_params() = before;
  // The width alone keeps the height and lays the rows out again.
  object_attr_setlong(box_, gensym("xsize"), 100);
  EXPECT_EQ(object_attr_getlong(box_, gensym("xsize")), 100);
  EXPECT_EQ(object_attr_getlong(box_, gensym("ysize")), 54);
  settle();
  int columns = 0, lines = 0;
  row("Math")->getIconGrid(columns, lines);
  // 300 / 100 gives 3 columns, and 9 icons fill 3 lines of them, so the row's height is the same
  // as before.
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(row("Math")->getItemPosition(false).getHeight(), 3 * 54 + 8);
  // A cell of 0 would divide by zero.
  t_atom zero[2];
  atom_setlong(zero, 0);
  atom_setlong(zero + 1, 0);
  object_method_typed(box_, gensym("size"), 2, zero, nullptr);
  EXPECT_EQ(object_attr_getlong(box_, gensym("xsize")), 1);
  EXPECT_EQ(object_attr_getlong(box_, gensym("ysize")), 1);
  row("Math")->getIconGrid(columns, lines);
  // Cells one pixel wide turn the row's 300 pixels into 300 columns, and the point x 3 then falls
  // in cell 3.
  EXPECT_EQ(columns, 300);
  EXPECT_EQ(row("Math")->findIcon({3, 0}), 3);
  // Sizes given as attributes at creation take another way in than the "size" message, and must
  // end at 1 as well.
  t_object *tiny = make_box("iconpalette", "@xsize 0 @ysize 0");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(object_attr_getlong(tiny, gensym("xsize")), 1);
}

TEST_F(IconPaletteTest, AnUnselectedLabelIsCutToNinetyFivePercentOfTheCell) {
  PaletteIcon icon(gensym("a label far wider than any cell"), gensym("wide"), nullptr, nullptr);
  juce::Rectangle<float> square, clamped, full;
  float tb = 0, ib = 0;
  // The cell's origin is (68, 54) and its size 68 by 54. With true the label is cut to 0.95 * 68 =
  // 64.6 pixels, centred on the cell at x 102. The label's top and height do not depend on the
  // flag, as the second call shows.
  icon.makeRects(68, 54, 68, 54, true, square, clamped, tb, ib);
  EXPECT_FLOAT_EQ(clamped.getWidth(), 0.95f * 68);
  EXPECT_FLOAT_EQ(clamped.getCentreX(), 68 + 34);
  EXPECT_FLOAT_EQ(square.getWidth(), 0.61f * 68);
  EXPECT_FLOAT_EQ(square.getY(), 54 + 0.11f * 54);
  icon.makeRects(68, 54, 68, 54, false, square, full, tb, ib);
  EXPECT_GT(full.getWidth(), 68) << "the selected icon's label keeps its width";
  EXPECT_FLOAT_EQ(full.getY(), clamped.getY());
  EXPECT_FLOAT_EQ(full.getHeight(), 0.235f * 54);
}

TEST_F(IconPaletteTest, HeadersAndTheSelectedIconPaintThroughTheSkin) {
  PaletteItem *math = row("Math");
  click(math, {100, 20});
  tree_->setSize(tree_->getWidth(), 22 * 2 + 3 * 54 + 8);
  const juce::Image shot = settle();
  // JUCE's position for an open item includes the height of its sub-items, so the height is set
  // back to the header's own 22 pixels.
  const juce::Rectangle<int> header = tree_->findHeader("Math")->getItemPosition(true).withHeight(22);
  const juce::Rectangle<int> r = math->getItemPosition(true);
  EXPECT_TRUE(near(shot.getPixelAt(header.getCentreX(), header.getY() + 1), juce::Colour(236, 237, 250), 4))
      << shot.getPixelAt(header.getCentreX(), header.getY() + 1).toString();
  EXPECT_TRUE(near(shot.getPixelAt(header.getCentreX(), header.getBottom() - 2), juce::Colour(189, 192, 212), 6))
      << shot.getPixelAt(header.getCentreX(), header.getBottom() - 2).toString();
  EXPECT_EQ(shot.getPixelAt(r.getX() + 250, r.getY() + 100), juce::Colour(232, 232, 232)) << "the row's ground";
  // Cell 1's highlight: its icon part from (179, 189, 220) down towards the label's (70, 70, 88).
  juce::Rectangle<float> icon, label;
  float tb = 0, ib = 0;
  // Computed with y 0, so the results are relative to the row, and with false because the selected
  // icon's label is not cut.
  math->getCategory().icons[1]->makeRects(68, 0, 68, 54, false, icon, label, tb, ib);
  // The border tb is a fraction of the cell's width. The highlight ends at 65, beyond the cell's
  // own 54 pixels, so it reaches into the line below.
  const int below = (int)(label.getBottom() + tb * 68) - 1;  // the label highlight's last line, under the text
  EXPECT_EQ(below, 65);
  // x 102 is the centre of cell 1 (68 + 34). The first line of the highlight and its last show
  // both ends of the gradient.
  const juce::Colour top = shot.getPixelAt(r.getX() + 102, r.getY() + 1);
  const juce::Colour low = shot.getPixelAt(r.getX() + (int)label.getCentreX(), r.getY() + below);
  EXPECT_TRUE(near(top, juce::Colour(179, 189, 220), 8)) << top.toDisplayString(false);
  EXPECT_TRUE(near(low, juce::Colour(70, 70, 88), 16)) << low.toDisplayString(false);
  EXPECT_TRUE(near(shot.getPixelAt(r.getX() + 34, r.getY() + 30), juce::Colour(232, 232, 232), 0))
      << "an unselected icon without a drawing leaves the ground";
}

TEST_F(IconPaletteTest, IconsShareOneDrawingPerFileAndADragNamesTheSelectedAction) {
  const std::string folder = make_temp_folder("qor-icons-");
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before the refilter looks for it.
  std::ofstream(folder + "/newobj.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
         "<rect width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>";
  {
    // The folder is on the search path just for this block, in which the refilter builds the
    // icons.
    docs_test::FolderOnThePath on_path(folder.c_str());
    refilter(box_, nine_math);
  }
  // Removed before the drawing is asked for: from here on it has to come from memory.
  remove_folder(folder);
  PaletteItem *math = row("Math");
  ASSERT_TRUE(math);
  t_jsvg *drawing = math->getCategory().icons[0]->getDrawing();
  ASSERT_TRUE(drawing);
  // The same pointer, not an equal drawing: icons 0 and 8 name the same file.
  EXPECT_EQ(math->getCategory().icons[8]->getDrawing(), drawing);
  // The new filter dropped Lists, which may change what the tree takes from the width, so the row
  // is brought to 300 again.
  set_row_width(300);
  const juce::Image shot = settle();
  const juce::Rectangle<int> r = math->getItemPosition(true);
  // Fitted into the 41-pixel icon square, centred, at its top: red from y 6 to about 27.
  EXPECT_EQ(shot.getPixelAt(r.getX() + 34, r.getY() + 12), juce::Colour(255, 0, 0));
  // y 35 is still inside the icon square, which ends near 47, but the drawing is twice as wide as
  // high and fills just the upper half.
  EXPECT_EQ(shot.getPixelAt(r.getX() + 34, r.getY() + 35), juce::Colour(232, 232, 232));
  EXPECT_TRUE(math->describeDrag().isEmpty()) << "nothing selected";
  click(math, {100, 20});
  juce::Point<int> offset;
  // The drag image is one cell, with the offset returned through the argument. Cell coordinates
  // apply, so the drawing is sampled at (34, 12) as in cell 0.
  const juce::Image image = math->getDragImage(offset);
  EXPECT_EQ(offset, juce::Point<int>(-10, -8));
  EXPECT_EQ(image.getWidth(), 68);
  EXPECT_EQ(image.getHeight(), 54);
  EXPECT_EQ(image.getPixelAt(34, 12), juce::Colour(255, 0, 0)) << "drawn unselected";
  // The description is text; parsing it back gives the drag object whose source box, item name and
  // role are checked.
  t_object *drag = jdrag_fromstring(math->describeDrag().toRawUTF8());
  ASSERT_TRUE(drag);
  EXPECT_EQ(jdrag_getobject(drag, 0), box_);
  EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), "math01");
  EXPECT_EQ(jdrag_matchdragrole(drag, gensym("object"), 0), 1);
  // JUCE's tree starts a drag of its own when an item's description is not void, so a void one
  // leaves dragging to the row.
  EXPECT_TRUE(math->getDragSourceDescription().isVoid()) << "the tree drags no whole row";
}

}  // namespace
