// Cord end handles and the inlet/outlet highlighter.
#include "patcherview/patchline_handle.h"

#include <algorithm>
#include <cmath>

#include "core/objects/attr_access.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_assist.h"
#include "patcher/jpatchline.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

// The handle is a diamond in canvas units: 10 from tip to tail, and 5 to each side at its widest
// point.
constexpr float kHandleLength = 10, kHalfWidth = 5;

// "allpoints" lists x and y in turn, so 8 atoms make 4 points. The atoms are allocated for the
// caller and freed here; when nothing comes back the count is 0.
long point_count(t_object *cord) {
  t_qor_int n = 0;
  t_atom *pts = nullptr;
  object_attr_getvalueof(cord, gensym("allpoints"), &n, &pts);
  sysmem_freeptr(pts);
  return (long)(n / 2);
}

}  // namespace

// The cord pointer starts as null so that moveHandleToPatchline finds no old cord to leave, and
// the index must be set before that call, which reads it to tell the ends apart.
PatchlineHandleComponent::PatchlineHandleComponent(PatcherComponent &o, PatchlineComponent *cord, long index)
    : ZoomableComponent(o.getZoomController()), owner(o), cordComponent(nullptr), pointIndex(index) {
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
  setMouseCursor(juce::MouseCursor::UpDownLeftRightResizeCursor);
  moveHandleToPatchline(cord);
}

// A cord that still had this handle as listener would call into a destroyed object. The pointer is
// a plain one, so the handle must be moved off a cord before the cord goes away.
PatchlineHandleComponent::~PatchlineHandleComponent() {
  if (cordComponent) cordComponent->removeComponentListener(this);
}

void PatchlineHandleComponent::moveHandleToPatchline(PatchlineComponent *cord) {
  if (cordComponent) cordComponent->removeComponentListener(this);
  cordComponent = cord;
  if (cordComponent) cordComponent->addComponentListener(this);
  // The destination end follows the last point of the new cord: 4 points give index 3. The lower
  // limit of 1 keeps a destination handle from turning into a source handle.
  if (cordComponent && !isSourceEnd()) pointIndex = std::max(1L, point_count(cordComponent->getObject()) - 1);
  updateComponentBounds();
}

t_object *PatchlineHandleComponent::getBox() const {
  if (!cordComponent) return nullptr;
  t_object *cord = cordComponent->getObject();
  return isSourceEnd() ? jpatchline_get_box1(cord) : jpatchline_get_box2(cord);
}

long PatchlineHandleComponent::getIndex() const {
  if (!cordComponent) return -1;
  t_object *cord = cordComponent->getObject();
  return (long)(isSourceEnd() ? jpatchline_get_outletnum(cord) : jpatchline_get_inletnum(cord));
}

void PatchlineHandleComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = y = w = h = 0;
  // The outline depends on the points computed below, so it is dropped here and rebuilt by the
  // next paint or hitTest.
  outline.reset();
  if (!cordComponent) return;
  t_object *cord = cordComponent->getObject();
  const long points = point_count(cord);
  if (points < 2 || pointIndex >= points) return;
  t_jpath *p = jpatchline_getpath((t_jpatchline *)cord);
  juce::Path *path = p ? jgraphics_juce_path_from_path(p) : nullptr;
  if (!path) return;
  const float length = path->getLength();
  // The offset keeps the two handles apart on short cords. From length 24 on each starts 2 in from
  // its end; at 22 the offset is 1 and they just meet; at 16 it is -2, and from 10 down it stays
  // at -5.
  const float o = length >= 24 ? 2.0f : std::max((length - 20) / 2, -5.0f);
  if (isSourceEnd()) {
    fillColour = juce::Colours::lightgreen.withAlpha(0.3f);
    strokeColour = juce::Colours::darkgreen;
    // A negative offset puts the handle partly beyond the cord, where the path has no points, so
    // it stands upright: at -2 the source tip lies 2 above the start and the tail 8 below it.
    if (o < 0) {
      const juce::Point<float> start = path->getPointAlongPath(0);
      tip = {start.x, start.y + o};
      tail = tip + juce::Point<float>(0, kHandleLength);
    } else {
      tip = path->getPointAlongPath(o);
      tail = path->getPointAlongPath(o + kHandleLength);
    }
  } else {
    fillColour = juce::Colours::red.withAlpha(0.3f);
    strokeColour = juce::Colours::darkred;
    if (o < 0) {
      const juce::Point<float> end = path->getPointAlongPath(length);
      tail = {end.x, end.y - o};
      tip = tail - juce::Point<float>(0, kHandleLength);
    } else {
      tip = path->getPointAlongPath(length - o - kHandleLength);
      tail = path->getPointAlongPath(length - o);
    }
  }
  const juce::Point<float> d = tail - tip;
  const float len = d.getDistanceFromOrigin();
  // The widest point lies 5 from the tip towards the tail. Coinciding points would divide by zero,
  // so the tip itself is used then.
  anchor = len > 0 ? tip + d * (kHalfWidth / len) : tip;
  x = anchor.x - 10;
  y = anchor.y - 10;
  w = h = 20;
}

