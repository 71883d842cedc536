// What the mouse is over on the editing surface (the near state), the cord
// under a point, and the hover moves that keep the near state current.
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/attr_typed.h"
#include "patcher/jbox_interact.h"
#include "patcher/accessors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchline_handle.h"
#include "settings/preferences.h"
#include "patcherview/circlemenu.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

using Notice = void (PatcherComponentListener::*)(PatcherComponent *);

// Keeps the near state (a hit code, a component and an index) for what the mouse is over, and
// tells the listeners when it changes. The mouse moves of the surface and of a box find a cord or
// a part of a box and pass it to updateMouseNearParameters, which sends the leave notice before
// the enter notice. Moves over a box also look after its hover tools. While a new cord is pending,
// moves only update its endpoint.
Notice leave_notice(int hit) {
  switch (hit) {
    case 1: return &PatcherComponentListener::mouseExitBox;
    case 2: return &PatcherComponentListener::mouseExitInletArea;
    case 3: return &PatcherComponentListener::mouseExitOutletArea;
    case 5: return &PatcherComponentListener::mouseExitLine;
    case 6: return &PatcherComponentListener::mouseExitLineLocked;
    default: return nullptr;
  }
}

// Must cover the same codes as leave_notice, or listeners would get an enter without its exit. The
// codes are 1 for a box, 2 and 3 for its inlet and outlet areas, 5 for a cord and 6 for a cord in
// a locked patcher; others, such as 0, send nothing.
Notice enter_notice(int hit) {
  switch (hit) {
    case 1: return &PatcherComponentListener::mouseEnterBox;
    case 2: return &PatcherComponentListener::mouseEnterInletArea;
    case 3: return &PatcherComponentListener::mouseEnterOutletArea;
    case 5: return &PatcherComponentListener::mouseEnterLine;
    case 6: return &PatcherComponentListener::mouseEnterLineLocked;
    default: return nullptr;
  }
}

}  // namespace

// An unchanged state returns at once, so moving about on one spot sends nothing. A new index alone
// counts as a change: going from inlet 0 to inlet 1 of a box sends mouseExitInletArea, then
// mouseEnterInletArea. The leave notice goes out before the fields change, so listeners can still
// ask what is being left.
void PatcherComponent::updateMouseNearParameters(int hit, juce::Component *component, long index) {
  if (hit == nearHit && component == nearComponent && index == nearIndex) return;
  if (Notice leave = leave_notice(nearHit)) forEachListener([this, leave](PatcherComponentListener *l) { (l->*leave)(this); });
  nearHit = hit;
  nearComponent = component;
  nearIndex = index;
  if (Notice enter = enter_notice(hit)) forEachListener([this, enter](PatcherComponentListener *l) { (l->*enter)(this); });
  if (hit == 1)
    if (BoxComponent *b = getMouseNearBox()) b->showAnnotation();
}

BoxComponent *PatcherComponent::getMouseNearBox() const { return dynamic_cast<BoxComponent *>(nearComponent); }
PatchlineComponent *PatcherComponent::getMouseNearLine() const {
  return dynamic_cast<PatchlineComponent *>(nearComponent);
}

// Finds the visible cord under the mouse. A handle being dragged answers with its own cord and
// segment 0, wherever the mouse is. Selected cords are tried before the others, so a selected cord
// wins where several cross.
PatchlineComponent *PatcherComponent::getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment) {
  if (draggedHandle) {
    if (segment) *segment = 0;
    return draggedHandle->getCord();
  }
  if (!cordLayer->isVisible()) return nullptr;
  auto hits = [&](PatchlineComponent *c) {
    if (!c->isVisible()) return false;
    const juce::Point<int> p = e.getEventRelativeTo(c).getPosition();
    return c->hitTest(p.x, p.y, segment);
  };
  for (int i = 0; i < lineSelection.getNumSelected(); i++)
    if (auto *c = dynamic_cast<PatchlineComponent *>(lineSelection.getSelectedItem(i)))
      if (hits(c)) return c;
  for (PatchlineComponent *c : lineComponents)
    if (hits(c)) return c;
  return nullptr;
}

// The circular menu, or with "buttonfirst" the inspector button, over the
// button area of a box that holds an object, while at most one box is selected.
void PatcherComponent::updateHoverTools(BoxComponent *box, int hit, const juce::ModifierKeys &m, double cx, double cy) {
  t_object *b = box->getObject();
  // In presentation only a newobj box that is being edited qualifies, and holding command, shift
  // or alt turns the tools off.
  const bool wanted =
      (jbox_get_object(b) || jbox_get_dragtarget(b, 0)) &&
      (!getPresentation() || (object_classname(b) == gensym("newobj") && currentEditBox == box)) && hit == 1 &&
      !m.isCommandDown() && !m.isShiftDown() && !m.isAltDown() &&
      CircleMenuComponent::isPointOverButton(*box, cx, cy) && boxSelection.getNumSelected() <= 1;
  if (!wanted) {
    if (inspectorButton || circleMenu) freeInspectorButtonIfSafe();
    return;
  }
  if (!preferences_getlong("buttonfirst")) {
    if (!circleMenu) showCircleMenuFor(box);
  } else if (!inspectorButton) {
    // The two tools exclude each other, so the circular menu goes before the button comes.
    delete circleMenu.getComponent();
    showInspectorButtonFor(box);
  }
}

