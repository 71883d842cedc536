// The inspector button and circular menu over a box, the class clue of a box
// without annotation, the inlet menu, and the view's quit task.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/receiver/qor_receiver_app.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_table.h"
#include "core/runtime/jsonreader.h"
#include "patcher/patcher_read.h"
#include "patcher/clue.h"
#include "patcher/jbox_interact.h"
#include "patcherview/overlays.h"
#include "patcherview/tooltipwindow.h"
#include "patcherview/circlemenu.h"
#include "ui/qor_menumodel.h"
#include "patcher/ui_services.h"
#include "settings/preferences.h"
#include "view_fixture.h"
#include "patcher_entry_json.h"

namespace view_test {
namespace {

class Overlays : public ViewTest {
 protected:
  static void SetUpTestSuite() {
    ViewTest::SetUpTestSuite();
    builtin_table_bind();
  }
  // An object box with that text.
  t_object *objectbox(const char *text) { return test_json::objectbox(p_, text, "20,20,80,22"); }
  t_object *unlocked_view() { return make_unlocked_view(); }
  static juce::MouseEvent event_on(juce::Component *c, juce::Point<int> at) {
    return mouse_event(c, at.toFloat());
  }
  // A release on the button: inside its middle, or outside to its right.
  static void click(InspectorButtonComponent *b, bool inside) {
    const juce::Point<int> at = inside ? b->getLocalBounds().getCentre() : juce::Point<int>(b->getWidth() + 5, 2);
    b->mouseDown(event_on(b, b->getLocalBounds().getCentre()));
    b->mouseDrag(event_on(b, at));
    EXPECT_EQ(b->isPressed(), inside);
    b->mouseUp(event_on(b, at));
  }
};

TEST_F(Overlays, InspectorButtonIsFifteenPixelsAtTheBoxsLeftEdgeAtEveryZoom) {
  t_jbox *b = box("@patching_rect 100 50 60 30");
  deliver();
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  BoxComponent *c = s.boxComponentFromBox(&b->b_ob);
  s.showInspectorButtonFor(c);
  InspectorButtonComponent *button = s.getInspectorButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getParentComponent(), s.editingOverlayLayer);
  for (double zoom : {1.0, 2.0, 0.5}) {
    s.ZoomTo(zoom);
    double x, y, w, h;
    button->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_DOUBLE_EQ(w, 15 / zoom) << zoom;
    EXPECT_DOUBLE_EQ(h, 15 / zoom) << zoom;
    EXPECT_DOUBLE_EQ(x, 97 + 4.5 - 15 / zoom) << zoom;  // component x 97, margin 3 x 1.5
    EXPECT_DOUBLE_EQ(y, 47 + 18 - 7.5 / zoom) << zoom;  // centred on the component's height 36
    // Edges on half pixels round to even, so a pixel either way.
    EXPECT_NEAR(button->getWidth(), 15, 1) << zoom;
  }
  s.ZoomTo(2);
  EXPECT_EQ(button->getWidth(), 15);
  s.ZoomTo(1);
  const int before = button->getX();
  const t_rect moved{140, 50, 60, 30};
  jbox_set_patching_rect(&b->b_ob, &moved);
  deliver();
  EXPECT_EQ(button->getX(), before + 40);  // it follows its box component
  s.showInspectorButtonFor(c);
  EXPECT_EQ(s.getInspectorButton(), button);  // one at a time
  object_free(v);
}

TEST_F(Overlays, ReleaseInsideTheButtonOpensTheCircleMenuInItsPlace) {
  t_jbox *b = box("@patching_rect 100 50 60 30");
  deliver();
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  BoxComponent *c = s.boxComponentFromBox(&b->b_ob);
  s.showInspectorButtonFor(c);
  juce::Component::SafePointer<InspectorButtonComponent> button = s.getInspectorButton();
  const juce::Rectangle<int> place = button->getBounds();
  click(button, false);
  ASSERT_TRUE(button);  // released outside: nothing happens
  EXPECT_EQ(s.getCircleMenu(), nullptr);
  click(button, true);
  EXPECT_FALSE(button);
  CircleMenuComponent *menu = s.getCircleMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(&menu->getBoxComponent(), c);
  EXPECT_EQ(menu->getBarName(), jbox_wonderwheel_barname(&b->b_ob));
  EXPECT_EQ(menu->getParentComponent(), s.editingOverlayLayer);
  // The ring is centred where the button was, 36 pixels across.
  EXPECT_EQ(menu->getBounds().getCentre().y, place.getCentre().y);
  EXPECT_EQ(menu->getWidth(), 36);
  EXPECT_EQ(menu->getHeight(), 36);
  // The button area: a strip along the box's left edge, at most 8 wide, over
  // the middle half of its height.
  double x, y, w, h;
  c->getBoundsCanvasRelative(x, y, w, h);
  const struct {
    double dx, dy;
    bool over;
  } points[] = {{1, h / 2, true},         {std::min(8.0, w / 5) - 0.5, h / 2, true},
                {std::min(8.0, w / 5), h / 2, false}, {1, h / 4, true},
                {1, h / 4 - 0.5, false},    {1, h - h / 4, false},
                {-1, h / 2, false}};
  for (const auto &p : points)
    EXPECT_EQ(CircleMenuComponent::isPointOverButton(*c, x + p.dx, y + p.dy), p.over) << p.dx << " " << p.dy;
  s.showInspectorButtonFor(c);  // a shown menu makes way for the button
  EXPECT_EQ(s.getCircleMenu(), nullptr);
  EXPECT_NE(s.getInspectorButton(), nullptr);
  object_free(v);
}

// An object box being edited offers its object list: the release keeps the
// button and opens no menu.
TEST_F(Overlays, ButtonOfAnEditedObjectBoxOpensNoMenu) {
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  t_object *nb = objectbox("t b b");
  deliver();
  BoxComponent *c = s.boxComponentFromBox(nb);
  ASSERT_NE(c, nullptr);
  s.setCurrentEditBox(c);
  s.showInspectorButtonFor(c);
  InspectorButtonComponent *button = s.getInspectorButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->actionIsObjectList());
  click(button, true);
  EXPECT_EQ(s.getCircleMenu(), nullptr);
  EXPECT_EQ(s.getInspectorButton(), button);
  s.setCurrentEditBox(nullptr);
  EXPECT_FALSE(button->actionIsObjectList());
  object_free(v);
}

