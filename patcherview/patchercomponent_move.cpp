// Moving and resizing boxes: one transaction on the patcher's controller per
// gesture, each step set from the boxes' start rectangles plus the
// displacement since the press, inside one bulk update of the patcher.
#include <cmath>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "ui/localize.h"

namespace qor_view {

namespace {

// Carries out the drag gestures on boxes, in the order begin, step, end. A begin opens the
// controller's transaction, has the old rectangles saved there, notes the start values on the
// components and fills currentBoxes. The steps work from that list and those values and do nothing
// unless their moving or sizing flag is set. Both ends run through finishMoveOrSizeObjects, which
// clears the notes and the list and closes the transaction. The two gestures share currentBoxes,
// transactionOpen and the property names, so one has to be finished before the other begins.
const juce::Identifier kStartX("start_x"), kStartY("start_y"), kStartWidth("start_width"),
    kStartHeight("start_height"), kStartFontsize("start_fontsize");

t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

t_symbol *rect_attr(bool presentation) { return gensym(presentation ? "presentation_rect" : "patching_rect"); }

// The fallback is returned when the property was not set; for kStartFontsize the callers pass 0
// and read it as no size saved yet.
double prop(BoxComponent *c, const juce::Identifier &id, double fallback) {
  return (double)c->getProperties().getWithDefault(id, fallback);
}

}  // namespace

// ---- Moving --------------------------------------------------------------------------------

void PatcherComponent::beginMoveSelectedBoxes(bool fromMouse) {
  // The array is freed here once the begin has returned; the gesture itself keeps components, not
  // these atoms.
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (n) beginMoveBoxes(n, atoms, str_tr("Move"), fromMouse);
  sysmem_freeptr(atoms);
}

// Start rectangles go into the components' properties; boxes without a
// component or rectangle are left out.
static void collect_current_boxes(PatcherComponent &s, long count, t_atom *atoms, t_symbol *rectsym) {
  // Runs from the last atom to the first, so three atoms are stored in the order 2, 1, 0 and
  // currentBoxes.front() is the box of the last usable atom.
  for (long i = count - 1; i >= 0; --i) {
    t_object *box = jpatcher_boxfromatom(s.getPatcher(), atoms + i);
    BoxComponent *c = box ? s.boxComponentFromBox(box) : nullptr;
    t_rect r{};
    if (!c || jbox_get_rect_for_sym(box, rectsym, &r) != QOR_ERR_NONE) continue;
    auto &p = c->getProperties();
    p.set(kStartX, r.x);
    p.set(kStartY, r.y);
    p.set(kStartWidth, r.width);
    p.set(kStartHeight, r.height);
    s.currentBoxes.push_back(c);
  }
}

// A call during a running move ends that move and starts no new one; the caller has to call again
// to begin.
void PatcherComponent::beginMoveBoxes(long count, t_atom *atoms, const char *verb, bool fromMouse) {
  if (moving) {
    endMoveBoxes();
    return;
  }
  t_jpatchercontroller *c = controller_of(patcher);
  // With a transaction already open the gesture joins it under its existing name, and the end of
  // the gesture closes it.
  if (!transactionOpen) {
    const char *thing = nullptr;
    localize_lookupstring(gensym("things"), gensym(count == 1 ? "box" : "boxes"), &thing);
    // Both parts are tested because building a std::string from a null pointer is undefined. The
    // verb "Move" and the noun "box" give "Move box".
    const std::string name = std::string(verb ? verb : "") + " " + (thing ? thing : "");
    jpatchercontroller_begintransaction(c, name.c_str());
    transactionOpen = true;
  }
  t_symbol *rectsym = rect_attr(getPresentation());
  // Has to come before the first step, while the boxes still have their old rectangles.
  jpatchercontroller_saveboxrects(c, rectsym, count, atoms);
  collect_current_boxes(*this, count, atoms, rectsym);
  // Set before the listeners run, so they already see a move in progress; firstMoveStep makes the
  // first moveBoxes save the cords' midpoints.
  moving = firstMoveStep = true;
  forEachListener([this, fromMouse](PatcherComponentListener *l) { l->moveBoxBegin(this, fromMouse); });
  object_notify(view, gensym("startmoveboxes"), nullptr);
  editGestureActive = true;
}

void PatcherComponent::moveBoxes(double dx, double dy) {
  // currentBoxes can be empty even while moving, when no box had a component and a rectangle;
  // front() below needs at least one entry.
  if (!moving || currentBoxes.empty()) return;
  const bool presentation = getPresentation();
  // One rectangle is written, that of the current mode, unless optionDuplicated is set. Then both
  // get the same new position, as there is one pair of start values, while each keeps its own
  // size.
  const bool writePatching = !presentation || optionDuplicated, writePresentation = presentation || optionDuplicated;
  // Shift holds the move to one axis while the smaller displacement is under 10. With dx 30 and dy
  // 4 the box moves by 30 and 0; with dx 30 and dy 12 both count. On a tie dy is dropped. The
  // displacement is that since the press, so the hold can let go and return within one drag.
  if (ShiftKeyDown()) {
    const long ix = std::labs((long)dx), iy = std::labs((long)dy);
    if (iy <= ix && iy < 10) dy = 0;
    else if (iy > ix && ix < 10) dx = 0;
  }
  t_object *first = currentBoxes.front()->getObject();
  t_rect before{};
  if (writePatching) jbox_get_patching_rect(first, &before);
  t_jpatchercontroller *c = controller_of(patcher);
  jpatcher_beginbulkupdate((t_jpatcher *)patcher);
  t_symbol *const written[2] = {writePatching ? rect_attr(false) : nullptr, writePresentation ? rect_attr(true) : nullptr};
  for (BoxComponent *b : currentBoxes)
    for (t_symbol *rectsym : written) {
      if (!rectsym) continue;
      t_rect r{};
      // The present rectangle is read for its width and height; x and y are then replaced. A start
      // of 100 with dx 12 and then 15 gives 112 and then 115, so steps do not add up.
      jbox_get_rect_for_sym(b->getObject(), rectsym, &r);
      r.x = prop(b, kStartX, r.x) + dx;
      r.y = prop(b, kStartY, r.y) + dy;
      jpatchercontroller_setboxrect(c, 0, b->getObject(), rectsym, &r);
    }
  jpatcher_finishbulkupdate((t_jpatcher *)patcher);
  forEachListener([this](PatcherComponentListener *l) { l->movedBox(this); });
  // The list is tested again because listeners have run since the first test and front() is used
  // once more below.
  if (writePatching && !currentBoxes.empty()) {
    long n = 0, lines = 0;
    t_atom *boxes = nullptr, *cords = nullptr;
    getCurrentBoxes(&n, &boxes);
    jpatcher_getfullyconnectedlines((t_jpatcher *)patcher, n, boxes, &lines, &cords);
    if (lines) {
      // Midpoints are saved in the first step alone, before movelines changes them; a later save
      // would record cords that had already moved.
      if (firstMoveStep) jpatchercontroller_savelinemidpoints(c, lines, cords);
      t_rect after{};
      jbox_get_patching_rect(currentBoxes.front()->getObject(), &after);
      // Cords get the distance of this step, not the distance since the press: box positions of
      // 112 and then 115 from a start of 100 move them by 12 and then 3. It is measured on the
      // first box, so it follows the rectangle the box really has.
      jpatchercontroller_movelines(c, 0, lines, cords, after.x - before.x, after.y - before.y);
    }
    sysmem_freeptr(cords);
    sysmem_freeptr(boxes);
  }
  firstMoveStep = false;
}

// The listeners are told while moving is still set and currentBoxes still filled. The notice and
// the cleanup below also run when no move was going on.
void PatcherComponent::endMoveBoxes() {
  if (moving) {
    forEachListener([this](PatcherComponentListener *l) { l->moveBoxEnd(this); });
    moving = false;
  }
  object_notify(view, gensym("endmoveboxes"), nullptr);
  finishMoveOrSizeObjects();
}

// ---- Sizing --------------------------------------------------------------------------------

void PatcherComponent::beginSizeSelectedBoxes(bool fromMouse, long mode) {
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (n) beginSizeBoxes(n, atoms, fromMouse, mode);
  sysmem_freeptr(atoms);
}

void PatcherComponent::beginSizeBoxes(long count, t_atom *atoms, bool fromMouse, long mode) {
  // Unlike a second beginMoveBoxes, this ends the running gesture and goes on to start the new
  // one, with currentBoxes emptied by the end.
  if (sizing) endSizeBoxes();
  t_jpatchercontroller *c = controller_of(patcher);
  if (!transactionOpen) {
    jpatchercontroller_begintransaction_localized(c, gensym(count == 1 ? "sizebox" : "sizeboxes"));
    transactionOpen = true;
  }
  t_symbol *rectsym = rect_attr(getPresentation());
  jpatchercontroller_saveboxrects(c, rectsym, count, atoms);
  collect_current_boxes(*this, count, atoms, rectsym);
  sizing = true;
  sizingMode = mode;
  editGestureActive = true;
  forEachListener([this, fromMouse](PatcherComponentListener *l) { l->sizeBoxBegin(this, fromMouse); });
}

void PatcherComponent::sizeBoxes(double dx, double dy) {
  if (!sizing) return;
  const long mode = sizingMode;
  // The displacement goes to the edges the mode moves, and the opposite edge stays. Pulling the
  // left edge of a box at x 100 and width 80 by 10 gives x 110 and width 70.
  const double splitL = sizing_moves_left(mode) ? dx : 0, splitR = sizing_moves_right(mode) ? dx : 0;
  const double splitT = sizing_moves_top(mode) ? dy : 0, splitB = sizing_moves_bottom(mode) ? dy : 0;
  const bool shift = ShiftKeyDown() != 0;
  t_symbol *rectsym = rect_attr(getPresentation());
  t_jpatchercontroller *c = controller_of(patcher);
  jpatcher_beginbulkupdate((t_jpatcher *)patcher);
  for (BoxComponent *b : currentBoxes) {
    t_object *box = b->getObject();
    if (jbox_get_nogrow(box)) continue;
    const bool growV = jbox_get_growy(box) || jbox_get_growboth(box);
    // A box with growy but not growboth keeps its proportions at all times, other boxes while
    // Shift is down.
    const bool keepAspect = (jbox_get_growy(box) && !jbox_get_growboth(box)) || shift;
    t_rect now{};
    jbox_get_rect_for_sym(box, rectsym, &now);
    const t_rect start{prop(b, kStartX, now.x), prop(b, kStartY, now.y), prop(b, kStartWidth, now.width),
                       prop(b, kStartHeight, now.height)};
    double l = splitL, t = splitT, r = splitR, bo = splitB;
    // Shift on a box whose height is not free scales its font instead, provided it has a fontsize
    // attribute.
    const bool scaleFont = !growV && shift && object_attr_get(box, gensym("fontsize"));
    // The first pass asks jbox_checksize about the wanted size. If it changes the size, the
    // difference is put on the moving edges and a second pass builds the rectangle anew, which is
    // then written without a further correction.
    for (int attempt = 0; attempt < 2; attempt++) {
      double L = start.x + l, T = start.y + t, R = start.x + start.width + r, B = start.y + start.height + bo;
      if (keepAspect) constrainAspectRatio(mode, L, T, R, B, start);
      t_rect proposal{L, T, R - L, B - T};
      if (scaleFont) {
        // A stored size of 0 means the font has not been scaled in this gesture. The old size is
        // saved once, before the first change, both in the transaction and on the component.
        if (prop(b, kStartFontsize, 0) <= 0) {
          t_atom a;
          atom_setobj(&a, box);
          jpatchercontroller_saveattr(c, jpatchercontroller_toptransaction(c), 1, &a, gensym("fontsize"));
          b->getProperties().set(kStartFontsize, jbox_get_fontsize(box));
        }
        proposal.y = start.y;
        jbox_setrect_scalefontsize((t_jbox *)box, rectsym, proposal);
        break;
      }
      // The drag changes only the width of such a box; this also undoes a height that the aspect
      // rule has just set.
      if (!growV) {
        proposal.y = start.y;
        proposal.height = start.height;
      }
      t_rect corrected = proposal;
      jbox_checksize((t_jbox *)box, rectsym, &corrected);
      const bool changed = corrected.width != proposal.width || corrected.height != proposal.height;
      if (!changed || attempt == 1) {
        // Brings back the font size from before the gesture when Shift was let go after the font
        // had been scaled.
        const double fontsize = prop(b, kStartFontsize, 0);
        if (fontsize > 0) jbox_set_fontsize(box, fontsize);
        jpatchercontroller_setboxrect(c, 0, box, rectsym, &proposal);
        break;
      }
      // Keeps the opposite edge in place. With x 100, width 80 and l 50 the proposal is 30 wide;
      // if 40 is required, l becomes 40, so x is 140 and the right edge stays at 180.
      if (corrected.width != proposal.width) {
        if (sizing_moves_left(mode)) l += proposal.width - corrected.width;
        else r += corrected.width - proposal.width;
      }
      if (corrected.height != proposal.height) {
        if (sizing_moves_top(mode)) t += proposal.height - corrected.height;
        else bo += corrected.height - proposal.height;
      }
    }
  }
  jpatcher_finishbulkupdate((t_jpatcher *)patcher);
  forEachListener([this](PatcherComponentListener *l) { l->sizedBox(this); });
}

void PatcherComponent::endSizeBoxes() {
  if (sizing) {
    forEachListener([this](PatcherComponentListener *l) { l->sizeBoxEnd(this); });
    sizing = false;
    sizingMode = SIZING_NONE;
  }
  finishMoveOrSizeObjects();
}

void PatcherComponent::finishMoveOrSizeObjects() {
  long n = 0;
  t_atom *atoms = nullptr;
  t_rect span{};
  const bool any = !currentBoxes.empty();
  // The span has to be taken before currentBoxes is cleared; it decides below whether to scroll.
  if (any && getCurrentBoxes(&n, &atoms) == 0) jpatcher_boxspan(patcher, view, n, atoms, &span);
  sysmem_freeptr(atoms);
  // A font size left behind would count as already saved in the next gesture, and sizing would set
  // the box back to that old size.
  for (BoxComponent *b : currentBoxes)
    for (const juce::Identifier *id : {&kStartX, &kStartY, &kStartWidth, &kStartHeight, &kStartFontsize})
      b->getProperties().remove(*id);
  currentBoxes.clear();
  if (transactionOpen) jpatchercontroller_endtransaction(controller_of(patcher));
  transactionOpen = false;
  editGestureActive = false;
  if (!any) return;
  t_rect visible{};
  object_method(view, gensym("getvisiblecanvasrect"), &visible);
  // The comparisons are strict, so boxes that merely touch the visible area count as out of sight:
  // a span starting at x 800 does not meet an area from 0 to 800, and the view scrolls to it.
  const bool meets = span.x < visible.x + visible.width && visible.x < span.x + span.width &&
                     span.y < visible.y + visible.height && visible.y < span.y + span.height;
  if (!meets) scrollViewportToShow(span, true);
  else doUpdateBounds();
}

t_symbol *PatcherComponent::rectAttribute() const {
  return gensym(getPresentation() ? "presentation_rect" : "patching_rect");
}

}  // namespace qor_view
