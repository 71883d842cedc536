// The editing surface's presses, drags and releases: whether an event belongs
// to a box's object or starts an editing gesture (selection, rubber band,
// move, size, connection, cord edit, initial-window edge), and the drag
// auto-scroll.
#include <algorithm>
#include <cmath>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/msgstack.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox_interact.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "settings/preferences.h"

namespace qor_view {

namespace {

// Turns mouse events into editing gestures by recording at the press what was hit and reading that
// record during the drag and the release. Empty canvas events and box events have separate
// handlers that share this state, with positions converted to world coordinates for hits and to
// canvas coordinates for sizes. The box handlers return true when the event is to be left to the
// box's object and false when the surface has dealt with it. A cord being drawn takes precedence
// over other gestures and may outlive the press that began it. Transactions opened by a press or
// drag stay open until the release closes them, so the handlers depend on the order press, drag,
// release.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

bool any_key(const juce::ModifierKeys &m) {
  return m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown();
}

// Cords are made by clicks when the preference asks for it, shift inverting it.
bool segmented_for(const juce::ModifierKeys &m) {
  return (preferences_getchar("segpatchcords") != 0) != m.isShiftDown();
}

}  // namespace

// The flag lives on the view as an attribute. A press handed to a box's object sets it, drags then
// go to the object too, and the release clears it.
bool PatcherComponent::getUnlockedInteraction() const {
  return view && object_attr_getchar(view, gensym("unlockedinteraction")) != 0;
}

void PatcherComponent::deleteHoverSizingTool() {
  delete hoverSizingTool;
  hoverSizingTool = nullptr;
}

// A tool other than the current hover tool is left alone, so a late request about an old one
// cannot delete its successor.
void PatcherComponent::removeBoxSizingTool(BoxSizingComponent *tool) {
  if (tool && tool == hoverSizingTool) deleteHoverSizingTool();
}

bool PatcherComponent::canSizeOpenRect(const juce::MouseEvent &e, bool &width, bool &height, bool &device) {
  width = height = device = false;
  t_qor_int allowWidth = 1, allowHeight = 1;
  t_object *owner = view ? (t_object *)object_attr_getobj(view, gensym("owner")) : nullptr;
  // The owner may forbid sizing in either direction; without an owner or this method both stay
  // allowed. Forbidding height is what selects device mode, where the device's width and height
  // replace those of the window rectangle.
  if (owner && zgetfn(owner, gensym("cansizeopenrect")))
    object_method(owner, gensym("cansizeopenrect"), &allowWidth, &allowHeight);
  if (!allowHeight) device = true;
  t_rect r{0, 0, 0, 0};
  object_attr_getdouble_array(patcher, gensym("openrect"), 4, &r.x);
  if (device) {
    r.width = object_attr_getfloat(patcher, gensym("devicewidth"));
    r.height = object_attr_getfloat(patcher, gensym("deviceheight"));
  }
  const juce::Point<int> p = e.getEventRelativeTo(world).getPosition();
  double cx = 0, cy = 0;
  worldToCanvas(p.x, p.y, cx, cy);
  // Distances are taken from the canvas origin and the cast drops the fraction, so the edge can be
  // grabbed from less than 3 units away: with a width of 400, 402.9 gives 2 and passes, 403 gives
  // 3 and fails.
  const long dx = (long)(cx - r.width), dy = (long)(cy - r.height);
  // The right edge counts only as far down as the bottom edge plus 2, unless the height is below 1
  // and sets no limit. The bottom edge is bounded likewise by the width, so near the corner both
  // can be true.
  width = allowWidth && r.width > 0 && dx >= -2 && dx <= 2 && (r.height < 1 || cy < r.height + 2);
  height = allowHeight && !device && r.height != 0 && dy >= -2 && dy <= 2 && (r.width < 1 || cx < r.width + 2);
  return width || height;
}

void PatcherComponent::handleDragAutoScroll(const juce::MouseEvent &e) {
  if (!viewport) return;
  const juce::Point<int> p = e.getEventRelativeTo(viewport.get()).getPosition();
  const int vw = viewport->getMaximumVisibleWidth(), vh = viewport->getMaximumVisibleHeight();
  if (!(p.x < 1 || p.y < 1 || p.x >= vw || p.y >= vh)) return;
  // Asks JUCE to repeat the drag event every 50 ms, so scrolling goes on while the pointer is held
  // still outside the viewport.
  juce::Desktop::getInstance().beginDragAutoRepeat(50);
  // The step is a fifth of the distance past the edge: 50 pixels left of it gives -10, 60 past the
  // right gives 12. Less than 5 pixels rounds to no movement.
  auto step = [](int v, int extent) {
    const int over = v < 0 ? v : v >= extent ? v - extent : 0;
    return std::min(100, (int)(over * 0.2));
  };
  // Content smaller than the viewport would give a negative limit, and std::clamp needs its upper
  // bound not to be below its lower one.
  const int maxX = std::max(0, content->getWidth() - vw), maxY = std::max(0, content->getHeight() - vh);
  const int x = std::clamp(viewport->getViewPositionX() + step(p.x, vw), 0, maxX);
  const int y = std::clamp(viewport->getViewPositionY() + step(p.y, vh), 0, maxY);
  viewport->setViewPosition(x, y);
}

void PatcherComponent::repaintDragRect() {
  // The band is kept in world coordinates, so the world's position is added to get the content's;
  // the extra pixel covers the outline.
  if (!rubberBand.isEmpty()) content->repaint(rubberBand.expanded(1) + world->getPosition());
}

// ---- Empty canvas --------------------------------------------------------------------------

void PatcherComponent::mouseEnter(const juce::MouseEvent &) {
  // Applies when this surface is itself nested in a box of another patcher. The annotation shows
  // only if that outer patcher is locked, but leaving clears it in either state.
  if (BoxComponent *outer = findParentComponentOfClass<BoxComponent>())
    if (outer->getSurface().getLocked()) outer->showAnnotation();
}

void PatcherComponent::mouseExit(const juce::MouseEvent &) {
  if (BoxComponent *outer = findParentComponentOfClass<BoxComponent>()) outer->clearAnnotation();
}

void PatcherComponent::mouseDown(const juce::MouseEvent &ev) {
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  const juce::ModifierKeys m = e.mods;
  const juce::Point<int> p = e.getPosition();
  buttonDown = true;
  // JUCE expects a component to be showing before it takes the keyboard focus.
  if (isShowing()) grabKeyboardFocus();
  downPoint = lastPoint = p;
  downModifiers = m;  // the release asks whether this was a pop-up click
  rubberBand = {p.x, p.y, 0, 0};
  endEditBox();
  setCurrentUseBox(nullptr);
  if (getLocked()) {
    // The release goes by the lock state at the press, so a view locked or unlocked in between
    // still ends the gesture it began.
    lockedAtDown = true;
    return;
  }
  lockedAtDown = false;
  object_notify(view, gensym("startdrag"), nullptr);
  if (pendingCord) {
    if (m.isAltDown()) {
      const t_qor_int n = jpatchline_get_nummidpoints(pendingCord);
      // Alt-click takes back a segment, counted from the end that is being drawn: with 4
      // midpoints, index 2 for a cord begun at an outlet and index 1 for one begun at an inlet.
      // With fewer than 2 midpoints nothing is removed.
      if (n > 1) object_method_long(pendingCord, gensym("removesegment"), pendingFromOutlet ? n - 2 : 1, nullptr);
      return;
    }
    updatePendingLineEndpoint(p);
    // Hit 2 is an inlet and 3 an outlet. A click near one completes the cord; a click elsewhere
    // adds a bend there and the cord goes on.
    if ((nearHit == 2 || nearHit == 3) && getMouseNearBox()) finishPendingLine(e);
    else insertPendingLineEndpoint(p);
    return;
  }
  const bool keepSelection = m.isShiftDown() || m.isPopupMenu();
  if (!keepSelection) boxSelection.deselectAll();
  int segment = 0;
  // Cords are tested before the window edge, so a cord lying across the edge gets the click.
  if (PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment)) {
    handleClickOnPatchline(e, cord, segment);
    return;
  }
  bool width = false, height = false, device = false;
  if (canSizeOpenRect(e, width, height, device)) {
    openRectWidthEdge = width;
    openRectHeightEdge = height;
    deviceWidthMode = device;
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, &savedOpenRect.x);
    if (device) savedOpenRect.width = object_attr_getfloat(patcher, gensym("devicewidth"));
    t_jpatchercontroller *c = controller_of(patcher);
    // Opened before the attribute is saved, because the saved value goes into the topmost
    // transaction. It stays open until mouseUp, which makes the whole drag one undo step.
    jpatchercontroller_begintransaction_localized(
        c, gensym(device ? "Change Device Width" : "Change Initial Window Position"));
    transactionOpen = true;
    jpatchercontroller_savepatcherattr(c, jpatchercontroller_toptransaction(c),
                                       gensym(device ? "devicewidth" : "openrect"));
  } else if (!keepSelection) {
    lineSelection.deselectAll();
  }
  selectionChangedDuringPress = false;
}

