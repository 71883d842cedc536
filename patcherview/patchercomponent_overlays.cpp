// The surface's listeners, current boxes, focused box and overlays.
#include <algorithm>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcher/jbox_interact.h"
#include "patcherview/circlemenu.h"

namespace qor_view {

// Keeps the surface's listener list, answers which boxes are current or focused, and owns the
// transient components that float over the patcher. The target, tinge, inspector button and circle
// menu are children of editingOverlayLayer, each placed by updateComponentBounds once it has been
// added. The inspector button and the circle menu exclude each other: showing one deletes the
// other. A null listener or one already in the list is not added.
void PatcherComponent::addPatcherComponentListener(PatcherComponentListener *l) {
  if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
}

void PatcherComponent::removePatcherComponentListener(PatcherComponentListener *l) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

// Focus may sit on the box itself or on something nested in it, such as a text editor, so the
// search climbs to the nearest enclosing box.
BoxComponent *PatcherComponent::getFocusedChildBoxComponent() const {
  juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
  if (!focused) return nullptr;
  auto *b = dynamic_cast<BoxComponent *>(focused);
  if (!b) b = focused->findParentComponentOfClass<BoxComponent>();
  // A box of a view inside one of this surface's boxes belongs to that view.
  return b && &b->getSurface() == this ? b : nullptr;
}

long PatcherComponent::getCurrentBoxes(long *count, t_atom **atoms) const {
  std::vector<t_object *> objects;
  for (BoxComponent *b : currentBoxes) objects.push_back(b->getObject());
  return fillObjectAtoms(objects, count, atoms, 0, 0);
}

// Repaints only on a real change, so repeated calls during a drag cost nothing.
bool PatcherComponent::setDragAndDropActive(bool active) {
  if (active != dropTargetActive) {
    dropTargetActive = active;
    repaint();
  }
  return dropTargetActive;
}

void PatcherComponent::setPatcherDisabled(bool disabled) {
  // The old screen goes first, so disabling twice leaves one fresh screen rather than two.
  disableScreen.reset();
  if (!disabled) return;
  disableScreen = std::make_unique<PatcherComponentDisableScreen>(*this);
  addAndMakeVisible(disableScreen.get());
}

void PatcherComponent::showTarget(int x, int y) {
  // Only one target is tracked at a time, so the previous one must go before its pointer is
  // overwritten.
  hideTarget();
  auto *t = new PaletteTargetComponent(*this, x, y);
  editingOverlayLayer->addAndMakeVisible(t);
  t->updateComponentBounds();
  target = t;
}

void PatcherComponent::hideTarget() { delete target.getComponent(); }

TingeComponent *PatcherComponent::tinge(const t_rect &rect, bool scroll, bool animate, bool hold) {
  // Scrolling happens only when both scroll bars are showing.
  if (scroll && viewport->isVerticalScrollBarShown() && viewport->isHorizontalScrollBarShown())
    scrollViewportToShow(rect, animate);
  // A held tinge is not stored in currentTinge and gets no timer, so it outlives later tinges and
  // the caller must end it through the returned pointer. The others replace one another and have
  // their timer started at 1000 ms.
  if (!hold) delete currentTinge;
  auto *t = new TingeComponent(*this, rect);
  editingOverlayLayer->addAndMakeVisible(t);
  t->updateComponentBounds();
  if (!hold) {
    t->startTimer(1000);
    currentTinge = t;
  }
  return t;
}

void PatcherComponent::fadeTinge(TingeComponent *t) {
  if (t) t->startFade();
}

void PatcherComponent::showInspectorButtonFor(BoxComponent *box) {
  // A button already up stays where it is, even when the call names another box.
  if (!box || inspectorButton) return;
  delete circleMenu.getComponent();
  auto *b = new InspectorButtonComponent(*this, *box);
  editingOverlayLayer->addAndMakeVisible(b);
  b->updateComponentBounds();
  inspectorButton = b;
}

// Hover states follow the new menu unless a drag is under way.
void PatcherComponent::showCircleMenuFor(BoxComponent *box) {
  if (!box) return;
  delete circleMenu.getComponent();
  auto *m = new CircleMenuComponent(*box, *this, jbox_wonderwheel_barname(box->getObject()));
  circleMenu = m;
  editingOverlayLayer->addAndMakeVisible(m);
  m->updateComponentBounds();
  delete inspectorButton.getComponent();
  juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
  // The fake move makes JUCE work out again what lies under the pointer, since the menu appeared
  // without the mouse moving.
  if (!mouse.isDragging()) mouse.triggerFakeMove();
}

CircleMenuComponent *PatcherComponent::getCircleMenu() const { return circleMenu.getComponent(); }

void PatcherComponent::freeInspectorButtonIfSafe() {
  delete inspectorButton.getComponent();
  // The button always goes, but the menu stays while canDelete refuses.
  if (circleMenu && circleMenu->canDelete()) delete circleMenu.getComponent();
}

void PatcherComponent::lookAndFeelChanged() {
  if (view) object_method(view, gensym("updatelookandfeel"));
}

}  // namespace qor_view
