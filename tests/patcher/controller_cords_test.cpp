// Undoable cord edits: completing a connection, segments, and the patcher's
// dependency list.
#include "controller_fixture.h"

#include "patcher/jpatchline.h"
#include "patcher/patcher_dependencies.h"

namespace jbox_test {
namespace {

// Outlet owners hear "userconnect" when their connections change.
int &userconnects() {
  // One counter serves all the tests here, reached through a function so that the static method
  // and the tests share it. It is only ever raised by count_userconnect, so SetUp has to set it
  // back to zero.
  static int n = 0;
  return n;
}
void count_userconnect(t_object *, void *) { userconnects()++; }

const box_kind k_listening = {"jbtest_listening", QOR_BOX_COLORATTR, QOR_BOX_FIRSTINLET, false};

class CordEditTest : public ControllerTest {
 protected:
  t_jbox *from = nullptr, *to = nullptr;
  void SetUp() override {
    // The base has to run first, since it makes the patcher and controller that the boxes below
    // are put into.
    ControllerTest::SetUp();
    t_class *cl = box_class(k_listening);
    // The method is added before the box is made, so the source box can answer the message when
    // its cords change.
    class_addmethod(cl, QOR_METHOD(count_userconnect), "userconnect", A_CANT, 0);
    from = make_box(p, k_listening, "@patching_rect 10 100 40 22 @test_outlets 1");
    to = io_box(10, 200);
    // Reset last, so that anything counted while the boxes were being made does not leak into a
    // test's totals.
    userconnects() = 0;
  }
  // A cord being drawn out of from's outlet.
  t_object *pending() {
    // The three arguments are the patcher, the source box and its outlet number. No destination is
    // given; completeconnection supplies it later.
    t_atom av[3];
    atom_setobj(&av[0], p);
    atom_setobj(&av[1], from);
    atom_setlong(&av[2], 0);
    return (t_object *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, av);
  }
  void set_midpoints(t_object *cord, std::vector<double> v) {
    // The numbers are x and y in turn, so a list of eight describes four midpoints.
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); i++) atom_setfloat(&av[i], v[i]);
    object_attr_setvalueof(cord, gensym("midpoints"), (t_qor_int)av.size(), av.data());
  }
};

TEST_F(CordEditTest, AcceptedConnectionUndoesToNoCordAndRedoesToTheCord) {
  // Taken before the pending cord exists, so undo has to leave no trace of it in the patcher.
  const std::string before_cord = patcher_text(p);
  t_object *cord = pending();
  ASSERT_NE(cord, nullptr);
  EXPECT_EQ(jpatchercontroller_completeconnection(c, cord, &to->b_ob, 0), QOR_ERR_NONE);
  // The count goes up by one for each change of the outlet's cords: 1 for the connection, 2 after
  // undo and 3 after redo.
  EXPECT_EQ(userconnects(), 1);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "connect");
  const std::string connected = patcher_text(p);

  jpatchercontroller_undo(c);
  EXPECT_EQ(cord_count(p), 0);
  EXPECT_EQ(patcher_text(p), before_cord);
  EXPECT_EQ(userconnects(), 2);  // removing a cord tells the outlet too
  jpatchercontroller_redo(c);
  EXPECT_EQ(cord_count(p), 1);
  // Redo has to rebuild the cord so that it is written out just as the first one was, not merely
  // restore the number of cords.
  EXPECT_EQ(patcher_text(p), connected);
  EXPECT_EQ(userconnects(), 3);
}

