// The least of the move gesture that the scaling tools drive: begin, step and
// end of a move of given boxes in one transaction, and the aspect-ratio rule.
#include <string>

#include "core/objects/atom.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {

// Moves a given set of boxes and holds a drawn rectangle to its starting proportions.
// beginMoveBoxes notes the start positions on the components and fills currentBoxes, moveBoxes
// places the boxes from those notes, and endMoveBoxes removes the notes, empties the list and
// closes the transaction. The flags moving, firstMoveStep and transactionOpen carry the state
// between the calls, which have to come in that order. constrainAspectRatio uses none of this
// state and works on its arguments alone.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

// The names endMoveBoxes removes; beginMoveBoxes sets the first four of them.
const char *const kStartProperties[] = {"start_x", "start_y", "start_width", "start_height", "start_fontsize"};

}  // namespace

t_symbol *PatcherComponent::rectAttribute() const {
  return gensym(getPresentation() ? "presentation_rect" : "patching_rect");
}

// Called during a move, it ends that move and returns without starting another.
void PatcherComponent::beginMoveBoxes(long count, t_atom *atoms, const char *verb, bool fromMouse) {
  if (moving) return endMoveBoxes();
  t_jpatchercontroller *c = controller_of(patcher);
  if (!transactionOpen) {
    // The verb must not be null, as it goes straight into a std::string. "Scale" with a count of 2
    // gives "Scale boxes".
    const std::string name = std::string(verb) + (count == 1 ? " box" : " boxes");
    jpatchercontroller_begintransaction(c, name.c_str());
    transactionOpen = true;
  }
  jpatchercontroller_saveboxrects(c, rectAttribute(), count, atoms);
  // Goes backwards, so with three atoms currentBoxes.front() is the box of atom 2, whose movement
  // moveBoxes later takes as the measure for the cords.
  for (long i = count; i-- > 0;) {
    t_object *box = jpatcher_boxfromatom(patcher, &atoms[i]);
    BoxComponent *b = box ? boxComponentFromBox(box) : nullptr;
    t_rect r{};
    // A box left out here stays where it is, though its rectangle was already passed to
    // saveboxrects above.
    if (!b || jbox_get_rect_for_view(box, view, &r) != QOR_ERR_NONE) continue;
    b->getProperties().set("start_x", r.x);
    b->getProperties().set("start_y", r.y);
    b->getProperties().set("start_width", r.width);
    b->getProperties().set("start_height", r.height);
    currentBoxes.push_back(b);
  }
  moving = true;
  firstMoveStep = true;
  forEachListener([this, fromMouse](PatcherComponentListener *l) { l->moveBoxBegin(this, fromMouse); });
  if (view) object_notify(view, gensym("startmoveboxes"), nullptr);
  editGestureActive = true;
}

void PatcherComponent::moveBoxes(double dx, double dy) {
  if (!moving || currentBoxes.empty()) return;
  t_jpatchercontroller *c = controller_of(patcher);
  t_symbol *rect = rectAttribute();
  const bool patching = !getPresentation();
  t_rect before{};
  // Taken before the boxes are written, so that the distance of this one step can be worked out
  // afterwards.
  jbox_get_patching_rect(currentBoxes.front()->getObject(), &before);
  jpatcher_beginbulkupdate((t_jpatcher *)patcher);
  for (BoxComponent *b : currentBoxes) {
    t_rect r{};
    // Supplies the width and height to keep; the position comes from the start values, so repeated
    // steps do not add up.
    jbox_get_rect_for_view(b->getObject(), view, &r);
    r.x = (double)b->getProperties()["start_x"] + dx;
    r.y = (double)b->getProperties()["start_y"] + dy;
    jpatchercontroller_setboxrect(c, 0, b->getObject(), rect, &r);
  }
  jpatcher_finishbulkupdate((t_jpatcher *)patcher);
  forEachListener([this](PatcherComponentListener *l) { l->movedBox(this); });
  if (patching) {
    long n = 0, lines = 0;
    t_atom *boxes = nullptr, *cords = nullptr;
    getCurrentBoxes(&n, &boxes);
    jpatcher_getfullyconnectedlines((t_jpatcher *)patcher, n, boxes, &lines, &cords);
    if (lines > 0) {
      // The cords' midpoints are saved before the first movelines of the gesture and not again,
      // since later ones have already been moved.
      if (firstMoveStep) jpatchercontroller_savelinemidpoints(c, lines, cords);
      t_rect after{};
      jbox_get_patching_rect(currentBoxes.front()->getObject(), &after);
      // Displacements of 10 and then 25 since the press move the cords by 10 and then 15, as the
      // boxes have covered the first 10 already.
      jpatchercontroller_movelines(c, 0, lines, cords, after.x - before.x, after.y - before.y);
    }
    sysmem_freeptr(boxes);
    sysmem_freeptr(cords);
  }
  firstMoveStep = false;
}

