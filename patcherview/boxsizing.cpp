// Sizing handles and the aspect-ratio rule of resizes.
#include "patcherview/boxsizing.h"

#include <algorithm>

#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "patcher/jbox.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "settings/preferences.h"

namespace qor_view {

// Places and draws the handles that resize a box, passes their mouse events to the surface, and
// corrects a resize so that it keeps its proportions. The four edge predicates turn a mode into
// the sides it moves, a corner answering true for two of them, and the placement code reads only
// these. A handle listens to its box and updates its bounds when the box moves or resizes. It
// computes no new box size itself: press, drag and release go on with the box as their target.
bool sizing_moves_left(long m) { return m == SIZING_TOPLEFT || m == SIZING_BOTTOMLEFT || m == SIZING_LEFT; }
bool sizing_moves_right(long m) { return m == SIZING_TOPRIGHT || m == SIZING_RIGHT || m == SIZING_BOTTOMRIGHT; }
bool sizing_moves_top(long m) { return m == SIZING_TOPLEFT || m == SIZING_TOP || m == SIZING_TOPRIGHT; }
bool sizing_moves_bottom(long m) { return m == SIZING_BOTTOMRIGHT || m == SIZING_BOTTOM || m == SIZING_BOTTOMLEFT; }

void constrainAspectRatio(long mode, double &L, double &T, double &R, double &B, const t_rect &s) {
  const double x0 = s.x, y0 = s.y, w0 = s.width, h0 = s.height;
  if (w0 == 0 || h0 == 0) return;
  switch (mode) {
    // An edge drag sets one dimension and the other grows evenly about the start rectangle. From
    // 100 by 50, a bottom edge pulled to height 70 gives d = 70 * 100 / 50 - 100 = 40, so left and
    // right each move out by 20.
    case SIZING_TOP:
    case SIZING_BOTTOM: {
      const double d = (B - T) * w0 / h0 - w0;
      L = x0 - d / 2;
      R = x0 + w0 + d / 2;
      break;
    }
    case SIZING_LEFT:
    case SIZING_RIGHT: {
      const double d = (R - L) * h0 / w0 - h0;
      T = y0 - d / 2;
      B = y0 + h0 + d / 2;
      break;
    }
    // In each corner case the test compares the two changes in proportion to the start size; the
    // larger scale wins and the other moving edge is derived, with the opposite corner fixed. At
    // bottom right, 100 by 50 from the origin dragged to 120 by 80 gives 50 * -120 + 100 * 80 =
    // 2000, above 0, so height leads and the right edge becomes 160.
    case SIZING_TOPLEFT:
      if (w0 * (T - y0) + h0 * (x0 - L) < 0) L = R - (B - T) * w0 / h0;
      else T = B - (R - L) * h0 / w0;
      break;
    case SIZING_TOPRIGHT:
      if (w0 * (T - (y0 + h0)) + h0 * (R - x0) < 0) R = L + (B - T) * w0 / h0;
      else T = B - (R - L) * h0 / w0;
      break;
    case SIZING_BOTTOMRIGHT:
      if (h0 * (x0 - R) + w0 * (B - y0) > 0) R = L + (B - T) * w0 / h0;
      else B = T + (R - L) * h0 / w0;
      break;
    case SIZING_BOTTOMLEFT:
      if (w0 * (B - (y0 + h0)) + h0 * (L - x0) > 0) L = R - (B - T) * w0 / h0;
      else B = T + (R - L) * h0 / w0;
      break;
    default:
      break;
  }
}

namespace {

juce::MouseCursor::StandardCursorType cursor_for(long mode) {
  switch (mode) {
    case SIZING_TOPLEFT: return juce::MouseCursor::TopLeftCornerResizeCursor;
    case SIZING_TOPRIGHT: return juce::MouseCursor::TopRightCornerResizeCursor;
    case SIZING_BOTTOMRIGHT: return juce::MouseCursor::BottomRightCornerResizeCursor;
    case SIZING_BOTTOMLEFT: return juce::MouseCursor::BottomLeftCornerResizeCursor;
    case SIZING_TOP:
    case SIZING_BOTTOM: return juce::MouseCursor::UpDownResizeCursor;
    default: return juce::MouseCursor::LeftRightResizeCursor;
  }
}

}  // namespace

BoxSizingComponent::BoxSizingComponent(PatcherComponent &s, BoxComponent *b, long m, bool on)
    : ZoomableComponent(s.getZoomController()), surface(s), box(b), mode(m), enabled(on ? 1 : 0) {
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
  // The box must not be null here, though it may be freed later.
  box->addComponentListener(this);
  setMouseCursor(enabled ? cursor_for(mode) : juce::MouseCursor::NormalCursor);
}

BoxSizingComponent::~BoxSizingComponent() {
  if (box) box->removeComponentListener(this);
  // The surface must not keep a pointer to a destroyed handle.
  if (surface.hoverSizingTool == this) surface.hoverSizingTool = nullptr;
}

// At zoom 0.2 a side of 8 would cover 1.6 pixels, so the result is 2 / 0.2 = 10 canvas units.
double BoxSizingComponent::handleSize(double zoom) { return 8 * zoom < 2 ? 2 / zoom : 8; }

void BoxSizingComponent::getBoundsCanvasRelativeForBox(BoxComponent *b, long mode, double &x, double &y, double &w,
                                                       double &h) {
  PatcherComponent &s = b->getSurface();
  const bool presentation = s.getPresentation();
  if (!presentation) mode = SIZING_BOTTOMRIGHT;
  const double size = handleSize(s.getZoomFactor()), m = BoxComponent::getMargin();
  double bx, by, bw, bh;
  b->getBoundsCanvasRelative(bx, by, bw, bh);
  // The component's bounds include a margin on each side; handles are placed against the box
  // inside it.
  const double cx = bx + m, cy = by + m, W = std::max(0.0, bw - 2 * m), H = std::max(0.0, bh - 2 * m);
  t_jboxdrawparams p{};
  jbox_getdrawparams((t_jbox *)b->getObject(), s.getView(), &p);
  const double f = p.d_borderthickness, half = f / 2;
  double hx, hy;
  // Centres the handle on the middle of the border line: with border 2 and size 8, hx is 1 - 4 =
  // -3.
  if (sizing_moves_left(mode)) hx = half - size / 2;
  else if (sizing_moves_right(mode)) hx = W - half - size / 2;
  else hx = W / 2 - size / 2;
  if (sizing_moves_top(mode)) hy = half - size / 2;
  else if (!sizing_moves_bottom(mode)) hy = H / 2 - size / 2;
  else if (presentation) hy = H - half - size / 2;
  else hy = H - size - f - 1;
  x = cx + hx;
  y = cy + hy;
  w = h = size;
}

bool BoxSizingComponent::isPointOverBox(BoxComponent *b, long mode, const t_pt *pt) {
  if (!b || !pt) return false;
  double x, y, w, h;
  getBoundsCanvasRelativeForBox(b, mode, x, y, w, h);
  return pt->x >= x && pt->x < x + w && pt->y >= y && pt->y < y + h;
}

void BoxSizingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  if (box) getBoundsCanvasRelativeForBox(box, mode, x, y, w, h);
  else x = y = w = h = 0;
}

void BoxSizingComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  const double zoom = controller.getZoomFactor();
  // One unit less than handleSize, leaving room for the outline around the half-unit offset.
  const float side = 8 * zoom < 2 ? (float)(2 / zoom - 1) : 7.0f;
  const juce::AffineTransform toPixels = juce::AffineTransform::scale((float)zoom);
  juce::Path square;
  square.addRectangle(0.5f, 0.5f, side, side);
  g.setColour(juce::Colours::white.withAlpha(0.35f));
  g.fillPath(square, toPixels);
  g.setColour(enabled ? juce::Colours::black : juce::Colours::lightgrey);
  g.strokePath(square, juce::PathStrokeType(1.0f), toPixels);
}

void BoxSizingComponent::componentMovedOrResized(juce::Component &, bool, bool) { updateComponentBounds(); }

void BoxSizingComponent::mouseEnter(const juce::MouseEvent &) {
  if (!preferences_getchar("layoutbubbles")) return;
  t_symbol *heading = nullptr, *text = nullptr;
  if (jclue_getmessage(gensym("jpatcher"), gensym("growbox"), &heading, &text) == 0)
    jclue_writetext(-1, heading ? heading->s_name : "", text ? text->s_name : "");
}

void BoxSizingComponent::mouseExit(const juce::MouseEvent &) {
  // Cleared whatever the preference says, so a clue shown before it was switched off still goes.
  jclue_writetext(-1, "", "");
  surface.removeBoxSizingTool(this);
}

void BoxSizingComponent::mouseDown(const juce::MouseEvent &e) {
  // Only the press carries the mode; a disabled handle sends hit 1 and index 0 instead.
  if (box) surface.mouseDown(e, box, enabled ? 4 : 1, enabled ? mode : 0, false);
}

void BoxSizingComponent::mouseDrag(const juce::MouseEvent &e) {
  if (box) surface.mouseDrag(e, box);
}

void BoxSizingComponent::mouseUp(const juce::MouseEvent &e) {
  if (box) surface.mouseUp(e, box);
}

}  // namespace qor_view