TEST_F(CordEditTest, RefusedConnectionRecordsNothing) {
  t_object *cord = pending();
  // The destination came from io_box and has a single inlet, number 0.
  EXPECT_NE(jpatchercontroller_completeconnection(c, cord, &to->b_ob, 5), QOR_ERR_NONE);  // no inlet 5
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_EQ(userconnects(), 0);
  // A refused cord is not taken over by the patcher, so the caller still has to free it.
  object_free(cord);

  t_atom bad[3];
  // A symbol stands where the cord object belongs, so the message is turned down on the type of
  // its first atom.
  atom_setsym(&bad[0], gensym("cord"));
  atom_setobj(&bad[1], to);
  atom_setlong(&bad[2], 0);
  EXPECT_EQ(send_worker(c, "completeconnection", 3, bad), QOR_ERR_GENERIC);
  // Any object but a cord is refused before the cord's own work is reached.
  t_dictionary *notacord = dictionary_new();
  // Now the first atom does hold an object, but a dictionary, so checking for an object alone
  // would not be enough.
  atom_setobj(&bad[0], notacord);
  EXPECT_EQ(send_worker(c, "completeconnection", 3, bad), QOR_ERR_GENERIC);
  // The direct call makes the same check as the message: a box passed as the cord gives an error
  // too.
  EXPECT_EQ(jpatchercontroller_completeconnection(c, &from->b_ob, &to->b_ob, 0), QOR_ERR_GENERIC);
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  object_free(notacord);
}

TEST_F(CordEditTest, SegmentEditsUndoToTheFormerMidpoints) {
  t_object *cord = connect(from, to);
  ASSERT_NE(cord, nullptr);
  EXPECT_EQ(userconnects(), 0);  // a direct connection goes through no edit
  set_midpoints(cord, {30, 150, 80, 150, 80, 180, 30, 180});
  // Read back from the cord rather than reusing the literal list, so later comparisons are with
  // what the cord really stores.
  const std::vector<double> first = midpoints(cord);

  EXPECT_EQ(jpatchercontroller_removesegment(c, cord, 1), QOR_ERR_NONE);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "removesegment");
  const std::vector<double> removed = midpoints(cord);
  // Removing a segment takes away one midpoint, which is two numbers: eight become six.
  EXPECT_EQ(removed.size(), first.size() - 2);
  jpatchercontroller_undo(c);
  EXPECT_EQ(midpoints(cord), first);
  jpatchercontroller_redo(c);
  EXPECT_EQ(midpoints(cord), removed);
  // Puts all four midpoints back, so the drag below starts from the same shape as the removal did.
  jpatchercontroller_undo(c);

  // A drag of a segment: recorded on its first step only.
  EXPECT_EQ(jpatchercontroller_movesegment(c, cord, 1, 2, 5, 0), QOR_ERR_NONE);
  // The argument after the cord is 1 on the first step of a drag and 0 on those that follow. The
  // later steps, movelines included, join the step already recorded.
  EXPECT_EQ(jpatchercontroller_movesegment(c, cord, 0, 2, 5, 0), QOR_ERR_NONE);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "movelines");
  EXPECT_NE(midpoints(cord), first);
  t_atom a = obj_atom(cord);
  EXPECT_EQ(jpatchercontroller_movelines(c, 0, 1, &a, 3, 3), QOR_ERR_NONE);
  // Three moves were made, yet one undo returns to the shape before the first of them.
  jpatchercontroller_undo(c);
  EXPECT_EQ(midpoints(cord), first);

  EXPECT_EQ(jpatchercontroller_removesegments(c, 1, &a), QOR_ERR_NONE);
  // Removing all the segments leaves a straight cord with no midpoints, and the cord itself stays:
  // the same pointer is read again after undo.
  EXPECT_TRUE(midpoints(cord).empty());
  jpatchercontroller_undo(c);
  EXPECT_EQ(midpoints(cord), first);
}

TEST_F(CordEditTest, RemovesegmentOnACordOutsideThePatcherIsRefused) {
  t_jpatcher *other = patcher();
  t_jbox *a = make_box(other, k_plain, "@patching_rect 0 0 40 22 @test_outlets 1");
  t_jbox *b = make_box(other, k_plain, "@patching_rect 0 90 40 22 @test_inlets 1");
  // The cord is made straight in the other patcher, past this test's controller, which therefore
  // has no part in it.
  jpatcher_connectobj(other, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0);
  t_object *foreign = jpatcher_getpatchline(other, &a->b_ob, 0, &b->b_ob, 0);
  ASSERT_NE(foreign, nullptr);
  const t_qor_int serial = jpatchercontroller_topserialnumber(c);
  EXPECT_EQ(jpatchercontroller_removesegment(c, foreign, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatchercontroller_removesegment(c, nullptr, 0), QOR_ERR_GENERIC);
  // Neither the foreign cord nor the null one may leave an empty step in the history.
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);
}

