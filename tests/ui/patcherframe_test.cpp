// The window frame: bar changes and the drawer resize the window over 200 ms
// of an injected clock keeping the canvas, the monitor pulls the window
// back, the find bar keeps the content in place, full screen hides the bars.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "frame_owner.h"
#include "graphics/qor_lookandfeel.h"
#include "kernel_fixture.h"
#include "ui/findbar.h"
#include "ui/jmenu.h"
#include "ui/jtoolbar.h"
#include "ui/patcherframe.h"
#include "ui/patchertoolbar.h"
#include "ui/statusbar.h"

namespace {

namespace fs = std::filesystem;
using frame_test::owner;

// Commands and the toolbars "ftest_bar" (three items) and "ftest_empty".
void load_interface() {
  // The static makes this run once per process; later scenes reuse the definitions and the
  // remembered result.
  static bool loaded = [] {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qor_frame_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // ftest_nothing is not among the commands, so ftest_empty is defined but ends up without
    // items. The commands with flags 128 become dials. ftest_settle is sent to an object that the
    // dial test creates and binds to the name ftest_settler.
    std::ofstream(dir / "qorinterface.json") << R"({"interface": {
      "commands": [{"message": "ftest_a", "target": "window", "icon": "ftest_nosuchicon.png", "flags": 16},
                   {"message": "ftest_b", "target": "window"}, {"message": "ftest_c", "target": "window"},
                   {"message": "ftest_dial", "target": "window", "flags": 128},
                   {"message": "ftest_settle", "target": "ftest_settler", "flags": 128}],
      "menus": [{"id": "ftest_menu", "label": "Menu", "commands": ["ftest_b"]}],
      "toolbars": [{"id": "ftest_bar", "commands": ["ftest_a", "-", "ftest_b", "--", "ftest_c"]},
                   {"id": "ftest_spaced", "commands": ["ftest_a", " ", "ftest_b", " "]},
                   {"id": "ftest_menus", "commands": ["ftest_menu"]},
                   {"id": "ftest_dials", "commands": ["ftest_dial"]},
                   {"id": "ftest_settling", "commands": ["ftest_settle"]},
                   {"id": "ftest_empty", "commands": ["ftest_nothing"]}]}})";
    short folder = 0;
    char file[QOR_PATH_CHARS];
    path_frompathname(dir.c_str(), &folder, file, sizeof file);
    const bool ok = jmenu_interface_fromfile("qorinterface.json", folder) == 0;
    fs::remove_all(dir);
    return ok;
  }();
  // A failed ASSERT leaves this function, not the test that is building the Scene.
  ASSERT_TRUE(loaded);
  ASSERT_NE(jtoolbar_lookup(gensym("ftest_bar")), nullptr);
  // Three commands and the two separators "-" and "--" make five entries.
  ASSERT_EQ(linklist_getsize(jtoolbar_lookup(gensym("ftest_bar"))->items), 5);
}

// A window standing in for the top-level one: the frame fills it.
struct Window : juce::Component {
  // Not owned, and null until the Scene sets it, so resized has to check it.
  PatcherFrameComponent *frame = nullptr;
  void resized() override {
    if (frame) frame->setBounds(getLocalBounds());
  }
};

// Holds a frame together with all it asks about its surroundings. Tests change the plain fields,
// and the frame reads the new values through the callbacks the next time it asks.
struct Scene {
  // Declared first so that JUCE is up before the components below are built and shut down after
  // they are destroyed.
  juce::ScopedJuceInitialiser_GUI gui;
  double now = 0;
  bool fullScreen = false, userSizing = false, commandDown = false;
  juce::Rectangle<int> monitor{0, 0, 1280, 1024};
  juce::Viewport canvas;
  juce::Component content;
  Window window;
  owner *o = nullptr;
  std::unique_ptr<PatcherFrameComponent> frame;

