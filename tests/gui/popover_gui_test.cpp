// A popover view over its owner view's window: an outside click closes an
// auto-dismissing one, storing its bounds in its patcher's "defrect"; a
// following one moves with the owner's window and is its transient.
#include <stdio.h>

#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/jpopupholder.h"
#include "patcherview/jpopupholder_component.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "window_view_fixture.h"

namespace {

// Holds two patchers and a view for each: the owner's, shown in its own window, and the panel,
// made over it with a jpopupholder. The constructor returns early when a view can't be made,
// leaving owner or panel null, so each test checks panel and popover() before using them.
struct Popover {
  t_jpatcher *ownerpatcher = nullptr, *inner = nullptr;
  t_patcherview *owner = nullptr, *panel = nullptr;

  explicit Popover(bool autodismiss) {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    ownerpatcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    inner = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    owner = gui_test::new_view(ownerpatcher, "jwind");
    if (!owner) return;
    t_rect r{100, 100, 500, 400};
    patcherview_set_rect((t_object *)owner, &r);
    object_method(owner, gensym("vis"));
    qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)owner);
    // Messages are pumped until the owner's surface is showing, so the panel is made over a window
    // that is already on screen.
    gui_test::run_until([&] { return s->isShowing(); });
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("autodismiss"), autodismiss);
    dictionary_appendlong(d, gensym("followownerview"), 1);
    dictionary_appendfloat(d, gensym("borderthickness"), 3.);
    // The dictionary is freed below while the owner is still in use and is later freed by the
    // destructor, so this entry must not pass ownership of the view to the dictionary.
    dictionary_appendobject_flags(d, gensym("ownerview"), (t_object *)owner, QOR_HOLD_REF);
    // The view takes the patcher to show, the name of its holder class and a dictionary of
    // settings for that holder.
    t_atom av[3];
    atom_setobj(av, inner);
    atom_setsym(av + 1, gensym("jpopupholder"));
    atom_setobj(av + 2, d);
    panel = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 3, av);
    object_free(d);
    if (!panel) return;
    t_rect at{200, 300, 150, 80};
    if (panel->v_holder) object_method(panel->v_holder, gensym("setrect"), &at);
  }
  // The panel goes before the owner view it refers to, and both views go before the patchers they
  // show. Either view may be null after an early return.
  ~Popover() {
    if (panel) object_free(panel);
    if (owner) object_free(owner);
    object_free(inner);
    object_free(ownerpatcher);
  }
  // Reads the component from the holder at each call and gives null when there is no panel or no
  // holder.
  qor_view::JPopupHolderComponent *popover() const {
    return panel && panel->v_holder ? (qor_view::JPopupHolderComponent *)((t_jpopupholder *)panel->v_holder)->p_popover
                                    : nullptr;
  }
  // Needs a non-null owner. A non-null panel is proof enough, since the constructor makes the
  // panel only after the owner.
  juce::Component *ownerWindow() const { return patcherview_getsurface((t_object *)owner)->getTopLevelComponent(); }
};

// Runs the command through the shell and gathers its standard output piece by piece. When the pipe
// can't be opened the result is empty, so a search in it simply finds nothing.
std::string command_output(const std::string &command) {
  std::string out;
  if (FILE *f = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

TEST(PopoverOnScreen, AnOutsideClickClosesAnAutoDismissingPopoverAndStoresItsBounds) {
  Popover p(true);
  ASSERT_TRUE(p.panel && p.popover());
  object_method(p.panel, gensym("vis"));
  qor_view::JPopupHolderComponent *w = p.popover();
  ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing() && w->isCurrentlyModal(); }));
  // The 3-pixel border lies outside the content set by the constructor: 200 - 3 = 197, 300 - 3 =
  // 297, 150 + 6 = 156 and 80 + 6 = 86.
  EXPECT_EQ(w->getBounds(), juce::Rectangle<int>(197, 297, 156, 86));
  t_rect content{0, 0, 0, 0};
  object_method(p.panel->v_holder, gensym("getrect"), &content);
  EXPECT_EQ(content.x, 200);
  EXPECT_EQ(content.width, 150);
  // A click on the owner window, outside the popover.
  const juce::Rectangle<int> ownerBounds = p.ownerWindow()->getScreenBounds();
  // The popover ends at x 353 and y 383, so (500, 450) is clear of it. This check makes sure that
  // the point still falls on the owner's window, wherever the window manager put it.
  ASSERT_TRUE(ownerBounds.contains(500, 450)) << ownerBounds.toString();
  gui_test::move_to({500, 450});
  gui_test::xdotool("click 1");
  EXPECT_TRUE(gui_test::run_until([&] { return !w->isVisible(); }));
  EXPECT_FALSE(w->isCurrentlyModal());
  EXPECT_FALSE(p.panel->v_visible);
  t_rect defrect{0, 0, 0, 0};
  jpatcher_get_defrect((t_object *)p.inner, &defrect);
  // The stored rectangle is the outer one, border included, and not the 200, 300, 150, 80 of the
  // content.
  EXPECT_EQ(defrect.x, 197);
  EXPECT_EQ(defrect.y, 297);
  EXPECT_EQ(defrect.width, 156);
  EXPECT_EQ(defrect.height, 86);
}

