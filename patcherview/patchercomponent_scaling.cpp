// The scaling tools on the editing overlay layer: toggling them, their grab
// areas, and the drags that move, scale or space out the boxes and the
// corners of the cords between them.
#include "patcherview/boxscaling.h"

#include <algorithm>
#include <cmath>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "settings/preferences.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/desktop_bubble.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {

// Builds the scaling tool and runs its drags. The surface holds at most one tool; choosing the
// shown type again removes it, and another type replaces it. A press records the start frame, each
// drag step computes boxes and cord corners afresh from their start values, and the release ends
// the move and drops the copied corners. Between them, updateComponentBounds refreshes the frame,
// the grab areas and the readout. The clear-space tool keeps its own frame, while the other two
// take theirs from the span of their boxes.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

std::vector<t_atom> object_atoms(const std::vector<t_object *> &objects) {
  std::vector<t_atom> out(objects.size());
  for (size_t i = 0; i < objects.size(); i++) atom_setobj(&out[i], objects[i]);
  return out;
}

// The factor that takes a start extent to a new one; 1 for an empty start,
// so nothing ends with a non-finite coordinate.
double ratio(double now, double start) { return start != 0 ? now / start : 1; }

// Modes number the handles clockwise from the top left: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7
// the edges between them. A corner belongs to two sides, so mode 0 moves both left and top. The
// order must match layoutAreas and the cursor table.
bool left_side(int mode) { return mode == 0 || mode == 6 || mode == 7; }
bool right_side(int mode) { return mode == 2 || mode == 3 || mode == 4; }
bool top_side(int mode) { return mode == 0 || mode == 1 || mode == 2; }
bool bottom_side(int mode) { return mode == 4 || mode == 5 || mode == 6; }

}  // namespace

// ---- The surface's side ------------------------------------------------------------

bool PatcherComponent::isScaleActive() const { return scalingOverlay && scalingOverlay->getToolType() == 0; }
bool PatcherComponent::isScaleSpaceActive() const { return scalingOverlay && scalingOverlay->getToolType() == 1; }
bool PatcherComponent::isClearSpaceActive() const { return scalingOverlay && scalingOverlay->getToolType() == 2; }

void PatcherComponent::deleteScalingTool() {
  BoxScalingComponent *tool = scalingOverlay;
  // Cleared before the delete, so nothing run by the destructor can reach a half-destroyed tool
  // through this pointer.
  scalingOverlay = nullptr;
  delete tool;
}

void PatcherComponent::toggleScalingTool(long type) {
  if (scalingOverlay) {
    const long shown = scalingOverlay->getToolType();
    deleteScalingTool();
    if (shown == type) return;
  }
  auto *tool = new BoxScalingComponent(*this, type);
  scalingOverlay = tool;
  editingOverlayLayer->addAndMakeVisible(tool);
  tool->updateComponentBounds();
}

void PatcherComponent::menu_scale() { toggleScalingTool(BoxScalingComponent::kScale); }
void PatcherComponent::menu_scalespace() { toggleScalingTool(BoxScalingComponent::kScaleSpace); }
void PatcherComponent::menu_clearsomespace() { toggleScalingTool(BoxScalingComponent::kClearSpace); }

// ---- The tool ----------------------------------------------------------------------

BoxScalingComponent::BoxScalingComponent(PatcherComponent &o, long type)
    : ZoomableComponent(o.getZoomController()), owner(o), toolType(type) {
  setWantsKeyboardFocus(false);
  if (toolType == kClearSpace) {
    // The clear-space tool starts as a 20 by 20 frame at the last press and collects its boxes by
    // position, replacing the selection. It gathers no cords, so its lines list stays empty.
    owner.worldToCanvas(owner.downPoint.x, owner.downPoint.y, frame.x, frame.y);
    frame.width = frame.height = 20;
    selectObjectsBelowAndToTheRight();
    return;
  }
  long n = 0;
  t_atom *selected = nullptr;
  owner.getSelectedBoxes(&n, &selected, 0, 0);
  for (long i = 0; i < n; i++)
    if (t_object *b = (t_object *)atom_getobj(&selected[i])) boxes.push_back(b);
  long count = 0;
  t_atom *cords = nullptr;
  // Takes the cords fully connected within the selection, whose corners must be scaled along with
  // the boxes.
  if (n > 0) jpatcher_getfullyconnectedlines((t_jpatcher *)owner.getPatcher(), n, selected, &count, &cords);
  for (long i = 0; i < count; i++)
    if (t_object *c = (t_object *)atom_getobj(&cords[i])) lines.push_back(c);
  sysmem_freeptr(selected);
  sysmem_freeptr(cords);
}

