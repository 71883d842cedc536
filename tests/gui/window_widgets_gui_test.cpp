// The window widgets in real windows on the virtual screen: the clue shown in
// the active window's status bar only, the tab bar's menu on its empty part,
// tabs chosen by click, a print object's pop-up bubble over its box, and the
// heat tint of a box whose object reports its processing time.
#include <string>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/stackguard.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "docs/docs_fixture.h"
#include "gui_fixture.h"
#include "ticking.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_errors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/overlays.h"
#include "patcherview/patcherview.h"
#include "patcher/ui_services.h"
#include "ui/bubble.h"
#include "ui/patcherframe.h"
#include "ui/patchertabs.h"
#include "ui/statusbar.h"
#include "window_view_fixture.h"

// Last: the X headers define names the others use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "screen_pixel.h"

namespace {

using namespace gui_test;

// Opens patchers in real windows, drives them with the screen's pointer and keyboard, and checks
// components, attributes and screen pixels afterwards. Most tests take a patcher from new_patcher,
// put boxes in it with newobject_sprintf, and only then open it with window_view, which waits
// until the given box shows. From the view they reach the frame with its bars and tabs, or the
// surface with its box components. Waits poll a condition through run_until or run_ticking; a
// condition that is never true turns either into a fixed pause.
PatcherFrameComponent *frame_of(t_patcherview *v) { return (PatcherFrameComponent *)v->v_framecomponent; }

// Owns the patchers and views that its two helpers hand out, so they are freed even when an ASSERT
// leaves a test early. A test must not free one of these itself, or TearDown would free it again.
class WidgetsOnScreen : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test: the classes have to exist before new_patcher and the
  // box texts can use them.
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    internals_initclass();
    builtin_table_bind();  // the built-in object table that object boxes make their objects from
  }
  t_jpatcher *new_patcher() {
    auto *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    p->p_locked = 1;
    patchers_.push_back(p);
    return p;
  }
  // Views go before the patchers they show. The last tick runs what the freeing left waiting, so
  // that it does not reach the next test.
  void TearDown() override {
    for (t_object *v : views_) object_free(v);
    for (t_jpatcher *p : patchers_) object_free(p);
    tick();
  }
  // A null result means that shown_window_view has already freed the view, so only live views are
  // kept for TearDown.
  t_patcherview *window_view(t_jpatcher *p, t_object *box) {
    t_patcherview *v = shown_window_view(p, box);
    if (v) views_.push_back((t_object *)v);
    return v;
  }
  std::vector<t_jpatcher *> patchers_;
  std::vector<t_object *> views_;
};

// Brings each of two windows to the front in turn and writes a clue. The second round also shows
// that the first window's bar, which held "first clue", is empty again once the other window is
// active.
TEST_F(WidgetsOnScreen, AClueShowsOnlyInTheActiveWindowsStatusBar) {
  // The status bars show the text of the clue window's text box, a box of the externals.
  docs_test::ExternalsOnThePath externals;
  jclue_show();
  t_jpatcher *pa = new_patcher(), *pb = new_patcher();
  // Set before the views are made, so that each frame has its status bar by the time sa and sb are
  // fetched.
  for (t_jpatcher *p : {pa, pb}) object_attr_setlong(p, gensym("statusbarvisible"), 1);
  t_object *ba = newobject_sprintf(&pa->p_ob, "@qorclass newobj @text \"t 1\" @patching_rect 20 20 40 22");
  t_object *bb = newobject_sprintf(&pb->p_ob, "@qorclass newobj @text \"t 1\" @patching_rect 20 20 40 22");
  t_patcherview *va = window_view(pa, ba), *vb = window_view(pb, bb);
  ASSERT_TRUE(va && vb);
  StatusBarComponent *sa = frame_of(va)->getStatusBar(), *sb = frame_of(vb)->getStatusBar();
  struct Case {
    t_patcherview *active;
    const char *clue;
  } cases[] = {{va, "first clue"}, {vb, "second clue"}};
  for (const Case &c : cases) {
    auto *top = frame_of(c.active)->findParentComponentOfClass<juce::TopLevelWindow>();
    ASSERT_TRUE(top);
    // The window system activates a window some time after the request, and the clue goes to the
    // window active when it is written, hence the wait before jclue_writetext.
    top->toFront(true);
    ASSERT_TRUE(run_until([&] { return top->isActiveWindow(); })) << c.clue;
    jclue_writetext(0, "", c.clue);
    EXPECT_EQ(sa->getText(), c.active == va ? c.clue : "") << c.clue;
    EXPECT_EQ(sb->getText(), c.active == vb ? c.clue : "") << c.clue;
  }
  jclue_clear();
  jclue_shutdown();
}

