// What the mouse is over on the surface: the near state's leave and enter
// notices, the cord under a point, and the surface's own listeners that
// follow it (cord hover aids, signal probes, assistance).
#include <string>
#include <vector>

#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "patcher/clue.h"
#include "settings/preferences.h"
#include "patcherview/surface_listeners.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Turns each notice into a word, so that a test can compare order and number in one string. Tests
// keep it on the stack and must remove it from the surface before it goes out of scope.
struct Recorder : PatcherComponentListener {
  std::vector<std::string> seen;
  void mouseEnterBox(PatcherComponent *) override { seen.push_back("enterbox"); }
  void mouseExitBox(PatcherComponent *) override { seen.push_back("exitbox"); }
  void mouseEnterInletArea(PatcherComponent *) override { seen.push_back("enterinlet"); }
  void mouseExitInletArea(PatcherComponent *) override { seen.push_back("exitinlet"); }
  void mouseEnterOutletArea(PatcherComponent *) override { seen.push_back("enteroutlet"); }
  void mouseExitOutletArea(PatcherComponent *) override { seen.push_back("exitoutlet"); }
  void mouseEnterLine(PatcherComponent *) override { seen.push_back("enterline"); }
  void mouseExitLine(PatcherComponent *) override { seen.push_back("exitline"); }
  void freeingLine(PatcherComponent *, PatchlineComponent *) override { seen.push_back("freeingline"); }
  // Joins the words with spaces and empties the list, so each call returns just what was heard
  // since the last one, and an empty string when nothing was.
  std::string take() {
    std::string s;
    for (const std::string &w : seen) s += (s.empty() ? "" : " ") + w;
    seen.clear();
    return s;
  }
};

// Finds the surface's first listener of the wanted type, or null if there is none. The surface
// keeps ownership, so the pointer must not be used after the view is freed.
template <typename T>
T *own_listener(PatcherComponent &s) {
  for (PatcherComponentListener *l : s.getListeners())
    if (auto *t = dynamic_cast<T *>(l)) return t;
  return nullptr;
}

