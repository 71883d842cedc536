// Presses on cords: select, toggle, remove a corner, drag a segment; and the
// deleter that a locked view with editable cords offers on a cord.
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchline_deleter.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

// Turns a press on a cord into a selection change, a removed segment or the start of a segment
// drag, and lets a locked view delete cords through a small button. handleClickOnPatchline records
// draggedCord and draggedSegment and opens the transaction; handleDragPatchline then moves that
// segment by the distance from lastPoint. The deleter reports back to its owner, which destroys it
// and, on a mouse release, the cord's object too.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

}  // namespace

void PatcherComponent::handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *cord, int segment) {
  if (!cord) return;
  downHit = 5;
  downModifiers = e.mods;
  clickedComponent = cord;
  forEachListener([this](PatcherComponentListener *l) { l->mouseDownOverLine(this); });
  t_object *object = cord->getObject();
  // Command removes by an index one lower, so segment 1 passes 0, and returns before the selection
  // changes.
  if (e.mods.isCommandDown() && segment >= 1) {
    jpatchercontroller_removesegment(controller_of(patcher), object, segment - 1);
    return;
  }
  const bool wasSelected = cord->isSelected();
  const bool popup = e.mods.isRightButtonDown();
  if (e.mods.isShiftDown()) {
    if (wasSelected)
      lineSelection.deselect(cord);
    else
      lineSelection.addToSelection(cord);
    return;
  }
  // A right press on a selected cord keeps the whole selection, so a popup can apply to all of it.
  if (!(wasSelected && popup)) {
    lineSelection.deselectAll();
    boxSelection.deselectAll();
  }
  lineSelection.addToSelection(cord);
  // Only segments between two midpoints can be dragged: with a midpoint count of 3 that means 1
  // and 2. The outer ones are tied to ports.
  if (popup || segment < 1 || segment >= jpatchline_get_nummidpoints(object)) return;
  draggedCord = cord;
  draggedSegment = segment;
  if (!transactionOpen) {
    jpatchercontroller_begintransaction_localized(controller_of(patcher), gensym("movesegment"));
    transactionOpen = true;
  }
  firstSegmentMove = true;
}

void PatcherComponent::handleDragPatchline(const juce::MouseEvent &e) {
  if (!draggedCord) return;
  editGestureActive = true;
  const juce::Point<int> p = e.getEventRelativeTo(world).getPosition();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Both points are converted, so the offset is in canvas units. Each call moves only by the
  // latest step: from 100 to 104 to 107 gives 4, then 3.
  worldToCanvas(lastPoint.x, lastPoint.y, x0, y0);
  worldToCanvas(p.x, p.y, x1, y1);
  jpatchercontroller_movesegment(controller_of(patcher), draggedCord->getObject(), firstSegmentMove ? 1 : 0,
                                 draggedSegment, x1 - x0, y1 - y0);
  firstSegmentMove = false;
  lastPoint = p;
}

void PatcherComponent::lockedLineEditMouseMove(const juce::MouseEvent &e) {
  int segment = 0;
  PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment);
  if (!cord) return;
  const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
  // Centred on the mouse: at 100, 50 the bounds run from 92, 42 to 108, 58, so the deleter gets
  // the next press or exit itself.
  auto *d = new PatchlineDeleterComponent(*this, cord, p.x - 8, p.y - 8);
  addAndMakeVisible(d);
  d->setBounds(p.x - 8, p.y - 8, 16, 16);
  d->toFront(false);
}

// The deleter calls this on itself, so its handlers must touch no member afterwards. With a null
// cord only the deleter goes.
void PatcherComponent::makeDeleterDisappear(PatchlineDeleterComponent *deleter, PatchlineComponent *cord) {
  t_object *object = cord ? cord->getObject() : nullptr;
  delete deleter;
  if (object) object_free(object);
}

PatchlineDeleterComponent::PatchlineDeleterComponent(PatcherComponent &o, PatchlineComponent *c, long px, long py)
    : ZoomableComponent(o.getZoomController()), owner(o), cord(c), x(px), y(py) {
  shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
  setComponentEffect(&shadow);
}

// The shadow is a member and is destroyed before the base class, which must not be left pointing
// at it.
PatchlineDeleterComponent::~PatchlineDeleterComponent() { setComponentEffect(nullptr); }

void PatchlineDeleterComponent::getBoundsCanvasRelative(double &bx, double &by, double &w, double &h) {
  bx = (double)x;
  by = (double)y;
  w = h = (double)kSize;
}

juce::Colour PatchlineDeleterComponent::bodyColour() const {
  const juce::Colour red = juce::Colours::red.withAlpha(0.85f);
  return pressed ? red.darker(0.25f) : red;
}

void PatchlineDeleterComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  const float s = (float)kSize;
  g.setColour(bodyColour());
  g.fillEllipse(0, 0, s, s);
  g.setColour(juce::Colours::white);
  g.drawLine(4, 4, s - 4, s - 4);
  g.drawLine(4, s - 4, s - 4, 4);
}

void PatchlineDeleterComponent::mouseDown(const juce::MouseEvent &) {
  pressed = true;
  repaint();
}

// If the cord's component has vanished in the meantime, getComponent() gives null and no object is
// freed.
void PatchlineDeleterComponent::mouseUp(const juce::MouseEvent &) { owner.makeDeleterDisappear(this, cord.getComponent()); }
void PatchlineDeleterComponent::mouseExit(const juce::MouseEvent &) { owner.makeDeleterDisappear(this, nullptr); }

}  // namespace qor_view
