// The inspector windows, MIDI Setup and the Watchpoints window's badge on the
// virtual screen: one window each however often asked, the rectangles they
// reopen at, the Inspector over a box of 30 attributes in 4 categories (one
// "attrchange" step an edit, the search field's 324 point switch, the All
// tab's menu rule) following the active patcher's selection, and choosing
// "break/watch" in the Action cell's menu as one "Modify Watchpoint" step
// with its badge.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/tick.h"
#include "docs/docs_fixture.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/patcher_hooks.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/wiretap.h"
#include "patcherview/patcherview.h"
#include "timing/systime.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/inspectorwindow.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/jinspector.h"
#include "toolwindows/midisetup.h"
#include "toolwindows/singleinspector.h"
#include "toolwindows/tapcontroller.h"
#include "toolwindows/tapviewer.h"
#include "window_view_fixture.h"

#include "screen_pixel.h"

namespace {

// The toolkit's messages and the deferred calls ("front" is one) until done.
bool run_until(const std::function<bool()> &done, int timeout = 3000) {
  // Every poll runs qor_tick() before asking done(), because work deferred to the main-thread
  // queue would otherwise not have happened when the condition is read. With a condition that is
  // never true, the call serves as a plain wait of the given length.
  return gui_test::run_until([&] {
    qor_tick();
    return done();
  }, timeout);
}

// Goes through the view's "rect" attribute and returns x, y, width, height as a vector, so that
// one EXPECT_EQ compares all four and prints them on failure.
std::vector<double> rect_of(t_object *view) {
  t_rect r{};
  object_attr_get_rect(view, gensym("rect"), &r);
  return {r.x, r.y, r.width, r.height};
}

// The vector must hold four values in the order rect_of() gives them, since they are indexed
// without a check.
void set_rect(t_object *view, const std::vector<double> &v) {
  t_rect r{v[0], v[1], v[2], v[3]};
  object_attr_set_rect(view, gensym("rect"), &r);
}

// Counts top-level components that are showing and whose name equals the title exactly. A window
// that exists but is hidden counts as 0, which is how the tests tell that a window has gone.
int windows_titled(const char *title) {
  int n = 0;
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (juce::Component *c = desktop.getComponent(i); c->isShowing() && c->getName() == title) ++n;
  return n;
}

// Sends "close" to the window holding the patcher's first view. The ASSERT inside leaves only this
// helper, so a patcher without a view marks the test failed but the calling test goes on.
void close_window_of(t_object *patcher) {
  t_object *view = jpatcher_getfirstview((t_jpatcher *)patcher);
  ASSERT_TRUE(view);
  typedmess(((t_patcherview *)view)->v_holder, gensym("close"), 0, nullptr);
}

void send_qor(const char *message) { typedmess((t_object *)qor_receiver(), gensym(message), 0, nullptr); }

// Both requests are sent before any message is pumped, so the second one comes while the first
// window may not be on screen yet. The check for 300, 100, 400, 400 holds only if nothing earlier
// in the same process has opened and moved this window.
TEST(MidiSetupOnTheDisplay, AskedTwiceOneWindowAtItsPlaceReopeningWhereItWasLeft) {
  m_obj_init();
  jpatcher_api_init();
  send_qor("midisetup");
  send_qor("midisetup");
  t_object *window = midisetup_current();
  ASSERT_TRUE(window);
  // This patcher belongs to the first window. After the close it must not be used again, so the
  // later steps ask midisetup_patcher() afresh.
  t_object *patcher = midisetup_patcher();
  ASSERT_TRUE(run_until([&] { return jpatcher_getfirstview((t_jpatcher *)patcher) && windows_titled("MIDI Setup"); }));
  EXPECT_EQ(windows_titled("MIDI Setup"), 1);
  t_object *view = jpatcher_getfirstview((t_jpatcher *)patcher);
  EXPECT_EQ(rect_of(view), (std::vector<double>{300, 100, 400, 400})) << "the first opening of a run";
  set_rect(view, {340, 140, 420, 380});
  close_window_of(patcher);
  // Waits for the current object and the window on the desktop to be both gone, so that the next
  // "midisetup" has to make a new window instead of finding the old one.
  ASSERT_TRUE(run_until([] { return midisetup_current() == nullptr && !windows_titled("MIDI Setup"); }));
  send_qor("midisetup");
  ASSERT_TRUE(run_until([] {
    return midisetup_patcher() && jpatcher_getfirstview((t_jpatcher *)midisetup_patcher()) != nullptr;
  }));
  EXPECT_EQ(rect_of(jpatcher_getfirstview((t_jpatcher *)midisetup_patcher())),
            (std::vector<double>{340, 140, 420, 380}));
  close_window_of(midisetup_patcher());
  ASSERT_TRUE(run_until([] { return midisetup_current() == nullptr; }));
}

// A box of 30 long attributes "p01" … "p30" in the categories Alpha, Beta,
// Gamma and Delta in turn.
struct ThirtyBox {
  // Must stay the first member: the tests and the class functions cast between ThirtyBox, t_jbox
  // and t_object pointers, which only works while the box header is at offset 0.
  t_jbox box;
  // Storage of the attributes, reached by offset: "p01" is v[0] and "p30" is v[29].
  t_qor_int v[30];
};

// Null until thirty_class() has run. It is shared by every test of the process, and thirty_new()
// allocates from it.
t_class *s_thirty = nullptr;

// Builds the box from the dictionary in its arguments and returns null when there is none. The
// order matters: jbox_new() sets up the box part, then the dictionary's attribute values are
// applied, and jbox_ready() comes last, when the object is complete.
void *thirty_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (ThirtyBox *)object_alloc(s_thirty);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 0, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void thirty_free(ThirtyBox *x) { jbox_free(&x->box); }

// Registers the class on the first call and does nothing afterwards, so each test can call it
// without registering the name twice.
void thirty_class() {
  if (s_thirty) return;
  t_class *c = class_new("iwgui_thirty", QOR_METHOD(thirty_new), QOR_METHOD(thirty_free), sizeof(ThirtyBox),
                         nullptr, A_GIMME, 0);
  // Lets the class take its arguments as a dictionary, which thirty_new() depends on: without one
  // it returns null.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  const char *categories[] = {"Alpha", "Beta", "Gamma", "Delta"};
  for (int i = 0; i < 30; i++) {
    char name[8];
    snprintf(name, sizeof name, "p%02d", i + 1);
    // The attribute is tied to its array element by byte offset. For i = 6 the name is "p07" and
    // the offset is that of v plus 6 * sizeof(t_qor_int), that is v[6].
    class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr,
                                     (t_qor_int)(offsetof(ThirtyBox, v) + i * sizeof(t_qor_int))));
    // The remainder deals the categories out in turn: "p07" has i = 6 and 6 % 4 = 2, so it falls
    // in Gamma. Alpha and Beta get 8 attributes each, Gamma and Delta 7.
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, categories[i % 4]);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
  }
  class_register(gensym("box"), c);
  s_thirty = c;
}