class Hover : public ViewTest {
 protected:
  t_object *unlocked_view() { return make_unlocked_view(); }
  // A move over the content at a canvas point.
  static juce::MouseEvent move_at(PatcherComponent &s, double cx, double cy) {
    return canvas_event(s, s.getContent(), cx, cy, {}, 0);
  }
  // The middle of a straight cord.
  static t_pt middle(t_jpatchline *x) {
    t_pt a = cord_test::start_of(x), b = cord_test::end_of(x);
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
};

TEST_F(Hover, TheSurfaceMakesItsFourListenersInOrder) {
  t_object *v = make_view();
  const auto &l = surface(v).getListeners();
  // The count is asserted first because the lines below index the list directly and would read
  // past its end if it were shorter.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_TRUE(dynamic_cast<AssistancePatcherComponentListener *>(l[0]));
  EXPECT_TRUE(dynamic_cast<SizingPatcherComponentListener *>(l[1]));
  EXPECT_TRUE(dynamic_cast<SignalProbePatcherComponentListener *>(l[2]));
  EXPECT_TRUE(dynamic_cast<PatchlinePatcherComponentListener *>(l[3])) << "the cord aids hear every notice first";
  object_free(v);
}

TEST_F(Hover, NearStateTellsTheLeaveBeforeTheEnterAndNothingWhenUnchanged) {
  t_jbox *a = box("@patching_rect 10 20 50 30 @test_inlets 2 @test_outlets 2");
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  BoxComponent *c = s.boxComponentFromBox(&a->b_ob);
  Recorder r;
  s.addPatcherComponentListener(&r);
  struct Step {
    int hit;
    long index;
    const char *heard;
  };
  // Hit 0 is nothing, 1 the box, 2 an inlet and 3 an outlet. The index is part of the state: going
  // from inlet 0 to inlet 1 of the same box is a leave and an enter, while repeating 2, 0 is
  // silent.
  const Step steps[] = {
      {2, 0, "enterinlet"},
      {2, 0, ""},
      {2, 1, "exitinlet enterinlet"},
      {3, 1, "exitinlet enteroutlet"},
      {1, 0, "exitoutlet enterbox"},
      {0, 0, "exitbox"},
  };
  for (const Step &k : steps) {
    s.updateMouseNearParameters(k.hit, k.hit ? c : nullptr, k.index);
    EXPECT_EQ(r.take(), k.heard) << "hit " << k.hit << " index " << k.index;
  }
  s.removePatcherComponentListener(&r);
  object_free(v);
}

TEST_F(Hover, ACordUnderTheMouseGetsTheHoverAidsUntilTheLingerEnds) {
  t_jpatchline *x = connected();
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&x->l_ob);
  ASSERT_NE(c, nullptr);
  auto *aids = own_listener<PatchlinePatcherComponentListener>(s);
  Recorder r;
  s.addPatcherComponentListener(&r);
  const t_pt m = middle(x);
  s.mouseMove(move_at(s, m.x, m.y));
  EXPECT_EQ(s.getNearHit(), 5);
  EXPECT_EQ(s.getMouseNearLine(), c);
  EXPECT_EQ(r.take(), "enterline");
  EXPECT_EQ(aids->getHoveredCord(), c);
  EXPECT_TRUE(c->isMouseOver());
  ASSERT_NE(aids->getMenuButton(), nullptr) << "a long cord shows its menu button";
  // Leaving has two stages. The near state and the exit notice change at once, but the cord aids
  // keep the cord until their timer fires. The test calls the timer callback itself, so it needn't
  // wait.
  s.mouseMove(move_at(s, 20, 300));
  EXPECT_EQ(s.getNearHit(), 0);
  EXPECT_EQ(r.take(), "exitline");
  EXPECT_EQ(aids->getHoveredCord(), c) << "the aids stay reachable for a moment";
  aids->timerCallback();
  EXPECT_EQ(aids->getHoveredCord(), nullptr);
  EXPECT_EQ(aids->getMenuButton(), nullptr);
  EXPECT_FALSE(c->isMouseOver());
  s.setConnectionsVisible(false);
  int segment = 0;
  EXPECT_EQ(s.getPatchLineForMouseEvent(move_at(s, m.x, m.y), &segment), nullptr) << "hidden cords are not hit";
  s.removePatcherComponentListener(&r);
  object_free(v);
}

TEST_F(Hover, FreeingTheHoveredCordClearsTheNearStateAndTellsTheListeners) {
  t_jpatchline *x = connected();
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  Recorder r;
  s.addPatcherComponentListener(&r);
  const t_pt m = middle(x);
  s.mouseMove(move_at(s, m.x, m.y));
  // Drops the "enterline" from the move, so that the later comparison holds only what freeing the
  // cord caused. The exit has to be heard before the freeing notice.
  r.take();
  object_free(x);
  deliver();
  EXPECT_EQ(s.getNearHit(), 0);
  EXPECT_EQ(s.getNearComponent(), nullptr);
  EXPECT_EQ(r.take(), "exitline freeingline");
  EXPECT_EQ(own_listener<PatchlinePatcherComponentListener>(s)->getHoveredCord(), nullptr);
  s.removePatcherComponentListener(&r);
  object_free(v);
}