  explicit Scene(const char *toolbarid = "ftest_bar", bool toolbar = true, bool bookmarks = false) {
    load_interface();
    content.setSize(2000, 2000);
    // False leaves ownership with the Scene: content is a member and must not be deleted by the
    // viewport.
    canvas.setViewedComponent(&content, false);
    canvas.setBounds(0, 0, 400, 300);
    o = frame_test::new_owner(&canvas, toolbarid, toolbar);
    o->bookmarksbarvisible = bookmarks;
    PatcherFrameEnvironment env;
    // The callbacks hold this, so the Scene has to stay at its address for as long as the frame
    // lives.
    env.clock = [this] { return now; };
    env.isFullScreen = [this](juce::Component *) { return fullScreen; };
    env.isUserSizing = [this](juce::Component *) { return userSizing; };
    env.isCommandDown = [this] { return commandDown; };
    env.monitorArea = [this](juce::Point<int>, juce::Component *) { return monitor; };
    frame = std::make_unique<PatcherFrameComponent>((t_object *)o, env);
    o->frame = frame.get();
    window.frame = frame.get();
    window.addAndMakeVisible(*frame);
    // Turns the canvas area wanted into window bounds that leave room for the bars, so the canvas
    // starts as 400 by 300 at (100, 100) on the screen.
    window.setBounds(frame->getBoundsForPatcherComponentBounds({100, 100, 400, 300}));
  }
  // The frame leaves the window and is destroyed before the owner it was built with is freed; the
  // canvas, a member, outlives both.
  ~Scene() {
    window.removeChildComponent(frame.get());
    frame.reset();
    object_free(o);
  }
  // Moves the clock on and lets the running animation follow.
  void at(double ms) {
    // ms is a reading of the clock, not a step: at(300) after at(200) moves on by 100 ms. Calls in
    // one test therefore have to go upward.
    now = ms;
    frame->getAnimation().advance();
  }
  juce::Rectangle<int> canvasOnScreen() const { return canvas.getScreenBounds(); }
};

TEST(PatcherFrame, FocusInsideTheFrameActivatesItsInactiveViewOnce) {
  Scene s;
  // Relies on the focus container being the first child of the frame; the cast gives null if that
  // order changes.
  auto *container = dynamic_cast<PatcherFrameComponentFocusContainer *>(s.frame->getChildComponent(0));
  ASSERT_NE(container, nullptr);
  juce::Component outside;
  // Building the scene may already have activated the view, so both values are reset before
  // counting.
  s.o->active = 0;
  s.o->activations = 0;
  container->globalFocusChanged(&outside);
  EXPECT_EQ(s.o->activations, 0) << "focus outside the frame";
  // The canvas lies inside the frame, so focus there activates the view; outside has no parent at
  // all.
  container->globalFocusChanged(&s.canvas);
  EXPECT_EQ(s.o->activations, 1);
  EXPECT_EQ(s.o->active, 1);
  container->globalFocusChanged(&s.canvas);
  EXPECT_EQ(s.o->activations, 1) << "an active view is not activated again";
}

TEST(PatcherFrame, HidingTheToolbarShrinksTheWindowOver200msKeepingTheCanvas) {
  Scene s;
  ASSERT_NE(s.frame->getToolbar(), nullptr);
  const int toolbar = s.frame->getToolbar()->getHeight();
  EXPECT_EQ(s.window.getBounds(), juce::Rectangle<int>(100, 100, 400, 300 + toolbar));
  const juce::Rectangle<int> canvas = s.canvasOnScreen();
  s.frame->setToolbarVisible(false);
  // Halfway through the 200 ms half of the toolbar's height is gone. The toolbar stays visible
  // until the end, and the step at 400 shows that nothing moves afterwards.
  struct Step {
    double ms;
    int height;
    bool toolbarShown;
  } steps[] = {{0, 300 + toolbar, true}, {100, 300 + toolbar / 2, true}, {200, 300, false}, {400, 300, false}};
  for (const Step &step : steps) {
    s.at(step.ms);
    SCOPED_TRACE(step.ms);
    EXPECT_EQ(s.window.getHeight(), step.height);
    // Checked at each step, not just at the end, so a canvas that jumps during the animation is
    // caught too.
    EXPECT_EQ(s.canvasOnScreen(), canvas);
    EXPECT_EQ(s.frame->getToolbar()->isVisible(), step.toolbarShown);
  }
  EXPECT_FALSE(s.frame->isAnimating());
}

