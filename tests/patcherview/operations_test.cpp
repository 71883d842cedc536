// Operations of the view that nothing reaches yet: delegated keys, the
// mixer's owner, new objects at the insertion point and a second view.
#include <string>
#include <vector>

#include "core/objects/atomarray.h"
#include "core/objects/obex.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/qor_receiver.h"
#include "patcherview/patcherview_operations.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// A client of the qor receiver that keeps the "keymessage" lists it is told.
struct keyclient {
  // The object header has to come first, because the same pointer is used as a keyclient and as a
  // plain object.
  t_object ob;
  // This points to a vector owned by the test. The memory comes from object_alloc and is only
  // cast, so no constructor would run for a vector held here directly.
  std::vector<std::vector<t_atom>> *seen;
};
t_qor_err keyclient_notify(keyclient *x, t_symbol *s, t_symbol *msg, void *, void *data) {
  // An attached client can be notified of other things as well, so other messages and those
  // without data are passed over.
  if (msg != gensym("keymessage") || !data) return QOR_ERR_NONE;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms((t_atomarray *)data, &ac, &av);
  // The atoms are copied out, so the test can read them after the sender's array is gone.
  x->seen->emplace_back(av, av + ac);
  (void)s;
  return QOR_ERR_NONE;
}

class Operations : public ViewTest {};

// An owner that keeps the view's rectangle.
struct rectowner {
  t_object ob;
  t_rect rect;
};
// The two methods copy the rectangle out and in, so what the view sets is what it reads back next.
// The position test rests on this round trip.
t_qor_int rectowner_getrect(rectowner *x, t_object *, t_rect *r) {
  *r = x->rect;
  return 1;
}
t_qor_int rectowner_setrect(rectowner *x, t_object *, t_rect *r) {
  x->rect = *r;
  return 1;
}
rectowner *make_rectowner(t_rect r) {
  // The static makes the class once, however many owners are created. A_CANT registers the methods
  // with raw pointer arguments in place of typed atoms.
  static t_class *c = [] {
    t_class *k = class_new("view_test_rectowner", nullptr, nullptr, sizeof(rectowner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(rectowner_getrect), "getrect", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(rectowner_setrect), "setrect", A_CANT, 0);
    return k;
  }();
  auto *x = (rectowner *)object_alloc(c);
  x->rect = r;
  return x;
}

TEST_F(Operations, ADelegatedKeyGoesToTheReceiversClientsWithPatcherAndPoint) {
  static t_class *c = [] {
    t_class *k = class_new("view_test_keyclient", nullptr, nullptr, sizeof(keyclient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(keyclient_notify), "notify", A_CANT, 0);
    return k;
  }();
  std::vector<std::vector<t_atom>> seen;
  auto *client = (keyclient *)object_alloc(c);
  client->seen = &seen;
  // The receiver is shared by the whole process and may already exist, so it is set up only when
  // missing.
  if (!qor_receiver()) m_obj_init();
  auto *qor = (t_object *)qor_receiver();
  ASSERT_NE(qor, nullptr);
  object_attach_byptr(client, qor);
  t_object *v = make_unlocked_view();
  t_atom key[2];
  atom_setsym(&key[0], gensym("bang"));
  atom_setlong(&key[1], 3);
  // The two key atoms arrive as five: the patcher in front, then the name and the 3, then the
  // point as two floats.
  patcherview_delegate((t_patcherview *)v, 2, key, 12.5, 40);
  // An empty list has no message name. It must produce the console error and no notification,
  // which is why seen holds one entry and not two.
  patcherview_delegate((t_patcherview *)v, 0, nullptr, 0, 0);
  // The client is detached before it is freed, and before seen goes out of scope.
  object_detach_byptr(client, qor);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].size(), 5u);
  EXPECT_EQ(atom_getobj(&seen[0][0]), (t_object *)p_);
  EXPECT_EQ(atom_getsym(&seen[0][1]), gensym("bang"));
  EXPECT_EQ(atom_getlong(&seen[0][2]), 3);
  EXPECT_EQ(atom_getfloat(&seen[0][3]), 12.5);
  EXPECT_EQ(atom_getfloat(&seen[0][4]), 40);
  EXPECT_THAT(console_capture::console_lines(),
              testing::Contains(testing::Field(
                  &console_capture::Line::text,
                  testing::HasSubstr("badly defined delegate key message -- must have a message name"))));
  object_free(v);
  object_free(client);
}

TEST_F(Operations, TheMixerOwnerIsTheTopPatchersEntry) {
  t_object *v = make_unlocked_view();
  // With nothing stored under the key the answer is null, not an error.
  EXPECT_EQ(patcherview_getmixerpatcherowner((t_patcherview *)v), nullptr);
  t_object *owner = (t_object *)dictionary_new();
  object_obex_store(p_, gensym("##mixerpatcherowner##"), owner);
  EXPECT_EQ(patcherview_getmixerpatcherowner((t_patcherview *)v), owner);  // the patcher frees it
  object_free(v);
}