void PatchlineHandleComponent::updatePath() {
  const juce::Point<float> d = tail - tip;
  const float len = d.getDistanceFromOrigin();
  // A vector of length 5 at right angles to the handle. With the tip at 0,0 and the tail at 0,10
  // it is -5,0, and the corners are 0,0, then -5,5, then 0,10, then 5,5.
  const juce::Point<float> n = len > 0 ? juce::Point<float>(-d.y, d.x) * (kHalfWidth / len) : juce::Point<float>(kHalfWidth, 0);
  outline = std::make_unique<juce::Path>();
  outline->startNewSubPath(tip);
  outline->lineTo(anchor + n);
  outline->lineTo(tail);
  outline->lineTo(anchor - n);
  outline->closeSubPath();
}

void PatchlineHandleComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  if (!cordComponent) return;
  if (!outline) updatePath();
  g.addTransform(t);
  juce::Path shape(*outline);
  // The outline is in canvas coordinates; this shifts the anchor to 10,10, the middle of the 20 by
  // 20 bounds.
  shape.applyTransform(juce::AffineTransform::translation(10 - anchor.x, 10 - anchor.y));
  g.setColour(fillColour);
  g.fillPath(shape);
  g.setColour(strokeColour);
  g.strokePath(shape, juce::PathStrokeType(1.0f));
}

bool PatchlineHandleComponent::hitTest(int x, int y) {
  if (!cordComponent) return false;
  if (!outline) updatePath();
  const double zoom = owner.getZoomFactor();
  // Turns component pixels back into canvas units from the top left corner of the bounds. At zoom
  // 2 the pixel 20,20 is the anchor. Only the diamond takes the mouse, not the square around it.
  const juce::Point<float> canvas(anchor.x - 10 + (float)(x / zoom), anchor.y - 10 + (float)(y / zoom));
  return outline->contains(canvas, 1.0f);
}

void PatchlineHandleComponent::mouseEnter(const juce::MouseEvent &) { owner.setPatchlineHandleComponent(this); }
void PatchlineHandleComponent::mouseExit(const juce::MouseEvent &) { owner.setPatchlineHandleComponent(nullptr); }
// Mouse events go to the owner in its own coordinates, so the surface runs the whole drag and the
// handle keeps no drag state.
void PatchlineHandleComponent::mouseMove(const juce::MouseEvent &e) { owner.mouseMove(e.getEventRelativeTo(&owner)); }
void PatchlineHandleComponent::mouseDown(const juce::MouseEvent &e) { owner.mouseDown(e.getEventRelativeTo(&owner)); }
void PatchlineHandleComponent::mouseDrag(const juce::MouseEvent &e) { owner.mouseDrag(e.getEventRelativeTo(&owner)); }
void PatchlineHandleComponent::mouseUp(const juce::MouseEvent &e) { owner.mouseUp(e.getEventRelativeTo(&owner)); }

InletOutletHiliter::InletOutletHiliter(PatcherComponent &o, t_object *b, long outlet, long n)
    : owner(o), box(b), isOutlet(outlet), port(n) {
  // The ring lies over the port being tracked, so the mouse has to pass through to what is below.
  setInterceptsMouseClicks(false, false);
  char text[QOR_ASSIST_TEXT_SIZE] = {0};
  char info = 0;
  // Called for the info flag alone; the text is thrown away. Outlets keep infoInlet false.
  assist_getstring(box, isOutlet ? ASSIST_OUTLET : ASSIST_INLET, port, text, &info);
  if (!isOutlet) infoInlet = info != 0;
}

juce::Rectangle<int> InletOutletHiliter::screenBounds() const {
  t_rect r{}, boxRect{};
  double corner = 0;
  jbox_ioplacement((t_jbox *)box, owner.getView(), port, &r, &corner, isOutlet);
  jbox_get_patching_rect(box, &boxRect);
  const double zoom = owner.getZoomFactor();
  int x = 0, y = 0;
  owner.canvasToScreen(boxRect.x + r.x + r.width / 2, boxRect.y + r.y + r.height / 2, x, y);
  // Half the side of the square: 3 canvas units of margin plus the port's full width. At zoom 2 a
  // port 8 wide gives 6 + 16 = 22, so a square of 44 around the port's centre.
  const double f = 3 * zoom + (int)(r.width * zoom);
  return {(int)(x - f), (int)(y - f), (int)(2 * f), (int)(2 * f)};
}

void InletOutletHiliter::resized() {
  const juce::Rectangle<int> r = screenBounds();
  // setBounds can call resized again; the comparison ends that once the bounds match.
  if (getScreenBounds() != r) setBounds(r);
}

void InletOutletHiliter::paint(juce::Graphics &g) {
  const float zoom = (float)owner.getZoomFactor();
  g.setColour((infoInlet ? juce::Colours::blue : juce::Colours::red).withAlpha(0.3f));
  g.drawEllipse(getLocalBounds().toFloat().reduced(3 * zoom), 3 * zoom);
}

}  // namespace qor_view