void PatcherComponent::mouseDrag(const juce::MouseEvent &ev) {
  if (isCurrentlyBlockedByAnotherModalComponent() || getLocked()) return;
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  handleDragAutoScroll(e);
  const juce::Point<int> p = e.getPosition();
  if (p == lastPoint) return;
  if (pendingCord) {
    updatePendingLineEndpoint(p);
  } else if (draggedCord) {
    handleDragPatchline(e);
  } else if (draggedHandle) {
    handleDragConnection(e);
  } else if (openRectWidthEdge || openRectHeightEdge) {
    double x0, y0, x1, y1;
    worldToCanvas(downPoint.x, downPoint.y, x0, y0);
    worldToCanvas(p.x, p.y, x1, y1);
    t_rect r = savedOpenRect;
    // Worked out from the rectangle saved at the press plus the whole movement since, so steps do
    // not add up errors. A width of 400 dragged 60 units right becomes 460, and dragging far left
    // stops at 5.
    if (openRectWidthEdge) r.width = std::max(5.0, savedOpenRect.width + (x1 - x0));
    if (openRectHeightEdge) r.height = std::max(5.0, savedOpenRect.height + (y1 - y0));
    if (deviceWidthMode) object_attr_setfloat(patcher, gensym("devicewidth"), (float)r.width);
    else object_attr_setdouble_array(patcher, gensym("openrect"), 4, &r.x);
  } else {
    const juce::Rectangle<int> band = juce::Rectangle<int>::leftTopRightBottom(
        std::min(downPoint.x, p.x), std::min(downPoint.y, p.y), std::max(downPoint.x, p.x), std::max(downPoint.y, p.y));
    if (!rubberBandActive) {
      rubberBandActive = true;
      // On the first step of a band, old marks are wiped from boxes and cords and the current
      // selection is marked, so what was selected before the band remains known while the band
      // changes.
      for (BoxComponent *b : boxComponents) b->getProperties().remove(SelectableComponent::PROP_SELECTED_AT_DRAG_START);
      for (PatchlineComponent *l : lineComponents)
        l->getProperties().remove(SelectableComponent::PROP_SELECTED_AT_DRAG_START);
      for (auto *set : {&boxSelection, &lineSelection})
        for (int i = 0; i < set->getNumSelected(); i++)
          set->getSelectedItem(i)->getProperties().set(SelectableComponent::PROP_SELECTED_AT_DRAG_START, true);
    } else {
      // The old area is repainted before the band is replaced, or its outline would stay on screen
      // where the new band does not reach.
      repaintDragRect();
    }
    rubberBand = band;
    repaintDragRect();
    selectWithin(true, e.mods.isAltDown(), &rubberBand, e.mods.isShiftDown());
  }
  lastPoint = p;
}

