// Applying a box prototype through the controller.
#include "controller_fixture.h"

#include "core/files/filetype.h"
#include "core/files/prototype.h"
#include "core/path_fixture.h"

namespace jbox_test {
namespace {

// A catalogue with prototypes of the plain test box, read from a temporary tree.
class PrototypeTest : public ControllerTest {
 protected:
  // The order matters: the prototype files are written and the path lists point to the temporary
  // tree before prototype_init5() builds the catalogue from them.
  void SetUp() override {
    ControllerTest::SetUp();
    tree_.SetUp();
    fileformat_init();
    tree_.dir("object-prototypes/jbtest_plain");
    tree_.put("object-prototypes/jbtest_plain/note.txt",
              "#N vpatcher 10 10 400 400;\n#P comment 20 120 100 196617 a note;\n#P pop;\n");
    tree_.put("object-prototypes/jbtest_plain/wide.qorproto",
              R"({"boxes":[{"box":{"qorclass":"jbtest_plain","test_inlets":1,"patching_rect":[300,300,90,30]}}]})");
    lists_.swap_in(tree_.root_id_, tree_.root_id_);
    prototype_init5();
  }
  // Undoes SetUp() in reverse, so the catalogue and the swapped path lists are gone before the
  // tree they refer to is deleted.
  void TearDown() override {
    prototype_reset();
    lists_.restore();
    tree_.TearDown();
    ControllerTest::TearDown();
  }
  // Gives null when no box has the id. Symbols are unique per name, so comparing pointers is
  // enough.
  t_object *box_with_id(t_symbol *id) {
    for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
      if (((t_jbox *)b)->b_id == id) return b;
    return nullptr;
  }
  PathTempTreeMember tree_;
  SwappedPathLists lists_;
};

TEST_F(PrototypeTest, AMessageTextPrototypeReplacesTheBoxWithItsFirstBox) {
  jpatchercontroller_applyboxprototype(c, &boxes[0]->b_ob, gensym("note"), 0);
  // The text's box takes the old one's place (a placeholder when the program
  // has no built-in object table).
  ASSERT_EQ(linklist_getsize(p->p_boxes), 3);
  t_object *made = nullptr;
  // The remaining boxes are of the plain test class, so the one with another class name is the
  // replacement.
  for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
    if (object_classname(b) != gensym("jbtest_plain")) made = b;
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "applyprototype (note)");
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_canundo(c), 0) << "one undo step";
  ASSERT_EQ(linklist_getsize(p->p_boxes), 3);
  for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
    EXPECT_EQ(object_classname(b), gensym("jbtest_plain"));
}

// The prototype's rectangle is 300, 300, 90, 30 and the old box is 40 wide at x 10. The new box
// takes the width, 90, but keeps x 10, the id and the incoming cord, for which the prototype
// declares an inlet.
TEST_F(PrototypeTest, ADictionaryPrototypeKeepsTheBoxsPlaceAndCords) {
  t_jbox *a = io_box(10, 100), *b = io_box(10, 200);
  connect(a, b);
  t_symbol *id = b->b_id;
  jpatchercontroller_applyboxprototype(c, &b->b_ob, gensym("wide"), 0);
  // Looked up by id, since b points to the box that was replaced. The same holds after the undo,
  // which makes yet another box.
  t_object *made = box_with_id(id);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rect_named((t_jbox *)made, "patching_rect").x, 10);
  EXPECT_EQ(rect_named((t_jbox *)made, "patching_rect").width, 90);
  EXPECT_EQ(cord_count(p), 1);
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  ASSERT_NE(box_with_id(id), nullptr);
  EXPECT_EQ(rect_named((t_jbox *)box_with_id(id), "patching_rect").width, 40);
  EXPECT_EQ(cord_count(p), 1);
}

}  // namespace
}  // namespace jbox_test