class InspectorOnTheDisplay : public ::testing::Test {
 protected:
  // The class has to be registered before the two boxes are made, since newobject_sprintf() looks
  // it up by name. Both boxes are of the same class, so a test can move the inspector from one to
  // the other.
  void SetUp() override {
    m_obj_init();
    jpatcher_api_init();
    DataViewComponent::install();
    thirty_class();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    box_ = newobject_sprintf(&p_->p_ob, "@qorclass iwgui_thirty @patching_rect 20 20 60 20");
    other_ = newobject_sprintf(&p_->p_ob, "@qorclass iwgui_thirty @patching_rect 20 80 60 20");
    ASSERT_TRUE(box_ && other_);
  }
  // Takes the inspector down before the patcher: it is first set up with no object, then its
  // window is closed and the loop waits until its patcher is gone. Only then is p_ freed, with the
  // boxes that were being inspected.
  void TearDown() override {
    inspectorcontroller_setup(nullptr, 0, nullptr, 0);
    if (t_inspectorcontroller *x = inspectorcontroller_main(); x && x->patcher) close_window_of(x->patcher);
    run_until([] { return !inspectorcontroller_main()->patcher; });
    if (p_) object_free(p_);
  }
  // Sets the main inspector up for one box, shows it and waits for its view and its titled window.
  // The result of the wait is not checked here, so a test that needs the view must assert x->view
  // itself. Returns null if the setup gives no controller.
  t_inspectorcontroller *inspect(t_object *box) {
    t_atom a;
    atom_setobj(&a, box);
    t_inspectorcontroller *x = inspectorcontroller_setup(nullptr, 1, &a, 0);
    if (!x) return nullptr;
    inspectorcontroller_vis(x, 0);
    run_until([x] { return x->view && windows_titled("iwgui_thirty inspector"); });
    return x;
  }
  // As a member of the fixture it is built before SetUp() and destroyed after TearDown(), so it
  // covers the whole test, including the search for the tab box.
  docs_test::ExternalsOnThePath path_;
  t_jpatcher *p_ = nullptr;
  t_object *box_ = nullptr, *other_ = nullptr;
};

