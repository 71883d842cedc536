// The flat accessors: single-precision rectangles, view-dependent rectangles,
// texts that are never null, partial outputs.
#include "jbox_fixture.h"

namespace jbox_test {
namespace {

// Calls the C-style accessors of boxes, patchers and text fields and checks what they answer. The
// fixture supplies the patcher and a box of a chosen test class, and the tests then pair setters
// with getters on them. Some outputs start at -1, a value no setter here writes, so an output that
// was filled is easy to tell from one left alone. Symbols are compared by pointer, which works
// because gensym returns one symbol per name.
t_symbol *S(const char *s) { return gensym(s); }

TEST_F(BoxTest, RectangleAccessorsNarrowToSinglePrecision) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  t_rect r = {10.1, 20.2, 30.3, 40.4};
  EXPECT_EQ(jbox_set_patching_rect(&b->b_ob, &r), QOR_ERR_NONE);
  t_rect back;
  ASSERT_EQ(jbox_get_patching_rect(&b->b_ob, &back), QOR_ERR_NONE);
  // 10.1 has no exact float form; stored as a float and widened again it reads 10.100000381469727,
  // so a path that kept full doubles would fail this exact comparison.
  EXPECT_EQ(back.x, 10.100000381469727);
  EXPECT_EQ(back.width, (double)(float)30.3);
  EXPECT_EQ(jbox_get_patching_rect(&b->b_ob, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(jbox_set_patching_rect(nullptr, &r), QOR_ERR_GENERIC);
  // A null view reads the patching rectangle.
  t_rect v;
  ASSERT_EQ(jbox_get_rect_for_view(&b->b_ob, nullptr, &v), QOR_ERR_NONE);
  EXPECT_EQ(rect_of(v), rect_of(back));
  double size[2] = {50, 60};
  // One size call sets both rectangles: the width is read back from the presentation size and the
  // height from the patching size.
  EXPECT_EQ(jbox_set_size(&b->b_ob, size), QOR_ERR_NONE);
  double got[2];
  jbox_get_presentation_size(&b->b_ob, got);
  EXPECT_EQ(got[0], 50);
  jbox_get_patching_size(&b->b_ob, got);
  EXPECT_EQ(got[1], 60);
}

TEST_F(BoxTest, BoxTextAccessorsNeverAnswerNull) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  EXPECT_STREQ(jbox_get_hintstring(&b->b_ob), "");
  jbox_set_hintstring(&b->b_ob, "tip");
  EXPECT_STREQ(jbox_get_hintstring(&b->b_ob), "tip");
  EXPECT_EQ(jbox_get_hint(&b->b_ob), S("tip"));
  EXPECT_STREQ(jbox_get_annotation(&b->b_ob), "");
  EXPECT_EQ(jbox_get_id(&b->b_ob), b->b_id);
  EXPECT_EQ(jbox_get_qorclass(&b->b_ob), S("jbtest_plain"));
  EXPECT_EQ(jbox_get_patcher(&b->b_ob), &p->p_ob);
  EXPECT_EQ(jbox_get_object(&b->b_ob), &b->b_ob);
  EXPECT_EQ(jbox_get_fontname(&b->b_ob), nullptr);  // no font attributes in this class
  EXPECT_EQ(jbox_get_drawfirstin(&b->b_ob), 1);
  EXPECT_EQ(jbox_set_hidden(&b->b_ob, 1), QOR_ERR_NONE);
  EXPECT_EQ(jbox_get_hidden(&b->b_ob), 1);
  EXPECT_EQ(jbox_get_understanding(&b->b_ob, S("bringtofront")), 1);
  EXPECT_EQ(jbox_get_understanding(&b->b_ob, S("nosuchmessage")), 0);
}

TEST_F(BoxTest, PatcherAccessors) {
  t_jpatcher *p = patcher();
  double gx = -1, gy = -1;
  EXPECT_EQ(jpatcher_get_gridsize(&p->p_ob, &gx, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(gx, p->p_gridsize[0]);
  EXPECT_EQ(gy, -1);
  EXPECT_EQ(jpatcher_is_box_namespace(&p->p_ob), 1);
  // The field is overwritten directly and put back to box below, so the remaining calls see a box
  // patcher again.
  p->p_classnamespace = S("nobox");
  EXPECT_EQ(jpatcher_is_box_namespace(&p->p_ob), 0);
  p->p_classnamespace = S("box");
  EXPECT_EQ(jpatcher_get_currentfileversion(), 1);
  EXPECT_EQ(jpatcher_get_parentpatcher(&p->p_ob), nullptr);
}

TEST_F(BoxTest, TextFieldAccessors) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@text hi");
  t_object *tf = b->b_textfield;
  EXPECT_EQ(textfield_get_owner(tf), &b->b_ob);
  double left = -1, bottom = -1;
  EXPECT_EQ(textfield_set_textmargins(tf, 1, 2, 3, 4), QOR_ERR_NONE);
  // The two middle margins are passed as null, which is allowed: left and bottom still arrive as 1
  // and 4.
  EXPECT_EQ(textfield_get_textmargins(tf, &left, nullptr, nullptr, &bottom), QOR_ERR_NONE);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(bottom, 4);
  EXPECT_EQ(textfield_set_textmargins(nullptr, 1, 2, 3, 4), QOR_ERR_GENERIC);
  t_jrgba red = {1, 0, 0, 1}, got;
  EXPECT_EQ(textfield_set_textcolor(tf, &red), QOR_ERR_NONE);
  ASSERT_EQ(jbox_get_color(&b->b_ob, &got), QOR_ERR_NONE);  // box colour is separate
  // got is filled again here, so the red checked next is the textcolor attribute, which shows that
  // the text field's colour reached the box.
  ASSERT_EQ(object_attr_getcolor(&b->b_ob, S("textcolor"), &got), QOR_ERR_NONE);
  EXPECT_EQ(got.red, 1);
  EXPECT_EQ(textfield_set_wordwrap(tf, 0), QOR_ERR_NONE);
  EXPECT_EQ(textfield_get_wordwrap(tf), 0);
}

}  // namespace
}  // namespace jbox_test
