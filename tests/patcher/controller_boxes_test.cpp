// Undoable box edits: fitting widths, defaults, the movers' arguments and the
// names of transactions.
#include "controller_fixture.h"

#include <stddef.h>

#include "settings/defaults.h"
#include "ui/localize.h"

namespace jbox_test {
namespace {

// A box class with one colour under a named Object Default.
struct defaultsbox {
  // The box header has to stay the first member: defaultsbox_new, defaults_box and fill_of cast
  // freely between t_jbox and defaultsbox pointers, which works only while both start at the same
  // address.
  t_jbox b;
  // Both attributes of the class, fillcolor and plainfill, are laid over this one array, so
  // setting either changes what the other reads.
  double fill[4];
};

void *defaultsbox_new(t_symbol *, long argc, t_atom *argv) {
  // The class is found by name, so it must already be registered under "box"; defaults_box sees to
  // that before it asks for an instance.
  auto *x = (defaultsbox *)object_alloc(class_findbyname(gensym("box"), gensym("ctltest_defaults")));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  // A new box starts at the same four values that the class declares as its default, so a test has
  // to change the colour first to see it restored.
  for (int i = 0; i < 4; i++) x->fill[i] = 0.5;
  jbox_ready(&x->b);
  return x;
}

void defaultsbox_free(defaultsbox *x) { jbox_free(&x->b); }

t_jbox *defaults_box(t_jpatcher *p) {
  // The lambda runs on the first call only; later calls reuse the registered class instead of
  // registering the name a second time.
  static t_class *c = [] {
    t_class *k = class_new("ctltest_defaults", QOR_METHOD(defaultsbox_new), QOR_METHOD(defaultsbox_free),
                           sizeof(defaultsbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addattr(k, attr_offset_array_new("fillcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(defaultsbox, fill)));
    class_attr_addattr_parse(k, "fillcolor", "defaultname", gensym("float64"), 0, "0.5 0.5 0.5 0.5");
    // Same type, size and offset as fillcolor. The two differ only in the property parsed onto
    // them, "defaultname" there and "default" here, so a different answer from
    // object_attr_hasdefault can come only from that property.
    class_addattr(k, attr_offset_array_new("plainfill", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(defaultsbox, fill)));
    class_attr_addattr_parse(k, "plainfill", "default", gensym("float64"), 0, "0.5 0.5 0.5 0.5");
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
  // The patcher travels as the single creation argument, which defaultsbox_new hands on to
  // jbox_new unread.
  t_atom a;
  atom_setobj(&a, p);
  return (t_jbox *)object_new_typed(gensym("box"), gensym("ctltest_defaults"), 1, &a);
}

std::vector<double> fill_of(t_jbox *b) { return {((defaultsbox *)b)->fill, ((defaultsbox *)b)->fill + 4}; }

TEST_F(ControllerTest, FixwidthFitsTextBoxesAndUndoesToTheFormerWidth) {
  t_jbox *text = make_box(p, k_text, "@patching_rect 0 0 300 10 @text \"hello world\"");
  // A plain box goes in beside the text box, to show that one call can fit the first and pass over
  // the second without failing.
  t_atom two[2] = {obj_atom(text), box_atom(0)};
  ASSERT_EQ(jpatchercontroller_fixwidth(c, nullptr, 2, two), QOR_ERR_NONE);
  // The fitted width depends on how the text is measured, so it is read back and reused below
  // rather than written as a number.
  const double fitted = text->b_patching_rect.width;
  EXPECT_LT(fitted, 300);
  EXPECT_EQ(rect_of(rect_named(boxes[0], "patching_rect")), (std::vector<double>{10, 20, 40, 22}));  // no text
  jpatchercontroller_undo(c);
  EXPECT_EQ(text->b_patching_rect.width, 300);
  jpatchercontroller_redo(c);
  EXPECT_EQ(text->b_patching_rect.width, fitted);

  // Only a view: nothing to fit.
  const t_qor_int serial = jpatchercontroller_topserialnumber(c);
  // An unchanged serial number shows that the empty call added no step to the undo history, which
  // the return value alone would not tell.
  EXPECT_EQ(jpatchercontroller_fixwidth(c, nullptr, 0, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);
  // Without a view both rectangles are fitted for a box in presentation.
  t_jbox *shown = make_box(p, k_text, "@patching_rect 0 0 300 10 @presentation 1 @presentation_rect 0 0 280 10 "
                                      "@text \"hello world\"");
  // The two rectangles start at different widths, 300 and 280, so both can equal the fitted width
  // only if each was fitted itself.
  jpatchercontroller_dofixwidth(&shown->b_ob, nullptr);
  EXPECT_EQ(shown->b_patching_rect.width, fitted);
  EXPECT_EQ(shown->b_presentation_rect.width, fitted);
  jpatchercontroller_dofixwidth(&boxes[0]->b_ob, nullptr);  // a class that cannot fit is left alone
  EXPECT_EQ(boxes[0]->b_patching_rect.width, 40);
}

TEST_F(ControllerTest, SetdefaultsRestoresChangedValuesInOneUndoStep) {
  t_jbox *b = defaults_box(p);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(object_attr_hasdefault(&b->b_ob, gensym("fillcolor")));
  EXPECT_FALSE(object_attr_hasdefault(&b->b_ob, gensym("patching_rect")));
  EXPECT_FALSE(object_attr_hasdefault(&b->b_ob, gensym("plainfill"))) << "a \"default\" value is no named default";
  t_atom red[4];
  for (int i = 0; i < 4; i++) atom_setfloat(&red[i], i == 0 ? 1.0 : 0.0);
  // The colour is set directly on the box, not through the controller, so it leaves no undo step
  // and the serial number checked below counts setdefaults alone.
  object_attr_setvalueof(b, gensym("fillcolor"), 4, red);
  t_atom a = obj_atom(b);
  jpatchercontroller_setdefaults(c, 1, &a);
  EXPECT_EQ(fill_of(b), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
  jpatchercontroller_undo(c);
  // Undo must return to the red set just before, not to the values the box was built with, which
  // are the same as the default and would hide a mistake.
  EXPECT_EQ(fill_of(b), (std::vector<double>{1, 0, 0, 0}));
  jpatchercontroller_redo(c);
  EXPECT_EQ(fill_of(b), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));

  // Already at its default: nothing to record.
  jpatchercontroller_setdefaults(c, 1, &a);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
}

TEST_F(ControllerTest, MoversRefuseAtomsOfTheWrongShape) {
  t_atom a[4];
  // The message takes the rectangle's name, two float offsets and then the boxes. Here the first
  // offset is a long, and the whole message is refused rather than the number converted.
  atom_setsym(&a[0], gensym("patching_rect"));
  atom_setlong(&a[1], 5);  // not a float
  atom_setfloat(&a[2], 5);
  a[3] = box_atom(0);
  EXPECT_EQ(send_worker(c, "moveboxes", 4, a), QOR_ERR_GENERIC);
  atom_setfloat(&a[1], 5);
  // The offsets are now valid, but a count of 3 ends the list before the box in a[3].
  EXPECT_EQ(send_worker(c, "moveboxes", 3, a), QOR_ERR_GENERIC);  // no box
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_EQ(send_worker(c, "sizeboxes", 4, a), QOR_ERR_NONE);
  // The offsets of 5 and 5 go to the size and leave the position alone: 40 x 22 becomes 45 x 27,
  // still at 10, 20.
  EXPECT_EQ(rect_of(rect_named(boxes[0], "patching_rect")), (std::vector<double>{10, 20, 45, 27}));
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "size");
}

TEST_F(ControllerTest, MovingBoxesOffsetsTheMidpointsOfCordsBetweenThem) {
  t_jbox *a = io_box(0, 0), *b = io_box(0, 100);
  t_object *cord = connect(a, b);
  t_atom mid[4];
  // Even places hold x and odd places y, so this makes two midpoints, both at 10, 50.
  for (int i = 0; i < 4; i++) atom_setfloat(&mid[i], i % 2 ? 50 : 10);
  object_attr_setvalueof(cord, gensym("midpoints"), 4, mid);
  // Taken after the cord and its midpoints are in place, so the single undo below has to bring
  // back the bent cord and not just the boxes.
  const std::string before = patcher_text(p);
  t_atom two[2] = {obj_atom(a), obj_atom(b)};
  jpatchercontroller_moveboxes(c, 2, two, gensym("patching_rect"), 20, 0);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(cord, gensym("midpoints"), &n, &av);
  ASSERT_EQ(n, 4);
  // The x started at 10 and the boxes moved by 20, so a midpoint left behind would still read 10
  // and fail this bound.
  EXPECT_GT(atom_getfloat(&av[0]), 20);  // offset with the boxes
  // The attribute getter allocated the atoms because av was passed in as null, so they are freed
  // here.
  sysmem_freeptr(av);
  const std::string after = patcher_text(p);
  // Undo puts the midpoints back with the boxes.
  jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), before);
  jpatchercontroller_redo(c);
  EXPECT_EQ(patcher_text(p), after);
}

TEST(TransactionLabels, AMissingLabelNamesTheTransactionByItsKey) {
  const char *text = nullptr;
  // The look-up reports an error and still fills in the text with the key, so a caller can use the
  // text without looking at the result.
  EXPECT_EQ(localize_lookupstring(gensym("transactions"), gensym("nosuchkey"), &text), QOR_ERR_GENERIC);
  EXPECT_STREQ(text, "nosuchkey");
}

TEST_F(ControllerTest, LocalizedTransactionsAreNamedByTheirKeys) {
  t_atom a = box_atom(0);
  // The same move is made under three different names. Whatever name moveboxes would give its own
  // step, it could not match all three, so the name must come from the enclosing transaction.
  for (const char *key : {"move", "typing", "nosuchkey"}) {
    jpatchercontroller_begintransaction_localized(c, gensym(key));
    // The move gives the transaction a real change to record; its name is then read from the top
    // of the undo history.
    jpatchercontroller_moveboxes(c, 1, &a, gensym("patching_rect"), 1, 1);
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), key);
  }
}

}  // namespace
}  // namespace jbox_test

namespace jbox_test {
namespace {

std::string text_of(t_object *box) {
  char *text = nullptr;
  long size = 0;
  // The text field hands out a pointer to its text, which is copied into the returned string and
  // not freed here. A null pointer becomes an empty string, so callers can always compare the
  // result.
  object_method(jbox_get_textfield(box), gensym("gettextptr"), &text, &size);
  return text ? text : "";
}

TEST_F(ControllerTest, TypingIntoATextBoxUndoesToTheFormerTextAndRectangles) {
  t_jbox *b = make_box(p, k_text, "@patching_rect 0 0 300 20 @presentation_rect 5 5 90 20 @text \"old words\"");
  // Heights follow the text's layout; positions and widths come back exactly.
  auto placement = [&] {
    t_rect r = b->b_patching_rect, q = b->b_presentation_rect;
    return std::vector<double>{r.x, r.y, r.width, q.x, q.y, q.width};
  };
  const std::vector<double> before = placement();
  // The edit is opened before the new text is entered, the order both typing tests keep.
  ASSERT_EQ(jpatchercontroller_beginentertext(c, &b->b_ob), QOR_ERR_NONE);
  ASSERT_EQ(jpatchercontroller_entertext(c, &b->b_ob, 1, "new words here"), QOR_ERR_NONE);
  EXPECT_EQ(text_of(&b->b_ob), "new words here");
  EXPECT_LT(b->b_patching_rect.width, 300);  // fitted
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "typing");
  const std::vector<double> after = placement();
  jpatchercontroller_undo(c);
  EXPECT_EQ(text_of(&b->b_ob), "old words");
  // The text is fitted as it is typed, so undo has to restore the widths along with the words: the
  // patching width goes back to exactly 300.
  EXPECT_EQ(placement(), before);
  jpatchercontroller_redo(c);
  EXPECT_EQ(text_of(&b->b_ob), "new words here");
  EXPECT_EQ(placement(), after);
  // The controller keeps the box and text of an edit in progress in these two fields; both must be
  // empty again once the edit has been entered, undone and redone.
  EXPECT_EQ(c->c_pendingbox, nullptr);
  EXPECT_EQ(c->c_pendingtext, nullptr);