// Edits "p07" through the calls a value cell makes and checks the array element, the undo label
// and the number of undo steps.
TEST_F(InspectorOnTheDisplay, ThirtyAttributesInFourCategoriesAnEditIsOneAttrchangeStep) {
  t_inspectorcontroller *x = inspect(box_);
  ASSERT_TRUE(x && x->inspector && x->view);
  ASSERT_TRUE(x->tabbox) << "the tab box from the externals folder";
  ASSERT_TRUE(x->searchbox);
  EXPECT_EQ(windows_titled("iwgui_thirty inspector"), 1);
  inspectorcontroller_change_view(x, 3);
  t_jdataview *dv = x->inspector->dv;
  t_qor_int categories = 0;
  for (t_qor_int i = 0; i < jdataview_numsections(dv); i++) {
    const std::string name = jdataview_section_getname(dv, jdataview_getnthsection(dv, i))->s_name;
    // Each comparison adds 0 or 1, so sections with other names may be present without changing
    // the count.
    categories += name == "Alpha" || name == "Beta" || name == "Gamma" || name == "Delta";
  }
  EXPECT_EQ(categories, 4);

  t_object *row = nullptr;
  // The rows are keyed by attribute name, so the row of "p07" is found without depending on how
  // the view is sorted or divided.
  ASSERT_EQ(hashtab_lookup(x->inspector->rows, gensym("p07"), &row), QOR_ERR_NONE);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob);
  ASSERT_TRUE(c);
  t_atom value;
  atom_setlong(&value, 42);
  auto *r = (t_attreditor *)row;
  // The value is set between a begin and an end call, as one complete edit, and the checks below
  // expect the three calls to leave a single undo step.
  jinspector_value_beginchange(x->inspector, gensym("value"), r);
  jinspector_value_setvalue(x->inspector, gensym("value"), r, 1, &value);
  jinspector_value_endchange(x->inspector, gensym("value"), r);
  EXPECT_EQ(((ThirtyBox *)box_)->v[6], 42);
  // Stays null when the lookup has no text for the key. The expectation then falls back to the raw
  // name "attrchange", so the test works with or without the interface labels.
  const char *label = nullptr;  // the step's label once the interface labels are read
  patcherhook_localize_lookupstring(gensym("transactions"), gensym("attrchange"), &label);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), label ? label : "attrchange");
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(((ThirtyBox *)box_)->v[6], 0);
  // After one undo nothing may be left to undo. This also shows that making the boxes in SetUp()
  // left no step of its own.
  EXPECT_FALSE(jpatchercontroller_canundo(c)) << "one step";
}