// The tool can be removed while a drag is still showing its bubble, so the bubble is deleted here
// as well as on mouse up.
BoxScalingComponent::~BoxScalingComponent() { freeScaleAssistanceComponent(); }

std::vector<t_atom> BoxScalingComponent::boxAtoms() const { return object_atoms(boxes); }

void BoxScalingComponent::selectObjectsBelowAndToTheRight() {
  boxes.clear();
  t_object *view = owner.getView();
  for (t_object *b = jpatcher_get_firstobject(owner.getPatcher()); b; b = jbox_get_nextobject(b)) {
    t_rect r{};
    if (jbox_get_rect_for_view(b, view, &r) != QOR_ERR_NONE) continue;
    // A box counts once the point 66% across and down it reaches the frame's corner, so a box that
    // starts slightly before the corner is still taken. With the frame at x = 100, a box 100 wide
    // at x = 40 reaches 106 and passes, while one at x = 30 reaches 96 and does not.
    if (r.x + 0.66 * r.width >= frame.x && r.y + 0.66 * r.height >= frame.y) boxes.push_back(b);
  }
  std::vector<t_atom> a = boxAtoms();
  owner.setSelectedBoxes((long)a.size(), a.data());
}

// Does more than report bounds: it re-measures the frame from the boxes, lays out the grab areas
// and, during a move, updates the readout. The margin on each side leaves room for handles that
// straddle the frame's edge.
void BoxScalingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  if (toolType != kClearSpace && !boxes.empty()) {
    std::vector<t_atom> a = boxAtoms();
    jpatcher_boxspan(owner.getPatcher(), owner.getView(), (t_qor_int)a.size(), a.data(), &frame);
  }
  x = frame.x - kMargin;
  y = frame.y - kMargin;
  w = frame.width + 2 * kMargin;
  h = frame.height + 2 * kMargin;
  layoutAreas();  // the areas follow the frame even while an animated placement runs
  if (moveBegun) showInfo();
}

juce::String BoxScalingComponent::infoText() const {
  char text[256];
  if (grabbed == kInside) {
    snprintf(text, sizeof text, "\xce\x94x=%.0f \xce\x94y=%.0f", frame.x - startFrame.x, frame.y - startFrame.y);
  } else {
    // Percentages are relative to the frame at the press, so 200 growing to 250 reads 125.0%. An
    // empty start extent reads 100% to avoid dividing by zero.
    const float w = startFrame.width != 0 ? (float)(frame.width / startFrame.width * 100) : 100.0f;
    const float h = startFrame.height != 0 ? (float)(frame.height / startFrame.height * 100) : 100.0f;
    snprintf(text, sizeof text, "%s=%.1f%% %s=%.1f%%", str_tr("width"), (double)w, str_tr("height"), (double)h);
  }
  return juce::String::fromUTF8(text);
}