TEST(PatcherFrame, TheBookmarksBarGrowsTheWindowUpwardAndQuickChangesAddUp) {
  Scene s;
  const juce::Rectangle<int> canvas = s.canvasOnScreen(), before = s.window.getBounds();
  s.frame->setBookmarksBarVisible(true);
  s.at(100);
  EXPECT_EQ(s.canvasOnScreen(), canvas);
  s.at(200);
  // withTop keeps the bottom edge, so the expected window is taller by the bar's height and starts
  // that much higher.
  EXPECT_EQ(s.window.getBounds(), before.withTop(before.getY() - BookmarksBarComponent::kHeight));
  EXPECT_EQ(s.canvasOnScreen(), canvas);
  EXPECT_TRUE(s.frame->getBookmarksBar()->isVisible());
  // A second change during a running one targets its destination.
  s.frame->setToolbarVisible(false);
  // The toolbar's change began at 200 and is half done here, when the bookmarks bar is told to
  // hide.
  s.at(300);
  s.frame->setBookmarksBarVisible(false);
  s.at(600);
  // The bookmarks bar's growth is undone and the whole toolbar height is gone. Starting from the
  // half-way size instead would leave part of the toolbar's height behind.
  EXPECT_EQ(s.window.getBounds(), before.withHeight(before.getHeight() - s.frame->getToolbar()->getHeight()));
  EXPECT_EQ(s.canvasOnScreen(), canvas);
}

TEST(PatcherFrame, ClosingTheDrawerGivesBackTheCanvasWidthUnlessResizedByHand) {
  // Untouched, the window goes back to the 400 it had. After a resize to 900 the canvas keeps the
  // width it has at that moment, 900 less the divider and the 250 of the drawer, and the window
  // shrinks to it.
  struct Case {
    const char *name;
    int handWidth;  // 0: no hand resize while open
    int canvasAfter;
  } cases[] = {{"untouched", 0, 400}, {"resized by hand", 900, 900 - DividerComponent::kWidth - 250}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // Destroyed before the Scene; a JUCE component takes itself out of its parent when it goes, so
    // the drawer keeps no pointer to it.
    juce::Component sidebar;
    s.frame->openDrawer(&sidebar);
    s.at(200);
    ASSERT_TRUE(s.frame->isDrawerOpen());
    const int drawer = s.frame->getDrawer()->getWidth();
    EXPECT_EQ(drawer, 250);
    EXPECT_EQ(s.window.getWidth(), 400 + DividerComponent::kWidth + drawer);
    EXPECT_EQ(s.canvas.getWidth(), 400);
    EXPECT_EQ(sidebar.getParentComponent(), s.frame->getDrawer());
    // userSizing stays false here: a size set from outside the animation is enough to count as a
    // resize by hand.
    if (c.handWidth) s.window.setSize(c.handWidth, s.window.getHeight());
    s.frame->closeDrawer();
    s.at(400);
    EXPECT_EQ(s.canvas.getWidth(), c.canvasAfter);
    EXPECT_EQ(s.window.getWidth(), c.canvasAfter);
    EXPECT_FALSE(s.frame->getDrawer()->isVisible());
  }
}