TEST_F(Overlays, CircleMenuRingKeepsItsScreenSizeAndLightsTheSegmentUnderThePointer) {
  if (!preferences_class()) m_obj_init();  // the preferences live on the qor receiver's class
  if (preferences_setchar("bigwheel", 0) != QOR_ERR_NONE)
    preferences_defineoption("bigwheel", "Large Circular Menu", "Interface", nullptr, nullptr, 0);
  const char saved = preferences_getchar("bigwheel");
  const struct {
    bool large;
    double zoom;
    int side;
  } cases[] = {{false, 1, 36}, {false, 2, 36}, {true, 1, 46}, {true, 2, 46}};
  for (const auto &k : cases) {
    preferences_setchar("bigwheel", k.large);
    t_jbox *b = box("@patching_rect 100 50 60 30");
    deliver();
    t_object *v = unlocked_view();
    object_attr_setfloat(v, gensym("zoomfactor"), k.zoom);
    PatcherComponent &s = surface(v);
    s.showCircleMenuFor(s.boxComponentFromBox(&b->b_ob));
    CircleMenuComponent *menu = s.getCircleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getWidth(), k.side) << k.zoom;
    EXPECT_EQ(menu->getHeight(), k.side) << k.zoom;
    const int m = k.side / 2;
    const struct {
      juce::Point<int> at;
      int segment;
    } moves[] = {{{m, k.side - 4}, 2}, {{m + 1, m + 1}, 2}, {{k.side - 4, m}, 1}, {{4, m}, 4}, {{m, 4}, 5}};
    menu->mouseEnter(event_on(menu, {m, m}));
    EXPECT_TRUE(menu->isRingShown());
    for (const auto &step : moves) {
      menu->mouseMove(event_on(menu, step.at));
      EXPECT_EQ(menu->getSegment(), step.segment) << step.at.toString();  // the centre changes nothing
    }
    menu->mouseExit(event_on(menu, {-5, -5}));
    EXPECT_EQ(menu->getSegment(), -1);
    EXPECT_FALSE(menu->isRingShown());
    object_free(v);
    object_free(b);
  }
  preferences_setchar("bigwheel", saved);
}

TEST_F(Overlays, FreeingTheBoxOrLeavingPatchingRemovesButtonAndMenu) {
  const struct {
    const char *what;
    bool menu;  // the circle menu is shown, else the button
  } cases[] = {{"free", false}, {"free", true}, {"presentation", false}, {"presentation", true}};
  for (const auto &k : cases) {
    t_jbox *b = box("@patching_rect 100 50 60 30 @presentation 1");
    t_jbox *other = box("@patching_rect 300 50 60 30");
    deliver();
    t_object *v = unlocked_view();
    PatcherComponent &s = surface(v);
    BoxComponent *c = s.boxComponentFromBox(&b->b_ob);
    if (k.menu) s.showCircleMenuFor(c);
    else s.showInspectorButtonFor(c);
    ASSERT_TRUE(s.getInspectorButton() || s.getCircleMenu());
    object_free(other);  // another box going changes nothing
    deliver();
    EXPECT_TRUE(s.getInspectorButton() || s.getCircleMenu()) << k.what << k.menu;
    if (!strcmp(k.what, "free")) {
      object_free(b);
      deliver();
    } else {
      object_attr_setlong(v, gensym("presentation"), 1);
    }
    EXPECT_EQ(s.getInspectorButton(), nullptr) << k.what << k.menu;
    EXPECT_EQ(s.getCircleMenu(), nullptr) << k.what << k.menu;
    object_free(v);
    if (strcmp(k.what, "free")) object_free(b);
  }
}