// An open pop-up menu is the current modal component. It also has to have its native window, since
// keys sent earlier would go elsewhere.
bool menu_shown() {
  juce::Component *menu = juce::Component::getCurrentlyModalComponent();
  return menu && menu->isShowing() && menu->getPeer();
}

TEST_F(WidgetsOnScreen, ARightClickOnTheEmptyTabBarTogglesTheRootTabAsOneUndoableChange) {
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"p inner\" @patching_rect 20 20 60 22");
  ASSERT_TRUE(box);
  auto *sub = (t_jpatcher *)jbox_get_object(box);
  // A view that the inner patcher already has is freed, so that its tab starts without a view in
  // some other window.
  if (t_object *subview = jpatcher_get_firstview(&sub->p_ob)) object_free(subview);
  // Root and inner patcher both ask for a tab, which makes the two tabs awaited below.
  object_attr_setlong(p, gensym("showrootpatcherontab"), 1);
  object_attr_setlong(sub, gensym("showontab"), 1);
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  PatcherFrameComponent *frame = frame_of(v);
  ASSERT_TRUE(run_ticking([&] { return frame->getTabbedComponent() && frame->getTabbedComponent()->getNumTabs() == 2; }));
  PatcherTabbedComponent *tabs = frame->getTabbedComponent();
  juce::TabbedButtonBar &bar = tabs->getTabbedButtonBar();
  const juce::Rectangle<int> onScreen = bar.getScreenBounds();
  // Tabs fill the bar from the left, so a point 20 pixels from its right end lies on the empty
  // part.
  move_to({onScreen.getRight() - 20, onScreen.getCentreY()});
  t_jpatchercontroller *controller = (t_jpatchercontroller *)jpatcher_get_controller(&p->p_ob);
  // Starting from 0, the 1 expected later can only come from the menu's change.
  const t_qor_int couldUndo = jpatchercontroller_canundo(controller);
  EXPECT_EQ(couldUndo, 0);
  int step = 0;
  bool ticked = false;
  // The clicking and typing happen in steps while run_ticking waits below. The first step
  // right-clicks. A menu that is not up by step 60 ends the stepping, and 400 steps end it in any
  // case. The keys go out once, after step 30: a menu first seen at step 5 gets them at step 31,
  // when it has had time to take the keyboard.
  Stepper stepper([&] {
    if (step == 0) xdotool("click 3");
    if (++step > 400) return false;
    if (!menu_shown()) return step < 60;
    if (step > 30 && !ticked) {
      ticked = true;
      // Down marks the menu's first line and Return chooses it.
      xdotool("key Down Return");
    }
    return true;
  });
  ASSERT_TRUE(run_ticking([&] { return object_attr_getlong(p, gensym("showrootpatcherontab")) == 0; }, 6000));
  EXPECT_TRUE(ticked) << "the menu was offered";
  EXPECT_EQ(jpatchercontroller_canundo(controller), 1);
  jpatchercontroller_undo(controller);
  EXPECT_EQ(object_attr_getlong(p, gensym("showrootpatcherontab")), 1) << "one undo brings it back";
}

