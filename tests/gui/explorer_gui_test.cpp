// The object explorer on the virtual screen: a patcher window asks for it at
// a canvas point, its floating window appears, text typed into its search
// field narrows its list, a double-click of the pointer on its by-name list
// puts the object into that patcher at that point, and the floating window
// hides after it while the sidebar one stays.
#include <string>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/obex.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "docs/catalogue_fixture.h"
#include "docs/explorer.h"
#include "docs/explorer_private.h"
#include "docs/obc_view.h"
#include "drag_items.h"
#include "graphics/jdesktop.h"
#include "patcher/accessors.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/textfieldcomponent.h"
#include "window_view_fixture.h"

namespace {

// Drives an explorer through xdotool events and direct messages, then checks which boxes land in a
// patcher. The fixture shows an unlocked patcher view and makes its holder the receiver's
// "activenonfloatingwindow", which the tests clear or rely on to steer where boxes go. The
// floating explorer is fetched through the symbol "##explorer##", while the sidebar one is made
// and freed by its own test. Window events and queued work take effect later, so steps that depend
// on them are polled with run_until, and closing is checked after sched_dequeue.
t_qor_int count_of(t_explorer *x) { return (t_qor_int)(intptr_t)object_method(x->content, gensym("count")); }

// The by-name list the explorer's view shows, or null.
HierarchicalListBox *list_of(t_explorer *x) {
  // Goes from the view to its surface, then to the component of the content box, and casts what
  // that contains. A miss at any of these steps gives null.
  qor_view::PatcherComponent *s = patcherview_getsurface(x->view);
  qor_view::BoxComponent *c = s ? s->boxComponentFromBox(x->content) : nullptr;
  auto *list = c ? dynamic_cast<ObjectsByCategoryComponent *>(c->getContainedComponent()) : nullptr;
  return list ? &list->getListBox() : nullptr;
}

std::string text_of(t_object *box) {
  // If the method leaves the pointer null the answer is an empty string. Otherwise the text is
  // copied, so the caller holds no pointer into the box.
  char *text = nullptr;
  long size = 0;
  object_method(jbox_get_textfield(box), gensym("gettextptr"), &text, &size);
  return text ? text : "";
}

// The box of the class in the patcher, or null.
t_object *box_of_class(t_jpatcher *p, const char *classname) {
  // Walks the patcher in its own order, so the first of several boxes of a class is returned.
  // Classes compare by pointer, as gensym gives one symbol per name.
  for (t_object *b = jpatcher_get_firstobject((t_object *)p); b; b = jbox_get_nextobject(b))
    if (jbox_get_qorclass(b) == gensym(classname)) return b;
  return nullptr;
}

class ExplorerOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The object system is started only if no receiver exists yet, because other suites of this
    // process may have started it.
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
  }
  void SetUp() override {
    ASSERT_TRUE(docs_test::load_catalogue());
    explorer::statics().savetab = EXPLORER_VIEW_NAME;  // the category list
    patcher_ = (t_jpatcher *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    view_ = gui_test::new_view(patcher_, "jwind");
    ASSERT_NE(view_, nullptr);
    view_->v_locked = 0;
    object_method(view_, gensym("vis"));
    ASSERT_TRUE(gui_test::run_until([&] { return patcherview_get_visible((t_object *)view_) != 0; }));
    // The attribute takes the view's holder, not the view itself. Later steps that name no target
    // fall back to this front window.
    object_attr_setobj(qor_receiver(), gensym("activenonfloatingwindow"), view_->v_holder);
  }
  void TearDown() override {
    // The front window is cleared before the view goes, so the receiver is not left pointing at
    // its holder. The view is freed before the patcher it shows.
    object_attr_setobj(qor_receiver(), gensym("activenonfloatingwindow"), nullptr);
    object_free(view_);
    object_free(patcher_);
  }
  // Chooses the class in the explorer's list and asks for it as the list's double-click does.
  void choose(t_explorer *x, const char *classname) {
    // The name must be set first: the "makeone" notice carries none, so the class can only come
    // from this attribute.
    object_attr_setsym(x->content, gensym("selectedname"), gensym(classname));
    object_notify(x->content, gensym("action"), gensym("makeone"));
  }
  // As a member it exists before SetUp and goes after TearDown, so it covers the whole test.
  docs_test::ExternalsOnThePath externals_;
  t_jpatcher *patcher_ = nullptr;
  t_patcherview *view_ = nullptr;
};

