// The magnifier on the virtual screen: the first toggle shows a 200 by 200
// lens on top, right of the pointer, holding a view of the patcher under the
// pointer; in mode 2 it follows only with Alt held; closing the magnified
// window empties it.
#include <cmath>

#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "patcherview/magnifier.h"
#include "window_view_fixture.h"
// Xlib last: its macros clash with the toolkit's names.
#include <X11/Xlib.h>

namespace {

void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

PatcherMagnifierComponent *lens_window() {
  t_magnifier *m = magnifier_get();
  return m ? m->m_component : nullptr;
}

// The canvas rectangle the lens's view shows.
t_rect shown_rect(t_object *view) {
  t_rect r{};
  if (view) object_attr_get_rect(view, gensym("visiblecanvasrect"), &r);
  return r;
}

// A window of another client of the X server that holds the keyboard focus
// while it lives: the process is no longer the active one.
class ForeignFocus {
 public:
  ForeignFocus() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 700, 50, 50, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  ~ForeignFocus() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  bool made() const { return display != nullptr; }

 private:
  Display *display;
  Window window = 0;
};

class MagnifierOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    builtin_table_bind();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 0;  // an ordinary patcher: it names no toolbar
    a_ = test_json::objectbox(p_, "+ 1", "60,60,60,22", "a");
    ASSERT_TRUE(a_);
    v_ = gui_test::shown_window_view(p_, a_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    pump(100);
  }
  void TearDown() override {
    gui_test::xdotool("keyup alt");
    magnifier_shutdown();  // its lens's holder would stay on the desktop
    if (v_) object_free(v_);
    if (p_) object_free(p_);
    pump(50);
  }
  juce::Point<int> screen_of(double cx, double cy) {
    int wx = 0, wy = 0;
    s_->canvasToWorld(cx, cy, wx, wy);
    return s_->worldToScreen(wx, wy);
  }
  // "; qor magnifier" with the pointer resting on the canvas point; the lens.
  PatcherMagnifierComponent *magnify_at(double cx, double cy) {
    gui_test::move_to(screen_of(cx, cy));
    pump(100);
    qor_magnifier(nullptr);
    return lens_window();
  }
  // The lens is centred on that canvas point: it shows 100 by 100 around it.
  void expect_centred_on(double cx, double cy) {
    const t_rect r = shown_rect(lens_window()->getFloatingView());
    EXPECT_NEAR(r.x + r.width / 2, cx, 1.5);
    EXPECT_NEAR(r.y + r.height / 2, cy, 1.5);
    EXPECT_NEAR(r.width, 100, 1);
  }

  gui_test::FocusWindow focus_;
  t_jpatcher *p_ = nullptr;
  t_object *a_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(MagnifierOnScreen, TheFirstToggleShowsATopmostLensRightOfThePointer) {
  const juce::Point<int> at = screen_of(90, 70);
  gui_test::move_to(at);
  pump(100);
  ASSERT_FALSE(interface_magnifiervisible());
  qor_magnifier(nullptr);
  ASSERT_TRUE(interface_magnifiervisible());
  PatcherMagnifierComponent *m = lens_window();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return m->isShowing(); }));
  EXPECT_EQ(m->getScreenBounds(), juce::Rectangle<int>(at.x + 200, at.y - 100, 200, 200));
  EXPECT_TRUE(m->isAlwaysOnTop());
  ASSERT_NE(m->getPeer(), nullptr);
  EXPECT_TRUE(m->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses);
  EXPECT_EQ(m->getTarget(), s_);
  ASSERT_NE(m->getFloatingView(), nullptr);
  EXPECT_NE(m->getFloatingView(), (t_object *)v_);
  EXPECT_EQ(patcherview_get_patcher(m->getFloatingView()), (t_object *)p_);
  expect_centred_on(90, 70);
  m->updateWithScreenPosition({1275, 1019});  // the bare desktop: nothing changes
  EXPECT_EQ(m->getTarget(), s_);
  expect_centred_on(90, 70);
  qor_magnifier(nullptr);
  EXPECT_FALSE(interface_magnifiervisible());
  EXPECT_FALSE(m->isShowing());
  EXPECT_EQ(m->getFloatingView(), nullptr) << "hiding frees the lens's view";
}