// Resizes the inspector's window to either side of the switch. At 324 the search field is parked
// at x = -10 and the tabs take 323; at 325 the field stands at 266 and the tabs shrink to 260 to
// make room.
TEST_F(InspectorOnTheDisplay, TheSearchFieldShowsAbove324PointsWide) {
  t_inspectorcontroller *x = inspect(box_);
  ASSERT_TRUE(x && x->view && x->searchbox && x->tabbox);
  struct Case {
    double width, searchx, tabwidth;
  } cases[] = {{324, -10, 323}, {325, 266, 260}};  // window views are whole pixels wide
  // Only the position is reused from this rectangle, so the window stays in place while its width
  // changes.
  std::vector<double> r = rect_of(x->view);
  for (const Case &k : cases) {
    set_rect(x->view, {r[0], r[1], k.width, 400});
    // The new layout may arrive some turns after the resize, so the test polls for the exact x of
    // the search field and reads the width of the tabs only once that has been reached.
    ASSERT_TRUE(run_until([&] {
      t_rect s{};
      jbox_get_patching_rect(x->searchbox, &s);
      return s.x == k.searchx;
    })) << k.width;
    t_rect tabs{};
    jbox_get_patching_rect(x->tabbox, &tabs);
    EXPECT_EQ(tabs.width, k.tabwidth) << k.width;
  }
}

// Calls the tab's menu callback directly and counts the menus that really open. The time rule is
// tested by moving the stored closing time back, not by sleeping.
TEST_F(InspectorOnTheDisplay, TheAllTabsMenuOpensAgainOnly1001msAfterTheLastClosed) {
  t_inspectorcontroller *x = inspect(box_);
  ASSERT_TRUE(x && x->inspector);
  int shown = 0;
  // Closes each menu as soon as it is up, counting it once: a loaded machine
  // may run the stepper again before the dismissed menu has gone.
  juce::Component::SafePointer<juce::Component> counted;
  // The stepper has to exist before the first callback, since it is what closes the menu while the
  // callback is still running. The safe pointer becomes null when a menu is deleted, so a later
  // menu at the same address still counts as a new one.
  gui_test::Stepper closer([&] {
    juce::Component *menu = juce::Component::getCurrentlyModalComponent();
    if (menu && menu != counted.getComponent()) {
      counted = menu;
      ++shown;
    }
    juce::PopupMenu::dismissAllActiveMenus();
    return true;
  });
  t_symbol *all = jinspector_alltabname();
  jinspector_categorymenu_callback(x->inspector, all, 20);
  EXPECT_EQ(shown, 1);
  // The time at which the first menu closed is expected to be stored by now; the following call is
  // measured against it and must open nothing.
  const t_qor_uint closed = x->inspector->lastcategorypopup;
  EXPECT_GT(closed, 1u);
  jinspector_categorymenu_callback(x->inspector, all, 20);
  EXPECT_EQ(shown, 1) << "the same press, within 1000 ms";
  // Pretends the menu closed exactly 1000 ms ago, the last value that must still be refused. The
  // step below uses 1001, the first that must be accepted.
  x->inspector->lastcategorypopup = systime_ms() - 1000;
  jinspector_categorymenu_callback(x->inspector, all, 20);
  EXPECT_EQ(shown, 1) << "1000 ms is not enough";
  x->inspector->lastcategorypopup = systime_ms() - 1001;
  jinspector_categorymenu_callback(x->inspector, all, 20);
  EXPECT_EQ(shown, 2);
  // A call without a tab name ends the wait: the next call opens a menu although the previous one
  // closed only a moment ago.
  jinspector_categorymenu_callback(x->inspector, nullptr, 0);
  jinspector_categorymenu_callback(x->inspector, all, 20);
  EXPECT_EQ(shown, 3) << "a new press opens it at once";
}