TEST(PatcherFrame, CommandResizingWithTheDrawerOpenChangesOnlyTheDrawer) {
  Scene s;
  juce::Component sidebar;
  s.frame->openDrawer(&sidebar);
  s.at(200);
  // Both flags are needed for the drawer to take the change: 250 + 80 gives 330 while the canvas
  // stays at 400.
  s.userSizing = s.commandDown = true;
  s.window.setSize(s.window.getWidth() + 80, s.window.getHeight());
  EXPECT_EQ(s.canvas.getWidth(), 400);
  EXPECT_EQ(s.frame->getDrawer()->getWidth(), 330);
  s.userSizing = false;  // an ordinary resize goes to the canvas
  // commandDown is still true, so the key alone does not send the 20 pixels to the drawer; the
  // canvas grows from 400 to 420.
  s.window.setSize(s.window.getWidth() + 20, s.window.getHeight());
  EXPECT_EQ(s.canvas.getWidth(), 420);
  EXPECT_EQ(s.frame->getDrawer()->getWidth(), 330);
}

TEST(PatcherFrame, AWindowPastItsMonitorSlidesBackOrIsNarrowedWithTheLayoutWaiting) {
  {
    Scene s;
    s.monitor = {0, 0, 800, 1000};
    s.window.setTopLeftPosition(500, 100);
    juce::Component sidebar;
    s.frame->openDrawer(&sidebar);
    s.at(200);  // grown past the right edge: a second animation slides it back
    EXPECT_TRUE(s.frame->isAnimating());
    s.at(400);
    // 656 is the canvas's 400, the drawer's 250 and 6 for the divider. Opened at x = 500 the
    // window would end at 1156, so it slides to x = 144 and keeps its width.
    EXPECT_EQ(s.window.getBounds(), juce::Rectangle<int>(800 - 656, 100, 656, s.window.getHeight()));
    EXPECT_EQ(s.canvas.getWidth(), 400);
    EXPECT_FALSE(s.frame->isAnimating());
  }
  {
    Scene s;
    s.monitor = {0, 0, 800, 1000};
    s.canvas.setSize(700, 300);
    // 700 and the 256 for drawer and divider make 956, more than the monitor's 800, so sliding is
    // not enough here.
    s.window.setBounds(50, 100, 700, s.window.getHeight());
    juce::Component sidebar;
    s.frame->openDrawer(&sidebar);
    s.at(200);
    EXPECT_EQ(s.canvas.getWidth(), 700);  // the layout waits for the narrowing
    s.at(300);
    s.at(400);
    EXPECT_EQ(s.window.getBounds().getX(), 0);
    EXPECT_EQ(s.window.getWidth(), 800);
    // The window takes the whole 800, and the canvas gives up the difference: 800 - 6 - 250 = 544.
    EXPECT_EQ(s.canvas.getWidth(), 800 - DividerComponent::kWidth - 250);
  }
}

TEST(PatcherFrame, TheFindBarKeepsTheContentInPlace) {
  Scene s;
  ASSERT_NE(s.frame->getFindBar(), nullptr);
  // Scrolled away from the top, so that the view can move both ways without meeting the end of the
  // content.
  s.canvas.setViewPosition(0, 100);
  const juce::Point<int> contentOnScreen = s.content.getScreenPosition();
  s.frame->setFindVisible(true, true);
  EXPECT_TRUE(s.frame->isFindVisible());
  EXPECT_EQ(s.canvas.getY(), PatcherFrameComponent::kFindBarHeight);
  // The bar pushes the canvas down by 26 and the view scrolls on by the same 26. The content's top
  // stays 100 above the old canvas top: 0 - 100 equals 26 - 126.
  EXPECT_EQ(s.canvas.getViewPositionY(), 126);
  EXPECT_EQ(s.content.getScreenPosition(), contentOnScreen);
  s.frame->setFindVisible(false, true);
  EXPECT_EQ(s.canvas.getViewPositionY(), 100);
  EXPECT_EQ(s.content.getScreenPosition(), contentOnScreen);
}

