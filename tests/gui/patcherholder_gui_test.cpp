// A view held in a "jpatcherholder" window over a target view: the owner's
// window options and limits, the aspect kept by setrect, closing on a click
// outside, and pointer moves just after a key left alone (on an injected clock).
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "toolwindows/patcherholder_components.h"
#include "window_view_fixture.h"

namespace {

// What the test owner answers, and the messages it heard.
struct OwnerState {
  // Handed out by owner_holderoptions. In the cases below bit 1 makes the window resizable and bit
  // 4 gives it a bounds constrainer, so 5 asks for both.
  t_qor_int options = 0;
  // A first value of -1 means the owner sets no limits. Otherwise the cases below read the first
  // and third values as the smallest and largest width.
  double limits[4] = {-1, 0, 0, 0};
  // The answer to trackaction; while null, the handler leaves the return atom as it was passed in.
  t_symbol *track = nullptr;
  t_qor_int count = 0;
  std::vector<std::string> heard;
} g_owner;

// One handler serves the nine messages registered with it and tells them apart by the selector.
// The name is logged before an answer is chosen, so heard() also finds messages that get no
// answer.
t_qor_err owner_heard(t_object *, t_symbol *s, long, t_atom *, t_atom *rv) {
  g_owner.heard.push_back(s->s_name);
  if (s == gensym("trackaction") && g_owner.track) atom_setsym(rv, g_owner.track);
  if (s == gensym("keyaction")) atom_setlong(rv, 0);
  if (s == gensym("specialcount")) atom_setlong(rv, g_owner.count);
  return QOR_ERR_NONE;
}

void owner_holderoptions(t_object *, t_qor_int *flags) { *flags = g_owner.options; }
// With no limits set the array is left untouched, so the values the caller put there stand.
void owner_resizelimits(t_object *, double *r) {
  if (g_owner.limits[0] != -1)
    for (int i = 0; i < 4; i++) r[i] = g_owner.limits[i];
}

// The class is made on the first call and reused later. Messages that answer through an atom are
// registered with A_GIMMERET, while the two methods that write through a raw pointer use A_CANT.
t_object *new_owner() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("holdertestowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    for (const char *m : {"trackaction", "clickaction", "doubleclickaction", "keyaction", "caption", "specialcount",
                          "specialclick", "resizeaction", "invisaction"})
      class_addmethod(c, QOR_METHOD(owner_heard), m, A_GIMMERET, 0);
    class_addmethod(c, QOR_METHOD(owner_holderoptions), "holderoptions", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(owner_resizelimits), "resizelimits", A_CANT, 0);
    class_register(gensym("nobox"), c);
  }
  return (t_object *)object_alloc(c);
}

bool heard(const char *m) {
  for (const auto &s : g_owner.heard)
    if (s == m) return true;
  return false;
}

// A patcher with one box, shown in a holder over a view of a second patcher. The tests fill
// g_owner before making a Held, because the holder is created in this constructor and takes its
// options from the owner.
struct Held {
  t_jpatcher *patcher = nullptr, *targetpatcher = nullptr;
  t_object *box = nullptr, *owner = nullptr;
  t_patcherview *target = nullptr, *view = nullptr;

  Held() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    targetpatcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    // The box covers x 40 to 100 and y 40 to 62. The pointer tests depend on this: (60, 50) lies
    // on it and (200, 150) on empty canvas.
    box = test_json::patcher_entry(
        patcher, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\",\"patching_rect\":[40,40,60,22]}}",
        false);
    owner = new_owner();
    target = gui_test::new_view(targetpatcher, "");
    // The view takes its patcher, the kind of window, the target view and the owner, in that
    // order.
    t_atom av[4];
    atom_setobj(&av[0], patcher);
    atom_setsym(&av[1], gensym("jpatcherholder"));
    atom_setobj(&av[2], target);
    atom_setobj(&av[3], owner);
    view = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 4, av);
  }
  // The clock is reset first because an injected one refers to a local variable of the test. The
  // views are then freed before the patchers they show.
  ~Held() {
    qor_tool::setHolderClock(nullptr);
    if (view) object_free(view);
    if (target) object_free(target);
    object_free(owner);
    object_free(patcher);
    object_free(targetpatcher);
  }
  // The holder answers with its component through the pointer. It stays null when there is no view
  // or holder, and the cast also gives null for another kind of component.
  qor_tool::JPatcherHolderComponent *window() const {
    void *w = nullptr;
    if (view && view->v_holder) object_method(view->v_holder, gensym("getdefaultfocuscomponent"), &w);
    return dynamic_cast<qor_tool::JPatcherHolderComponent *>((juce::Component *)w);
  }
  void setrect(double x, double y, double w, double h) {
    t_rect r{x, y, w, h};
    object_method(view->v_holder, gensym("setrect"), &r);
  }
};