void PatcherComponent::mouseUp(const juce::MouseEvent &ev) {
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  const juce::ModifierKeys m = e.mods;
  if (lockedAtDown) {
    buttonDown = false;
    if (m.isCommandDown()) object_method(view, gensym("updatecommand"), gensym("edit"));
    return;
  }
  const bool hadBand = rubberBandActive;
  rubberBandActive = false;
  if (pendingCord) {
    // A cord drawn by dragging is finished by the release, or dropped if command is held. A cord
    // made by clicks stays pending and falls through to the resets below, unless command drops it.
    if (!segmentedThisDrag || m.isCommandDown()) {
      if (m.isCommandDown()) abandonPendingLine();
      else finishPendingLine(e);
      buttonDown = false;
      return;
    }
  } else {
    if (transactionOpen) {
      jpatchercontroller_endtransaction(controller_of(patcher));
      // The palette needs a quick double click without modifiers or a band, and both clicks must
      // have hit empty canvas: previousDownHit rules out a first click that landed on a box.
      transactionOpen = false;
    } else if (!hadBand && !any_key(m) && downHit == 0 && previousDownHit == 0 && e.getNumberOfClicks() == 2 &&
               e.getLengthOfMousePress() < juce::MouseEvent::getDoubleClickTimeout()) {
      showObjectPalette(e);
    }
    if (hadBand && m.isCommandDown()) menu_scale();
  }
  previousDownHit = downHit;
  downHit = 0;
  downIndex = 0;
  clickedComponent = nullptr;
  const bool segmentDragged = draggedCord != nullptr;
  draggedCord = nullptr;
  draggedSegment = 0;
  editGestureActive = false;
  openRectWidthEdge = openRectHeightEdge = deviceWidthMode = false;
  repaintDragRect();
  object_notify(view, gensym("enddrag"), nullptr);
  // The bounds are updated once, after the drag of a segment has ended and draggedCord is cleared.
  if (segmentDragged) doUpdateBounds();
  buttonDown = false;
  if (downModifiers.isPopupMenu() || (m.isCommandDown() && !selectionChangedDuringPress)) return;
  int segment = 0;
  PatchlineComponent *cord = pendingCord ? nullptr : getPatchLineForMouseEvent(e, &segment);
  if (cord) {
    // Here 5 stands for a cord under the pointer and 0 for nothing near.
    updateMouseNearParameters(5, cord, segment);
    forEachListener([this](PatcherComponentListener *l) { l->mouseUpOverLine(this); });
  } else {
    updateMouseNearParameters(0, nullptr, 0);
  }
}