// The lens ignores keys and leaves the keyboard focus with the patcher window.
TEST_F(MagnifierOnScreen, ShowingTheLensLeavesTheKeyboardFocusWithThePatcherWindow) {
  gui_test::move_to(screen_of(90, 70));
  juce::Component *top = s_->getTopLevelComponent();
  top->toFront(true);
  ASSERT_TRUE(gui_test::run_until([&] { return top->getPeer() && top->getPeer()->isFocused(); }));
  qor_magnifier(nullptr);
  PatcherMagnifierComponent *m = lens_window();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return m->isShowing() && m->getFloatingView(); }));
  pump(300);
  EXPECT_TRUE(top->getPeer()->isFocused());
  qor_magnifier(nullptr);
}

// Views of tool windows (with an owner, or naming the empty toolbar) are
// passed over; a patcher naming no toolbar or one is magnified.
TEST_F(MagnifierOnScreen, ToolWindowViewsAreNotMagnified) {
  struct row {
    const char *toolbarid;  // null: none named
    bool owned, magnified;
  };
  const row rows[] = {
      {nullptr, false, true},
      {"patchertoolbar", false, true},
      {"", false, false},
      {nullptr, true, false},
  };
  const juce::Point<int> at = screen_of(90, 70);
  gui_test::move_to(at);
  pump(100);
  for (const row &r : rows) {
    SCOPED_TRACE(r.toolbarid ? r.toolbarid : "(none)");
    SCOPED_TRACE(r.owned ? "owned" : "not owned");
    v_->v_toolbarid = r.toolbarid ? gensym(r.toolbarid) : nullptr;
    v_->v_owner = r.owned ? &p_->p_ob : nullptr;
    qor_magnifier(nullptr);
    PatcherMagnifierComponent *m = lens_window();
    ASSERT_NE(m, nullptr);
    m->updateWithScreenPosition(at);
    EXPECT_EQ(m->getTarget() == s_, r.magnified);
    EXPECT_EQ(m->getFloatingView() != nullptr, r.magnified);
    qor_magnifier(nullptr);
  }
  v_->v_toolbarid = nullptr;
  v_->v_owner = nullptr;
}

TEST_F(MagnifierOnScreen, InModeTwoTheLensFollowsOnlyWithAltHeld) {
  PatcherMagnifierComponent *m = magnify_at(90, 70);
  ASSERT_NE(m, nullptr);
  m->setMode(PatcherMagnifierComponent::UnderCursorWithAlt);
  ASSERT_TRUE(gui_test::run_until([&] { return m->getFloatingView() != nullptr; }));
  expect_centred_on(90, 70);
  gui_test::move_to(screen_of(150, 130));
  pump(200);
  expect_centred_on(90, 70);
  gui_test::xdotool("keydown alt");
  gui_test::move_to(screen_of(140, 120));
  EXPECT_TRUE(gui_test::run_until([&] {
    const t_rect r = shown_rect(m->getFloatingView());
    return std::fabs(r.x + r.width / 2 - 140) < 1.5;
  }));
  gui_test::xdotool("keyup alt");
  expect_centred_on(140, 120);
}

TEST_F(MagnifierOnScreen, InModeThreeADragByTheHandleMovesTheLensAndOneFromOutsideIsIgnored) {
  PatcherMagnifierComponent *m = magnify_at(200, 200);
  ASSERT_NE(m, nullptr);
  m->setMode(PatcherMagnifierComponent::UnderMagnifier);
  qor_magnifier(nullptr);
  qor_magnifier(nullptr);  // shown again: centred on the pointer
  ASSERT_TRUE(gui_test::run_until([&] { return m->isShowing() && m->getFloatingView(); }));
  const juce::Point<int> start = m->getScreenPosition();
  EXPECT_EQ(m->getScreenBounds().getCentre(), screen_of(200, 200));
  expect_centred_on(200, 200);
  // The handle's corner outside the circle, clear of the settings button.
  const juce::Point<int> grip = start + juce::Point<int>(190, 160);
  gui_test::move_to(grip);
  pump(60);
  gui_test::xdotool("mousedown 1");
  pump(60);
  for (int i = 1; i <= 4; ++i) {
    gui_test::move_to(grip + juce::Point<int>(15 * i, 10 * i));
    pump(40);
  }
  gui_test::xdotool("mouseup 1");
  ASSERT_TRUE(gui_test::run_until([&] { return m->getScreenPosition() == start + juce::Point<int>(60, 40); }));
  expect_centred_on(260, 240);
  // A press outside the rim and handle: its drag moves nothing.
  gui_test::move_to(screen_of(40, 300));
  pump(60);
  gui_test::xdotool("mousedown 1");
  pump(60);
  gui_test::move_to(screen_of(80, 330));
  pump(100);
  gui_test::xdotool("mouseup 1");
  pump(60);
  EXPECT_EQ(m->getScreenPosition(), start + juce::Point<int>(60, 40));
  expect_centred_on(260, 240);
}