// Tabs made with the window: each tab's view is in the window, and choosing it
// keeps the window the application's active one.
TEST_F(WidgetsOnScreen, AClickOnATabShowsItsPatcherInTheSameWindow) {
  // The receiver is asked for the active window at the end; an earlier test may have made it
  // already.
  if (!qor_receiver()) m_obj_init();
  t_jpatcher *p = new_patcher();
  t_object *box = nullptr;
  // Two inner patchers and the root make three tabs. After the loop, box is the second one, which
  // window_view then waits for.
  for (const char *text : {"p first", "p second"}) {
    box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"%s\" @patching_rect 20 20 60 22", text);
    ASSERT_TRUE(box);
    auto *sub = (t_jpatcher *)jbox_get_object(box);
    if (t_object *subview = jpatcher_get_firstview(&sub->p_ob)) object_free(subview);
    object_attr_setlong(sub, gensym("showontab"), 1);
  }
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  PatcherFrameComponent *frame = frame_of(v);
  ASSERT_TRUE(run_ticking([&] { return frame->getTabbedComponent() && frame->getTabbedComponent()->getNumTabs() == 3; }));
  PatcherTabbedComponent *tabs = frame->getTabbedComponent();
  ASSERT_EQ(tabs->getCurrentTabIndex(), 0);
  struct Case {
    int tab;
  } cases[] = {{1}, {2}, {0}, {2}};
  for (const Case &c : cases) {
    juce::TabBarButton *button = tabs->getTabbedButtonBar().getTabButton(c.tab);
    ASSERT_TRUE(button);
    move_to(button->getScreenBounds().getCentre());
    // Gives the pointer's move time to arrive before the press.
    run_until([] { return false; }, 100);
    xdotool("click 1");
    EXPECT_TRUE(run_ticking([&] { return tabs->getCurrentTabIndex() == c.tab; })) << c.tab;
    juce::Component *content = tabs->getTabContentComponent(c.tab);
    ASSERT_TRUE(content) << c.tab;
    EXPECT_TRUE(content->isShowing()) << c.tab;
    // Tab 0 is the root patcher, whose view is the one the window was opened with.
    EXPECT_EQ(tabs->getCurrentTabPatcherview(), c.tab ? tabs->getPatcherviewForTab(c.tab) : (t_object *)v) << c.tab;
    t_object *holder = nullptr;
    // The method writes the view's holder through the pointer it is given.
    object_method(tabs->getCurrentTabPatcherview(), gensym("getholder"), &holder);
    EXPECT_EQ(holder, v->v_holder) << "the tab's view is in the window " << c.tab;
    EXPECT_EQ(object_attr_getobj((t_object *)qor_receiver(), gensym("activewindow")), v->v_holder) << c.tab;
  }
}

// The qor receiver never names a freed window as the active one (the
// explorer and the menus ask it for the front window's view later).
TEST_F(WidgetsOnScreen, AFreedWindowIsNoLongerTheActiveOne) {
  if (!qor_receiver()) m_obj_init();
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"+ 1\" @patching_rect 20 20 60 22");
  ASSERT_TRUE(box);
  t_patcherview *v = shown_window_view(p, box);  // freed here, not by the fixture
  ASSERT_TRUE(v);
  auto *q = (t_object *)qor_receiver();
  t_object *window = v->v_holder;
  // Only compares addresses, so it can still be asked after the window is freed.
  auto named = [&](const char *attribute) { return object_attr_getobj(q, gensym(attribute)) == window; };
  // Both attributes must name the window first, otherwise the checks after the freeing would prove
  // nothing.
  ASSERT_TRUE(run_ticking([&] { return named("activewindow") && named("activenonfloatingwindow"); }));
  object_free(v);
  tick();
  EXPECT_FALSE(named("activewindow"));
  EXPECT_FALSE(named("activenonfloatingwindow"));
}