TEST(PatcherFrame, AToolbarWithoutItemsIsNotMadeAndTheOwnerHearsToolbarVisible0) {
  // ftest_empty is defined but its one command is unknown, while ftest_unknown has no definition;
  // both end without a toolbar.
  struct Case {
    const char *id;
    bool made;
  } cases[] = {{"ftest_empty", false}, {"ftest_unknown", false}, {"ftest_bar", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    Scene s(c.id);
    EXPECT_EQ(s.frame->getToolbar() != nullptr, c.made);
    // The Scene asks for a visible toolbar, so a 0 here was written back by the frame.
    EXPECT_EQ(s.o->toolbarvisible, c.made ? 1 : 0);
    EXPECT_EQ(s.frame->isToolbarVisible(), c.made);
  }
}

TEST(PatcherFrame, FullScreenHidesTheBarsAndLeavingItRestoresThoseSet) {
  Scene s("ftest_bar", true, true);
  s.frame->setStatusbarVisible(true);
  s.at(200);
  juce::Component sidebar;
  s.frame->openDrawer(&sidebar);
  s.at(400);
  // Reads the visibility anew at each call, in the order toolbar, status bar, bookmarks bar,
  // drawer, divider.
  auto shown = [&] {
    return std::vector<bool>{s.frame->getToolbar()->isVisible(), s.frame->getStatusBar()->isVisible(),
                             s.frame->getBookmarksBar()->isVisible(), s.frame->getDrawer()->isVisible(),
                             s.frame->getDivider()->isVisible()};
  };
  EXPECT_EQ(shown(), std::vector<bool>(5, true));
  s.fullScreen = true;
  // Setting the flag tells the frame nothing; the resize makes it ask again. No clock step
  // follows, so the bars have to vanish in this very layout and not over an animation.
  s.window.setSize(1280, 1024);
  EXPECT_EQ(shown(), std::vector<bool>(5, false));
  EXPECT_EQ(s.canvas.getY(), 0);  // no empty bookmarks strip
  EXPECT_EQ(s.canvas.getHeight(), 1024);
  EXPECT_EQ(s.canvas.getWidth(), 1280);  // nor a strip where the hidden drawer was
  s.fullScreen = false;
  s.window.setSize(900, 500);
  EXPECT_EQ(shown(), std::vector<bool>(5, true));
  EXPECT_EQ(s.canvas.getWidth(), 900 - s.frame->getDivider()->getWidth() - s.frame->getDrawer()->getWidth());
  EXPECT_EQ(s.frame->getDrawer()->getRight(), 900);
}

TEST(PatcherFrame, ADrawerOpenedInFullScreenLiesBesideTheCanvas) {
  Scene s("ftest_bar", true, true);
  juce::Component sidebar;
  s.frame->openDrawer(&sidebar);
  s.at(400);
  // The drawer is closed before full screen begins, so it is not one of the parts hidden on
  // entering. Opened afterwards, it has to show.
  s.frame->closeDrawer();
  s.at(800);
  s.fullScreen = true;
  s.window.setSize(1280, 1024);
  s.frame->openDrawer(&sidebar);
  s.at(1200);
  const juce::Component &drawer = *s.frame->getDrawer(), &divider = *s.frame->getDivider();
  ASSERT_TRUE(drawer.isVisible());
  // Canvas, divider and drawer must meet edge to edge and end at the frame's right side, with no
  // overlap and no gap.
  EXPECT_EQ(divider.getX(), s.canvas.getRight());
  EXPECT_EQ(drawer.getX(), divider.getRight());
  EXPECT_EQ(drawer.getRight(), s.frame->getWidth());
  EXPECT_EQ(drawer.getHeight(), s.frame->getHeight());
}

}  // namespace