// Starts with the inspector on box_ while the patcher's view has other_ selected, so a change of
// inspectee can only come from following the selection.
TEST_F(InspectorOnTheDisplay, FollowsTheActivePatchersSelectionNotToolWindows) {
  t_patcherview *v = gui_test::shown_window_view(p_, box_);
  ASSERT_TRUE(v);
  t_inspectorcontroller *x = inspect(box_);
  ASSERT_TRUE(x);
  t_object *q = (t_object *)qor_receiver();
  t_atom sel;
  atom_setobj(&sel, other_);
  object_attr_setvalueof((t_object *)v, gensym("selectedboxes"), 1, &sel);
  // Clearing the attribute first makes the next line a real change of the active window, even if
  // this window was already the active one.
  object_attr_setobj(q, gensym("activewindow"), nullptr);
  object_attr_setobj(q, gensym("activewindow"), v->v_holder);
  ASSERT_TRUE(x->inspector);
  EXPECT_EQ(x->followed, (t_object *)v);
  EXPECT_TRUE(objectlist_contains(x->inspector->inspectees, other_));

  // A tool window's view has an owner: activating it changes nothing.
  t_object *tool = jpatcher_getfirstview((t_jpatcher *)x->patcher);
  ASSERT_TRUE(tool);
  object_attr_setobj(q, gensym("activewindow"), ((t_patcherview *)tool)->v_holder);
  EXPECT_EQ(x->followed, (t_object *)v);
  EXPECT_TRUE(objectlist_contains(x->inspector->inspectees, other_));
  // The view is freed here, ahead of the patcher it shows, which TearDown() frees.
  object_free(v);
}

// Asking twice for the same box must give the same object. The rectangle set before the close must
// then be the one the next inspector opens at, in place of the first 100, 100, 300, 400.
TEST(SingleInspectorOnTheDisplay, AskedTwiceOneWindowReopeningAtItsRectangle) {
  m_obj_init();
  jpatcher_api_init();
  thirty_class();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass iwgui_thirty @patching_rect 20 20 60 20");
  ASSERT_TRUE(box);
  t_object *one = singleinspector_new_for(box);
  ASSERT_TRUE(one);
  EXPECT_EQ(singleinspector_new_for(box), one);
  auto *x = (t_singleinspector *)one;
  ASSERT_TRUE(run_until([x] { return x->view != nullptr; }));
  EXPECT_EQ(rect_of(x->view), (std::vector<double>{100, 100, 300, 400}));
  set_rect(x->view, {130, 150, 320, 360});
  t_object *patcher = x->inspector_patcher;
  close_window_of(patcher);
  // The condition itself asks for the inspector again at each poll. Repeated asking does no harm,
  // as a box that has one gets the same one back, which is also why the line below can ask once
  // more.
  ASSERT_TRUE(run_until([&] { return singleinspector_new_for(box) != nullptr; }));
  auto *y = (t_singleinspector *)singleinspector_new_for(box);
  ASSERT_TRUE(run_until([y] { return y->view != nullptr; }));
  EXPECT_EQ(rect_of(y->view), (std::vector<double>{130, 150, 320, 360}));
  // The inspector goes before the patcher that holds the box it inspects.
  object_free(y);
  object_free(p);
}