  EXPECT_EQ(jpatchercontroller_entertext(c, nullptr, 0, "x"), QOR_ERR_GENERIC);
}

TEST_F(ControllerTest, RetypingAnObjectBoxUndoesToTheOldBoxWithItsCords) {
  t_jbox *src = make_box(p, k_plain, "@patching_rect 0 0 40 22 @test_outlets 1");
  t_dictionary *entry = dictionary_fromtext("@qorclass newobj @patching_rect 0 100 60 22 @text \"t b b\"");
  t_object *box = jpatchercontroller_createobject(c, entry, 0);
  ASSERT_NE(box, nullptr);
  jpatchercontroller_connectobjects(c, &src->b_ob, 0, box, 0);
  ASSERT_EQ(cord_count(p), 1);
  // The newest step is still the insertion although a cord was made after it: connectobjects adds
  // no undo step of its own.
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "insertobject");
  // This text includes the cord, so matching it after undo proves that the cord came back with the
  // box.
  const std::string before = patcher_text(p);
  jpatchercontroller_beginentertext(c, box);
  ASSERT_EQ(jpatchercontroller_entertext(c, box, 0, "t b b b"), QOR_ERR_NONE);
  // From here on the checks go through the patcher and not through box, because retyping can put
  // another object in place of the one it points to.
  const std::string after = patcher_text(p);
  // Without this check the undo and redo comparisons would also pass if the retyping had changed
  // nothing.
  EXPECT_NE(after, before);
  jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), before);
  EXPECT_EQ(cord_count(p), 1);
  jpatchercontroller_redo(c);
  EXPECT_EQ(patcher_text(p), after);
}

}  // namespace
}  // namespace jbox_test