void BoxScalingComponent::showInfo() {
  const bool moved = grabbed == kInside || toolType == kClearSpace;
  const juce::String text = infoText();
  // The preference chooses between the floating bubble and the clue text; only one of them is
  // written.
  if (!preferences_getchar("layoutbubbles")) {
    const char *title = moved ? "Move Objects" : scalingSizes ? "Scale Objects" : "Scale Object Spacing";
    jclue_writetext(-1, str_tr(title), text.toRawUTF8());
    return;
  }
  const char *label = moved ? "move" : scalingSizes ? "scale" : "scale spacing";
  if (!bubble) bubble = desktop_bubble<qor_ui::MyBubbleMessageComponent>(0, 0, owner.getAssistanceTextColor());
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  owner.canvasToScreen(frame.x, frame.y, x0, y0);
  owner.canvasToScreen(frame.x + frame.width, frame.y + frame.height, x1, y1);
  // The target is the frame in screen pixels widened by 10 on every side. A clear-space frame can
  // be dragged to a negative size, hence the clamp to zero.
  const juce::Rectangle<int> target(x0 - 10, y0 - 10, std::max(0, x1 - x0 + 20), std::max(0, y1 - y0 + 20));
  bubble->showAt(target.getCentreX(), target.getY(), target, juce::String(str_tr(label)) + ": " + text);
}

void BoxScalingComponent::freeScaleAssistanceComponent() { delete bubble.getComponent(); }

void BoxScalingComponent::resized() { layoutAreas(); }

// Areas are in canvas units relative to the frame's top left corner, without margin or zoom. The
// eight handles are centred on corners and edge middles, and the ninth area covers the inside.
void BoxScalingComponent::layoutAreas() {
  const double s = kHandleSize, h = s / 2;
  const int cx = round_even(frame.width / 2), cy = round_even(frame.height / 2);
  const double w = frame.width, hgt = frame.height;
  const double corners[8][2] = {{-h, -h},          {cx - h, -h},       {w - h, -h},  {w - h, cy - h},
                                {w - h, hgt - h},  {cx - h, hgt - h},  {-h, hgt - h}, {-h, cy - h}};
  for (int i = 0; i < 8; i++) areas[i] = {(int)corners[i][0], (int)corners[i][1], (int)s, (int)s};
  areas[kInside] = {0, 0, (int)w, (int)hgt};
}

int BoxScalingComponent::whichSizingRect(int x, int y) const {
  const double zoom = owner.getZoomFactor();
  // Undoes the zoom and then the margin to get from component pixels to the frame-relative units
  // of the areas.
  const double fx = x / zoom - kMargin, fy = y / zoom - kMargin;
  // Handles come before the inside in the array, so a handle wins where the two overlap.
  for (int i = 0; i < 9; i++) {
    const juce::Rectangle<int> &a = areas[i];
    if (fx >= a.getX() && fx < a.getRight() && fy >= a.getY() && fy < a.getBottom()) return i;
  }
  return -1;
}

// Points outside the grab areas are refused, so mouse events there go to whatever lies beneath the
// tool.
bool BoxScalingComponent::hitTest(int x, int y) { return whichSizingRect(x, y) != -1; }

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e) {
  using C = juce::MouseCursor;
  // Indexed by grab area; opposite handles share a cursor because they resize along the same line.
  static const C::StandardCursorType cursors[9] = {
      C::TopLeftCornerResizeCursor,  C::UpDownResizeCursor, C::TopRightCornerResizeCursor,
      C::LeftRightResizeCursor,      C::TopLeftCornerResizeCursor, C::UpDownResizeCursor,
      C::TopRightCornerResizeCursor, C::LeftRightResizeCursor,     C::DraggingHandCursor};
  const int area = whichSizingRect(e.x, e.y);
  if (area >= 0) setMouseCursor(cursors[area]);
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }

void BoxScalingComponent::mouseDown(const juce::MouseEvent &e) {
  grabbed = whichSizingRect(e.x, e.y);
  // Every drag step measures from this copy, so steps do not build on each other's results.
  startFrame = frame;
  midpointsSaved = false;
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent &e) {
  if (grabbed == -1) return;
  const double zoom = owner.getZoomFactor();
  const juce::Point<int> d = e.getOffsetFromDragStart();
  // Offsets come in pixels and are divided by the zoom: 30 pixels at a zoom of 1.5 are 20 canvas
  // units.
  const double dx = d.x / zoom, dy = d.y / zoom;
  if (grabbed == kInside || toolType == kClearSpace)
    dragFrame(dx, dy);
  else
    dragHandle(dx, dy, e.mods);
  updateComponentBounds();
}

