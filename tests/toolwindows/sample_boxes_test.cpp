// The sample boxes of the data view in a headless patcher, asked as their
// data view asks them: fcb's grid texts and edits, jdatatest's cell answers
// and the rows its value column keeps, and jdatatreetest's folder tree.
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/objects/dictionary_box.h"
#include "dataview_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "toolwindows/jdatatree.h"
#include "toolwindows/jdatatree_components.h"

namespace {

// Each test makes one box from a text line in a fresh patcher, sends it messages by name, as a
// data view would, and compares the answers. x stays null when no box is made, so a test asserts
// it before sending anything. The tree test adds a minimal patcher view that catches the component
// the box places, and a temporary folder that becomes the default before the box exists. Console
// output is read back through console_capture, with a call ahead of the checked steps to get
// earlier lines out of the way.
struct SampleBox {
  t_jpatcher *patcher = nullptr;
  t_object *x = nullptr;
  explicit SampleBox(const char *text) {
    jpatcher_api_init();
    patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    t_object *box = newobject_sprintf((t_object *)patcher, "%s", text);
    if (box) x = jbox_get_object(box);
  }
  ~SampleBox() {
    if (patcher) object_free(patcher);
  }
  std::string text(const char *col, intptr_t row) {
    // The buffer starts as an empty string, so a cell the box does not answer reads as empty. Row
    // and size are widened to pointer width because object_method passes untyped arguments.
    char buffer[64] = "";
    object_method(x, gensym("getcelltext"), gensym(col), (void *)row, buffer, (void *)(intptr_t)sizeof buffer);
    return buffer;
  }
};

std::string cell(int c) { return "c " + std::to_string(c); }

}  // namespace

TEST(SampleBoxes, FcbAnswersTwentyPlusRowTimesColumn) {
  SampleBox b("@qorclass fcb @patching_rect 10 10 200 200");
  ASSERT_NE(b.x, nullptr);
  ASSERT_STREQ(object_classname(b.x)->s_name, "fcb");
  // A text is 20 plus row times column with two decimals, both counted from 0: row 3, column 4
  // gives 20 + 12 = 32.00. getcelltext counts rows from 1, hence the + 1 in the loop.
  struct Case {
    int r, c;
    const char *text;
  } cases[] = {{0, 0, "20.00"}, {0, 9, "20.00"}, {3, 4, "32.00"}, {9, 9, "101.00"}, {7, 2, "34.00"}};
  for (const Case &k : cases) EXPECT_EQ(b.text(cell(k.c).c_str(), k.r + 1), k.text) << k.r << "," << k.c;
  EXPECT_EQ(b.text("c 10", 1), "") << "outside the grid";
  EXPECT_EQ(b.text("c 0", 11), "");

  t_atom av[3];
  // setcell counts its row from 0: row 2, column 3 is the cell read as row 3 of c 3, which held
  // 26.00 before.
  atom_setlong(av, 2);
  atom_setlong(av + 1, 3);
  atom_setfloat(av + 2, 7.5);
  object_method_typed(b.x, gensym("setcell"), 3, av, nullptr);
  EXPECT_EQ(b.text("c 3", 3), "7.50");
  object_method(b.x, gensym("addcolumn"));
  object_method(b.x, gensym("addrow"));
  EXPECT_EQ(b.text("c 10", 1), "0.00") << "a new column starts at 0";
  EXPECT_EQ(b.text("c 9", 11), "0.00") << "a new row starts at 0";
  EXPECT_EQ(b.text("c 3", 3), "7.50") << "the grid keeps its values as it grows";
  EXPECT_EQ(b.text("c 9", 10), "101.00");
}