// Looks only at components that sit on the desktop themselves and passes over hidden ones; null
// when no pop-up is visible.
qor_ui::PopupComponent *shown_popup() {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (auto *b = dynamic_cast<qor_ui::PopupComponent *>(desktop.getComponent(i)))
      if (b->isVisible()) return b;
  return nullptr;
}

TEST_F(WidgetsOnScreen, APrintBoxWithPopupShowsABubbleOverItsBoxGoneAfterItsTime) {
  FocusWindow focus;
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"print @popup 1\" @patching_rect 200 200 80 22");
  ASSERT_TRUE(box);
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  ASSERT_EQ(object_classname(jbox_get_object(box)), gensym("print"));
  typedmess(jbox_get_object(box), gensym("hello"), 0, nullptr);
  ASSERT_TRUE(run_ticking([] { return shown_popup() != nullptr; }));
  // Taken when the bubble is first seen, from which its time on screen is measured below.
  const juce::uint32 shown = juce::Time::getMillisecondCounter();
  qor_ui::PopupComponent *bubble = shown_popup();
  // Turns null when the bubble is deleted, which is how the test notices its end.
  juce::Component::SafePointer<qor_ui::PopupComponent> alive(bubble);
  qor_view::BoxComponent *bc = patcherview_getsurface((t_object *)v)->boxComponentFromBox(box);
  ASSERT_TRUE(bc);
  EXPECT_EQ(bubble->getBoxComponent(), bc);
  // Allows a gap of up to 12 pixels between the bubble and the box.
  EXPECT_TRUE(bubble->getScreenBounds().expanded(12).intersects(bc->getScreenBounds())) << "beside its box";
  EXPECT_TRUE(bubble->getText().contains("hello"));
  EXPECT_EQ(bubble->getTimerInterval(qor_ui::MyBubbleMessageComponent::kDurationTimer), qor_ui::PopupComponent::kHoldMs);
  ASSERT_NE(bubble->getActivityIndicator(), nullptr);
  EXPECT_TRUE(bubble->getActivityIndicator()->isOn()) << "lit for the new text";
  // Kept now, because the bubble no longer exists when this pixel is read.
  const juce::Point<int> place = bubble->getScreenBounds().getCentre();
  run_ticking([] { return false; }, 1300);
  EXPECT_TRUE(alive) << "still held at 1.3 s";
  ASSERT_TRUE(run_ticking([&] { return alive == nullptr; }, 3000));
  const juce::uint32 gone = juce::Time::getMillisecondCounter() - shown;
  // Together with the next line, accepts a life of 1700 to 2599 ms, which leaves room for slow
  // polling.
  EXPECT_GE(gone, 1700u);
  EXPECT_LT(gone, 2600u);
  // The canvas it covered is painted again, not left black.
  EXPECT_TRUE(run_ticking([&] { return near_colour(screen_pixel(place), juce::Colours::white); }, 1000))
      << screen_pixel(place).toDisplayString(false);
}

// A stack overflow names the object that overflowed, not its box: a click on
// the message bar highlights the box holding that object.
TEST_F(WidgetsOnScreen, AMessageBarClickOnAStackOverflowTingesTheBoxThatPostedIt) {
  t_jpatcher *p = new_patcher();
  // A first box that must not be picked: highlighting it instead would give an x of 16, not 196.
  ASSERT_TRUE(newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"print spare\" @patching_rect 20 20 80 22"));
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"t b\" @patching_rect 200 150 60 22");
  ASSERT_TRUE(box);
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  // Gets the object inside the box, not the box, and leads to the one error counted below.
  object_patcher_disableoutlets(jbox_get_object(box));
  PatcherFrameComponent *frame = frame_of(v);
  ASSERT_TRUE(run_ticking([&] { return jpatcher_obtrusiveerror_count(p) == 1; }));
  frame->messageBarClicked(frame->getMessageBar());
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  ASSERT_NE(s->getCurrentTinge(), nullptr);
  double x, y, w, h;
  s->getCurrentTinge()->getBoundsCanvasRelative(x, y, w, h);
  EXPECT_EQ(x, 196);  // the box grown by four
  EXPECT_EQ(y, 146);
  // The width of 60 plus four on each side.
  EXPECT_EQ(w, 68);
  jpatcher_clear_obtrusiveerror(p, 0);
  tick();
}