// Two atoms, and three with a number in the middle, must both be refused with null, which leaves
// just the owner to free.
TEST(PatcherHolder, WrongCreationArgumentsMakeNoHolder) {
  jpatcher_api_init();
  t_object *owner = new_owner();
  t_atom av[3];
  atom_setobj(&av[0], owner);
  atom_setlong(&av[1], 3);
  atom_setobj(&av[2], owner);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jpatcherholder"), 2, av), nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jpatcherholder"), 3, av), nullptr);
  object_free(owner);
}

TEST(PatcherHolder, TheOwnersOptionsAndLimitsSetTheWindowsSizeLimits) {
  struct Case {
    t_qor_int options;
    double limits[4];
    bool resizable, constrainer;
    int minw, maxw;
  };
  // A fresh constrainer supplies the toolkit's own limits, so the expected values for an owner
  // without limits are not written out as numbers.
  juce::ComponentBoundsConstrainer defaults;
  // Limits and constrainer are separate: options 1 with limits keeps widths 60 to 800 in
  // getLimits() although getBoundsConstrainer() is null, and options 4 without limits has a
  // constrainer with the default widths.
  const Case cases[] = {
      {5, {50, 50, 5000, 5000}, true, true, 50, 5000},
      {1, {60, 40, 800, 600}, true, false, 60, 800},
      {4, {-1, 0, 0, 0}, false, true, defaults.getMinimumWidth(), defaults.getMaximumWidth()},
      {0, {-1, 0, 0, 0}, false, false, defaults.getMinimumWidth(), defaults.getMaximumWidth()},
  };
  for (const Case &c : cases) {
    g_owner = OwnerState{};
    g_owner.options = c.options;
    for (int i = 0; i < 4; i++) g_owner.limits[i] = c.limits[i];
    Held h;
    ASSERT_TRUE(h.view && h.view->v_holder);
    qor_tool::JPatcherHolderComponent *w = h.window();
    ASSERT_TRUE(w);
    SCOPED_TRACE(c.options);
    EXPECT_EQ(w->isResizable(), c.resizable);
    EXPECT_EQ(w->getBoundsConstrainer() != nullptr, c.constrainer);
    const juce::ComponentBoundsConstrainer *limits = w->getLimits();
    EXPECT_EQ(limits ? limits->getMinimumWidth() : defaults.getMinimumWidth(), c.minw);
    EXPECT_EQ(limits ? limits->getMaximumWidth() : defaults.getMaximumWidth(), c.maxw);
    EXPECT_EQ(w->getDesktopWindowStyleFlags() & 0x101, 0);
  }
}

TEST(PatcherHolder, SetrectPlacesTheContentAndFixesTheAspectUnderBitTwo) {
  for (t_qor_int options : {5, 1}) {
    g_owner = OwnerState{};
    g_owner.options = options;
    Held h;
    qor_tool::JPatcherHolderComponent *w = h.window();
    ASSERT_TRUE(w);
    h.setrect(100, 120, 300, 100);
    t_rect r{0, 0, 0, 0};
    object_method(h.view->v_holder, gensym("getrect"), &r);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 120);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 100);
    // The content is 300 by 100, but the fixed ratio is that of the whole window, so it need not
    // be exactly 3.
    if (options & 4) EXPECT_DOUBLE_EQ(w->getBoundsConstrainer()->getFixedAspectRatio(), w->getWidth() / (double)w->getHeight());
    else EXPECT_EQ(w->getBoundsConstrainer(), nullptr);
  }
}

TEST(PatcherHolderOnScreen, AClickOutsideClosesTheWindowAndTellsTheOwner) {
  g_owner = OwnerState{};
  Held h;
  ASSERT_TRUE(h.window());
  juce::Component below;  // another window of the program, under the click
  below.setOpaque(true);
  below.addToDesktop(0);
  below.setBounds(800, 700, 200, 200);
  below.setVisible(true);
  h.setrect(200, 200, 300, 200);
  object_method(h.view, gensym("vis"));
  qor_tool::JPatcherHolderComponent *w = h.window();
  // The click must wait until the window is up and modal; sent earlier, it would not test closing
  // from that state.
  ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing() && w->isCurrentlyModal(); }));
  // This point is inside the other window, which spans 800 to 1000 by 700 to 900, and well outside
  // the holder's content at 200 to 500 by 200 to 400.
  gui_test::move_to({900, 800});
  gui_test::xdotool("click 1");
  EXPECT_TRUE(gui_test::run_until([&] { return !w->isVisible(); }));
  EXPECT_FALSE(w->isCurrentlyModal());
  EXPECT_TRUE(heard("invisaction"));
  EXPECT_FALSE(h.view->v_visible);
}

