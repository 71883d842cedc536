// dict.view off the desktop: the tree built from a named dictionary (item
// texts, "key (count)" branches), following changes, releasing dictionaries,
// and the painted rows and open/close triangles.
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "app/startup/patcher_api_init.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/string_object.h"
#include "internals/dict_object.h"
#include "internals/dictobj.h"
#include "internals/dictview.h"
#include "internals/dictview_component.h"
#include "lists_fixture.h"
#include "patcher/jpatcher.h"

namespace {

using namespace lists_test;
using dictviewer::BranchItem;
using dictviewer::DictionaryViewComponent;
using dictviewer::LeafItem;

// Builds a dict.view box in a bare patcher and takes over the component it makes, so tests can
// send messages to box_ and read the result from comp_ without a window. A test that frees the box
// itself must set box_ to null.
class DictViewTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The classes must be registered before the patcher and the box are made by name.
    jpatcher_api_init();
    dictobj_initclass();
    patcher_ = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    t_dictionary *bd = dictionary_fromtext("@patching_rect 0 0 200 200");
    // The box finds its patcher under #P. The box dictionary only refers to it: bd is freed a few
    // lines down, while patcher_ lives until TearDown.
    dictionary_appendobject_flags(bd, gensym("#P"), patcher_, 1);
    t_atom a = atom_build::O(bd);
    box_ = (t_dictview *)object_new_typed(gensym("box"), gensym("dict.view"), 1, &a);
    object_free(bd);
    ASSERT_TRUE(box_);
    // This message makes the box create its component and store it in v_component; until then
    // there is nothing to take over.
    object_method(box_, gensym("newpatcherview"), nullptr);
    // From here the fixture owns the component and deletes it through comp_.
    comp_.reset(static_cast<DictionaryViewComponent *>(box_->v_component));
    ASSERT_TRUE(comp_);
    comp_->setSize(300, 200);
  }
  void TearDown() override {
    comp_.reset();
    // Null when the test has already freed the box to check what it releases.
    if (box_) object_free(box_);
    object_free(patcher_);
    // Reading the console texts also empties them, so messages from this test do not show up in
    // the next one.
    console_texts();
  }

  // Each row as "depth text" or "depth key: value".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // The walk starts at the root's children; the root itself gives no row. It follows the items,
    // not the painted rows, so closed branches are listed as well.
    walk(comp_->getRootItem(), 0, out);
    return out;
  }
  static void walk(juce::TreeViewItem *item, int depth, std::vector<std::string> &out) {
    for (int i = 0; i < item->getNumSubItems(); i++) {
      juce::TreeViewItem *sub = item->getSubItem(i);
      if (auto *b = dynamic_cast<BranchItem *>(sub))
        out.push_back(std::to_string(depth) + " " + b->getText().toStdString());
      else if (auto *l = dynamic_cast<LeafItem *>(sub))
        out.push_back(std::to_string(depth) + " " + l->getText().toStdString() + ": " +
                      l->getValueText().toStdString());
      walk(sub, depth + 1, out);
    }
  }

  void show(const char *name) {
    t_atom a = S(name);
    object_method_typed(box_, gensym("dictionary"), 1, &a, nullptr);
  }

  // Declared before comp_ so that it is built first and destroyed last: components need the
  // toolkit running for their whole life.
  juce::ScopedJuceInitialiser_GUI toolkit_;
  t_object *patcher_ = nullptr;
  t_dictview *box_ = nullptr;
  std::unique_ptr<DictionaryViewComponent> comp_;
};

t_object *make_dict(const char *name) {
  t_atom a = S(name);
  return (t_object *)object_new_typed(gensym("box"), gensym("dict"), 1, &a);
}

// Borrows the dictionary without taking a reference, so the pointer is good only while the dict
// object or another holder keeps it.
t_dictionary *dict_of(t_object *d) { return ((t_dict_object *)d)->d_dictionary; }