TEST(SampleBoxes, JdatatestAnswersItsCellsAndKeepsTheValuesOfRowsOneAndThree) {
  SampleBox b("@qorclass jdatatest @patching_rect 10 10 300 200");
  ASSERT_NE(b.x, nullptr);
  struct Case {
    const char *col;
    intptr_t row;
    const char *text;
  } cases[] = {{"one", 1, "1--1"}, {"two", 3, "6"}, {"three", 4, "3--4"}, {"four", 2, "0--2"}, {"one", 7, "1--0"}};
  for (const Case &k : cases) EXPECT_EQ(b.text(k.col, k.row), k.text) << k.col << " " << k.row;

  auto editable = [&](intptr_t row) {
    return (intptr_t)object_method(b.x, gensym("getcelleditable"), gensym("one"), (void *)row);
  };
  EXPECT_EQ(editable(1), 1);
  // Only the change between two calls is checked, so nothing depends on which answer comes first.
  const intptr_t first = editable(2);
  EXPECT_NE(editable(2), first) << "row 2 alternates";

  for (intptr_t row = 1; row <= 4; row++) {
    // Both start at -1, so the 0 expected for options has to be written by the call.
    t_qor_int kind = -1, options = -1;
    object_method(b.x, gensym("rowcomp5"), gensym("five"), (void *)row, &kind, &options);
    EXPECT_EQ(kind, row);
    EXPECT_EQ(options, 0);
  }

  // Called for its effect alone: the count of two lines below must not include earlier output.
  console_capture::console_lines();
  t_atom v;
  atom_setlong(&v, 42);
  object_method(b.x, gensym("value5"), gensym("five"), (void *)1, (void *)1, &v);
  object_method(b.x, gensym("value5"), gensym("five"), (void *)2, (void *)1, &v);
  const std::vector<std::string> lines = console_capture::console_texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "row one value5");
  EXPECT_EQ(lines[1], "some other value row 2");
  t_atom out[16];
  // count goes in as the room in out and comes back as the number of atoms written, so it is set
  // to 16 again before the second call.
  t_qor_int count = 16;
  object_method(b.x, gensym("getcellvalue"), gensym("five"), (void *)1, &count, out);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(out), 42);
  count = 16;
  object_method(b.x, gensym("getcellvalue"), gensym("two"), (void *)4, &count, out);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(out), 8);
}