TEST(PatcherHolderOnScreen, APointerMove99MsAfterAKeyIsIgnoredAndOneAt100MsTracks) {
  g_owner = OwnerState{};
  g_owner.track = gensym("plus");
  Held h;
  qor_tool::JPatcherHolderComponent *w = h.window();
  ASSERT_TRUE(w);
  h.setrect(200, 200, 300, 200);
  object_method(h.view, gensym("vis"));
  ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing() && w->hasKeyboardFocus(true); }));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)h.view);
  // Tracking needs the box's component on the surface, so the pointer waits for it.
  ASSERT_TRUE(gui_test::run_until([&] { return s->boxComponentFromBox(h.box) != nullptr; }));
  qor_tool::PatcherClickScreen *screen = w->getClickScreen();
  ASSERT_TRUE(screen);
  // The pointer is over the window already, on empty canvas.
  gui_test::move_to_canvas(s, 200, 150);
  // The condition never holds, so this simply handles events for 50 ms and lets the first move
  // finish before the clock is replaced.
  gui_test::run_until([] { return false; }, 50);
  uint32_t now = 5000;
  // The clock reads the variable by reference, so adding to it moves the holder's time while real
  // waiting does not. The key falls at 5000, the ignored move at 5099 and the tracked one at 5100.
  qor_tool::setHolderClock([&] { return now; });
  gui_test::xdotool("key a");
  // The key must have arrived before the time is advanced, or it would be stamped later than 5000.
  ASSERT_TRUE(gui_test::run_until([&] { return heard("keyaction"); }));
  now += 99;
  gui_test::move_to_canvas(s, 60, 50);
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives the move
  // time to arrive and be ignored.
  gui_test::run_until([] { return false; }, 300);
  EXPECT_EQ(screen->getTrackingBox(), nullptr);
  EXPECT_FALSE(heard("trackaction"));
  now += 1;
  // Advancing the clock sends no event by itself. A small second move, still on the box, makes the
  // holder look at the time again.
  gui_test::move_to_canvas(s, 62, 52);
  EXPECT_TRUE(gui_test::run_until([&] { return screen->getTrackingBox() == h.box; }));
  EXPECT_EQ(screen->getCaption(), gensym("plus"));
  object_method(h.view, gensym("invis"));
}

TEST(PatcherHolderOnScreen, ATrackedBoxShowsTheCounterButtonAndTabTakesItAway) {
  for (t_qor_int count : {3, 0}) {
    g_owner = OwnerState{};
    g_owner.track = gensym("plus");
    g_owner.count = count;
    Held h;
    qor_tool::JPatcherHolderComponent *w = h.window();
    ASSERT_TRUE(w);
    h.setrect(200, 200, 300, 200);
    object_method(h.view, gensym("vis"));
    ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing() && w->hasKeyboardFocus(true); }));
    qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)h.view);
    ASSERT_TRUE(gui_test::run_until([&] { return s->boxComponentFromBox(h.box) != nullptr; }));
    qor_tool::PatcherClickScreen *screen = w->getClickScreen();
    // Both points are on the box. The first move brings the pointer there and the second is a
    // further move within it, after which the box must be tracked.
    gui_test::move_to_canvas(s, 48, 44);
    gui_test::run_until([] { return false; }, 50);
    gui_test::move_to_canvas(s, 50, 45);
    ASSERT_TRUE(gui_test::run_until([&] { return screen->getTrackingBox() == h.box; }));
    SCOPED_TRACE(count);
    // A count of 0 still tracks the box but shows no button, so there is nothing for Tab to
    // remove.
    if (!count) {
      EXPECT_EQ(screen->getCounterButton(), nullptr);
      continue;
    }
    ASSERT_TRUE(screen->getCounterButton());
    EXPECT_EQ(screen->getCounterButton()->getValue(), 3);
    EXPECT_TRUE(screen->getCounterButton()->isShowing());
    gui_test::xdotool("key Tab");
    EXPECT_TRUE(gui_test::run_until([&] { return screen->getCounterButton() == nullptr; }));
    EXPECT_EQ(screen->getTrackingBox(), nullptr);
    object_method(h.view, gensym("invis"));
  }
}

}  // namespace