TEST_F(MagnifierOnScreen, TheSettingsButtonsMenuChoosesTheMode) {
  PatcherMagnifierComponent *m = magnify_at(90, 70);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return m->isShowing(); }));
  // The button sits in the corner outside the circle: 170, 170, 14 by 14.
  gui_test::move_to(m->localPointToGlobal(juce::Point<int>(177, 177)));
  pump(60);
  // The menu's second item, clicked once the menu has settled.
  int step = 0;
  gui_test::Stepper pick([&] {
    juce::Component *menu = juce::Component::getCurrentlyModalComponent();
    if (!menu || !menu->isShowing() || menu->getNumChildComponents() < 3) return ++step < 300;
    if (++step < 20) return true;  // the menu settles first
    gui_test::move_to(menu->getChildComponent(1)->getScreenBounds().getCentre());
    gui_test::xdotool("click 1");
    return false;
  });
  gui_test::xdotool("click 1");
  EXPECT_TRUE(gui_test::run_until([&] { return m->getMode() == PatcherMagnifierComponent::UnderCursorWithAlt; }));
}

TEST_F(MagnifierOnScreen, PresentationAndSelectionShowTheSameInBothViews) {
  PatcherMagnifierComponent *m = magnify_at(90, 70);
  ASSERT_NE(m, nullptr);
  t_object *floating = m->getFloatingView();
  ASSERT_NE(floating, nullptr);
  for (char shown : {1, 0}) {
    object_attr_setchar(v_, gensym("presentation"), shown);
    EXPECT_EQ(object_attr_getchar(floating, gensym("presentation")), shown) << "from the magnified view";
  }
  object_attr_setchar(floating, gensym("presentation"), 1);
  EXPECT_EQ(object_attr_getchar(v_, gensym("presentation")), 1) << "from the lens";
  object_attr_setchar(v_, gensym("presentation"), 0);
  t_atom a;
  atom_setobj(&a, a_);
  object_attr_setvalueof(v_, gensym("selectedboxes"), 1, &a);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(floating, gensym("selectedboxes"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getobj(av), (void *)a_);
  sysmem_freeptr(av);
}

TEST_F(MagnifierOnScreen, TheLensHidesWhileTheApplicationIsInactive) {
  PatcherMagnifierComponent *m = magnify_at(90, 70);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return m->isShowing(); }));
  {
    ForeignFocus other;
    ASSERT_TRUE(other.made());
    EXPECT_TRUE(gui_test::run_until([&] { return !m->isShowing(); }));
    EXPECT_TRUE(interface_magnifiervisible()) << "hidden, not closed";
  }
  focus_.grabKeyboardFocus();
  EXPECT_TRUE(gui_test::run_until([&] { return m->isShowing(); }));
}

TEST_F(MagnifierOnScreen, HidingTheMagnifiedViewEmptiesTheLensUntilItIsShownAgain) {
  const juce::Point<int> at = screen_of(90, 70);
  gui_test::move_to(at);
  pump(100);
  qor_magnifier(nullptr);
  PatcherMagnifierComponent *m = lens_window();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->getFloatingView(), nullptr);
  object_attr_setlong(v_, gensym("visible"), 0);
  pump(100);
  EXPECT_EQ(m->getTarget(), nullptr);
  EXPECT_EQ(m->getFloatingView(), nullptr);
  object_attr_setlong(v_, gensym("visible"), 1);
  pump(100);
  m->updateWithScreenPosition(at);
  EXPECT_EQ(m->getTarget(), s_) << "the patcher is magnified again";
  EXPECT_NE(m->getFloatingView(), nullptr);
}

TEST_F(MagnifierOnScreen, ClosingTheMagnifiedWindowEmptiesTheLens) {
  PatcherMagnifierComponent *m = magnify_at(90, 70);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->getFloatingView(), nullptr);
  object_free(v_);
  v_ = nullptr;
  pump(100);
  EXPECT_EQ(m->getTarget(), nullptr);
  EXPECT_EQ(m->getFloatingView(), nullptr);
  EXPECT_TRUE(interface_magnifiervisible()) << "the lens stays, empty";
  const juce::Image shot = m->createComponentSnapshot(m->getLocalBounds());
  EXPECT_EQ(shot.getPixelAt(100, 100), juce::Colours::white);
  EXPECT_EQ(shot.getPixelAt(60, 60), juce::Colours::white);
}

}  // namespace