namespace {

// A patcher view that keeps the component a box puts in it.
struct HoldingView {
  // Has to stay first, so that a pointer to the view can be used as a t_object pointer.
  t_object ob;
  juce::Component *contained;
};

void *holdingview_setcontained(HoldingView *x, t_object *, juce::Component *c) {
  x->contained = c;
  return nullptr;
}

t_class *holdingview_class() {
  // The static local registers the class once, on the first call, however often the function is
  // used.
  static t_class *c = [] {
    t_class *k = class_new("sbtestholdingview", nullptr, nullptr, sizeof(HoldingView), nullptr, 0);
    class_addmethod(k, QOR_METHOD(holdingview_setcontained), "setcontainedcomponent", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A default folder of three children, a hidden file, a folder with a file and
// a folder holding only a hidden file.
struct DefaultFolder {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qor_treebox_" + std::to_string(getpid()));
  // Read while the members are initialised, before the body changes the default, so the destructor
  // can put the old one back.
  short before = path_getdefault();
  DefaultFolder() {
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(folder / "empty");
    for (const char *name : {"child1", "child2", "child3", ".hidden", "sub/inner", "empty/.dot"})
      std::ofstream(folder / name) << "x";
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, file, sizeof file), 0);
    path_setdefault(id, 0);
  }
  ~DefaultFolder() {
    // The old default returns before the folder goes, so the default does not point at a deleted
    // folder.
    path_setdefault(before, 0);
    std::filesystem::remove_all(folder);
  }
};

// The cast is unchecked: i must be null or an item of a jdatatree view.
t_jdatatreeitem *item_of(juce::TreeViewItem *i) { return i ? static_cast<DataTreeItemComponent *>(i)->owner : nullptr; }

t_jdatatreeitem *child_named(juce::TreeViewItem *parent, const char *name) {
  for (int i = 0; i < parent->getNumSubItems(); i++)
    if (item_of(parent->getSubItem(i))->name == gensym(name)) return item_of(parent->getSubItem(i));
  return nullptr;
}

}  // namespace

TEST(SampleBoxes, JdatatreetestShowsTheDefaultFolderAndStylesItsItems) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  // Declared before the box, so the folder is already the default when the box is made and is
  // still there when the box's patcher is freed.
  DefaultFolder f;
  SampleBox b("@qorclass jdatatreetest @patching_rect 10 10 200 200");
  ASSERT_NE(b.x, nullptr);
  auto *pv = (HoldingView *)object_alloc(holdingview_class());
  object_method(b.x, gensym("newpatcherview"), pv);
  auto *view = dynamic_cast<DataTreeComponent *>(pv->contained);
  ASSERT_NE(view, nullptr) << "the tree view is placed in the box";
  juce::TreeViewItem *root = view->getRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(item_of(root)->name->s_name), f.folder.filename().string());
  EXPECT_EQ(root->getNumSubItems(), 5) << "names beginning with . are left out";
  t_jdatatreeitem *child1 = child_named(root, "child1"), *child2 = child_named(root, "child2"),
                  *child3 = child_named(root, "child3"), *sub = child_named(root, "sub"),
                  *empty = child_named(root, "empty");
  ASSERT_TRUE(child1 && child2 && child3 && sub && empty);
  EXPECT_EQ(sub->treeitem->getNumSubItems(), 1);
  console_capture::console_lines();

  const t_jdatatree_callbacks &cb = view->callbacks;
  ASSERT_TRUE(cb.gettextstyle && cb.gettextcolor && cb.subitems);
  EXPECT_EQ(cb.gettext, nullptr);
  EXPECT_EQ(cb.paint, nullptr);
  t_jdatatreeitem named_root = *child1;
  // The real root bears the temporary folder's name, so a copy of child1 is renamed to reach the
  // styling for root.
  named_root.name = gensym("root");
  struct StyleCase {
    t_jdatatreeitem *item;
    long style, align;
  } styles[] = {{&named_root, 1, 36}, {child3, 2 | 4, 2 | 16}, {child1, 0, 1 | 16}};
  for (const StyleCase &k : styles) {
    // With a start of -1, the 0 expected for child1 shows that the callback writes the style even
    // when it is 0.
    DATATREEITEM_STYLE style = -1;
    DATATREEITEM_ALIGN align = -1;
    cb.gettextstyle(nullptr, k.item, &style, &align);
    EXPECT_EQ(style, k.style) << k.item->name->s_name;
    EXPECT_EQ(align, k.align) << k.item->name->s_name;
  }
  struct ColourCase {
    t_jdatatreeitem *item;
    t_jrgba colour;
  } colours[] = {{child1, {1, 0, 0, 1}}, {child2, {0, 0, 1, 0.5}}, {child3, {0.25, 0.25, 0.25, 1}}};
  for (const ColourCase &k : colours) {
    // The start colour equals what child3 expects, so child3 passes when the callback leaves the
    // colour alone.
    t_jrgba c = {0.25, 0.25, 0.25, 1};
    cb.gettextcolor(nullptr, k.item, &c);
    EXPECT_EQ(c.red, k.colour.red) << k.item->name->s_name;
    EXPECT_EQ(c.blue, k.colour.blue) << k.item->name->s_name;
    EXPECT_EQ(c.alpha, k.colour.alpha) << k.item->name->s_name;
  }
  struct OpenCase {
    t_jdatatreeitem *item;
    unsigned char has;
  } opens[] = {{sub, 1}, {empty, 0}, {child1, 0}};
  for (const OpenCase &k : opens) {
    // 7 is neither answer, so an unwritten flag cannot pass; empty gives 0 because its one file is
    // hidden.
    unsigned char has = 7;
    cb.subitems(nullptr, k.item, &has);
    EXPECT_EQ(has, k.has) << k.item->name->s_name;
  }
  const std::vector<std::string> posted = console_capture::console_texts();
  EXPECT_NE(std::find(posted.begin(), posted.end(), "jdatatreetest: gettextstyle callback for root (1)"),
            posted.end());
  EXPECT_NE(std::find(posted.begin(), posted.end(), "jdatatreetest: subitem callback for sub"), posted.end());

  // Removing an item frees its record and says so.
  jdatatreeitem_removechild_atindex(sub, 0);
  const std::vector<std::string> freed = console_capture::console_texts();
  EXPECT_NE(std::find(freed.begin(), freed.end(), "jdatatreetest: free called for inner"), freed.end());
  // The box is told that the view is going before the component and the view are destroyed. cb
  // refers into the component, so it must not be used after the delete.
  object_method(b.x, gensym("freepatcherview"), pv);
  delete view;
  object_free(pv);
}