// ---- Dependencies -----------------------------------------------------------------

std::vector<std::string> dependencies(t_jpatcher *p) {
  // Each entry becomes "name:type" in list order, so one comparison covers names, types and order
  // together.
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < jpatcher_getnumdependencies(p); i++) {
    t_symbol *name = nullptr;
    t_qor_int type = 0;
    jpatcher_getdependencyat(p, i, &name, &type);
    out.push_back(std::string(name ? name->s_name : "?") + ":" + std::to_string(type));
  }
  return out;
}

// Types are four-character file types.
constexpr t_qor_int k_text = 0x54455854, k_json = 0x4A534F4E, k_qorb = 0x716F7262;

TEST_F(ControllerTest, DependencyEditsUndoAndRedo) {
  using list = std::vector<std::string>;
  const std::string t = std::to_string(k_text), j = std::to_string(k_json), q = std::to_string(k_qorb);
  EXPECT_EQ(jpatchercontroller_adddependency(c, gensym(""), 0), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatchercontroller_adddependency(c, nullptr, 0), QOR_ERR_GENERIC);
  EXPECT_FALSE(jpatchercontroller_canundo(c));

  ASSERT_EQ(jpatchercontroller_adddependency(c, gensym("a.txt"), k_text), QOR_ERR_NONE);
  ASSERT_EQ(jpatchercontroller_adddependency(c, gensym("b.txt"), k_json), QOR_ERR_NONE);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "adddependency");
  // The entry is replaced in place: a.txt becomes c.txt and b.txt keeps second position.
  ASSERT_EQ(jpatchercontroller_setdependencyat(c, 0, gensym("c.txt"), k_qorb), QOR_ERR_NONE);
  EXPECT_EQ(dependencies(p), (list{"c.txt:" + q, "b.txt:" + j}));
  ASSERT_EQ(jpatchercontroller_removedependencyat(c, 1), QOR_ERR_NONE);
  // One entry is left, so index 4 is past the end. The refusal records nothing, as the first undo
  // below reverses the earlier removal.
  EXPECT_EQ(jpatchercontroller_removedependencyat(c, 4), QOR_ERR_GENERIC);  // nothing there
  EXPECT_EQ(dependencies(p), (list{"c.txt:" + q}));
  const t_qor_int serial = jpatchercontroller_topserialnumber(c);

  // The message names a dependency by file name and type instead of by index; no entry matches, so
  // there is nothing to remove.
  t_atom missing[2];
  atom_setsym(&missing[0], gensym("nowhere.txt"));
  atom_setlong(&missing[1], 1);
  EXPECT_EQ(send_worker(c, "removedependency", 2, missing), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);

  jpatchercontroller_undo(c);
  EXPECT_EQ(dependencies(p), (list{"c.txt:" + q, "b.txt:" + j}));
  jpatchercontroller_undo(c);
  EXPECT_EQ(dependencies(p), (list{"a.txt:" + t, "b.txt:" + j}));
  // Two steps are left at this point, the two additions, and undoing them empties the list.
  undo_all();
  EXPECT_TRUE(dependencies(p).empty());
  // Replays all four steps in order: add a.txt, add b.txt, change the first to c.txt, remove
  // b.txt. Only c.txt remains.
  redo_all();
  EXPECT_EQ(dependencies(p), (list{"c.txt:" + q}));

  ASSERT_EQ(jpatchercontroller_cleardependencies(c), QOR_ERR_NONE);
  EXPECT_TRUE(dependencies(p).empty());
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "cleardependencies");
  jpatchercontroller_undo(c);
  EXPECT_EQ(dependencies(p), (list{"c.txt:" + q}));
  jpatchercontroller_redo(c);
  EXPECT_TRUE(dependencies(p).empty());
}

}  // namespace
}  // namespace jbox_test
