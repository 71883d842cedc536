// The selection-following inspector window without its window: a new
// controller's flags, how the followed view's notices hold selection changes
// back, the header layout and the commands it registers.
#include <gtest/gtest.h>

#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "inspectee_fixture.h"
#include "kernel_fixture.h"
#include "toolwindows/jinspector.h"

namespace {

// A followed view: its "selectedboxes" holds object atoms.
struct FakeView {
  t_object ob;
  t_atom boxes[4];
  // How many entries of boxes are in use; the getter does not check it, so it must stay between 0
  // and 4.
  t_qor_int count;
};

// Hands out a newly allocated copy on each call and keeps no pointer to it, so releasing it is
// left to the caller. An empty selection still allocates one atom, which avoids a request for zero
// bytes.
t_qor_err fakeview_getboxes(FakeView *x, void *, t_qor_int *ac, t_atom **av) {
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom) * (x->count ? x->count : 1));
  *ac = x->count;
  for (t_qor_int i = 0; i < x->count; i++) (*av)[i] = x->boxes[i];
  return 0;
}

t_class *fakeview_class() {
  static t_class *c = [] {
    t_class *k = class_new("ictest_view", nullptr, nullptr, sizeof(FakeView), nullptr, 0);
    // There is a getter but no setter, so tests change the selection by writing to boxes and
    // count.
    class_addattr(k, attribute_new("selectedboxes", gensym("atom"), 0, QOR_METHOD(fakeview_getboxes), nullptr));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The "attr_modified" data of the view's selectedboxes.
t_object *selection_attr(FakeView *v) { return object_attr_get(v, gensym("selectedboxes")); }

}  // namespace

TEST(InspectorController, NewControllersHoldSelectionChangesUntilDragAndTransactionEnd) {
  t_inspectorcontroller *x = inspectorcontroller_new();
  ASSERT_NE(x, nullptr);
  // Both flags start at 1, so a new controller waits for the end of a drag and of a transaction
  // even if it saw neither begin.
  EXPECT_EQ(x->dragging, 1);
  EXPECT_EQ(x->intransaction, 1);
  EXPECT_DOUBLE_EQ(x->headerheight, 23.0);
  auto *view = (FakeView *)object_alloc(fakeview_class());
  t_object *a = make();
  atom_setobj(view->boxes, a);
  view->count = 1;
  // Set by hand, so no notice arrives by itself and the test passes each one in.
  x->followed = (t_object *)view;
  t_object *changed = selection_attr(view);

  EXPECT_EQ(inspectorcontroller_viewnotice(x, gensym("attr_modified"), changed), 0);  // dragging
  EXPECT_EQ(x->inspected, nullptr);
  // Ending the drag reads the selection at once, although the transaction flag is still set.
  EXPECT_EQ(inspectorcontroller_viewnotice(x, gensym("enddrag"), nullptr), 1);
  EXPECT_TRUE(objectlist_contains(x->inspected, a));
  view->count = 0;
  EXPECT_EQ(inspectorcontroller_viewnotice(x, gensym("attr_modified"), changed), 0);  // in a transaction
  EXPECT_EQ(x->selectionpending, 1);
  EXPECT_TRUE(objectlist_contains(x->inspected, a));
  // The change held back as selectionpending is applied now. The view has no boxes left, so the
  // list becomes null rather than an empty list.
  EXPECT_EQ(inspectorcontroller_viewnotice(x, gensym("endtransaction"), nullptr), 2);  // forced, once
  EXPECT_EQ(x->selectionpending, 0);
  EXPECT_EQ(x->inspected, nullptr);
  EXPECT_EQ(inspectorcontroller_viewnotice(x, gensym("attr_modified"), changed), 1);

  // The controller must not be freed while it still points at a view it was never properly
  // attached to.
  x->followed = nullptr;
  object_free(x);
  object_free(view);
  object_free(a);
}

TEST(InspectorController, TheSearchFieldShowsAbove324Points) {
  struct Case {
    double width;
    double searchx, tabwidth;
  } cases[] = {{324, -10, 323}, {324.5, 266, 260}, {500, 266, 260}};
  // At exactly 324 the search field is placed off the left edge at -10 and the tabs take the width
  // less 1. Just above it, the field starts at 266 and the tabs stop at 260. The inspector gets
  // the height under the header, 400 - 23 = 377.
  for (auto &c : cases) {
    t_rect tabs, search, inspector;
    inspectorcontroller_layout(c.width, 400, 23, &tabs, &search, &inspector);
    EXPECT_EQ(search.x, c.searchx) << c.width;
    EXPECT_EQ(tabs.width, c.tabwidth) << c.width;
    EXPECT_EQ(inspector.y, 23);
    EXPECT_EQ(inspector.height, 377);
    EXPECT_EQ(inspector.width, c.width);
  }
  t_rect tabs, search, inspector;
  inspectorcontroller_layout(500, 400, 23, &tabs, &search, &inspector);
  // From 266 a width of 230 ends at 496, which leaves 4 at the right edge.
  EXPECT_EQ(search.width, 230);
}

TEST(InspectorController, CommandsAskTheEnablersAndTheCommonTabIsLayout) {
  t_inspectorcontroller *x = inspectorcontroller_new();
  ASSERT_NE(x, nullptr);
  for (const char *command : {"addattr", "freeze", "revert", "attr_reveal"})
    EXPECT_EQ(object_commandenabled((t_object *)x, gensym(command)), 0) << command;  // no inspector
  t_symbol *tab = nullptr;
  object_method(x, gensym("getcommontabname"), &tab);
  EXPECT_STREQ(tab->s_name, "Layout");
  method filter = nullptr;
  // The filter comes back through a pointer as an untyped method, so it must be cast to its real
  // signature before the call.
  object_method(x, gensym("getcommontabfiltermethod"), &filter);
  ASSERT_NE(filter, nullptr);
  t_attreditor row = {};
  // Both rows are box attributes, so the different answers come from the name alone.
  row.boxattr = 1;
  row.name = gensym("patching_rect");
  auto accepts = (t_qor_int(*)(t_object *, t_attreditor *))(void *)filter;
  EXPECT_EQ(accepts((t_object *)x, &row), 1);
  row.name = gensym("varname");
  EXPECT_EQ(accepts((t_object *)x, &row), 0);
  object_free(x);
}