TEST(PopoverOnScreen, AFollowingPopoverMovesWithItsOwnerAndIsItsTransient) {
  Popover p(false);
  ASSERT_TRUE(p.panel && p.popover());
  object_method(p.panel, gensym("vis"));
  qor_view::JPopupHolderComponent *w = p.popover();
  ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing() && w->getPeer(); }));
  ASSERT_TRUE(w->getFollower());
  juce::Component *ownerWindow = p.ownerWindow();
  ASSERT_TRUE(ownerWindow->getPeer());
  // xprop prints the property's window id in hex, so the owner's native handle is written the same
  // way below and looked for inside that output.
  const std::string transient = command_output(
      "xprop -id " + std::to_string((unsigned long)(uintptr_t)w->getPeer()->getNativeHandle()) + " WM_TRANSIENT_FOR");
  char parent[32];
  snprintf(parent, sizeof parent, "0x%lx", (unsigned long)(uintptr_t)ownerWindow->getPeer()->getNativeHandle());
  EXPECT_NE(transient.find(parent), std::string::npos) << transient << " parent " << parent;
  const juce::Point<int> before = w->getPosition();
  ownerWindow->setTopLeftPosition(ownerWindow->getX() + 40, ownerWindow->getY() + 25);
  EXPECT_TRUE(gui_test::run_until([&] { return w->getPosition() == before + juce::Point<int>(40, 25); }))
      << w->getPosition().toString();
  // No messages are pumped between these calls and their checks, so the popover has to hide and
  // show again within setVisible itself.
  ownerWindow->setVisible(false);
  EXPECT_FALSE(w->isVisible());
  ownerWindow->setVisible(true);
  EXPECT_TRUE(w->isVisible());
  object_method(p.panel, gensym("invis"));
  EXPECT_FALSE(w->isOnDesktop());
}

}  // namespace

namespace {

TEST(PopoverOnScreen, ClipToPathShowsTheViewThroughAClippedComponentAndSettersWantAValue) {
  Popover p(false);
  ASSERT_TRUE(p.panel && p.popover());
  t_object *holder = p.panel->v_holder;
  // A call with no atoms must be refused with an error.
  EXPECT_EQ(object_attr_setvalueof(holder, gensym("autodismiss"), 0, nullptr), QOR_ERR_GENERIC);
  // The 7 reads back as 1: the attribute is kept as on or off.
  object_attr_setlong(holder, gensym("cliptopath"), 7);
  EXPECT_EQ(object_attr_getlong(holder, gensym("cliptopath")), 1);
  object_attr_setfloat(holder, gensym("borderthickness"), 0.);
  EXPECT_EQ(object_attr_getfloat(holder, gensym("borderthickness")), 0.);
  object_method(p.panel, gensym("vis"));
  qor_view::JPopupHolderComponent *w = p.popover();
  ASSERT_TRUE(gui_test::run_until([&] { return w->isShowing(); }));
  ASSERT_TRUE(w->getClipped());
  EXPECT_EQ(w->getClipped()->getContentComponent(), (juce::Component *)patcherview_getsurface((t_object *)p.panel));
  EXPECT_EQ(w->getClipped()->getBounds(), w->getLocalBounds());
  // Outside the ellipse, in a corner, the popover is not hit.
  EXPECT_FALSE(w->hitTest(1, 1));
  // In a 150 by 80 popover the middle is (75, 40). For (1, 1) the ellipse sum is about 0.97 +
  // 0.95, well over 1, so that point is outside.
  EXPECT_TRUE(w->hitTest(w->getWidth() / 2, w->getHeight() / 2));
  object_method(p.panel, gensym("invis"));
}

}  // namespace