// ---- Boxes ---------------------------------------------------------------------------------

bool PatcherComponent::mouseDown(const juce::MouseEvent &ev, BoxComponent *box, int hit, long index, bool fromBox) {
  // The hit is 1 for the box's body, 2 for an inlet, 3 for an outlet and 4 for a sizing area; 0
  // means the caller has not decided and the test is made here.
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  const juce::ModifierKeys m = e.mods;
  // Ending a text edit can delete the box, so this pointer is checked after such calls before the
  // box is touched again.
  juce::Component::SafePointer<BoxComponent> self(box);
  buttonDown = true;
  lockedAtDown = getLocked();
  object_notify(view, gensym("startdrag"), nullptr);
  downPoint = e.getPosition();
  double cx = 0, cy = 0;
  worldToCanvas(downPoint.x, downPoint.y, cx, cy);
  const bool useBox = box == currentUseBox;
  // The object is offered the press in a locked view, with command held, or when the box is the
  // one in use and the hit is not an inlet or outlet. A pending cord or a sizing hit keeps the
  // press for editing.
  if (!pendingCord && hit != 4 && (lockedAtDown || m.isCommandDown() || (useBox && hit != 2 && hit != 3))) {
    if (jbox_get_ignoreclick(box->getObject())) return false;
    // Set before the hit test so the box is tested as if in use. If the object answers zero it is
    // cleared again and the press goes on as an edit; otherwise it stays set until the release.
    object_attr_setchar(view, gensym("unlockedinteraction"), 1);
    t_qor_int answer = 0, ignored = 0;
    jbox_hittest(box->getObject(), view, cx, cy, &answer, &ignored);
    if (answer) {
      endEditBox();
      if (self) setPressed(box, downPoint, m);
      return self != nullptr;
    }
    object_attr_setchar(view, gensym("unlockedinteraction"), 0);
  }
  if (hit != 4) endEditBox();
  if (!self) return false;
  setPressed(box, downPoint, m);
  auto finish = [&] {
    lastPoint = downPoint;
    return false;
  };
  if (hit == 0) {
    deleteHoverSizingTool();
    freeInspectorButtonIfSafe();
    if (!pendingCord) {
      t_qor_int h = 0, i = 0;
      jbox_hittest(box->getObject(), view, cx, cy, &h, &i);
      // With the cord layer hidden, inlets and outlets cannot start cords, so a hit on outlet 3
      // becomes a plain body hit with index 0.
      if (!cordLayer->isVisible() && (h == 2 || h == 3)) h = 1, i = 0;
      downHit = (int)h;
      downIndex = (long)i;
      int segment = 0;
      // A cord crossing the box's body takes the press, but inlets and outlets win over cords so
      // that connections can still be started there.
      if (downHit != 2 && downHit != 3)
        if (PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment)) {
          handleClickOnPatchline(e, cord, segment);
          return finish();
        }
    } else if (!m.isCommandDown() && !useBox) {
      updatePendingLineEndpoint(downPoint);
      if ((nearHit == 2 || nearHit == 3) && getMouseNearBox()) finishPendingLine(e);
      else insertPendingLineEndpoint(downPoint);
      return finish();
    } else {
      abandonPendingLine();
      return finish();
    }
  } else {
    downHit = hit;
    downIndex = index;
  }
  // A sizing press skipped the endEditBox call above, so a box can be sized while its text stays
  // open. An edit in another box ends here, and this box is then checked again.
  if (BoxComponent *editing = getCurrentEditBox()) {
    if (editing == box) {
      if (downHit != 4 && downHit != 3) {
        box = endEditBox();
        if (!box) return finish();
        self = box;
      }
    } else {
      endEditBox();
      if (!self) return false;
    }
  }
  updateMouseNearParameters(downHit, box, downIndex);
  downModifiers = m;
  optionDuplicated = false;
  switch (downHit) {
    case 0:
      return finish();
    case 2:
      if (m.isPopupMenu()) {
        // The menu may lead to this surface or the box being deleted, so both are checked before
        // members are used again.
        juce::Component::SafePointer<PatcherComponent> surface(this);
        box->showInletMenu(downIndex, m.isAltDown());
        if (!surface || !self) return false;
        return finish();
      }
      [[fallthrough]];
    case 3:
      boxSelection.deselectAll();
      lineSelection.deselectAll();
      // In click mode the cord starts at once. Otherwise it waits for the first movement, so that
      // a plain click on an inlet can still open its menu on release.
      segmentedThisDrag = segmented_for(m);
      if (segmentedThisDrag) startConnecting(box->getObject(), downIndex, downHit == 3);
      else connectOnDrag = true;
      return finish();
    default:
      clickedComponent = box;
      forEachListener([this](PatcherComponentListener *l) { l->mouseDownOverBox(this); });
      break;
  }
  const bool wasSelected = box->isSelected();
  // Pressing an unselected box makes it the sole selection, and unless the preference asks for
  // text on first click, it stops there. Pressing a box already selected keeps the others, so the
  // whole group can be dragged.
  if (!m.isShiftDown()) {
    if (!wasSelected) {
      boxSelection.deselectAll();
      lineSelection.deselectAll();
      boxSelection.addToSelection(box);
      if (!preferences_getchar(getPresentation() ? "selecttextonclick_presentation" : "selecttextonclick_patching"))
        return finish();
    }
    // Editing waits for the release, because until then the press may still turn into a move.
    if (!any_key(m) && fromBox) editOnMouseUp = true;
  } else if (!wasSelected) {
    boxSelection.addToSelection(box);
    // Tells the release that this press added the box, so the shift-click does not take it
    // straight out again.
    shiftAdded = true;
  }
  return finish();
}

