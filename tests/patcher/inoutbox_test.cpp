// Inlet and outlet boxes: numbered by x position, they give the box that
// holds their subpatcher its inlets and outlets; messages pass through.
#include "objectbox_fixture.h"

namespace objectbox_test {
namespace {

using ::testing::ElementsAre;

// Document order and x are independent here, which lets a test list boxes out of order. The extra
// argument is raw JSON members without a leading comma, such as "comment":"left operand"; the
// comma is added here when it is not empty.
std::string iobox(const char *cls, const std::string &id, int x, const std::string &extra = "") {
  return "{\"box\":{\"qorclass\":\"" + std::string(cls) + "\",\"id\":\"" + id + "\",\"patching_rect\":[" +
         std::to_string(x) + ",10,25,25]" + (extra.empty() ? "" : "," + extra) + "}}";
}

// A subpatcher box "p sub" whose patcher holds the given boxes and lines.
std::string subpatcher(const std::string &id, const std::vector<std::string> &boxes,
                       const std::vector<std::string> &lines = {}) {
  // The inner boxes go through the same patcher_json as a top-level document, so their ids belong
  // to the inner patcher and are looked up with inner(), not box().
  return "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"" + id +
         "\",\"text\":\"p sub\",\"patching_rect\":[100,100,60,22],\"patcher\":" + patcher_json(boxes, lines) + "}}";
}

class InOutBoxTest : public ObjectBoxTest {
 protected:
  // Gives null for an unknown id, a box with no first inlet object, or one whose object is not a
  // patcher, so the cast is made after the type has been checked.
  t_jpatcher *sub(const char *id) {
    t_jbox *b = box(id);
    return b && b->b_firstin && ispatcher(b->b_firstin) ? (t_jpatcher *)b->b_firstin : nullptr;
  }
  // The cast is unchecked: the id must be that of an inlet or outlet box.
  static t_jinout *inner(t_jpatcher *p, const char *id) {
    return (t_jinout *)jpatcher_getboxfromid(&p->p_ob, gensym(id));
  }
  // Numbers count from 1. A class name other than "outlet" is asked as an inlet box.
  static t_qor_int number(t_jinout *x) {
    return object_classname(x) == gensym("outlet") ? joutlet_getindex(x) : jinlet_getindex(x);
  }
};

TEST_F(InOutBoxTest, NumberedByPositionTheyGiveTheHolderItsInletsAndOutlets) {
  ASSERT_NE(load(patcher_json({subpatcher("obj-1", {iobox("inlet", "in-a", 200), iobox("inlet", "in-b", 50),
                                                    iobox("inlet", "in-c", 120), iobox("outlet", "out-a", 90),
                                                    iobox("outlet", "out-b", 30)})})),
            nullptr);
  t_jbox *holder = box("obj-1");
  t_jpatcher *p = sub("obj-1");
  ASSERT_NE(p, nullptr);
  // The link runs both ways: b_firstin leads from the holder to its patcher, p_box leads back.
  EXPECT_EQ(p->p_box, &holder->b_ob);
  EXPECT_EQ(jbox_numinlets(holder), 3);
  EXPECT_EQ(jbox_numoutlets(holder), 2);
  struct {
    const char *id;
    // Inlets at 50, 120 and 200 become 1, 2 and 3. Outlets are counted apart from them: 30 gives 1
    // and 90 gives 2. Neither group is listed in x order, so numbering by document order would
    // fail.
    t_qor_int number;
  } cases[] = {{"in-a", 3}, {"in-b", 1}, {"in-c", 2}, {"out-a", 2}, {"out-b", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    t_jinout *x = inner(p, c.id);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(number(x), c.number);
    // The number counts from 1 and the holder's inlet and outlet index from 0, hence the
    // subtraction below.
    if (object_classname(x) == gensym("inlet"))
      EXPECT_EQ(jbox_getinlet(holder, c.number - 1), x->j_io);
    else
      EXPECT_EQ(jbox_getoutlet(holder, c.number - 1), x->j_io);
  }

  // Moving the box at 200 to 10 makes it the first.
  t_jinout *a = inner(p, "in-a");
  t_rect r = a->j_box.b_patching_rect;
  r.x = 10;
  // The move goes through the setter instead of writing b_patching_rect, since the renumbering has
  // to follow from it. With x at 10, 50 and 120 the order is in-a, in-b, in-c.
  jbox_setrect(&a->j_box, gensym("patching_rect"), r);
  EXPECT_EQ(number(a), 1);
  EXPECT_EQ(number(inner(p, "in-b")), 2);
  EXPECT_EQ(number(inner(p, "in-c")), 3);
  EXPECT_EQ(jbox_getinlet(holder, 0), a->j_io);
}

TEST_F(InOutBoxTest, MessagesPassThroughTheSubpatcher) {
  // inlet -> + 5 -> outlet inside; the holder's inlet and outlet carry it.
  ASSERT_NE(load(patcher_json({subpatcher("obj-1", {iobox("inlet", "in-a", 10), newobj("add", "+ 5", 10, 50),
                                                    iobox("outlet", "out-a", 10)},
                                          {line("in-a", 0, "add", 0), line("add", 0, "out-a", 0)})})),
            nullptr);
  t_jbox *holder = box("obj-1");
  ASSERT_EQ(jbox_numinlets(holder), 1);
  ASSERT_EQ(jbox_numoutlets(holder), 1);
  std::vector<t_qor_int> got;
  receiver *r = make_receiver(&got);
  // The receiver is attached to the holder's outlet from outside, so a value arrives only after
  // crossing both boxes.
  ASSERT_EQ(outlet_add(jbox_getoutlet(holder, 0), r), 0);
  // 4 enters the holder, becomes 4 + 5 inside, and comes out as 9.
  send_int((t_object *)jbox_getinlet(holder, 0), 4);
  EXPECT_THAT(got, ElementsAre(9));
  // Disconnect before freeing, or the outlet would still refer to a freed receiver.
  outlet_rm(jbox_getoutlet(holder, 0), r);
  object_free(r);
}

TEST_F(InOutBoxTest, TopLevelBoxesHaveNoNumberAndFreeCleanly) {
  ASSERT_NE(load(patcher_json({iobox("inlet", "in-a", 10, "\"comment\":\"left operand\""), iobox("outlet", "out-a", 10)})),
            nullptr);
  t_jinout *in = (t_jinout *)box("in-a");
  t_jinout *out = (t_jinout *)box("out-a");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // Numbers start at 1, so 0 stands for a box whose patcher has no holder. Its j_io exists all the
  // same.
  EXPECT_EQ(jinlet_getindex(in), 0);
  EXPECT_EQ(joutlet_getindex(out), 0);
  EXPECT_NE(in->j_io, nullptr);
  EXPECT_EQ(inlet_count(p_), 2);  // its own first inlet and the inlet box's
  EXPECT_EQ(outlet_count(p_), 1);

  char text[512];
  // A comment is shown in quotes; without one the box gives its fixed text.
  struct {
    t_jinout *x;
    const char *expected;
  } cases[] = {{in, "\"left operand\""}, {out, "Sends Messages Out Patcher's Outlet"}};
  for (const auto &c : cases) {
    jinout_assist(c.x, nullptr, 1, 0, text);
    EXPECT_STREQ(text, c.expected);
  }
  t_dictionary *d = dictionary_new();
  object_method(in, gensym("jsave"), d);
  EXPECT_EQ(entry_text(d, "comment"), "\"left operand\"");
  object_free(d);
  // Freed by hand to see its inlet leave the patcher: the count falls from 2 to 1.
  object_free(in);
  EXPECT_EQ(inlet_count(p_), 1);
}

TEST_F(InOutBoxTest, FreeingAnInletBoxRemovesTheHoldersInletAndItsCords) {
  ASSERT_NE(load(patcher_json({newobj("src", "+ 1", 10, 10),
                               subpatcher("obj-1", {iobox("inlet", "in-a", 10), iobox("inlet", "in-b", 80)})},
                              {line("src", 0, "obj-1", 0), line("src", 0, "obj-1", 1)})),
            nullptr);
  t_jbox *holder = box("obj-1");
  ASSERT_EQ(jbox_numinlets(holder), 2);
  ASSERT_EQ(cords().size(), 2u);
  t_jpatcher *p = sub("obj-1");
  // Removing in-a takes away holder inlet 0 and the cord into it. The cord that went to inlet 1
  // stays and must now say inlet 0, matching in-b's new number 1.
  object_free(inner(p, "in-a"));
  EXPECT_EQ(jbox_numinlets(holder), 1);
  ASSERT_EQ(cords().size(), 1u);
  t_jpatchline *l = (t_jpatchline *)linklist_getindex(p_->p_lines, 0);
  EXPECT_EQ(l->l_inletnum, 0);
  EXPECT_EQ(l->l_inlet, jbox_getinlet(holder, 0));
  EXPECT_EQ(jinlet_getindex(inner(p, "in-b")), 1);
}

TEST_F(InOutBoxTest, OldTextFormTakesThePendingCommentOnce) {
  t_atom words[2];
  atom_setsym(&words[0], gensym("left"));
  atom_setsym(&words[1], gensym("operand"));
  // The comment is held aside until the next jinout_stdargs call, which uses it up; the second
  // call with the same atoms finds none.
  jinout_setpendingcomment(2, words);
  t_atom av[3];
  atom_setlong(&av[0], 20);
  atom_setlong(&av[1], 30);
  atom_setlong(&av[2], 15);
  t_dictionary *first = dictionary_new(), *second = dictionary_new();
  jinout_stdargs(first, gensym("inlet"), 3, av);
  jinout_stdargs(second, gensym("inlet"), 3, av);
  // Equal rectangles show that the pending comment changes nothing but the comment entry.
  EXPECT_EQ(entry_text(first, "patching_rect"), entry_text(second, "patching_rect"));
  EXPECT_EQ(entry_text(first, "comment"), "\"left operand\"");
  EXPECT_EQ(entry_text(second, "comment"), "(none)");
  object_free(first);
  object_free(second);
}

}  // namespace
}  // namespace objectbox_test