void PatcherComponent::endMoveBoxes() {
  if (moving) {
    // Listeners run before the flag, the start values and the list are cleared, so they can still
    // look at the moved boxes.
    forEachListener([this](PatcherComponentListener *l) { l->moveBoxEnd(this); });
    moving = false;
  }
  if (view) object_notify(view, gensym("endmoveboxes"), nullptr);
  for (BoxComponent *b : currentBoxes)
    for (const char *p : kStartProperties) b->getProperties().remove(p);
  // Remembered here because the list is emptied before the bounds update is decided on.
  const bool hadBoxes = !currentBoxes.empty();
  currentBoxes.clear();
  if (transactionOpen) jpatchercontroller_endtransaction(controller_of(patcher));
  transactionOpen = false;
  editGestureActive = false;
  if (hadBoxes) scheduleBoundsUpdate();
}

// Changes the edges l, t, r and b so that the rectangle has the proportions of start. Modes 1 and
// 5 derive the width from the height, 3 and 7 the height from the width, both spreading the change
// evenly on two sides. The even modes are corners: the side that has grown more in relation to its
// start length decides, and the corner opposite stays.
void constrainAspectRatio(int mode, double &l, double &t, double &r, double &b, const t_rect &start) {
  const double x0 = start.x, y0 = start.y, w0 = start.width, h0 = start.height;
  // Both lengths serve as divisors below; without a positive start size the edges are left as they
  // came.
  if (w0 <= 0 || h0 <= 0) return;
  switch (mode) {
    case 1:
    case 5: {
      // The start 100 by 50 at x 0 with a new height of 75 gives d 50, so l is -25, r is 125 and
      // the width 150.
      const double d = (b - t) * w0 / h0 - w0;
      l = x0 - d / 2;
      r = x0 + w0 + d / 2;
      break;
    }
    case 3:
    case 7: {
      const double d = (r - l) * h0 / w0 - h0;
      t = y0 - d / 2;
      b = y0 + h0 + d / 2;
      break;
    }
    case 0:
      if (w0 * (t - y0) + h0 * (x0 - l) < 0) l = r - (b - t) * w0 / h0;
      else t = b - (r - l) * h0 / w0;
      break;
    case 2:
      if (w0 * (t - (y0 + h0)) + h0 * (r - x0) < 0) r = l + (b - t) * w0 / h0;
      else t = b - (r - l) * h0 / w0;
      break;
    case 4:
      // From 100 by 50 at 0, 0 with r 120 and b 80 the test gives 2000, so the height decides and
      // r becomes 160. With b 55 it gives -500, the width decides and b becomes 60.
      if (h0 * (x0 - r) + w0 * (b - y0) > 0) r = l + (b - t) * w0 / h0;
      else b = t + (r - l) * h0 / w0;
      break;
    case 6:
      if (w0 * (b - (y0 + h0)) + h0 * (l - x0) > 0) l = r - (b - t) * w0 / h0;
      else b = t + (r - l) * h0 / w0;
      break;
    default: break;
  }
}

}  // namespace qor_view