namespace {

TEST(PatcherToolbar, SeparatorAndSpacersGetTheToolkitsIdsAndAppearOnceInAllIds) {
  struct Case {
    const char *toolbar;
    // A command's id is its place in the list counted from 1, so ftest_bar gives 1, 3 and 5. The
    // toolkit's ids are -1 for a separator, -2 for a spacer and -3 for a flexible spacer; in the
    // full list they follow the commands, without repeats.
    juce::Array<int> defaults, all;
  } cases[] = {{"ftest_bar", {1, -1, 3, -3, 5}, {1, 3, 5, -1, -3}}, {"ftest_spaced", {1, -2, 3, -2}, {1, 3, -2}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.toolbar);
    Scene s(c.toolbar);
    PatcherToolbarItemFactory *f = s.frame->getToolbar()->getFactory();
    juce::Array<int> defaults, all;
    f->getDefaultItemSet(defaults);
    f->getAllToolbarItemIds(all);
    EXPECT_EQ(defaults, c.defaults);
    EXPECT_EQ(all, c.all);
    EXPECT_EQ(s.frame->getToolbar()->getNumItems(), c.defaults.size());
  }
}

TEST(PatcherToolbar, AnItemWithoutAnIconFileShowsItsIconNameElseItsOwnName) {
  Scene s;
  // ftest_a names an icon that has no file, ftest_b names no icon at all.
  struct Case {
    const char *item;
    const char *text;
  } cases[] = {{"ftest_a", "ftest_nosuchicon.png"}, {"ftest_b", "ftest_b"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    PatcherToolbarItemComponent *item = s.frame->getToolbar()->getToolbarItemComponent(gensym(c.item));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->hasIcon());
    auto *text = dynamic_cast<const juce::DrawableText *>(item->getIcon());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), c.text);
  }
  // Filled with ones so that the zeros checked below must have been written by the call for the
  // unknown item.
  t_rect r{1, 1, 1, 1};
  s.frame->getToolbar()->getToolbarItemScreenBounds(gensym("ftest_none"), &r);
  EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
}