TEST_F(ExplorerOnScreen, TheFloatingWindowNarrowsInsertsAtThePointAndHides) {
  patcherview_explorer(view_, 120, 90);
  auto *x = (t_explorer *)gensym("##explorer##")->s_thing;
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->view, nullptr) << "its window appears";
  EXPECT_TRUE(gui_test::run_until([&] { return patcherview_get_visible(x->view) != 0; }));
  EXPECT_EQ(x->target, (t_object *)view_);
  // Placed near the requested point's place on the screen.
  double cx = 120, cy = 90;
  int32_t sx = 0, sy = 0;
  object_method(view_, gensym("canvastoscreen"), &cx, &cy, &sx, &sy);
  t_rect placed{}, display{};
  patcherview_get_rect(x->view, &placed);
  jmonitor_getdisplayrect_forpoint(0, sx, sy, &display);
  t_rect expected{};
  // The expected place is worked out from the window's own rectangle and the display under the
  // point, so the check holds for other window and screen sizes.
  explorer_placement(&placed, sx, sy, &display, &expected);
  EXPECT_NEAR(placed.x, expected.x, 1);
  EXPECT_NEAR(placed.y, expected.y, 1);
  ASSERT_NE(x->content, nullptr);
  // Counted before anything is typed, as the full size that the narrowed list is compared with.
  const t_qor_int all = count_of(x);
  // Typed into the search field and entered: its "searchtext" narrows the list.
  qor_view::BoxComponent *field = patcherview_getsurface(x->view)->boxComponentFromBox(x->searchfield);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return field->isShowing(); }));
  gui_test::move_to(field->localPointToGlobal(field->getLocalBounds().getCentre()));
  // A condition that is never true just runs messages for the given time, here 50 ms, so that the
  // pointer's move is handled before the click.
  gui_test::run_until([] { return false; }, 50);
  gui_test::xdotool("click 1");
  gui_test::run_until([] { return false; }, 100);
  gui_test::xdotool("type --delay 40 math1");
  gui_test::xdotool("key Return");
  EXPECT_TRUE(gui_test::run_until([&] { return x->searchtext == gensym("math1"); })) << "the field's text";
  // Counted only once the search text has arrived; earlier the list could still be the full one.
  const t_qor_int narrowed = count_of(x);
  EXPECT_GT(all, narrowed);
  EXPECT_EQ(narrowed, 10) << "math10 to math19";

  // A double-click of the pointer on the list's fourth row (under the header).
  HierarchicalListBox *list = list_of(x);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return list->isShowing() && list->getNumRows() == 11; }));
  // Row 0 is the header, so the 11 rows are 10 names after it: math10 is row 1 and row 4 is
  // math13.
  const juce::Rectangle<int> row = list->getRowPosition(4, true);
  gui_test::move_to(list->localPointToGlobal(row.getCentre()));
  gui_test::run_until([] { return false; }, 50);
  gui_test::xdotool("click --repeat 2 --delay 60 1");
  ASSERT_TRUE(gui_test::run_until([&] { return jpatcher_get_firstobject((t_object *)patcher_) != nullptr; }))
      << "put into the patcher of the target";
  t_symbol *chosen = object_attr_getsym(x->content, gensym("selectedname"));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, gensym("math13")) << "the row under the pointer";
  // The object box of that name, its text committed (no such class here).
  qor_view::PatcherComponent *surface = patcherview_getsurface((t_object *)view_);
  ASSERT_TRUE(gui_test::run_until([&] { return surface->getCurrentEditBox() != nullptr; })) << "edited";
  // The editor is looked up anew on each poll and is null while no box is edited or its text
  // component is not there yet.
  auto editor = [&]() -> juce::TextEditor * {
    qor_view::BoxComponent *b = surface->getCurrentEditBox();
    return b && b->getTextComponent() ? b->getTextComponent()->getEditor() : nullptr;
  };
  EXPECT_TRUE(gui_test::run_until([&] { return editor() && editor()->getText() == chosen->s_name; }))
      << "the name in the box's editor";
  gui_test::run_until([] { return false; }, 300);  // the toolkit's messages of the new editor
  surface->endEditBox();
  t_object *made = nullptr;
  EXPECT_TRUE(gui_test::run_until([&] {
    // The box is fetched again on each poll, so no pointer from before the text was committed is
    // relied on.
    made = jpatcher_get_firstobject((t_object *)patcher_);
    return made && text_of(made) == chosen->s_name;
  }));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(jbox_get_nextobject(made), nullptr) << "one box made";
  t_rect r{};
  jbox_get_patching_rect(made, &r);
  EXPECT_EQ(r.x, 120);
  EXPECT_EQ(r.y, 90);
  ASSERT_NE(x->patcher, nullptr);
  // Closing is queued work, so the queue is run before polling. The explorer outlives its window:
  // x is still read once x->patcher is null.
  sched_dequeue();
  EXPECT_TRUE(gui_test::run_until([&] { return x->patcher == nullptr; })) << "closed after it";
  if (x->patcher) object_free(x->patcher);  // no window left for later tests
}

