// Mouse tests: an unlocked view of a fixed size with snapping off, and
// synthesized presses, drags and releases at canvas points on the content or
// on a box component.
#pragma once

#include <string>

#include "core/runtime/inputstate.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "settings/preferences.h"
#include "core/runtime/jsonreader.h"
#include "patcher/patcher_read.h"
#include "patcher/controller.h"
#include "patcherview/patcherview.h"
#include "patcher/ui_services.h"
#include "view_fixture.h"
#include "patcher_entry_json.h"

namespace view_test {

class MouseTest : public ViewTest {
 protected:
  void TearDown() override {
    cocoa_utils_setinputstate(0);
    if (v_) object_free(v_);
    v_ = nullptr;
    ViewTest::TearDown();
  }
  PatcherComponent &S() { return surface(v_); }
  // Sets a switch preference, defining it where the test run has not.
  static void set_switch(const char *name, char value) {
    if (!preferences_class()) m_obj_init();  // the preferences live on the qor receiver's class
    if (preferences_setchar(name, value) != QOR_ERR_NONE) {
      preferences_defineoption(name, name, "Patching", nullptr, nullptr, 0);
      preferences_setchar(name, value);
    }
  }
  void open_view(bool presentation = false) {
    v_ = make_view();
    auto *pv = (t_patcherview *)v_;
    pv->v_locked = 0;
    pv->v_gridsnap = 0;
    pv->v_snaptoobjects = 0;
    if (presentation) patcherview_set_presentation(v_, 1);
    S().updateVisibilityOfContent(false, true);
    S().setSize(600, 400);
    deliver();
  }
  // An object box holding the text at the rectangle.
  t_jbox *objectbox(const char *text, const char *rect) { return (t_jbox *)test_json::objectbox(p_, text, rect); }
  BoxComponent *comp(t_jbox *b) { return S().boxComponentFromBox(&b->b_ob); }
  t_rect rect(t_jbox *b) {
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, v_, &r);
    return r;
  }

  // An event on c at canvas (cx, cy); the press was at (dx, dy).
  juce::MouseEvent at(juce::Component *c, double cx, double cy, juce::ModifierKeys mods = {}, bool dragged = false,
                      double dx = -1e9, double dy = 0, int clicks = 1) {
    int x = 0, y = 0, px = 0, py = 0;
    S().canvasToComponentPosition(c, cx, cy, x, y);
    if (dx == -1e9) px = x, py = y;
    else S().canvasToComponentPosition(c, dx, dy, px, py);
    return mouse_event(c, {(float)x, (float)y}, mods, {(float)px, (float)py}, clicks, dragged);
  }
  static juce::ModifierKeys held(int flags) {
    return juce::ModifierKeys(flags | juce::ModifierKeys::leftButtonModifier);
  }

  // A whole gesture on a component (a box or the content): press at the
  // first point, drag through the rest, release at the last.
  void gesture(juce::Component *c, std::vector<t_pt> points, juce::ModifierKeys mods = {}) {
    const t_pt a = points.front();
    c->mouseDown(at(c, a.x, a.y, held(mods.getRawFlags())));
    for (size_t i = 1; i < points.size(); i++)
      c->mouseDrag(at(c, points[i].x, points[i].y, held(mods.getRawFlags()), true, a.x, a.y));
    const t_pt z = points.back();
    c->mouseUp(at(c, z.x, z.y, mods.withoutMouseButtons(), points.size() > 1, a.x, a.y));  // a release holds no button
  }
  void click(juce::Component *c, double cx, double cy, juce::ModifierKeys mods = {}) { gesture(c, {{cx, cy}}, mods); }

  t_object *v_ = nullptr;
};

}  // namespace view_test