// A text item is drawn at its font's own size, centred: the texts of two items
// have one height, and a text is not shrunk into the item's inset area.
TEST(PatcherToolbar, TextItemsAreCentredAtTheirOwnSize) {
  Scene s;
  int heights[2] = {0, 0};
  const char *items[] = {"ftest_a", "ftest_b"};
  for (int k = 0; k < 2; k++) {
    PatcherToolbarItemComponent *item = s.frame->getToolbar()->getToolbarItemComponent(gensym(items[k]));
    ASSERT_NE(item, nullptr);
    const int w = item->getWidth(), h = item->getHeight();
    ASSERT_GT(w, 4);
    // True clears the image to transparent, so pixels with alpha afterwards were drawn by the
    // item.
    juce::Image image(juce::Image::ARGB, w, h, true);
    {
      // Has its own scope so that the drawing is finished before the pixels are read.
      juce::Graphics g(image);
      item->paintButtonArea(g, w, h, false, false);
    }
    // Starts inside out, so the first drawn pixel sets all four limits. If nothing is drawn,
    // bottom stays at -1 and the ASSERT_GE below stops the test. An opaque pixel at alpha 0.3 is
    // about 76 of 255, well over the limit of 20.
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (image.getPixelAt(x, y).getAlpha() > 20) {  // a disabled item draws at alpha 0.3
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
    ASSERT_GE(bottom, top) << items[k];
    heights[k] = bottom - top;
    // Allows 2 pixels on either side of the item and 2 more for faint edges; a text shrunk to fit
    // the height would be narrower.
    EXPECT_GT(right - left + 1, w - 4 - 2) << items[k] << ": the text keeps its width";
  }
  EXPECT_EQ(heights[0], heights[1]);
}

// Items are laid out short of the last 16 pixels: the flexible spacer
// pushes the last item to that end, whatever the bar's width.
TEST(PatcherToolbar, ItemsEndSixteenPixelsBeforeTheBarsEnd) {
  Scene s;
  PatcherToolbarComponent *bar = s.frame->getToolbar();
  PatcherToolbarItemComponent *c = bar->getToolbarItemComponent(gensym("ftest_c"));
  ASSERT_NE(c, nullptr);
  // Goes narrower and then wider, so the spacer has to give way as well as grow: the last item
  // ends at 384, 234 and 584.
  for (int width : {400, 250, 600}) {
    bar->setSize(width, bar->getHeight());
    EXPECT_EQ(bar->getLength(), width - 16);
    EXPECT_EQ(c->getRight(), width - 16) << width;
    EXPECT_TRUE(c->isVisible()) << width;
  }
}

// A menu popped up from the toolbar is drawn with the toolbar's background,
// and only that one.
bool s_menuInToolbarStyle = false;
TEST(PatcherToolbar, AMenuPoppedUpFromTheToolbarGetsTheToolbarBackground) {
  QorLookAndFeel skin;
  // Set before the Scene is built, so that its components and the popup find this look as the
  // default.
  juce::LookAndFeel::setDefaultLookAndFeel(&skin);
  {
    Scene s("ftest_menus");
    PatcherToolbarItemComponent *item = s.frame->getToolbar()->getToolbarItemComponent(gensym("ftest_menu"));
    ASSERT_NE(item, nullptr);
    // The plus turns the lambda into a plain function pointer. It can capture nothing, so what it
    // sees goes out through s_menuInToolbarStyle. It returns 0 without showing a menu.
    jm_setpopupresponder(+[](t_jm *) -> t_qor_int {
      auto *look = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
      s_menuInToolbarStyle = look && look->getDrawPopupMenuBackgroundIsInToolbar();
      return 0;
    });
    item->clicked();
    jm_setpopupresponder(nullptr);
    EXPECT_TRUE(s_menuInToolbarStyle);
    EXPECT_FALSE(skin.getDrawPopupMenuBackgroundIsInToolbar()) << "only while the click runs";
  }
  // skin is a local, so the default must stop pointing at it before it is destroyed.
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST(PatcherToolbar, OutsideAnActiveWindowItemsAreDisabledYetTheirStateFollows) {
  Scene s;
  PatcherToolbarComponent *bar = s.frame->getToolbar();
  PatcherToolbarItemComponent *a = bar->getToolbarItemComponent(gensym("ftest_a"));
  ASSERT_NE(a, nullptr);
  t_jcommand *command = jcommand_lookup(gensym("ftest_a"));
  // Goes on, off and on again, so both directions of the change are seen while the item stays
  // disabled.
  for (char state : {1, 0, 1}) {
    // Written straight into the command; updateToolbar is what carries it to the item.
    command->state = state;
    bar->updateToolbar();
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->getToggleState(), state != 0);
  }
  bar->setIsMouseInside(true);  // the mouse inside counts as active
  EXPECT_TRUE(a->isEnabled());
  bar->setIsMouseInside(false);
  EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(bar->isRefreshing());  // no timer without an active window
}

// p is where the mouse is now and down is where it was pressed, both relative to c. Drags are
// measured between the two, so one gesture must keep the same down.
juce::MouseEvent mouse_at(juce::Component *c, juce::Point<int> p, juce::Point<int> down) {
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys(),
                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, c, juce::Time::getCurrentTime(), down.toFloat(),
                          juce::Time::getCurrentTime(), 1, true);
}

TEST(PatcherToolbar, ADialDraggedUpStopsAt127) {
  Scene s("ftest_dials");
  PatcherToolbarItemComponent *dial = s.frame->getToolbar()->getToolbarItemComponent(gensym("ftest_dial"));
  ASSERT_NE(dial, nullptr);
  ASSERT_EQ(dial->getKind(), PatcherToolbarItemComponent::dial);
  const juce::Point<int> down(10, 10);
  dial->mouseDown(mouse_at(dial, down, down));
  // Moves from the point of the press to 200 pixels above it in steps of 20, far enough to meet
  // the upper limit.
  for (int y = 10; y >= -190; y -= 20) dial->mouseDrag(mouse_at(dial, {10, y}, down));
  EXPECT_EQ(dial->getValue(), 127);
  // 50 pixels below the press, in the same drag.
  dial->mouseDrag(mouse_at(dial, {10, 60}, down));
  EXPECT_EQ(dial->getValue(), 0);  // and down to 0, no further
  dial->mouseUp(mouse_at(dial, {10, 60}, down));
}