// Puts a watchpoint on the single cord between two boxes, then works the Watchpoints window with
// the real pointer. The flags, the undo name and the painted pixels are each checked, and one undo
// must bring the plain watch back.
TEST(WatchpointsOnTheDisplay, BreakWatchIsOneModifyWatchpointStepWithAnOrangeBadgeAndARedDot) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *a = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"+ 1\" @patching_rect 10 30 100 22");
  t_object *b = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"+ 2\" @patching_rect 10 90 100 22");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(jpatcher_connectobj(p, a, 0, b, 0, 0, 0, 0), QOR_ERR_NONE);
  // Only one connection has been made, so the first line is that cord.
  t_object *cord = jpatcher_getfirstline(p);
  t_atom info[2];
  atom_setlong(info, 0);
  atom_setlong(info + 1, QOR_WIRETAP_WATCH);
  object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
  tapcontroller_show();
  t_jdataview *dv = tapviewer_dataview(tapviewer_current());
  ASSERT_TRUE(dv);
  ASSERT_EQ(jdataview_getnumrows(dv), 1);
  ASSERT_FALSE(dv->sections->empty());
  t_jdataview_section *section = dv->sections->front();
  void *row = jdataview_id2row(dv, section, 0);
  ASSERT_TRUE(row);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&p->p_ob);

  DataViewComponent *list = nullptr;
  // A data view can have several views, so the list is the one that is a DataViewComponent and is
  // showing on the screen.
  ASSERT_TRUE(run_until([&] {
    if (dv->views)
      for (DataViewInterface *i : *dv->views)
        if (auto *d = dynamic_cast<DataViewComponent *>(i->getComponent()); d && d->isShowing()) list = d;
    return list != nullptr;
  }));
  HierarchicalTableListBox *box = list->getListBox();
  const int actionColumn = (int)jdataview_colname2id(dv, gensym("action"));
  MenuCustomComponent *action = nullptr;
  // The cell's component is asked for again at every poll, because it may not exist until the
  // table has laid out its rows.
  ASSERT_TRUE(run_until([&] {
    action = dynamic_cast<MenuCustomComponent *>(box->getSectionCellComponent(section, actionColumn, 0));
    return action && action->isShowing();
  }));

  // The cell names the action right of its arrows.
  run_until([] { return false; }, 300);
  const juce::Rectangle<int> actionCell = box->getSectionCellPosition(section, actionColumn, 0, true);
  // The whole table is drawn to an image and then cut to the cell, so the picture includes
  // whatever the table itself paints there.
  const juce::Image actionShot =
      box->createComponentSnapshot(box->getLocalBounds(), true, 1.0f).getClippedImage(actionCell);
  // Counts dark pixels, those under 0.4 brightness, from x = 16 on. The arrows at the left are
  // thereby left out, and only the written name can bring the count above 10.
  int inked = 0;
  for (int y = 0; y < actionShot.getHeight(); y++)
    for (int x = 16; x < actionShot.getWidth(); x++) inked += actionShot.getPixelAt(x, y).getBrightness() < 0.4f;
  EXPECT_GT(inked, 10) << "\"watch\" written in the Action cell";

  // The Action cell's own menu: "break/watch" chosen as a user would.
  gui_test::FocusWindow focus;
  gui_test::move_to(box->localPointToGlobal(box->getSectionCellPosition(section, actionColumn, 0, true).getCentre()));
  run_until([] { return false; }, 200);
  std::vector<std::string> items;
  bool pressed = false;
  const juce::uint32 giveUp = juce::Time::getMillisecondCounter() + 8000;
  // Must be in place before the click, since it works while the menu's own loop is running.
  // Returning true asks for another turn and false ends it: it waits until a menu is up with at
  // least 4 titled entries, then presses "break/watch" or, failing that, dismisses the menu.
  gui_test::Stepper stepper([&] {
    if (juce::Time::getMillisecondCounter() > giveUp) {  // never left inside the menu's own loop
      juce::PopupMenu::dismissAllActiveMenus();
      return false;
    }
    // The menu is the newest window: windows earlier tests left showing come before it.
    juce::Component *menu = nullptr;
    auto &desktop = juce::Desktop::getInstance();
    // Goes from the last desktop component down to the first and skips the list's own window and
    // the focus window, so the first showing one left is taken as the menu.
    for (int i = desktop.getNumComponents(); --i >= 0 && !menu;) {
      juce::Component *w = desktop.getComponent(i);
      if (w != list->getTopLevelComponent() && w != &focus && w->isShowing()) menu = w;
    }
    if (!menu) return true;
    juce::Component *choice = nullptr;
    items.clear();
    for (int i = 0; i < menu->getNumChildComponents(); i++) {
      // The entries are read and pressed through their accessibility handlers, so the test needs
      // no knowledge of the menu's item classes or positions.
      juce::AccessibilityHandler *h = menu->getChildComponent(i)->getAccessibilityHandler();
      const std::string text = h ? h->getTitle().toStdString() : "";
      if (!text.empty()) items.push_back(text);
      if (text == "break/watch") choice = menu->getChildComponent(i);
    }
    if (items.size() < 4) return true;  // still laying out
    pressed = choice && choice->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press);
    if (!pressed) juce::PopupMenu::dismissAllActiveMenus();
    return false;
  });
  gui_test::xdotool("click 1");
  ASSERT_TRUE(run_until([&] {
    const char *name = jpatchercontroller_topundoname(c);
    return name && std::string(name) == "Modify Watchpoint";
  }, 8000)) << "pressed " << pressed;
  EXPECT_EQ(items, (std::vector<std::string>{"none", "watch", "break", "break/watch"}));
  // The row is looked up again instead of reusing the earlier pointer, as the change may have
  // rebuilt the rows.
  EXPECT_EQ(wiretap_get_flags(((t_tapdisplay *)jdataview_id2row(dv, section, 0))->d_wiretap), 3);

  const juce::Rectangle<int> cell =
      box->getSectionCellPosition(section, (int)jdataview_colname2id(dv, gensym("number")), 0, true);
  run_until([] { return false; }, 300);
  const juce::Image whole = box->createComponentSnapshot(box->getLocalBounds(), true, 1.0f);
  const juce::Image shot = whole.getClippedImage(cell);
  const juce::Colour centre = shot.getPixelAt(shot.getWidth() / 2, shot.getHeight() / 2);
  // Samples 7 pixels left of the centre, on the ring around the dot.
  const juce::Colour ring = shot.getPixelAt(shot.getWidth() / 2 - 7, shot.getHeight() / 2);
  EXPECT_TRUE(gui_test::near_colour(ring, juce::Colour(235, 161, 88), 24)) << ring.toDisplayString(false);
  // Red over 180 with green under 140 tells the dot from its ring: the ring's orange has a green
  // of 161 and would fail the second bound.
  EXPECT_GT(centre.getRed(), 180) << centre.toDisplayString(false);
  EXPECT_LT(centre.getGreen(), 140) << centre.toDisplayString(false);

  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(wiretap_get_flags(((t_tapdisplay *)jdataview_id2row(dv, section, 0))->d_wiretap), QOR_WIRETAP_WATCH);
  EXPECT_FALSE(jpatchercontroller_canundo(c)) << "one step";
  // The Watchpoints window is closed and gone before the patcher with the watched cord is freed.
  close_window_of(tapcontroller_patcher());
  run_until([] { return tapcontroller_current() == nullptr; });
  object_free(p);
}

}  // namespace