TEST_F(Overlays, ClueOfABoxWithoutAnnotationComesOnlyFromTheReferencePages) {
  t_jbox *b = box("@patching_rect 10 10 50 20");
  deliver();
  t_object *v = make_view();
  BoxComponent *c = surface(v).boxComponentFromBox(&b->b_ob);
  jclue_writetext(0, "before", "text");
  c->showAnnotation();  // no reference information in this edition: nothing written
  EXPECT_TRUE(c->isAnnotationShown());
  EXPECT_STREQ(jclue_getheading(), "before");
  EXPECT_STREQ(jclue_gettext(), "text");
  object_free(v);
}

// Without a display the menu closes at once with nothing chosen; it clears
// the clue it showed and makes no box.
TEST_F(Overlays, InletMenuRunsTheQuickReferenceOfTheBox) {
  t_jbox *b = box("@patching_rect 10 40 50 20");
  deliver();
  t_object *v = make_view();
  BoxComponent *c = surface(v).boxComponentFromBox(&b->b_ob);
  const size_t before = surface(v).getBoxComponents().size();
  for (long flag : {0, 1}) {
    jclue_writetext(0, "before", "text");
    c->showInletMenu(0, flag);
    EXPECT_STREQ(jclue_getheading(), "") << flag;
    deliver();
    EXPECT_EQ(surface(v).getBoxComponents().size(), before) << flag;
  }
  object_free(v);
}

// The console, clue window and magnifier go before the toolkit's own parts;
// a window still showing the menu bar loses it before its model goes.
TEST_F(Overlays, QuitTaskShutsTheWindowsDownThenTheToolkitParts) {
  patcherview_initjuce();
  if (!interface_magnifiervisible()) qor_magnifier(nullptr);
  static bool clue_shut = false;
  clue_shut = false;
  t_qor_cluehooks clue{};
  clue.shutdown = [] { clue_shut = true; };
  qor_setcluehooks(&clue);
  auto window = std::make_unique<juce::DocumentWindow>("quit", juce::Colours::white, 0);
  window->setMenuBar(&qor_menumodel());
  ASSERT_NE(window->getMenuBarComponent(), nullptr);
  ASSERT_NE(qor_view::sharedTooltipWindow(), nullptr);
  patcherview_quittask();
  EXPECT_EQ(interface_magnifiervisible(), 0);
  EXPECT_TRUE(clue_shut) << "the clue window is shut down";
  qor_setcluehooks(nullptr);
  EXPECT_EQ(qor_view::sharedTooltipWindow(), nullptr);
  EXPECT_EQ(window->getMenuBarComponent(), nullptr);
  window.reset();  // nothing left pointing at the deleted model
  jm_shutdown();   // twice is harmless
  patcherview_initjuce();  // the later tests' toolkit parts
  EXPECT_NE(qor_view::sharedTooltipWindow(), nullptr);
}

// The box's round button: six pie slices around a hole, clockwise from the
// top, in the colours of segments 4, 4, 4, 1, 5, 0; darker while pressed.
TEST(CircleMenuLogo, SixSlicesAroundAHoleInTheSegmentColours) {
  const juce::Colour grey = juce::Colour::greyLevel(0.87f), blue(106, 209, 255), orange(255, 146, 46),
                     green(213, 230, 78);
  const juce::Colour slices[6] = {grey, grey, grey, blue, orange, green};
  for (bool darker : {false, true}) {
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
      juce::Graphics g(image);
      CircleMenuComponent::paintLogoCircle(g, 40, false, darker);
    }
    EXPECT_EQ(image.getPixelAt(20, 20).getAlpha(), 0) << "the hole";
    for (int i = 0; i < 6; i++) {
      const double a = (i + 0.5) * juce::MathConstants<double>::pi / 3;  // clockwise from the top
      const juce::Colour seen = image.getPixelAt((int)(20 + 14 * std::sin(a)), (int)(20 - 14 * std::cos(a)));
      const juce::Colour want = darker ? slices[i].darker(0.2f) : slices[i];
      EXPECT_NEAR(seen.getRed(), want.getRed(), 3) << i;
      EXPECT_NEAR(seen.getGreen(), want.getGreen(), 3) << i;
      EXPECT_NEAR(seen.getBlue(), want.getBlue(), 3) << i;
    }
  }
}

}  // namespace
}  // namespace view_test