// The receiver of a dial's command: it settles the command's state on 64
// and, when asked, rebuilds the toolbar the dial is in.
struct settler {
  // Must come first: object_alloc's result is treated as both a t_object and a settler.
  t_object ob;
};
// Null except during the last part of the dial test, where settling also rebuilds that frame's
// toolbar.
PatcherFrameComponent *s_rebuildFrame = nullptr;
void settler_settle(settler *, t_qor_int) {
  // Ignores the value sent and stores 64, so a dial that shows its own dragged value can be told
  // from one that reads the state back.
  jcommand_lookup(gensym("ftest_settle"))->state = 64;
  // Runs while the dial's mouseDrag is still on the stack, so the dial must cope with being
  // replaced during its own call.
  if (s_rebuildFrame) s_rebuildFrame->toolbarChanged();
}

TEST(PatcherToolbar, ADialShowsTheStateItsCommandSettlesOnAndOutlivesARebuild) {
  // Class and receiver are made once per process and not freed, because the symbol keeps pointing
  // at the receiver.
  static t_object *receiver = [] {
    t_class *k = class_new("frametest_settler", nullptr, nullptr, sizeof(settler), nullptr, 0);
    class_addmethod(k, QOR_METHOD(settler_settle), "ftest_settle", A_INT, 0);
    auto *o = (t_object *)object_alloc(k);
    // Binding the object to this symbol is what lets the command's target "ftest_settler" reach
    // it.
    gensym("ftest_settler")->s_thing = o;
    return o;
  }();
  ASSERT_NE(receiver, nullptr);
  Scene s("ftest_settling");
  // Looks the item up again at each use, since a rebuild replaces the component.
  auto dial = [&] { return s.frame->getToolbar()->getToolbarItemComponent(gensym("ftest_settle")); };
  ASSERT_NE(dial(), nullptr);
  const juce::Point<int> down(10, 10);
  dial()->mouseDown(mouse_at(dial(), down, down));
  dial()->mouseDrag(mouse_at(dial(), {10, 0}, down));
  EXPECT_EQ(dial()->getValue(), 64) << "the state read back after the command ran";
  dial()->mouseUp(mouse_at(dial(), {10, 0}, down));
  // A command that rebuilds the toolbar takes the dial away mid-drag.
  s_rebuildFrame = s.frame.get();
  // Used for the press and the drag alone: the rebuild may have deleted it by the time mouseDrag
  // returns, so no mouseUp is sent to it.
  PatcherToolbarItemComponent *before = dial();
  before->mouseDown(mouse_at(before, down, down));
  before->mouseDrag(mouse_at(before, {10, 0}, down));
  // Cleared before the Scene ends, or a later settle would call a frame that no longer exists.
  s_rebuildFrame = nullptr;
  ASSERT_NE(dial(), nullptr);
  EXPECT_EQ(s.frame->getToolbar()->getNumItems(), 1);
}

TEST(PatcherToolbar, ACaptionNearTheScreenBottomGoesAboveTheItem) {
  juce::ScopedJuceInitialiser_GUI gui;
  // item ends at 1016, just 8 pixels above the monitor's bottom, while high has plenty of room
  // beneath it.
  const juce::Rectangle<int> monitor(0, 0, 1280, 1024), item(600, 990, 26, 26), high(600, 100, 26, 26);
  struct Case {
    juce::Rectangle<int> target;
    bool statusBar;
    int gapAbove;  // -1: below the item, 2 pixels down
  } cases[] = {{item, true, 22}, {item, false, 2}, {high, true, -1}};
  // Above the item the gap is 2 pixels, or 22 with the status bar flag set, so the caption ends at
  // 988 or 968. For high the flag changes nothing: the caption starts at 126 + 2 = 128.
  for (const Case &c : cases) {
    ToolbarCaptionComponent caption("Caption", true, c.statusBar);
    const juce::Rectangle<int> r = caption.placeFor(c.target, monitor);
    if (c.gapAbove < 0)
      EXPECT_EQ(r.getY(), c.target.getBottom() + 2);
    else
      EXPECT_EQ(r.getBottom(), c.target.getY() - c.gapAbove);
  }
}

}  // namespace