bool PatcherComponent::mouseDrag(const juce::MouseEvent &ev, BoxComponent *box) {
  if (isCurrentlyBlockedByAnotherModalComponent()) return false;
  if (getUnlockedInteraction()) return true;
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  handleDragAutoScroll(e);
  const juce::Point<int> p = e.getPosition();
  if (p == lastPoint) return false;
  if (connectOnDrag) {
    connectOnDrag = false;
    startConnecting(box->getObject(), downIndex, downHit == 3);
  }
  if (pendingCord) {
    updatePendingLineEndpoint(p);
  } else if (draggedCord) {
    handleDragPatchline(e);
  } else {
    double x0, y0, x1, y1;
    worldToCanvas(downPoint.x, downPoint.y, x0, y0);
    worldToCanvas(p.x, p.y, x1, y1);
    const double dx = x1 - x0, dy = y1 - y0;
    // Sizing begins with the first movement. A box being edited is sized alone, otherwise the
    // whole selection is; offsets run from the press, not from the last step.
    if (downHit == 4) {
      if (!sizing) {
        if (BoxComponent *editing = getCurrentEditBox()) {
          t_atom a;
          atom_setobj(&a, editing->getObject());
          beginSizeBoxes(1, &a, true, downIndex);
        } else {
          beginSizeSelectedBoxes(true, downIndex);
        }
      }
      sizeBoxes(dx, dy);
    } else if (downHit == 1) {
      if (downModifiers.isAltDown() && !optionDuplicated) {
        // The pointer must travel 4 pixels before copies are made, so a shaky alt-click still
        // counts as a click and opens help on release.
        if (e.getDistanceFromDragStart() < 4) return false;
        optionDuplicated = true;
        t_jpatchercontroller *c = controller_of(patcher);
        if (!transactionOpen) {
          jpatchercontroller_begintransaction_command(c, gensym("dup"));
          transactionOpen = true;
        }
        const t_qor_int offset = jpatchercontroller_disableoffset(c, 1);
        // Clearing the span keeps menu_dup from repeating an earlier displacement, so the drag
        // alone places the copies. menu_dup leaves the offset setting at 0, hence the restore of
        // the saved value afterwards.
        lastDuplicateSpan.width = lastDuplicateSpan.height = 0;
        menu_dup();
        jpatchercontroller_disableoffset(c, offset);
      }
      if (!moving) beginMoveSelectedBoxes(true);
      moveBoxes(dx, dy);
    }
  }
  lastPoint = p;
  // Paints at once, so the boxes or cord keep up with the pointer instead of waiting for the next
  // repaint.
  if (auto *peer = getPeer()) peer->performAnyPendingRepaintsNow();
  return false;
}

