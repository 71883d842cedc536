// Mouse listeners of a view and of box components.
#include "patcherview/mouselistener.h"

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/tooltipwindow.h"

namespace qor_view {

// A view without a surface registers nothing, and this object then stays silent, because the
// surface is looked up just this once.
PatcherviewMouseListener::PatcherviewMouseListener(t_object *v, t_object *l) : view(v), listener(l) {
  surface = patcherview_getsurface(view);
  if (surface) surface->addMouseListener(this, true);
}

PatcherviewMouseListener::~PatcherviewMouseListener() {
  if (surface) surface->removeMouseListener(this);
}

void PatcherviewMouseListener::sendMouseMessage(const juce::MouseEvent &e, const char *selector, double wheelX,
                                                double wheelY) {
  // The safe pointer reads null once the surface has been deleted, and the event is then dropped.
  auto *s = dynamic_cast<PatcherComponent *>(surface.getComponent());
  if (!s) return;
  // Events from nested children carry positions in the child's own coordinates, so they are moved
  // to the surface before the canvas conversion.
  const juce::MouseEvent r = e.getEventRelativeTo(s);
  double x = 0, y = 0;
  s->componentPositionToCanvas(s, r.x, r.y, x, y);
  const t_qor_int mods = qor_modifiers_from_juce_modifier_keys(r.mods, 0);
  // Coordinates and wheel deltas are doubles and go by address; they point at locals and
  // parameters, so the receiver may use them only during the call. The modifiers go by value,
  // widened to pointer size.
  object_method(listener, gensym(selector), view, &x, &y, (void *)(intptr_t)mods, &wheelX, &wheelY);
}

BoxComponentMouseListener::BoxComponentMouseListener(BoxComponent &b) : box(b) { box.addMouseListener(this, true); }

BoxComponentMouseListener::~BoxComponentMouseListener() { box.removeMouseListener(this); }

bool BoxComponentMouseListener::tracksHint() const { return jbox_get_hinttrack(box.getObject()) != 0; }

void BoxComponentMouseListener::tellBoxListeners(const char *message) {
  auto *patcher = (t_jpatcher *)jbox_get_patcher(box.getObject());
  // A patcher without a list of box listeners has nobody to tell; otherwise the box object goes
  // along as the message's argument.
  if (patcher && patcher->p_boxlisteners) linklist_methodall(patcher->p_boxlisteners, gensym(message), box.getObject());
}

void BoxComponentMouseListener::mouseEnter(const juce::MouseEvent &) {
  if (box.getSurface().getLocked() && tracksHint()) patcherview_start_tooltip_tracking();
  tellBoxListeners("boxmouseenter");
}

void BoxComponentMouseListener::mouseMove(const juce::MouseEvent &) {
  if (box.getSurface().getLocked()) {
    if (tracksHint()) {
      // Tracking is switched on again here, so a box that gains hint tracking while the pointer is
      // already inside needs no new enter event.
      patcherview_set_tooltip_tracking(1);
      patcherview_track_tooltip_for_component(&box);
    } else if (patcherview_get_tooltip_tracking()) {
      // A box without hint tracking ends tracking that is still on, such as when its setting
      // changed after the pointer entered.
      patcherview_stop_tooltip_tracking();
    }
  }
  tellBoxListeners("boxmousemove");
}

void BoxComponentMouseListener::mouseDrag(const juce::MouseEvent &) {
  // A drag keeps the hint following the pointer but, unlike a move, sends the box listeners
  // nothing.
  if (box.getSurface().getLocked() && tracksHint()) patcherview_track_tooltip_for_component(&box);
}

void BoxComponentMouseListener::mouseExit(const juce::MouseEvent &) {
  if (box.getSurface().getLocked() && tracksHint()) patcherview_stop_tooltip_tracking();
  tellBoxListeners("boxmouseleave");
}

}  // namespace qor_view