// Clearing the message bar leaves no trace of it: the strip where it was shows
// the canvas as the rest of the empty canvas does.
TEST_F(WidgetsOnScreen, ClearingTheMessageBarLeavesTheCanvasWhereItWas) {
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"t b\" @patching_rect 200 150 60 22");
  ASSERT_TRUE(box);
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  object_patcher_disableoutlets(jbox_get_object(box));
  PatcherFrameComponent *frame = frame_of(v);
  MessageBarComponent *bar = frame->getMessageBar();
  ASSERT_TRUE(run_ticking([&] { return jpatcher_obtrusiveerror_count(p) == 1 && bar->getHeight() > 0; }));
  run_ticking([] { return false; }, 300);
  // Saved while the bar is up, since its height is 0 once it is cleared.
  const juce::Rectangle<int> strip = bar->getScreenBounds();
  // Half the bar's height in from its right end: the middle of a square as wide as the bar is
  // high, where the press clears it.
  move_to({strip.getRight() - strip.getHeight() / 2, strip.getCentreY()});
  xdotool("click 1");
  ASSERT_TRUE(run_ticking([&] { return bar->getHeight() == 0; }));
  run_ticking([] { return false; }, 400);
  // The reference colour comes from the canvas 100 pixels below the strip, so the test does not
  // depend on a particular canvas colour.
  const juce::Colour canvas = screen_pixel({strip.getX() + 40, strip.getBottom() + 100});
  // Samples every seventh column and third row, leaving out the strip's edges.
  for (int x = strip.getX() + 4; x < strip.getRight() - 24; x += 7)
    for (int y = strip.getY() + 1; y < strip.getBottom() - 1; y += 3)
      ASSERT_TRUE(near_colour(screen_pixel({x, y}), canvas)) << x << "," << y << " " << screen_pixel({x, y}).toString()
                                                             << " canvas " << canvas.toString();
}

// With nothing scrolled the find bar still keeps the content where it was on
// screen, shown and hidden again.
TEST_F(WidgetsOnScreen, TheFindBarKeepsABoxAtItsScreenPlaceWhenNothingIsScrolled) {
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"print here\" @patching_rect 60 80 80 22");
  ASSERT_TRUE(box);
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  qor_view::BoxComponent *bc = s->boxComponentFromBox(box);
  ASSERT_TRUE(bc);
  const juce::Point<int> before = bc->getScreenPosition();
  PatcherFrameComponent *frame = frame_of(v);
  // Both states are compared with the place from before the bar was first shown, so a shift left
  // behind by hiding it is noticed too.
  for (bool show : {true, false}) {
    frame->setFindVisible(show, true);
    // A fixed pause, as the box is expected not to move and there is no change to wait for.
    run_ticking([] { return false; }, 300);
    EXPECT_EQ(frame->isFindVisible(), show);
    EXPECT_EQ(bc->getScreenPosition(), before) << (show ? "shown" : "hidden");
  }
}

