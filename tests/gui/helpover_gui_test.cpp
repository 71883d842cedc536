// The operator pop-over on the virtual screen: "vis" shows its view in a
// pop-over holder below the box, and a second "vis" keeps that view.
#include "docs/helpover_fixture.h"
#include "gui_fixture.h"

namespace {

using docs_test::Helpover;

TEST_F(Helpover, VisPlacesItBelowTheBoxOnScreenAndASecondVisKeepsTheView) {
  t_helpover *x = make("short");
  ASSERT_NE(x, nullptr);
  object_method(x, gensym("vis"));
  EXPECT_EQ(owner_->cx, 20);
  EXPECT_EQ(owner_->cy, 74);
  ASSERT_NE(x->view, nullptr);
  EXPECT_EQ(object_attr_getobj(x->view, gensym("owner")), &x->ob);
  t_object *first = x->view;
  object_method(x, gensym("vis"));
  EXPECT_EQ(x->view, first) << "brought forward, not made again";
}

}  // namespace