bool PatcherComponent::mouseUp(const juce::MouseEvent &ev, BoxComponent *box) {
  if (pressed == box) pressed = nullptr;
  // The object had this press, so just the flag and button state are reset; no gesture was begun
  // that needs ending.
  if (getUnlockedInteraction()) {
    object_attr_setchar(view, gensym("unlockedinteraction"), 0);
    buttonDown = false;
    return true;
  }
  const juce::MouseEvent e = ev.getEventRelativeTo(world);
  const juce::ModifierKeys m = e.mods;
  // Noted now because finishing the cord below can clear pendingCord, and listeners are not told
  // of a release that belonged to a cord.
  const bool wasPending = pendingCord != nullptr;
  juce::Component::SafePointer<PatcherComponent> surface(this);
  if (pendingCord) {
    if (!segmentedThisDrag) finishPendingLine(e);
  } else if (clickedComponent == box && downHit == 1 && !moving && !sizing && !optionDuplicated && !getLocked()) {
    // A click without a drag: shift removes a box that was selected before the press, alt opens
    // help, and a plain click reduces the selection to this box or starts its edit.
    if (m.isShiftDown()) {
      if (!shiftAdded) boxSelection.deselect(box);
    } else if (m.isAltDown()) {
      box->help();
    } else if (!downModifiers.isPopupMenu()) {
      boxSelection.deselectAll();
      lineSelection.deselectAll();
      if (editOnMouseUp && !g_msg_debug_intraceloop) {
        editOnMouseUp = false;
        // If the box cannot be edited it is selected instead, since the selection was emptied just
        // above.
        if (!box->beginEdit(nullptr)) boxSelection.addToSelection(box);
      } else {
        boxSelection.addToSelection(box);
      }
    }
  } else if (downHit == 2 && !e.mouseWasDraggedSinceMouseDown() && !downModifiers.isPopupMenu()) {
    box->showInletMenu(downIndex, m.isAltDown());
    if (!surface) return false;
  }
  previousDownHit = downHit;
  downHit = 0;
  downIndex = 0;
  clickedComponent = nullptr;
  rubberBandActive = editOnMouseUp = optionDuplicated = shiftAdded = connectOnDrag = false;
  const bool segmentDragged = draggedCord != nullptr;
  draggedCord = nullptr;
  draggedSegment = 0;
  editGestureActive = false;
  if (transactionOpen) {
    jpatchercontroller_endtransaction(controller_of(patcher));
    transactionOpen = false;
  }
  if (sizing) endSizeBoxes();
  if (moving) endMoveBoxes();
  if (!wasPending) forEachListener([this](PatcherComponentListener *l) { l->mouseUpOverBox(this); });
  if (segmentDragged) doUpdateBounds();
  object_notify(view, gensym("enddrag"), nullptr);
  buttonDown = false;
  return false;
}

bool PatcherComponent::mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *box) {
  // True leaves the double click to the box's object: in a locked view, with command held, or for
  // the box in use.
  return getLocked() || e.mods.isCommandDown() || box == currentUseBox;
}

bool PatcherComponent::mouseWheelMove(const juce::MouseEvent &, float, float, BoxComponent *) { return getLocked(); }

}  // namespace qor_view
