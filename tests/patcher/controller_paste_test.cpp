// Copy, cut, paste, duplicate and pasting files through the controller.
#include "controller_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "../core/console_capture.h"
#include "core/files/filetype.h"
#include "fake_clipboard.h"

namespace jbox_test {
namespace {

// Tests spot pasted boxes by comparison: remember() notes the boxes present, an action runs, and
// xs_beyond() gives the x of those that were not noted. Files for a test go into one temporary
// directory, made at the first call of file() and removed in TearDown().
class PasteTest : public ControllerTest {
 protected:
  t_qor_int box_count() { return linklist_getsize(p->p_boxes); }
  // The boxes made since the fixture's three, by their x.
  std::vector<double> xs_beyond(t_qor_int known) {
    // Newness is judged against known_, so the result covers what was added since the last
    // remember(). With known_ empty, the fixture's own boxes would be listed too.
    std::vector<double> out;
    for (t_qor_int i = 0; i < box_count(); i++) {
      t_jbox *b = (t_jbox *)linklist_getindex(p->p_boxes, i);
      if (std::find(known_.begin(), known_.end(), b) == known_.end()) out.push_back(rect_named(b, "patching_rect").x);
    }
    // Sorted, so that expectations don't depend on where a paste links its boxes in p_boxes.
    std::sort(out.begin(), out.end());
    (void)known;
    return out;
  }
  void remember() {
    known_.clear();
    for (t_qor_int i = 0; i < box_count(); i++) known_.push_back((t_jbox *)linklist_getindex(p->p_boxes, i));
  }
  void SetUp() override {
    ControllerTest::SetUp();
    // SetUp() runs before each test, but the initialiser of a static local runs at the first pass
    // only, so this fixture registers the file types once per process.
    static bool types = [] {
      fileformat_init();  // file suffixes and their types
      return true;
    }();
    (void)types;
  }
  // Borrowed pointers, used for comparison by address; the patcher keeps the boxes.
  std::vector<t_jbox *> known_;
  std::string dir_;
  void TearDown() override {
    // An empty dir_ means that the test wrote no file, so there is nothing to remove.
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    ControllerTest::TearDown();
  }
  std::string file(const char *name, const std::string &text) {
    if (dir_.empty()) {
      // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
      // array and not a string literal.
      char tmpl[] = "/tmp/qor-ctlpaste-XXXXXX";
      dir_ = mkdtemp(tmpl);
    }
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the controller opens it by its path.
    std::ofstream(path) << text;
    return path;
  }
};

// The source box is at x 10 and each paste lands 15 further on: 25, 40, 55. A new copy resets the
// cascade, so the paste after it lands at 25 again and not at 70.
TEST_F(PasteTest, PastesCascadeBy15AndACopyStartsTheCascadeAgain) {
  t_atom one = box_atom(0);  // at 10, 20
  ASSERT_EQ(jpatchercontroller_copyboxes(c, 1, &one, 0), QOR_ERR_NONE);
  for (double expected : {25.0, 40.0, 55.0}) {
    // Taken anew in each round; otherwise the second round would report 25 and 40 together.
    remember();
    ASSERT_EQ(jpatchercontroller_paste(c), QOR_ERR_NONE);
    EXPECT_EQ(xs_beyond(0), (std::vector<double>{expected}));
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "");  // the "paste" command's label: no interface file
  }
  jpatchercontroller_copyboxes(c, 1, &one, 1);  // compressed this time
  remember();
  jpatchercontroller_paste(c);
  EXPECT_EQ(xs_beyond(0), (std::vector<double>{25.0}));
  EXPECT_EQ(p->p_pasteoffset.x, 0);
}

// Of the two cords, a to b has both ends in the copied group, while b to outside has one end
// beyond it. That leaves one entry in "lines".
TEST_F(PasteTest, ACopiedGroupKeepsOnlyTheCordsBetweenItsBoxes) {
  t_jbox *a = io_box(0, 100), *b = io_box(0, 200), *outside = io_box(100, 300);
  connect(a, b);
  connect(b, outside);
  t_atom two[2] = {obj_atom(a), obj_atom(b)};
  t_dictionary *d = nullptr;
  ASSERT_EQ(jpatchercontroller_copytodictionary(c, 2, two, &d), QOR_ERR_NONE);
  t_qor_int nlines = 0;
  t_atom *lines = nullptr;
  dictionary_getatoms(d, gensym("lines"), &nlines, &lines);

  EXPECT_EQ(nlines, 1);
  object_free(d);
  // d still holds the address of the freed dictionary here, so the null check after this call
  // proves that a refused copy clears the output pointer.
  EXPECT_EQ(jpatchercontroller_copytodictionary(c, 0, nullptr, &d), QOR_ERR_GENERIC);
  EXPECT_EQ(d, nullptr);
}

TEST_F(PasteTest, CutThenUndoIsOneStepAndTheClipboardKeepsTheBoxes) {
  t_jbox *a = make_box(p, k_plain, "@patching_rect 0 100 40 22 @test_outlets 1");
  t_jbox *b = make_box(p, k_plain, "@patching_rect 0 200 40 22");
  connect(a, b);
  const std::string before = patcher_text(p);
  t_atom two[2] = {obj_atom(a), obj_atom(b)};
  ASSERT_EQ(jpatchercontroller_cutboxes(c, 2, two), QOR_ERR_NONE);
  // Two boxes were added to the fixture's three and both were cut.
  EXPECT_EQ(box_count(), 3);
  // The first serial number: making and connecting the boxes recorded nothing, and the cut took
  // one step for two boxes and their cord.
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
  EXPECT_NE(std::string(clipboard_gettext()).find("\"boxes\""), std::string::npos);
  jpatchercontroller_undo(c);
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  // Comparing the whole text also covers the cord between the cut boxes, which the box count would
  // miss.
  EXPECT_EQ(patcher_text(p), before);
}

TEST_F(PasteTest, DuplicateLands15AwayAndNothingSelectedRecordsNothing) {
  t_atom one = box_atom(1);  // at 60, 20
  remember();
  ASSERT_EQ(jpatchercontroller_duplicateboxes(c, 1, &one), QOR_ERR_NONE);
  ASSERT_EQ(box_count(), 4);
  t_jbox *copy = nullptr;
  for (t_qor_int i = 0; i < box_count(); i++) {
    t_jbox *b = (t_jbox *)linklist_getindex(p->p_boxes, i);
    if (std::find(known_.begin(), known_.end(), b) == known_.end()) copy = b;
  }
  ASSERT_NE(copy, nullptr);
  // The source at 60, 20 moves by 15 on both axes to 75, 35 and keeps its size of 40 by 22.
  EXPECT_EQ(rect_of(rect_named(copy, "patching_rect")), (std::vector<double>{75, 35, 40, 22}));
  EXPECT_EQ(p->p_pasteoffset.x, 0);
  jpatchercontroller_undo(c);
  EXPECT_EQ(box_count(), 3);
  // Read after the undo, so the later comparison shows just the effect of the refused call with no
  // boxes.
  const t_qor_int serial = jpatchercontroller_topserialnumber(c);
  EXPECT_NE(jpatchercontroller_duplicateboxes(c, 0, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);
}

// The left edge of the copied group goes to the given x and the spacing is kept: boxes at 60 and
// 110 land at 300 and 350. The cascade still advances by 15, so a plain paste afterwards would not
// start from zero.
TEST_F(PasteTest, PasteatPutsTheSpanAtThePointAndStillMovesTheCascade) {
  fake_view *v = keep(make_fake_view({0, 0, 800, 800}));
  jpatchercontroller_setpatcherview(c, &v->ob);
  t_atom two[2] = {box_atom(1), box_atom(2)};  // at 60 and 110
  jpatchercontroller_copyboxes(c, 2, two, 0);
  remember();
  ASSERT_EQ(jpatchercontroller_pasteat(c, 300, 400), QOR_ERR_NONE);
  EXPECT_EQ(xs_beyond(0), (std::vector<double>{300, 350}));
  EXPECT_EQ(c->c_cascade.x, 15);
  EXPECT_EQ(c->c_offsetdisabled, 0);
  EXPECT_EQ(p->p_pasteoffset.x, 0);
  EXPECT_EQ(v->selected.size(), 2u);
  // Takes the view away from the controller before the fixture is torn down.
  jpatchercontroller_setpatcherview(c, nullptr);
}

// A receiver that old patcher text must not reach from a paste.
int &hits() {
  // Kept outside any object because hit() is a plain function for the class's method table; the
  // reference lets a test reset the count.
  static int n = 0;
  return n;
}
void hit(t_object *, t_symbol *, long, t_atom *) { hits()++; }

TEST_F(PasteTest, OlderPatcherTextPastesItsBoxesAndDropsOtherMessages) {
  static t_class *k = [] {
    t_class *cl = class_new("ctlpaste_receiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(cl, QOR_METHOD(hit), "hit", A_GIMME, 0);
    class_register(gensym("nobox"), cl);
    return cl;
  }();
  t_object *r = keep((t_object *)object_alloc(k));
  // Binding the object to the symbol makes it reachable by name, so the "ctlpaste_rcv hit" line
  // would raise the count if the paste sent it on.
  gensym("ctlpaste_rcv")->s_thing = r;
  hits() = 0;
  clipboard_settext("#N vpatcher 10 10 400 400;\n#P comment 20 120 100 196617 a note;\nctlpaste_rcv hit;\n#P pop;\n");
  const t_qor_int before = box_count();
  ASSERT_EQ(jpatchercontroller_paste(c), QOR_ERR_NONE);
  EXPECT_EQ(hits(), 0);  // the line to another receiver was dropped
  jpatchercontroller_undo(c);
  EXPECT_EQ(box_count(), before);
  // The symbol outlives the test, so the binding is cleared before the receiver goes away.
  gensym("ctlpaste_rcv")->s_thing = nullptr;

  clipboard_settext("nothing a patcher could be");
  // Text that can't be read as a patcher must fail without adding an undo step, hence the same
  // serial number before and after.
  const t_qor_int serial = jpatchercontroller_topserialnumber(c);
  EXPECT_EQ(jpatchercontroller_paste(c), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);
}

TEST_F(PasteTest, PastefileatReadsJsonAndOlderTextAndRefusesMissingFiles) {
  fake_view *v = keep(make_fake_view({0, 0, 800, 800}));
  jpatchercontroller_setpatcherview(c, &v->ob);
  const std::string json = file("pasted.qorpat",
                                R"({"patcher":{"boxes":[{"box":{"qorclass":"jbtest_plain","id":"obj-9",)"
                                R"("patching_rect":[50,60,40,20]}}],"lines":[]}})");
  remember();
  // The stored position, 50, 60, gives way to the requested point, so the box lands at x 200.
  ASSERT_EQ(jpatchercontroller_pastefileat(c, gensym(json.c_str()), 200, 300), QOR_ERR_NONE);
  EXPECT_EQ(xs_beyond(0), (std::vector<double>{200}));
  const std::string text = file("other.txt", "#N vpatcher 10 10 400 400;\n#P comment 20 120 100 196617 hello;\n#P pop;\n");
  // Counts the JSON file's box as known, leaving the one from the text file as the only new box.
  remember();
  ASSERT_EQ(jpatchercontroller_pastefileat(c, gensym(text.c_str()), 30, 40), QOR_ERR_NONE);
  EXPECT_EQ(xs_beyond(0), (std::vector<double>{30}));

  remember();
  // Called for its effect and not its result, so that the comparison below sees just the message
  // of the failed paste.
  console_capture::console_texts();
  EXPECT_EQ(jpatchercontroller_pastefileat(c, gensym("/nonexistent-qor/none.json"), 0, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(console_capture::console_texts(), (std::vector<std::string>{"can't find file /nonexistent-qor/none.json"}));
  EXPECT_EQ(xs_beyond(0), std::vector<double>{});
  t_atom one = box_atom(0);
  EXPECT_EQ(jpatchercontroller_replaceboxeswithfile(c, gensym("/nonexistent-qor/none.json"), 1, &one, 0),
            QOR_ERR_GENERIC);
  // The fixture's three boxes and one from each readable file; the failed replacement left its
  // target in place.
  EXPECT_EQ(box_count(), 5);
  jpatchercontroller_setpatcherview(c, nullptr);
}

TEST_F(PasteTest, ReplacingWithAFileUndoesToTheOldBoxWithItsCords) {
  // Test boxes made again from their entries keep their outlets, not extra inlets.
  t_jbox *a = make_box(p, k_plain, "@patching_rect 0 100 40 22 @test_outlets 1"), *b = io_box(0, 200);
  connect(a, b);
  const std::string before = patcher_text(p);
  const std::string json = file("with.qorpat", R"({"patcher":{"boxes":[{"box":{"qorclass":"jbtest_plain",)"
                                             R"("id":"obj-77","patching_rect":[0,0,60,30],)"
                                             R"("test_outlets":1,"test_inlets":1}}],"lines":[]}})");
  // The file's box is written with one outlet, which gives the cord from the old box somewhere to
  // start after the replacement.
  t_atom old = obj_atom(a);
  ASSERT_EQ(jpatchercontroller_replaceboxeswithfile(c, gensym(json.c_str()), 1, &old, 0), QOR_ERR_NONE);
  // The fixture's three plus a and b: one box left and one came, so the count is unchanged.
  EXPECT_EQ(box_count(), 5);
  EXPECT_EQ(cord_count(p), 1);  // the new box keeps the cord
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "replace");
  jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), before);
}

}  // namespace
}  // namespace jbox_test
