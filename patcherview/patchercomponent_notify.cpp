// The surface's handlers of box, cord, patcher and view notices.
#include <algorithm>
#include <cstring>

#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/circlemenu.h"

namespace qor_view {

namespace {
// Keeps the components on the surface in step with the boxes and cords of the patcher. boxnotify
// and linenotify pick a handler by the name of the notice; "newobject" creates a component and
// "free" takes it down. Each component is entered both in a table keyed by its object and in a
// vector, and the other handlers find it through the table, so creation has to come first.
// updateVisibilityOfContent goes over both vectors and applies the locked and presentation states
// to the whole surface at once.
bool is(t_symbol *s, const char *name) { return s && std::strcmp(s->s_name, name) == 0; }
}  // namespace

// Creation and release come before the lookup because they manage the component themselves. The
// rectangle, background, hidden and outline notices are also acted on without a component; those
// after the null test need one.
void PatcherComponent::boxnotify(t_symbol *n, t_object *box) {
  if (is(n, "newobject")) return boxnotify_newobject(box);
  if (is(n, "free")) return boxnotify_free(box);
  BoxComponent *c = boxComponentFromBox(box);
  if (is(n, "patching_rect") || is(n, "presentation_rect") || is(n, "background")) {
    if (c) {
      if (is(n, "patching_rect")) c->notify_rect();
      else if (is(n, "presentation_rect")) c->notify_presentation_rect();
      else boxnotify_zorder(box);
    }
    return scheduleBoundsUpdate();
  }
  if (is(n, "hidden")) return boxnotify_hidden(box);
  if (is(n, "outline")) return jbox_redraw((t_jbox *)box);
  if (!c) return;
  if (is(n, "zorder")) boxnotify_zorder(box);
  else if (is(n, "canhilite")) boxnotify_canhilite(box);
  else if (is(n, "ignoreclick")) boxnotify_ignoreclick(box);
  else if (is(n, "presentation")) boxnotify_presentation(box);
  else if (is(n, "redraw")) c->repaintCanvasInset(0);
  else if (is(n, "redrawcontents")) {
    // The border thickness serves as the inset, so the repaint leaves out the border, whereas
    // "redraw" passes 0 and covers the box up to its edge.
    t_jboxdrawparams p{};
    jbox_getdrawparams((t_jbox *)box, view, &p);
    c->repaintCanvasInset(p.d_borderthickness);
  } else if (is(n, "color")) c->repaint();
  else if (is(n, "annotation")) {
    c->invalidateFrame();
    c->repaint();
  } else if (is(n, "inletoutlet")) c->invalidateFrame();
  else if (is(n, "grabfocus")) {
    juce::Component *target = c->getContainedComponent() ? c->getContainedComponent() : c;
    // The test includes child components, so focus already inside the target, such as in a text
    // editor, is not pulled away from it.
    if (!target->hasKeyboardFocus(true)) target->grabKeyboardFocus();
  } else if (is(n, "showcaption")) boxnotify_showcaption(box);
  else if (is(n, "hidecaption")) BoxComponent::hideCaption();
  else if (is(n, "useimagebuffer")) c->updateImageBuffer();
  else if (is(n, "opaque")) c->setOpaque(object_attr_getlong(box, n) != 0);
  else if (is(n, "textmargins")) c->notify_textmargins();
  else if (is(n, "editonclick")) c->notify_editonclick();
  else if (is(n, "textchanged")) c->notify_textchanged();
  else if (is(n, "textcolor") || is(n, "readonly") || is(n, "wordwrap") || is(n, "useellipsis") ||
           is(n, "autoscroll") || is(n, "wantsreturn") || is(n, "wantstab"))
    c->notify_textsettings();
}

void PatcherComponent::boxnotify_newobject(t_object *box) {
  // A second notice for the same box would otherwise create a second component and overwrite the
  // first in the table.
  if (!box || boxComponentFromBox(box)) return;
  // The surface is repainted as a whole when it goes from empty to its first box; boxnotify_free
  // does the same when the last one goes.
  if (boxComponents.empty()) repaint();
  boxSelection.deselectAll();
  lineSelection.deselectAll();
  auto *c = new BoxComponent(*this, box);
  // Has to be entered before the handlers below are called, since they look the component up by
  // its box and do nothing if it is not found.
  boxTable[box] = c;
  boxComponents.push_back(c);
  boxnotify_canhilite(box);
  boxnotify_zorder(box);
  scheduleBoundsUpdate();
  boxnotify_ignoreclick(box);
  boxnotify_hidden(box);
  boxnotify_presentation(box);
  // Comes after the layer, the visibility and the presentation state have been set.
  c->updateComponentBounds();
  // The message is sent only to boxes that have such a method.
  if (view && zgetfn(box, gensym("newpatcherview"))) object_method(box, gensym("newpatcherview"), view);
  scheduleBoundsUpdate();
}

// Removes the references to the component held by the surface before deleting it. The order
// matters: the press is finished while the component still exists, and the deletion comes last.
void PatcherComponent::boxnotify_free(t_object *box) {
  BoxComponent *c = boxComponentFromBox(box);
  if (c) {
    // Takes the box out of a running move or size gesture, whose next step would otherwise use the
    // deleted component.
    currentBoxes.erase(std::remove(currentBoxes.begin(), currentBoxes.end(), c), currentBoxes.end());
    if ((inspectorButton && &inspectorButton->getBoxComponent() == c) ||
        (circleMenu && &circleMenu->getBoxComponent() == c))
      freeInspectorButtonIfSafe();
    // A box can go away while the mouse is down on it. A release is then made up at the point of
    // the press, with the modifiers of the press and not marked as a drag, so that mouseUp can
    // finish the press.
    if (c == pressed) {
      // getMouseSource can return null, in which case the main mouse source takes its place.
      auto *source = juce::Desktop::getInstance().getMouseSource(0);
      juce::MouseEvent e(source ? *source : juce::Desktop::getInstance().getMainMouseSource(), pressAt.toFloat(),
                         pressMods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, world, world, juce::Time::getCurrentTime(),
                         pressAt.toFloat(), juce::Time::getCurrentTime(), 1, false);
      mouseUp(e, c);
    }
    if (hoverSizingTool && hoverSizingTool->getBox() == c) deleteHoverSizingTool();
    if (c == clickedComponent) clickedComponent = nullptr;
    if (c == currentUseBox) currentUseBox = nullptr;
    if (c == nearComponent) updateMouseNearParameters(0, nullptr, 0);
    fadeOut(c);
    boxSelection.deselect(c);
    // Relies on the component being in the vector, as erasing end() is undefined.
    // boxnotify_newobject adds to the table and the vector together, and they are reduced together
    // here.
    boxComponents.erase(std::find(boxComponents.begin(), boxComponents.end(), c));
    boxTable.erase(box);
    delete c;
  }
  scheduleBoundsUpdate();
  if (boxComponents.empty()) repaint();
}

void PatcherComponent::boxnotify_zorder(t_object *box) {
  BoxComponent *c = boxComponentFromBox(box);
  if (!c) return;
  // In the order A foreground, B background, C foreground, the loop for A passes over B and stops
  // at C, so A is put behind C. If no box of the same layer follows, target ends up null and the
  // box goes to the front of its layer.
  bool hidden = jbox_hiddenforview((t_jbox *)box, view) != 0, bg = jbox_get_background(box) != 0;
  // The box stays behind the first following box of its own layer: boxes of
  // the other layer may lie between them in the box order.
  t_object *target = jbox_get_nextobject(box);
  while (target && (jbox_get_background(target) != 0) != bg) target = jbox_get_nextobject(target);
  BoxComponent *behind = target ? boxComponentFromBox(target) : nullptr;
  PatcherLayerComponent *layer = bg ? backgroundLayer : foregroundLayer;
  if (c->getParentComponent() != layer) {
    // Adding to the new layer also takes the component out of its old one, and leaves its
    // visibility as it was.
    layer->addChildComponent(c);
    if (!layer->isVisible()) boxSelection.deselect(c);
  }
  // toBehind needs a sibling. The following box may have no component yet, or may still be in the
  // other layer, and then this one goes to the front, without taking the keyboard focus.
  if (behind && behind->getParentComponent() == layer) c->toBehind(behind);
  else c->toFront(false);
  // Shows a box but does not hide one; hiding is left to boxnotify_hidden.
  if (!hidden) c->setVisible(true);
}

void PatcherComponent::boxnotify_hidden(t_object *box) {
  if (BoxComponent *c = boxComponentFromBox(box)) {
    bool visible = !jbox_hiddenforview((t_jbox *)box, view);
    c->setVisible(visible);
    if (visible) c->repaint();
  }
  scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_presentation(t_object *box) {
  if (BoxComponent *c = boxComponentFromBox(box)) {
    c->notify_presentation();
    // A box that the presentation state has made invisible must not stay in the selection, where
    // commands would still act on it.
    if (!c->isVisible()) boxSelection.deselect(c);
  }
}

void PatcherComponent::boxnotify_canhilite(t_object *box) {
  if (BoxComponent *c = boxComponentFromBox(box)) c->notify_canhilite(getLocked());
}

void PatcherComponent::boxnotify_ignoreclick(t_object *box) {
  BoxComponent *c = boxComponentFromBox(box);
  // Clicks are ignored only while the patcher is locked; unlocked, the box has to stay clickable
  // for editing. updateVisibilityOfContent applies the same rule when the state changes.
  if (!c || !getLocked()) return;
  bool takes = !jbox_get_ignoreclick(box);
  c->setInterceptsMouseClicks(takes, takes);
}

// The caption text is zeroed and its size passed, so a box that fills
// nothing shows no caption.
void PatcherComponent::boxnotify_showcaption(t_object *box) {
  BoxComponent *c = boxComponentFromBox(box);
  if (!c) return;
  char text[128] = {0};
  long x = 0, y = 0, w = 0, h = 0, size = (long)sizeof text;
  object_method(box, gensym("getcaptioninfo"), text, size, &x, &y, &w, &h);
  // Ends the text even if the box has filled the full 128 bytes, since it is read as a C string
  // from here on.
  text[sizeof text - 1] = 0;
  if (!text[0]) return;
  c->showCaption(text, (int)x, (int)y, (int)w, (int)h);
}

void PatcherComponent::linenotify(t_symbol *n, t_object *cord) {
  if (is(n, "newobject")) return linenotify_newobject(cord);
  if (is(n, "free")) return linenotify_free(cord);
  if (is(n, "hidden")) return linenotify_hidden(cord);
  PatchlineComponent *c = PatchlineComponentFromPatchline(cord);
  if (is(n, "linechanged")) {
    if (c) c->notify_linechanged();
    // The handles belong to selected cords, so they are brought up to date only if this one is
    // selected.
    if (c && c->isSelected()) updatePatchlineHandleComponents();
    return scheduleBoundsUpdate();
  }
  if (!c) return;
  if (is(n, "color")) c->repaint();
  else if (is(n, "addwiretap") || is(n, "removewiretap")) c->updateBadge();
  else if (is(n, "pulsate")) c->updatePulsation();
  else if (is(n, "watchpoint_gotmessage")) c->watchpointGotMessage();
}

void PatcherComponent::linenotify_newobject(t_object *cord) {
  if (!cord || PatchlineComponentFromPatchline(cord)) return;
  auto *c = new PatchlineComponent(*this, cord);
  lineTable[cord] = c;
  lineComponents.push_back(c);
  // Adds the cord without showing it; linenotify_hidden then decides on its visibility, which
  // needs the table entry made above.
  cordLayer->addChildComponent(c);
  linenotify_hidden(cord);
  scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_hidden(t_object *cord) {
  if (PatchlineComponent *c = PatchlineComponentFromPatchline(cord)) {
    // In presentation cords are hidden, whatever their attribute says. Otherwise a cord's own
    // hidden flag counts only while the patcher is locked; unlocked, hidden cords are shown too,
    // so that they can be edited.
    bool hidden = getPresentation() ? true : getLocked() ? jpatchline_get_hidden(cord) != 0 : false;
    if (!hidden) c->updateComponentBounds();
    c->setVisible(!hidden);
  }
  scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_free(t_object *cord) {
  if (PatchlineComponent *c = PatchlineComponentFromPatchline(cord)) {
    if (c == nearComponent) updateMouseNearParameters(0, nullptr, 0);
    // The listeners are told while the cord's component is still registered and whole, so they can
    // let go of it before it is deleted.
    forEachListener([this, c](PatcherComponentListener *l) { l->freeingLine(this, c); });
    releasePatchlineHandleComponentLine(c);
    if (draggedCord == c) draggedCord = nullptr;
    fadeOut(c);
    cordLayer->removeChildComponent(c);
    lineSelection.deselect(c);
    lineComponents.erase(std::find(lineComponents.begin(), lineComponents.end(), c));
    lineTable.erase(cord);
    delete c;
  }
  scheduleBoundsUpdate();
}

void PatcherComponent::patchernotify_bglocked() {
  // Background boxes let clicks through in one case: the patcher is unlocked and its background is
  // locked. In a locked patcher they take clicks even with the background locked.
  bool takes = !(!getLocked() && jpatcher_get_bglocked(patcher));
  for (int i = 0; i < backgroundLayer->getNumChildComponents(); i++)
    backgroundLayer->getChildComponent(i)->setInterceptsMouseClicks(takes, takes);
}

void PatcherComponent::patcherviewnotify_activate(bool) { repaint(); }

// The first selected box becomes the use box, or stops being it.
void PatcherComponent::patcherviewnotify_useselected() {
  if (!boxSelection.getNumSelected()) return;
  // Fetched first, because deselectAll empties the selection it comes from.
  auto *first = static_cast<BoxComponent *>(boxSelection.getSelectedItem(0));
  boxSelection.deselectAll();
  setCurrentUseBox(first == currentUseBox ? nullptr : first);
}

void PatcherComponent::updateVisibilityOfContent(bool animate, bool updateBounds) {
  long fade = s_boxfadetime;
  if (animate) {
    fade = object_attr_getlong(patcher, gensym("boxanimatetime"));
    // Shift slows the animation down: a boxanimatetime of 300 becomes 2100.
    if (juce::ModifierKeys::currentModifiers.isShiftDown()) fade *= 7;
  }
  viewport->repaint();
  bool locked = getLocked(), presentation = getPresentation();
  content->grabKeyboardFocus();
  if (view) object_notify(view, gensym("startdrag"), nullptr);
  boxSelection.updateSelectionForView();
  lineSelection.updateSelectionForView();
  if (view) object_notify(view, gensym("enddrag"), nullptr);
  // In force for the box loop alone and set back to 0 after it, so later changes are not animated
  // with this time.
  if (animate) getZoomController().animationTime = (int)fade;
  for (BoxComponent *c : boxComponents) {
    t_object *box = c->getObject();
    // A hidden box that belongs to the presentation is shown there while unlocked and disappears
    // when the patcher is locked. A box outside the presentation is not shown there in either
    // state.
    bool shown = (!locked || !jbox_get_hidden(box)) && (!presentation || jbox_get_presentation(box));
    c->notify_locked(locked);
    c->setVisible(shown);
    if (shown) c->repaint();
    if (updateBounds) c->updateComponentBounds();
    bool takes = !locked || !jbox_get_ignoreclick(box);
    c->setInterceptsMouseClicks(takes, takes);
  }
  if (animate) getZoomController().animationTime = 0;
  // In a locked patcher the cords lie behind the foreground boxes, in an unlocked one directly
  // below the editing overlay.
  if (locked) cordLayer->toBehind(foregroundLayer);
  else cordLayer->toBehind(editingOverlayLayer);
  // connectionsVisible has an effect only while unlocked.
  cordLayer->setVisible(locked || connectionsVisible);
  cordOverlayLayer->setVisible(!presentation);
  presentationOverlayLayer->setVisible(presentation);
  for (PatchlineComponent *c : lineComponents) {
    bool hide = presentation || (locked && jpatchline_get_hidden(c->getObject()));
    if (!hide) c->updateComponentBounds();
    c->setVisible(!hide);
  }
  // Has to follow the box loop, which sets click interception on the background boxes as well and
  // would undo this.
  patchernotify_bglocked();
  // The editing tools go away and a gesture still running is ended, which also closes its
  // transaction instead of leaving it open in a view where editing has stopped.
  if (locked || presentation) {
    freeInspectorButtonIfSafe();
    deleteHoverSizingTool();
    if (sizing) endSizeBoxes();
    if (moving) endMoveBoxes();
    content->setMouseCursor(juce::MouseCursor::NormalCursor);
  }
  double cx, cy;
  // The top left corner is remembered as a canvas point, not as a pixel position, so the same
  // place can be scrolled back to after the bounds have been worked out again from the origin.
  componentPositionToCanvas(content, viewport->getViewPositionX(), viewport->getViewPositionY(), cx, cy);
  t_pt origin{0, 0}, back{cx, cy};
  scrollViewportTo(&origin, false);
  doUpdateBounds();
  scrollViewportTo(&back, false);
  repaint();
}

}  // namespace qor_view