// Opens the single inspector without a box and checks its title, then enlarges the desktop window
// itself, so that the new size has to travel from the window down to the inspector box.
TEST(SingleInspectorOnTheDisplay, PreferencesAreTitledSoAndLaidOutAgainWhenResized) {
  m_obj_init();
  jpatcher_api_init();
  auto *x = (t_singleinspector *)singleinspector_show();
  ASSERT_TRUE(x);
  ASSERT_TRUE(run_until([x] { return x->view != nullptr && x->inspector != nullptr; }));
  EXPECT_STREQ(jpatcher_get_title(x->inspector_patcher)->s_name, "Preferences");
  ASSERT_TRUE(run_until([] { return windows_titled("Preferences") == 1; })) << windows_titled("Preferences");
  juce::Component *window = nullptr;
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (juce::Component *c = desktop.getComponent(i); c->isShowing() && c->getName() == "Preferences") window = c;
  ASSERT_TRUE(window);
  // Reads the width afresh at each call, as it is used before the resize, while polling and in the
  // failure message.
  auto inspector_width = [x] {
    t_rect r{};
    jbox_get_patching_rect((t_object *)x->inspector, &r);
    return r.width;
  };
  const double before = inspector_width();
  window->setSize(window->getWidth() + 180, window->getHeight() + 90);  // as a user drags the corner
  // The window grows by 180 and the inspector must grow by at least 170, which leaves 10 points
  // for rounding and margins.
  ASSERT_TRUE(run_until([&] { return inspector_width() >= before + 170; }))
      << "the inspector stays " << inspector_width() << " wide (was " << before << ")";
  close_window_of(x->inspector_patcher);
  // Waits for the window to go, so that a later count of windows with this title starts from 0.
  run_until([] { return windows_titled("Preferences") == 0; });
}