TEST_F(ExplorerOnScreen, TheSidebarOneNeverHides) {
  auto *x = (t_explorer *)object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr);
  ASSERT_NE(x, nullptr);
  t_object *sidebar = (t_object *)object_method(x, gensym("show"), (void *)1);
  ASSERT_NE(sidebar, nullptr);
  object_attr_setobj(x, gensym("ownerpatcherview"), (t_object *)view_);
  // The target is three atoms: the view, then the x and y of the point on its canvas.
  t_atom target[3];
  atom_setobj(target, view_);
  atom_setfloat(target + 1, 60);
  atom_setfloat(target + 2, 40);
  object_method_typed(x, gensym("settarget"), 3, target, nullptr);
  choose(x, "panel");
  t_object *first = box_of_class(patcher_, "panel");
  ASSERT_NE(first, nullptr);
  t_rect r{};
  jbox_get_patching_rect(first, &r);
  EXPECT_EQ(r.x, 60) << "at the point given with the target";
  EXPECT_EQ(r.y, 40);
  // Made for a front view that settarget did not give: at its visible centre.
  double cx = 0, cy = 0;
  patcherview_getcenter(view_, &cx, &cy);
  // With no atoms the earlier target and its point are dropped, so the next box goes to the front
  // view set in SetUp.
  object_method_typed(x, gensym("settarget"), 0, nullptr, nullptr);
  choose(x, "panel");
  ASSERT_NE(jbox_get_nextobject(first), nullptr);
  jbox_get_patching_rect(jbox_get_nextobject(first), &r);
  EXPECT_NEAR(r.x, cx, 0.01);
  EXPECT_NEAR(r.y, cy, 0.01);
  // This same notice closes the floating window in the next test; here the view and patcher must
  // survive it.
  object_notify(x->content, gensym("dragobjectcreated"), first);
  sched_dequeue();
  EXPECT_EQ(x->view, sidebar) << "still there";
  EXPECT_NE(x->patcher, nullptr);
  object_free(x->patcher);
  object_free(x);
}

TEST_F(ExplorerOnScreen, AFakeDragDropsInTheTargetAndADropClosesTheWindowUnlessTheOptionIsOff) {
  patcherview_explorer(view_, 120, 90);
  auto *x = (t_explorer *)gensym("##explorer##")->s_thing;
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->content, nullptr);
  drag_items::Items items;
  drag_items::t_item *panel = items.item("object", gensym("panel"));
  t_object *drag = jdrag_new();
  jdrag_addsource(drag, &panel->ob, nullptr);
  // The explorer was opened from view_, yet with no front window the fake drag makes nothing: the
  // drop goes by the front window.
  object_attr_setobj(qor_receiver(), gensym("activenonfloatingwindow"), nullptr);
  object_notify(x->content, gensym("fakedrag"), drag);
  EXPECT_EQ(box_of_class(patcher_, "panel"), nullptr) << "no target: nothing";
  object_attr_setobj(qor_receiver(), gensym("activenonfloatingwindow"), view_->v_holder);
  object_notify(x->content, gensym("fakedrag"), drag);
  t_object *made = box_of_class(patcher_, "panel");
  ASSERT_NE(made, nullptr) << "dropped into the front patcher";
  EXPECT_EQ(panel->created, made) << "the item hears of the box made";
  object_free(drag);
  // Runs the queue first, so that a close queued by the fake drag would show in the check.
  sched_dequeue();
  EXPECT_NE(x->patcher, nullptr) << "a fake drag alone keeps the window";

  // The command toggles the option: this call takes it to 0, and the second one below turns it on
  // again, which also leaves it on for later tests.
  object_handlecommand(&x->ob, gensym("explorer_option_hideaftercreate"), 0, nullptr, nullptr);
  EXPECT_EQ(explorer_getoption("hideaftercreate"), 0);
  object_notify(x->content, gensym("dragobjectcreated"), made);
  sched_dequeue();
  // Gives a late close 100 ms to happen, since the check expects that none does.
  gui_test::run_until([] { return false; }, 100);
  EXPECT_NE(x->patcher, nullptr) << "kept with the option off";
  object_handlecommand(&x->ob, gensym("explorer_option_hideaftercreate"), 0, nullptr, nullptr);
  object_notify(x->content, gensym("dragobjectcreated"), made);
  sched_dequeue();
  EXPECT_TRUE(gui_test::run_until([&] { return x->patcher == nullptr; })) << "closed after a drop";
  if (x->patcher) object_free(x->patcher);
}

}  // namespace