TEST_F(DictViewTest, TreeShowsKeysArraysAndNestedDictionaries) {
  t_object *d = make_dict("dv_tree");
  t_dictionary *dd = dict_of(d);
  t_atom nums[] = {L(1), L(2), L(3)};
  dictionary_appendatoms(dd, gensym("k"), 3, nums);
  dictionary_appendlong(dd, gensym("n"), 5);
  t_dictionary *sub = dictionary_new();
  dictionary_appendsym(sub, gensym("a"), gensym("x"));
  // The nested dictionary now belongs to dd, so the test does not free it.
  dictionary_appenddictionary(dd, gensym("sub"), (t_object *)sub);
  t_dictionary *inarray = dictionary_new();
  dictionary_appendfloat(inarray, gensym("f"), 1.5);
  // One element of each kind the viewer tells apart: a dictionary, a plain number, a string object
  // and a null object.
  t_atom mixed[] = {atom_build::O(inarray), L(7), atom_build::O(string_new("text")), atom_build::O(nullptr)};
  t_atomarray *arr = atomarray_new(4, mixed);
  // With this flag the array frees the objects in it when it goes itself.
  atomarray_flags(arr, ATOMARRAY_FLAG_FREECHILDREN);
  dictionary_appendatomarray(dd, gensym("mixed"), (t_object *)arr);

  show("dv_tree");
  // Plain atoms share one row, as in "k: 1 2 3". An array holding objects becomes a branch with
  // its length, "mixed (4)", and its elements are keyed from 1. Element 1 is a dictionary, so its
  // entry f sits one level deeper, while the null element shows as <empty>.
  EXPECT_EQ(rows(), (std::vector<std::string>{"0 k: 1 2 3", "0 n: 5", "0 sub", "1 a: x", "0 mixed (4)", "1 1",
                                              "2 f: 1.5", "1 2: 7", "1 3: text", "1 4: <empty>"}));
  // Clears earlier messages so that exactly one error can be expected from the failed lookup.
  console_texts();
  show("dv_no_such_dictionary");
  std::vector<std::string> errs = console_texts();
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find("no dictionary named dv_no_such_dictionary"), std::string::npos);
  EXPECT_EQ(rows().size(), 10u);  // unchanged
  object_free(d);
}

TEST_F(DictViewTest, FollowsChangesMadeByADictObject) {
  Wired d(make_dict("dv_follow"));
  show("dv_follow");
  EXPECT_TRUE(rows().empty());
  // The view is not told again. The change reaches it from the dictionary, so rows() must already
  // show the new entry.
  d.msg("set", {S("added"), L(1)});
  EXPECT_EQ(rows(), (std::vector<std::string>{"0 added: 1"}));
  d.msg("clear");
  EXPECT_TRUE(rows().empty());
}

TEST_F(DictViewTest, SwitchingReleasesTheFirstDictionary) {
  t_object *one = make_dict("dv_one"), *two = make_dict("dv_two");
  show("dv_one");
  show("dv_two");
  // Showing dv_two made the viewer give up its reference to dv_one, so this free drops the last
  // one.
  object_free(one);  // no holder left: the name goes
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("dv_one")), nullptr);
  // Here the viewer goes first and must release dv_two. If it did not, the name would outlive the
  // dict object freed after it.
  object_free(box_);
  box_ = nullptr;
  object_free(two);
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("dv_two")), nullptr);
}

TEST_F(DictViewTest, AHandedOverDictionaryIsNotReleased) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("h"), 1);
  // This passes the dictionary itself and not a name, so the viewer takes no reference and must
  // not release one.
  object_method(box_, gensym("setdictionary"), d);
  EXPECT_EQ(rows(), (std::vector<std::string>{"0 h: 1"}));
  object_free(box_);
  box_ = nullptr;
  EXPECT_EQ(dictionary_getentrycount(d), 1);  // still the caller's
  object_free(d);
}

TEST_F(DictViewTest, RowsAlternateAndBranchesShowTriangles) {
  t_object *d = make_dict("dv_paint");
  dictionary_appendlong(dict_of(d), gensym("first"), 1);
  dictionary_appendlong(dict_of(d), gensym("second"), 2);
  t_dictionary *sub = dictionary_new();
  dictionary_appendlong(sub, gensym("inner"), 3);
  dictionary_appenddictionary(dict_of(d), gensym("third"), (t_object *)sub);
  show("dv_paint");
  // Layout happens through messages, so the loop has to run for a moment; a snapshot taken
  // straight away could show rows not yet placed.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);  // the tree lays its rows out
  juce::Image img = comp_->createComponentSnapshot(comp_->getLocalBounds());
  // Allows a difference of 2 per colour channel, so small rounding in the painting does not fail
  // the test.
  auto near = [](juce::Colour a, juce::Colour b) {
    return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
           std::abs(a.getBlue() - b.getBlue()) <= 2;
  };
  // Rows are 20 high, so y 10, 30, 50 and 70 are the middles of first, second, third and inner.
  // Counted from 0, rows 1 and 3 have the tinted colour and rows 0 and 2 are white.
  const juce::Colour odd(243, 246, 250), even = juce::Colours::white, button(60, 60, 60);
  // Far right of each row, and inside the indent of the nested row.
  EXPECT_TRUE(near(img.getPixelAt(280, 10), even));
  EXPECT_TRUE(near(img.getPixelAt(280, 30), odd));
  EXPECT_TRUE(near(img.getPixelAt(280, 50), even));
  EXPECT_TRUE(near(img.getPixelAt(280, 70), odd));
  // At x 30 the nested row is still in its indent, so the row colour must cover the full width and
  // not start at the item.
  EXPECT_TRUE(near(img.getPixelAt(30, 70), odd));
  // The open triangle of "third" (row 2, 20 high): its middle column at x 13.
  EXPECT_TRUE(near(img.getPixelAt(13, 50 - 2), button));
  // Left of the triangle the row's own colour shows.
  EXPECT_TRUE(near(img.getPixelAt(3, 50), even));
  // Closed, it points right: its left edge is at x 10 around the middle line.
  auto *third = dynamic_cast<BranchItem *>(comp_->getRootItem()->getSubItem(2));
  ASSERT_TRUE(third);
  third->setOpen(false);
  // Closing the branch changes the layout again, so the loop runs once more before the second
  // picture.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  img = comp_->createComponentSnapshot(comp_->getLocalBounds());
  EXPECT_TRUE(near(img.getPixelAt(11, 50), button));
  // A triangle pointing right is narrow near its tip, so five pixels above the middle line this
  // point lies outside it.
  EXPECT_TRUE(near(img.getPixelAt(13, 45), even));
  object_free(d);
}

}  // namespace

