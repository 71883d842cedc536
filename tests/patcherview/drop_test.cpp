// Items dragged inside the program and dropped on a view: the description
// names a live drag, a box hands the drop to its offer, the surface records
// the screen point on the drag.
#include "patcher/jdrag.h"
#include "view_fixture.h"

namespace view_test {
namespace {

struct catcher {
  t_object ob;
  t_object *view;
  long drops;
};

void catcher_dropped(catcher *x, t_object *, t_qor_int, t_object *view, void *) {
  x->view = view;
  x->drops++;
}

catcher *make_catcher() {
  static t_class *c = [] {
    t_class *k = class_new("view_test_dropcatcher", nullptr, nullptr, sizeof(catcher), nullptr, 0);
    class_addmethod(k, QOR_METHOD(catcher_dropped), "dropped", A_CANT, 0);
    return k;
  }();
  return (catcher *)object_alloc(c);
}

t_object *offering_drag(catcher *to) {
  t_symbol *name = gensym("bang");
  t_object *d = jdrag_new(gensym("message"), 1, &name, nullptr);
  jdrag_add(d, &to->ob, gensym("dropped"), "Drop", nullptr);
  return d;
}

TEST_F(ViewTest, AnItemDroppedOnABoxRunsTheDragsOfferWithTheView) {
  t_jbox *a = box("@patching_rect 10 20 50 30");
  t_object *v = make_view();
  deliver();
  BoxComponent *c = surface(v).boxComponentFromBox(&a->b_ob);
  catcher *k = make_catcher();
  t_object *drag = offering_drag(k);
  const juce::var description(jdrag_tostring(drag)->s_name);
  EXPECT_TRUE(c->isInterestedInDragSource({description, nullptr, {5, 5}}));
  c->itemDropped(description, nullptr, 5, 5);
  EXPECT_EQ(k->drops, 1);
  EXPECT_EQ(k->view, v);
  EXPECT_EQ(c->getRecipientComponent(), c);
  object_free(drag);
  // The drag is gone: its description names nothing, and nothing is sent.
  EXPECT_FALSE(c->isInterestedInDragSource({description, nullptr, {5, 5}}));
  c->itemDropped(description, nullptr, 5, 5);
  EXPECT_EQ(k->drops, 1);
  object_free(k);
  object_free(v);
}

TEST_F(ViewTest, OnlyTheTextOfALiveDragNamesIt) {
  t_object *drag = jdrag_new(gensym("message"), 0, nullptr, nullptr);
  t_symbol *text = jdrag_tostring(drag);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(jdrag_fromstring(text->s_name), drag);
  t_object *other = (t_object *)object_new(gensym("nobox"), gensym("jpatcher"));
  char forged[64];
  snprintf(forged, sizeof forged, "jdrag:%lx", (unsigned long)(uintptr_t)other);
  const char *cases[] = {"", "hello", "jdrag:", "jdrag:zz", forged};
  for (const char *c : cases) EXPECT_EQ(jdrag_fromstring(c), nullptr) << c;
  EXPECT_EQ(jdrag_tostring(other), nullptr) << "only drags have a text";
  object_free(other);
  object_free(drag);
  EXPECT_EQ(jdrag_fromstring(text->s_name), nullptr);
}

TEST_F(ViewTest, ADropOnTheSurfaceStoresItsScreenPointOnTheDrag) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setBounds(30, 40, 400, 300);
  catcher *k = make_catcher();
  t_object *drag = offering_drag(k);
  s.itemDropped(juce::var(jdrag_tostring(drag)->s_name), nullptr, 10, 12);
  t_qor_int x = 0, y = 0;
  jdrag_getglobalcoords(drag, &x, &y);
  const juce::Point<int> screen = s.localPointToGlobal(juce::Point<int>(10, 12));
  EXPECT_EQ(x, screen.x);
  EXPECT_EQ(y, screen.y);
  object_free(drag);
  object_free(k);
  object_free(v);
}

}  // namespace
}  // namespace view_test