TEST_F(WidgetsOnScreen, ABundleObjectReportingAllOfItsChainsTimeTurnsRedWithShowCpuUsage) {
  // Has to come before the box is made, so that its text can find the object in that folder.
  docs_test::FolderOnThePath bundles(QOR_TEST_BUNDLE_DIR);
  t_jpatcher *p = new_patcher();
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass newobj @text cpuext @patching_rect 20 20 60 22");
  ASSERT_TRUE(box);
  // Makes sure the box really holds the bundle's object, without which no time would be reported.
  ASSERT_EQ(object_classname(jbox_get_object(box)), gensym("cpuext"));
  t_patcherview *v = window_view(p, box);
  ASSERT_TRUE(v);
  qor_view::BoxComponent *bc = patcherview_getsurface((t_object *)v)->boxComponentFromBox(box);
  ASSERT_TRUE(bc);
  EXPECT_EQ(bc->getHeatColour(), juce::Colours::transparentBlack);
  object_attr_setlong(v, gensym("showcpuusage"), 1);
  // The tint needs measured time and so appears after a while; switching it off below is checked
  // without any wait.
  ASSERT_TRUE(run_until([&] { return bc->getHeatColour().getAlpha() > 0; }, 3000));
  EXPECT_NEAR(bc->getHeatColour().getHue(), 0.0, 0.01) << "red";
  object_attr_setlong(v, gensym("showcpuusage"), 0);
  EXPECT_EQ(bc->getHeatColour(), juce::Colours::transparentBlack);
}

// A window that counts the presses it gets.
struct PressedWindow : juce::Component {
  int presses = 0;
  PressedWindow() {
    setOpaque(true);
    // Style flags of 0 give a native window without a title bar, so the bounds set next are the
    // area that takes presses.
    addToDesktop(0);
    setBounds(200, 200, 300, 200);
    setVisible(true);
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
  void mouseDown(const juce::MouseEvent &) override { presses++; }
};

// Reads the pixel from the X server, so it shows what is really on the screen, whichever window
// drew it. Red, green and blue are taken from eight bits each, red highest: 0xff8000 gives 255,
// 128, 0. A display or image that cannot be had gives the default, transparent colour.
juce::Colour screen_pixel(juce::Point<int> p) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return {};
  XImage *image = XGetImage(d, DefaultRootWindow(d), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
  juce::Colour c;
  if (image) {
    const unsigned long v = XGetPixel(image, 0, 0);
    c = juce::Colour((juce::uint8)((v >> 16) & 0xff), (juce::uint8)((v >> 8) & 0xff), (juce::uint8)(v & 0xff));
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return c;
}

TEST(HintBubbleOnScreen, IsDrawnAndLetsAPressAtItsTipThroughToTheWindowBelow) {
  FocusWindow focus;
  PressedWindow below;
  ASSERT_TRUE(run_until([&] { return below.isShowing(); }));
  auto *bubble = new qor_ui::MyBubbleMessageComponent;
  juce::Component::SafePointer<qor_ui::MyBubbleMessageComponent> alive(bubble);
  // Clicks are let through twice: here for the toolkit's own search for the component under the
  // pointer, and by windowIgnoresMouseClicks below for the native window, so that the window
  // system hands the press to the window beneath.
  bubble->setInterceptsMouseClicks(false, false);
  bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                       juce::ComponentPeer::windowIgnoresKeyPresses);
  bubble->setUseCircle(true, 6, 3, 0, false);
  // The middle of the 20 by 20 target given below, and 60 pixels inside the window underneath on
  // both axes.
  const juce::Point<int> tip(260, 260);
  bubble->showAt(tip.x, tip.y, juce::Rectangle<int>(250, 250, 20, 20), "a hint");
  EXPECT_TRUE(bubble->isBubbleShown());
  EXPECT_TRUE(bubble->getScreenBounds().contains(tip)) << "the circle covers the pointed spot";
  // The content bounds are relative to the bubble, so its screen position is added to get a screen
  // point.
  const juce::Point<int> body = bubble->getContentBounds().getCentre() + bubble->getScreenPosition();
  // The window below is white, with a brightness of 1, so a value under 0.5 can only come from the
  // bubble.
  ASSERT_TRUE(run_until([&] { return screen_pixel(body).getBrightness() < 0.5f; })) << "the dark body is drawn";
  move_to(tip);
  run_until([] { return false; }, 100);
  xdotool("click 1");
  EXPECT_TRUE(run_until([&] { return below.presses == 1; })) << "the press goes through the bubble";
  // Goes through the safe pointer: had the bubble already been deleted, this would be null and the
  // delete would do nothing.
  delete alive.getComponent();
}

}  // namespace