namespace {

TEST_F(DictViewTest, DvwindowReadsAFileAndShowsItInItsWindow) {
  t_object *w = (t_object *)object_new_typed(gensym("box"), gensym("dvwindow"), 0, nullptr);
  ASSERT_TRUE(w);
  auto *dw = (t_dvwindow *)w;
  ASSERT_TRUE(dw->w_dictionary);
  // Without arguments the object starts with sample content, which the read below replaces.
  EXPECT_GT(dictionary_getentrycount(dw->w_dictionary), 0);  // the sample

  char tmpl[] = "/tmp/qor_dvwindow_XXXXXX";
  // mkdtemp fills in the X's in place, so tmpl then holds the real folder name.
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl;
  FILE *f = fopen((dir + "/view.json").c_str(), "w");
  fputs("{ \"only\" : [ 1, 2 ] }", f);
  fclose(f);
  char name[QOR_PATH_CHARS];
  short path = 0;
  path_frompathname(dir.c_str(), &path, name, sizeof name);
  // The default folder is shared by the whole process. It is saved here and put back straight
  // after the read, so other tests do not search the temporary folder.
  const short saved = path_getdefault();
  // Lets the read message find "view.json" by its bare name.
  path_setdefault(path, 0);
  // As the application's start-up registers it.
  if (!fileformat_lookup(".json")) fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym("JSON"), nullptr);
  t_atom file = S("view.json");
  object_method_typed(w, gensym("read"), 1, &file, nullptr);
  path_setdefault(saved, 0);
  EXPECT_TRUE(dictionary_hasentry(dw->w_dictionary, gensym("only")));
  // A failed read must leave the dictionary from the first file in place.
  t_atom missing = S("dvwindow_missing.json");
  object_method_typed(w, gensym("read"), 1, &missing, nullptr);
  EXPECT_TRUE(dictionary_hasentry(dw->w_dictionary, gensym("only")));  // kept

  object_method(w, gensym("dblclick"));
  ASSERT_TRUE(dw->w_patcher);
  ASSERT_TRUE(dw->w_box);
  EXPECT_EQ(object_classname(dw->w_box), gensym("dict.view"));
  // The box in the window shows the very dictionary the object holds, not a copy.
  EXPECT_EQ(((t_dictview *)dw->w_box)->v_dictionary, dw->w_dictionary);
  object_free(w);
  // The file goes first because rmdir removes only an empty folder.
  unlink((dir + "/view.json").c_str());
  rmdir(dir.c_str());
}

}  // namespace

namespace {

TEST_F(DictViewTest, TheViewersReferenceKeepsADictionaryUntilTheBoxGoes) {
  t_object *d = make_dict("dv_last_holder");
  dictionary_appendlong(dict_of(d), gensym("v"), 1);
  show("dv_last_holder");
  object_free(d);  // the viewer still holds it
  // A bang makes the view read its dictionary again. With the dict object gone this works only
  // through the viewer's own reference, and the empty console shows that nothing was reported
  // missing.
  object_method(box_, gensym("bang"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"0 v: 1"}));
  EXPECT_TRUE(console_texts().empty());
  // This drops the last reference, and the name disappears with the dictionary.
  object_free(box_);
  box_ = nullptr;
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("dv_last_holder")), nullptr);
}

}  // namespace