TEST_F(Hover, AProbeStartsOnEnteringACordAndEndsOnceOnLeaving) {
  auto *a = (cord_test::cordbox *)box("@patching_rect 100 100 60 22 @test_outlettype int");
  // The first value comes back as the probe's text, 7 as "7.0000", and the second as its level,
  // 0.5.
  atom_setlong(&a->probevalue[0], 7);
  atom_setfloat(&a->probevalue[1], 0.5f);
  t_jpatchline *x = cord(&a->b, 0, box("@patching_rect 280 200 60 22"), 0);
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  auto *probe = own_listener<SignalProbePatcherComponentListener>(s);
  if (!preferences_class()) m_obj_init();  // the preferences live on the qor receiver's class
  // Setting the option fails while it is undefined, and then it is defined here. The value found
  // afterwards is saved and put back at the end, since preferences outlast the test.
  if (preferences_setchar("probeenable", 0) != QOR_ERR_NONE)
    preferences_defineoption("probeenable", "Probing", "Debugging", nullptr, nullptr, 0);
  const char saved = preferences_getchar("probeenable");
  preferences_setchar("probeenable", 1);
  ASSERT_EQ(preferences_getchar("probeenable"), 1);
  const t_pt m = middle(x);
  s.mouseMove(move_at(s, m.x, m.y));
  EXPECT_EQ(a->probes, 1);
  EXPECT_NE(probe->getProbed(), nullptr);
  juce::String text;
  double level = 0;
  ASSERT_TRUE(probe->getProbeValue(text, level));
  EXPECT_EQ(text, "7.0000");
  EXPECT_DOUBLE_EQ(level, 0.5);
  EXPECT_EQ(probe->getBubble(), nullptr) << "an int cord shows no level bubble";
  s.mouseMove(move_at(s, m.x + 1, m.y));  // still on the cord
  EXPECT_EQ(a->probes, 1);
  s.mouseMove(move_at(s, 20, 300));
  // The box's counter separates the two calls: a start adds 1 and an end adds 100. So 101 means
  // one of each, and a second end would show as 201. The small move along the cord before this
  // left it at 1.
  EXPECT_EQ(a->probes, 101) << "one endprobe";
  EXPECT_EQ(probe->getProbed(), nullptr);
  preferences_setchar("probeenable", 0);
  s.mouseMove(move_at(s, m.x, m.y));
  EXPECT_EQ(a->probes, 101) << "probing off: no probe";
  preferences_setchar("probeenable", saved);
  object_free(v);
}

TEST_F(Hover, LevelMeterLightsOneSegmentPer3dB) {
  struct Case {
    double value;
    int lit;
  };
  // Full scale, 1.0, lights all 12 segments and larger values stay there. Half is about 6 dB
  // lower, two steps of 3 dB, so 10 remain. 0.001 is 60 dB down, below the 36 dB the meter spans;
  // zero and negative values have no level in dB and light nothing.
  const Case cases[] = {{1.0, 12}, {2.0, 12}, {0.5, 10}, {0.001, 0}, {0.0, 0}, {-1.0, 0}};
  for (const Case &c : cases) EXPECT_EQ(SignalBubbleMessageComponent::litSegments(c.value), c.lit) << c.value;
}

TEST_F(Hover, EnteringAnInletWritesTheConnectHintAndLeavingDropsTheBubble) {
  t_jbox *a = box("@patching_rect 10 20 50 30 @test_inlets 2");
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  auto *help = own_listener<AssistancePatcherComponentListener>(s);
  s.updateMouseNearParameters(2, s.boxComponentFromBox(&a->b_ob), 1);
  EXPECT_STREQ(jclue_getheading(), "connect");
  EXPECT_STREQ(jclue_gettext(), "Drag to connect from this inlet");
  ASSERT_NE(help->getAssistance(), nullptr);
  EXPECT_NE(help->getAssistance()->getBubble(), nullptr);
  // Leaving drops the whole assistance object, not just its bubble, so the pointers taken from it
  // before are no longer valid.
  s.updateMouseNearParameters(0, nullptr, 0);
  EXPECT_EQ(help->getAssistance(), nullptr);
  ((t_patcherview *)v)->v_presentation = 1;
  s.updateMouseNearParameters(3, s.boxComponentFromBox(&a->b_ob), 0);
  EXPECT_EQ(help->getAssistance(), nullptr) << "no assistance in presentation mode";
  ((t_patcherview *)v)->v_presentation = 0;
  object_free(v);
}

}  // namespace
}  // namespace view_test