void BoxScalingComponent::dragFrame(double dx, double dy) {
  // The move begins with the first drag step, not the press, so a plain click opens no move.
  if (!moveBegun) {
    std::vector<t_atom> a = boxAtoms();
    owner.beginMoveBoxes((long)a.size(), a.data(), toolType == kClearSpace ? "Move" : "Scale", true);
    moveBegun = true;
  }
  owner.moveBoxes(dx, dy);
  // The other tools re-measure their frame from the moved boxes; the clear-space frame must be
  // moved here by hand.
  if (toolType != kClearSpace) return;
  if (grabbed == kInside) {
    frame.x = startFrame.x + dx;
    frame.y = startFrame.y + dy;
  } else {
    // Any handle of the clear-space tool stretches the frame from its fixed top left corner,
    // whichever side was grabbed.
    frame.width = startFrame.width + dx;
    frame.height = startFrame.height + dy;
  }
}

// Maps the start frame onto the dragged one and puts every box and cord corner through the same
// map. Dragging the right edge of a frame at x = 100, width 200, by 100 gives kx = 1.5; a box at x
// = 150, width 40, then lands at (150 - 100) * 1.5 + 100 = 175 with width 60.
void BoxScalingComponent::dragHandle(double dx, double dy, const juce::ModifierKeys &mods) {
  const t_rect &f0 = startFrame;
  double l = f0.x, t = f0.y, r = f0.x + f0.width, b = f0.y + f0.height;
  if (left_side(grabbed)) l += dx;
  if (right_side(grabbed)) r += dx;
  if (top_side(grabbed)) t += dy;
  if (bottom_side(grabbed)) b += dy;
  if (mods.isShiftDown()) constrainAspectRatio(grabbed, l, t, r, b, f0);
  const t_rect f1{l, t, r - l, b - t};
  const bool firstStep = !moveBegun;
  if (firstStep) {
    std::vector<t_atom> a = boxAtoms();
    owner.beginMoveBoxes((long)a.size(), a.data(), "Scale", true);
    moveBegun = true;
  }
  // Command swaps the two tools' behaviour: the scale tool then changes only spacing, and the
  // spacing tool scales sizes. It is read at each step, so it can change in mid-drag.
  const bool scaleSizes = (toolType == kScale) != mods.isCommandDown();
  scalingSizes = scaleSizes;
  const double kx = ratio(f1.width, f0.width), ky = ratio(f1.height, f0.height);
  t_jpatchercontroller *c = controller_of(owner.getPatcher());
  t_symbol *rectsym = owner.rectAttribute();
  // Must be paired with the finish call below, so the loops in between skip items with continue
  // and never return.
  jpatcher_beginbulkupdate((t_jpatcher *)owner.getPatcher());
  for (t_object *box : boxes) {
    BoxComponent *bc = owner.boxComponentFromBox(box);
    if (!bc) continue;
    juce::NamedValueSet &p = bc->getProperties();
    const double sx = p["start_x"], sy = p["start_y"], sw = p["start_width"], sh = p["start_height"];
    const double fontStart = p.getWithDefault("start_fontsize", 0.0);
    const double nx = (sx - f0.x) * kx + f1.x, ny = (sy - f0.y) * ky + f1.y;
    if (!scaleSizes || jbox_get_nogrow(box)) {
      // An earlier step of the same drag may have scaled the font, so the start size is put back
      // when sizes are to stay.
      if (fontStart > 0) jbox_set_fontsize(box, fontStart);
      const t_rect kept{nx, ny, sw, sh};
      jpatchercontroller_setboxrect(c, 0, box, rectsym, &kept);
      continue;
    }
    const double nw = (sx + sw - f0.x) * kx + f1.x - nx;
    const bool growy = jbox_get_growy(box), growboth = jbox_get_growboth(box);
    // Boxes that grow both ways follow each axis separately, growy boxes take their width as
    // height, and the rest keep their proportions: 60 by 20 widened to 90 becomes 30 high.
    double nh;
    if (growboth)
      nh = (sy + sh - f0.y) * ky + f1.y - ny;
    else if (growy)
      nh = nw;
    else
      nh = sh * ratio(nw, sw);
    if (!growy && !growboth) {
      // The property doubles as a marker that the font size is already saved. The attribute goes
      // into the open transaction before the first scaling changes it.
      if (!p.contains("start_fontsize")) {
        t_atom a;
        atom_setobj(&a, box);
        jpatchercontroller_saveattr(c, jpatchercontroller_toptransaction(c), 1, &a, gensym("fontsize"));
        p.set("start_fontsize", jbox_get_fontsize(box));
      }
    } else if (fontStart > 0) {
      jbox_set_fontsize(box, fontStart);
    }
    jbox_setrect_scalefontsize((t_jbox *)box, rectsym, t_rect{nx, ny, nw, nh});
  }
  // Copied before any corner is written, so the lists hold the start positions for the whole drag.
  if (!lines.empty() && !midpointsCopied) initMidpoints();
  if (firstStep && !lines.empty()) {
    std::vector<t_atom> a = object_atoms(lines);
    // Saved once, on the first step and before the new corners are set, so the transaction keeps
    // the old ones.
    jpatchercontroller_saveattr(c, jpatchercontroller_toptransaction(c), (t_qor_int)a.size(), a.data(),
                                gensym("midpoints"));
    midpointsSaved = true;
  }
  for (size_t i = 0; i < lines.size() && i < midpointLists.size(); i++) {
    // Works on a copy, leaving the start positions intact for the next step. Cords without corners
    // are skipped.
    std::vector<t_atom> mapped = midpointLists[i];
    if (mapped.empty()) continue;
    // Coordinates come in x, y pairs; the bound ignores a trailing single value.
    for (size_t k = 0; k + 1 < mapped.size(); k += 2) {
      atom_setfloat(&mapped[k], (atom_getfloat(&mapped[k]) - f0.x) * kx + f1.x);
      atom_setfloat(&mapped[k + 1], (atom_getfloat(&mapped[k + 1]) - f0.y) * ky + f1.y);
    }
    object_attr_setvalueof(lines[i], gensym("midpoints"), (t_qor_int)mapped.size(), mapped.data());
    }
  jpatcher_finishbulkupdate((t_jpatcher *)owner.getPatcher());
  frame = f1;
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent &) {
  // A press without a drag began no move, so there is none to end.
  if (moveBegun) owner.endMoveBoxes();
  moveBegun = false;
  midpointsSaved = false;
  freeScaleAssistanceComponent();
  // The next drag must copy the corners afresh, since this one has moved them.
  freeMidpoints();
}

