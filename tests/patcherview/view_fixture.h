// View tests: a patcher with boxes and cords and a view without a holder
// (made without a display), on the cord tests' fixture.
#pragma once

#include "core/objects/obex.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatchline_fixture.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patchlinecomponent.h"

namespace view_test {

using namespace qor_view;

// A mouse event on c at a point of c, the press at `down`.
inline juce::MouseEvent mouse_event(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods,
                                    juce::Point<float> down, int clicks = 1, bool dragged = false) {
  const auto t = juce::Time::getCurrentTime();
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, c, c, t,
                          down, t, clicks, dragged);
}
// The same, pressed where it is.
inline juce::MouseEvent mouse_event(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods = {}) {
  return mouse_event(c, at, mods, at);
}
// An event on c at a canvas point of the surface, pressed there.
inline juce::MouseEvent canvas_event(PatcherComponent &s, juce::Component *c, double cx, double cy,
                                     juce::ModifierKeys mods = {}, int clicks = 1) {
  int x = 0, y = 0;
  s.canvasToComponentPosition(c, cx, cy, x, y);
  const juce::Point<float> at((float)x, (float)y);
  return mouse_event(c, at, mods, at, clicks);
}

class ViewTest : public cord_test::CordTest {
 protected:
  t_object *make_view() {
    t_atom av[2];
    atom_setobj(&av[0], p_);
    atom_setsym(&av[1], gensym(""));
    return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  }
  // A view whose surface shows its content unlocked at 600 by 400, notices delivered.
  t_object *make_unlocked_view() {
    t_object *v = make_view();
    ((t_patcherview *)v)->v_locked = 0;
    surface(v).updateVisibilityOfContent(false, true);
    surface(v).setSize(600, 400);
    deliver();
    return v;
  }
  static PatcherComponent &surface(t_object *view) { return *patcherview_getsurface(view); }
  t_jpatchercontroller *controller() { return (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob); }
  // Delivers the patcher's deferred notices.
  void deliver() { tick(); }
};

}  // namespace view_test