void PatcherComponent::mouseMove(const juce::MouseEvent &ev) {
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  lastPoint = e.getPosition();
  freeInspectorButtonIfSafe();
  deleteHoverSizingTool();
  if (pendingCord) {
    updatePendingLineEndpoint(lastPoint);
    return;
  }
  int segment = 0;
  if (PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment)) {
    // The segment serves as index, so passing to another segment of the same cord counts as a
    // change of the near state.
    updateMouseNearParameters(getLocked() ? 6 : 5, cord, segment);
    if (!getLocked()) forEachListener([this](PatcherComponentListener *l) { l->mouseMoveOverLine(this); });
    else if (getLockedLineEdit()) lockedLineEditMouseMove(e);
    return;
  }
  updateMouseNearParameters(0, nullptr, 0);
  if (getLocked()) return;
  bool width = false, height = false, device = false;
  // Both edges together give the corner cursor. A locked patcher has returned above and keeps the
  // cursor it has.
  canSizeOpenRect(e, width, height, device);
  content->setMouseCursor(width && height ? juce::MouseCursor::BottomRightCornerResizeCursor
                          : width         ? juce::MouseCursor::RightEdgeResizeCursor
                          : height        ? juce::MouseCursor::BottomEdgeResizeCursor
                                          : juce::MouseCursor::NormalCursor);
}

bool PatcherComponent::mouseMove(const juce::MouseEvent &ev, BoxComponent *box) {
  if (getLocked()) {
    // The surface's own move sets 6 for a cord in a locked patcher. Once the mouse is on a box
    // that state ends here, which sends mouseExitLineLocked.
    if (nearHit == 6) updateMouseNearParameters(0, nullptr, 0);
    return true;
  }
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  const juce::Point<int> p = e.getPosition();
  if (pendingCord) {
    updatePendingLineEndpoint(p);
    return false;
  }
  double cx = 0, cy = 0;
  worldToCanvas(p.x, p.y, cx, cy);
  t_qor_int hit = 0, index = 0;
  jbox_hittest(box->getObject(), view, cx, cy, &hit, &index);
  int segment = 0;
  // A cord lying over the box wins over hits 0 and 1, but an inlet or outlet area, 2 or 3, keeps
  // the mouse for the box.
  if (hit <= 1)
    if (PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment)) {
      updateMouseNearParameters(5, cord, 0);
      return false;
    }
  updateMouseNearParameters((int)hit, box, (long)index);
  if (hit == 1) forEachListener([this](PatcherComponentListener *l) { l->mouseMoveOverBox(this); });
  // Showing or removing hover tools may take the box component with it, so its survival is checked
  // before box is used again.
  juce::Component::SafePointer<BoxComponent> self(box);
  updateHoverTools(box, (int)hit, e.mods, cx, cy);
  if (!self) return false;
  if (!getPresentation()) {
    t_object *b = box->getObject();
    // Mode 0 means the box cannot be sized and gets no tool. Boxes that grow in y or in both
    // directions use 4, the others 3.
    const long mode = jbox_get_nogrow(b) ? 0 : (jbox_get_growy(b) || jbox_get_growboth(b)) ? 4 : 3;
    const juce::ModifierKeys m = e.mods;
    t_pt at{cx, cy};
    if (mode && hit == 1 && !m.isCommandDown() && !m.isShiftDown() && !m.isAltDown() &&
        BoxSizingComponent::isPointOverBox(box, mode, &at)) {
      if (!hoverSizingTool) {
        hoverSizingTool = new BoxSizingComponent(*this, box, mode, true);
        if (juce::Component *layer = box->getParentComponent()) {
          // The tool goes in directly above its box and is shown only after its bounds are set.
          layer->addChildComponent(hoverSizingTool, layer->getIndexOfChildComponent(box) + 1);
          hoverSizingTool->updateComponentBounds();
          hoverSizingTool->setVisible(true);
        }
      }
    } else {
      deleteHoverSizingTool();
    }
  }
  return false;
}

// Notifies the listeners without touching the near state, which the next move over the box sets.
bool PatcherComponent::mouseEnter(const juce::MouseEvent &, BoxComponent *) {
  if (getLocked()) return true;
  forEachListener([this](PatcherComponentListener *l) { l->mouseEnterBox(this); });
  return false;
}

// Clearing the near state sends the leave notice for whatever was near. The result is true in a
// locked patcher or when the view has unlockedinteraction on; otherwise the cursor goes back to
// normal and the result is false.
bool PatcherComponent::mouseExit(const juce::MouseEvent &, BoxComponent *box) {
  updateMouseNearParameters(0, nullptr, 0);
  const bool unlockedInteraction = view && object_attr_getchar(view, gensym("unlockedinteraction"));
  if (!unlockedInteraction && !getLocked()) {
    box->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
  }
  return true;
}

}  // namespace qor_view