TEST_F(Operations, NewObjectsLandAtTheInsertionPointAsOneStep) {
  t_object *v = make_unlocked_view();
  auto *x = (t_patcherview *)v;
  // The point is set by hand together with its pending flag, which the call has to clear, so one
  // insertion point serves one paste.
  x->v_insertpoint[0] = 200, x->v_insertpoint[1] = 150, x->v_insertpending = 1;
  t_dictionary *d = dictionary_new(), *patcher = dictionary_fromtext(""), *entry = dictionary_new(),
               *box = dictionary_fromtext("@qorclass cordtest_box @patching_rect 10 10 40 20");
  // The content is nested as patcher, boxes, box. Only the outermost dictionary is freed at the
  // end, because the inner ones go with the one that holds them.
  dictionary_appenddictionary(entry, gensym("box"), (t_object *)box);
  t_atom e;
  atom_setobj(&e, entry);
  dictionary_appendatoms(patcher, gensym("boxes"), 1, &e);
  dictionary_appenddictionary(d, gensym("patcher"), (t_object *)patcher);
  t_atom a;
  atom_setobj(&a, d);
  patcherview_newobjects(x, gensym("newobjects"), 0, &a);
  deliver();
  t_object *made = jpatcher_get_firstobject(&p_->p_ob);
  ASSERT_NE(made, nullptr);
  t_rect r{};
  jbox_get_patching_rect(made, &r);
  // The dictionary puts the box at (10, 10), so (200, 150) can only come from the insertion point.
  EXPECT_EQ(r.x, 200);
  EXPECT_EQ(r.y, 150);
  EXPECT_EQ(x->v_insertpending, 0);
  jpatchercontroller_undo(controller());
  EXPECT_EQ(jpatcher_get_firstobject(&p_->p_ob), nullptr);
  object_free(d);
  object_free(v);
}

TEST_F(Operations, TheInitialPositionGoesToTheOpenRectangleAndBack) {
  t_object *v = make_unlocked_view();
  auto *x = (t_patcherview *)v;
  rectowner *owner = make_rectowner({300, 200, 500, 400});
  // The view gets and sets its rectangle through this owner, so no real window is needed.
  x->v_owner = &owner->ob;
  // The info value is 0 with no open rectangle, 1 while the view is elsewhere and 2 once it is
  // there. The same call then moves it there or back.
  EXPECT_EQ(patcherview_initialposition_info(x), 0);
  t_atom open[4];
  const double values[4] = {40, 30, 320, 240};
  for (int i = 0; i < 4; i++) atom_setfloat(&open[i], values[i]);
  object_attr_setvalueof(&p_->p_ob, gensym("openrect"), 4, open);
  t_rect before{};
  patcherview_get_rect(v, &before);
  EXPECT_EQ(patcherview_initialposition_info(x), 1);
  patcherview_initialposition(x);
  t_rect r{};
  patcherview_get_rect(v, &r);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{40, 30, 320, 240}));
  EXPECT_EQ(patcherview_initialposition_info(x), 2);
  patcherview_initialposition(x);
  patcherview_get_rect(v, &r);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
            (std::vector<double>{300, 200, 500, 400}));
  // This was read after openrect was set but before the first call, so setting the attribute alone
  // did not move the view.
  EXPECT_EQ(before.x, 300);
  // The view goes first because its v_owner still points to the owner.
  object_free(v);
  object_free(owner);
}

// Boxes of the class the activation reaches keep what they were told.
std::vector<t_qor_int> g_told;
// The method is a plain function with no link to the test, so it reports through a global. The
// number arrives in a pointer-sized argument and is cast back.
void activebox_int(cord_test::cordbox *, void *n) { g_told.push_back((t_qor_int)(intptr_t)n); }

TEST_F(Operations, ActivationReachesTheActiveObjectsUnlessTheViewCloses) {
  cord_test::cordbox_class_named("active", {{QOR_METHOD(activebox_int), "int"}});
  ASSERT_NE(box("@patching_rect 10 10 40 20", "active"), nullptr);
  box("@patching_rect 100 10 40 20");  // another class: not told
  t_object *v = make_unlocked_view();
  auto *x = (t_patcherview *)v;
  g_told.clear();
  t_atom flag;
  atom_setlong(&flag, 1);
  patcherview_doactive(x, gensym("doactive"), 1, &flag);
  patcherview_doactive(x, gensym("doactive"), 0, nullptr);  // no flag: nothing
  // While the view is closing, the 0 must not be passed on. Had it been, the list would read 1, 0.
  // The flag is taken back before the view is freed.
  x->v_closing = 1;
  atom_setlong(&flag, 0);
  patcherview_doactive(x, gensym("doactive"), 1, &flag);
  x->v_closing = 0;
  EXPECT_EQ(g_told, (std::vector<t_qor_int>{1}));
  object_free(v);
}

}  // namespace
}  // namespace view_test