void BoxScalingComponent::initMidpoints() {
  midpointLists.clear();
  for (t_object *cord : lines) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    std::vector<t_atom> points;
    if (object_attr_getvalueof(cord, gensym("midpoints"), &n, &av) == QOR_ERR_NONE && av) points.assign(av, av + n);
    sysmem_freeptr(av);
    // A cord without corners still gets an empty list, because the lists are matched to the cords
    // by index.
    midpointLists.push_back(points);
  }
  midpointsCopied = true;
}

void BoxScalingComponent::freeMidpoints() {
  midpointLists.clear();
  midpointsCopied = false;
}

void BoxScalingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  t_jrgba bg{1, 1, 1, 1};
  jpatcher_get_editing_bgcolor(owner.getPatcher(), &bg);
  const juce::Colour back = juce::Colour::fromFloatRGBA((float)bg.red, (float)bg.green, (float)bg.blue, 1.0f);
  g.setColour(back.contrasting(0.75f).withAlpha(0.75f));
  // The areas are relative to the frame, so the margin is added back before the canvas transform.
  // The half unit puts the outline on pixel centres at a zoom of 1.
  g.addTransform(juce::AffineTransform::translation((float)(kMargin - 0.5), (float)(kMargin - 0.5)).followedBy(t));
  const float width = (float)owner.getZoomFactor();
  for (const juce::Rectangle<int> &a : areas) g.drawRect(a.toFloat(), width);
}

}  // namespace qor_view
