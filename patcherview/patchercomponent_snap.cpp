// Snapping during moves and resizes, alignment guides and layout reports.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_geometry.h"
#include "patcher/patcher_snap.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/desktop_bubble.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/snapping.h"
#include "settings/preferences.h"

namespace qor_view {

// ---- Guides ------------------------------------------------------------------------------------

AlignmentGuideComponent::AlignmentGuideComponent(PatcherComponent &s, t_pt a, t_pt b)
    : ZoomableComponent(s.getZoomController()), from(a), to(b) {
  // The guide lies on the editing overlay, above the boxes being dragged, so it and its children
  // let clicks through to what is underneath.
  setInterceptsMouseClicks(false, false);
  s.editingOverlayLayer->addAndMakeVisible(this);
  updateComponentBounds();
}

// The corners may come in either order, since the smaller coordinate becomes the origin. A guide
// is drawn straight along one axis, so its other extent is 0 and is widened to 1 to leave
// something to paint: (100, 20) to (100, 80) gives a rectangle 1 wide and 60 high.
void AlignmentGuideComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = std::min(from.x, to.x);
  y = std::min(from.y, to.y);
  w = std::fabs(to.x - from.x);
  h = std::fabs(to.y - from.y);
  if (w == 0) w = 1;
  if (h == 0) h = 1;
}

void AlignmentGuideComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  g.fillAll(juce::Colours::mediumblue.withAlpha(0.6f));
}

// ---- Listener ------------------------------------------------------------------------------------

namespace {

struct Sides {
  double L, T, R, B;
};

t_rect view_rect(t_object *box, t_object *view) {
  t_rect r{};
  jbox_get_rect_for_view(box, view, &r);
  return r;
}

// Whether the system font draws the Δ of the reports.
bool has_delta() {
  // movedBox chooses its wording by this answer: the delta sign where the font has the glyph,
  // plain "dx" and "dy" where it has not.
  t_symbol *font = preferences_getsym("system_fontname");
  return jgraphics_fontname_hasglyph(font ? font->s_name : nullptr) != 0;
}

// Gives an empty string in place of null, so the reports can hand the result straight to a %s.
const char *description_of(t_object *box) {
  t_symbol *d = object_attr_getsym(box, gensym("description"));
  return d && d->s_name ? d->s_name : "";
}

}  // namespace

SizingPatcherComponentListener::~SizingPatcherComponentListener() {
  // The timer goes first because its callback reaches for the guides that are freed below.
  stopTimer();
  delete bubble.getComponent();
  freeAlignmentGuides(false);
}

void SizingPatcherComponentListener::begin(bool mouse) {
  // A keyboard gesture that has just ended may still have its timer running. Left alone, it would
  // fade the guides of the gesture that starts now.
  stopTimer();
  freeAlignmentGuides(false);
  fromMouse = mouse;
  // Without the preference no bubble is made, and report() writes to the clue instead.
  if (!preferences_getchar("layoutbubbles")) return;
  delete bubble.getComponent();
  bubble = desktop_bubble<qor_ui::MyBubbleMessageComponent>(0, 0);
}

void SizingPatcherComponentListener::end() {
  if (!preferences_getchar("layoutbubbles")) jclue_writetext(-1, "", "");
  else delete bubble.getComponent();
  // A mouse gesture fades its guides on release. A keyboard step has no release to wait for, so
  // its guides stay for guideLinger milliseconds and timerCallback fades them.
  if (fromMouse) freeAlignmentGuides(true);
  else startTimer((int)guideLinger);
}

void SizingPatcherComponentListener::timerCallback() {
  // A JUCE timer repeats until stopped, so this makes it fire once.
  stopTimer();
  freeAlignmentGuides(true);
}

// Works through the addresses of both members, so that each pointer is null again after its guide
// is deleted. snapBoxes relies on this: it clears the old guides on entry and then assigns new
// ones.
void SizingPatcherComponentListener::freeAlignmentGuides(bool fade) {
  for (AlignmentGuideComponent **g : {&verticalGuide, &horizontalGuide}) {
    if (!*g) continue;
    // JUCE fades a proxy image of the component, which is why the guide itself can be deleted on
    // the next line while the fade is still running.
    if (fade && (*g)->isShowing() && PatcherComponent::s_boxfadetime > 0)
      juce::Desktop::getInstance().getAnimator().fadeOut(*g, (int)PatcherComponent::s_boxfadetime);
    delete *g;
    *g = nullptr;
  }
}

// Collects the boxes close to the given one. The out values are emptied first, so a failed
// rectangle lookup reads as no neighbours. The caller frees the atom array.
void SizingPatcherComponentListener::getNearBoxes(t_object *patcher, bool presentation, t_object *box, long *count,
                                                  t_atom **atoms) {
  *count = 0;
  *atoms = nullptr;
  t_symbol *rectsym = gensym(presentation ? "presentation_rect" : "patching_rect");
  t_rect r{};
  t_qor_int n = 0;
  if (jbox_get_rect_for_sym(box, rectsym, &r) != QOR_ERR_NONE || jpatcher_getboxes(patcher, &n, atoms) != QOR_ERR_NONE)
    return;
  // Grows the box by 10 on each side: a box at (100, 50) of 60 by 20 searches the area from (90,
  // 40) of 80 by 40.
  t_rect grown{r.x - 10, r.y - 10, r.width + 20, r.height + 20};
  // The count goes in by address together with the array, and the value it holds after the call is
  // the number of neighbours reported.
  long k = (long)n;
  jpatcher_rectintersectsboxrect((t_jpatcher *)patcher, &grown, rectsym, &k, *atoms);
  *count = k;
}

void SizingPatcherComponentListener::showAt(PatcherComponent *s, const t_rect *rect, const char *text) {
  auto *b = bubble.getComponent();
  // The bubble can be absent because the preference is off or because it has been deleted since
  // begin().
  if (!b || !rect) return;
  int x0, y0, x1, y1;
  s->canvasToScreen(rect->x, rect->y, x0, y0);
  s->canvasToScreen(rect->x + rect->width, rect->y + rect->height, x1, y1);
  // The target is the screen rectangle with a margin of 10 pixels, so the size gains 20 to make up
  // for the shifted origin. Screen corners (200, 100) and (260, 120) give (190, 90) with 80 by 40.
  const juce::Rectangle<int> target(x0 - 10, y0 - 10, std::max(0, x1 - x0 + 20), std::max(0, y1 - y0 + 20));
  b->showAt(target.getX(), target.getY(), target, juce::String::fromUTF8(text));
}

void SizingPatcherComponentListener::report(PatcherComponent *s, const char *title, const juce::String &text,
                                            const t_rect &span) {
  // Both tests are needed, as the preference can be switched on in the middle of a gesture that
  // began without a bubble. The title is used just for the clue.
  if (preferences_getchar("layoutbubbles") && bubble) showAt(s, &span, text.toRawUTF8());
  else jclue_writetext(-1, str_tr(title), text.toRawUTF8());
}

void SizingPatcherComponentListener::movedBox(PatcherComponent *s) {
  long n = 0;
  t_atom *atoms = nullptr;
  if (s->getCurrentBoxes(&n, &atoms) != 0 || !n) return;
  t_object *patcher = s->getPatcher(), *view = s->getView();
  t_rect span{};
  jpatcher_boxspan(patcher, view, n, atoms, &span);
  t_object *reference = nullptr;
  // The reference is the box whose edges are compared with the others, and the rest follow its
  // shift. The keyboard takes the first current box. The mouse takes the box near the pointer if
  // it is selected, else the one nearest to the top left of the moved span.
  if (!fromMouse) {
    reference = s->currentBoxes.front()->getObject();
  } else if (BoxComponent *near = s->getMouseNearBox()) {
    if (near->isSelected()) reference = near->getObject();
    else jpatcher_nearestbox(patcher, view, span.x, span.y, n, atoms, &reference);
  }
  if (reference) snapBoxes(s, n, atoms, reference, SNAP_LEFT_EDGE | SNAP_TOP_EDGE | SNAP_WHOLE_BOX);
  if (reference && fromMouse)
    if (BoxComponent *c = s->boxComponentFromBox(reference)) {
      // Read after snapping, so the reported distance includes the pull. With start_x at 100 and
      // the box now at 115, dx is 15. A missing start property defaults to the present position
      // and gives 0.
      const t_rect r = view_rect(reference, view);
      const int dx = (int)(r.x - (double)c->getProperties().getWithDefault("start_x", r.x));
      const int dy = (int)(r.y - (double)c->getProperties().getWithDefault("start_y", r.y));
      const bool delta = has_delta();
      char text[512];
      if (n > 1 || delta)
        snprintf(text, sizeof text, delta ? "\xce\x94x: %d \xce\x94y: %d" : "dx: %d dy: %d", dx, dy);
      else
        snprintf(text, sizeof text, "%s: dx: %d dy: %d, x: %d y: %d", description_of(reference), dx, dy, (int)r.x,
                 (int)r.y);
      // Measured again because snapBoxes may have shifted the boxes, and the bubble has to frame
      // their new place.
      jpatcher_boxspan(patcher, view, n, atoms, &span);
      report(s, n > 1 ? "Move Objects" : "Move Object", juce::String::fromUTF8(text), span);
    }
  sysmem_freeptr(atoms);
}

void SizingPatcherComponentListener::sizedBox(PatcherComponent *s) {
  long n = 0;
  t_atom *atoms = nullptr;
  if (s->getCurrentBoxes(&n, &atoms) != 0 || !n) return;
  t_object *patcher = s->getPatcher(), *view = s->getView();
  t_rect span{};
  jpatcher_boxspan(patcher, view, n, atoms, &span);
  const long mode = s->sizingMode;
  // The mask names the edges that the handle drags. snapBoxes puts the edges left out of it back
  // where they were, so a drag on the right side cannot shift the left.
  int mask = 0;
  if (sizing_moves_left(mode)) mask |= SNAP_LEFT_EDGE;
  if (sizing_moves_top(mode)) mask |= SNAP_TOP_EDGE;
  if (sizing_moves_right(mode)) mask |= SNAP_RIGHT_EDGE;
  if (sizing_moves_bottom(mode)) mask |= SNAP_BOTTOM_EDGE;
  // Unlike a move, a resize has no substitute reference: with no box near the pointer nothing is
  // snapped, but the size is still reported.
  if (BoxComponent *near = s->getMouseNearBox()) snapBoxes(s, n, atoms, near->getObject(), mask);
  // The figures come from the first current box, which need not be the one used as the snapping
  // reference.
  BoxComponent *first = s->currentBoxes.front();
  t_object *box = first->getObject();
  const t_rect r = view_rect(box, view);
  const int dw = (int)(r.width - (double)first->getProperties().getWithDefault("start_width", r.width));
  const int dh = (int)(r.height - (double)first->getProperties().getWithDefault("start_height", r.height));
  char text[512];
  // Several boxes get just the two changes. A single box that grows both ways gets its
  // description, both changes and its size, while other boxes leave out the height change.
  if (n > 1)
    snprintf(text, sizeof text, "\xce\x94w: %d \xce\x94h: %d", dw, dh);
  else if (jbox_get_growboth(box))
    snprintf(text, sizeof text, "%s: \xce\x94w: %d \xce\x94h: %d, w: %d h: %d", description_of(box), dw, dh,
             (int)r.width, (int)r.height);
  else
    snprintf(text, sizeof text, "%s: \xce\x94w: %d, w: %d h: %d", description_of(box), dw, (int)r.width,
             (int)r.height);
  jpatcher_boxspan(patcher, view, n, atoms, &span);
  report(s, n > 1 ? "Size Objects" : "Size Object", juce::String::fromUTF8(text), span);
  sysmem_freeptr(atoms);
}

// Finds how far the edges of the reference have to shift, draws the guides for it and gives the
// same shift to the boxes in the array. Cords are tried first, then the edges of other boxes, then
// the grid. For a keyboard gesture it stops after the guides.
void SizingPatcherComponentListener::snapBoxes(PatcherComponent *s, long count, t_atom *boxes, t_object *reference,
                                               int mask) {
  freeAlignmentGuides(false);
  t_object *patcher = s->getPatcher(), *view = s->getView();
  bool grid = object_attr_getchar(view, gensym("gridsnap")) != 0;
  bool objects = object_attr_getchar(view, gensym("snaptoobjects")) != 0;
  // The command key turns the settings round for as long as it is held: with either kind of
  // snapping on, both go off; with both off, snapping to objects comes on and the grid stays off.
  if (CmdKeyDown()) {
    const bool either = grid || objects;
    grid = false;
    objects = !either;
  }
  if (!grid && !objects) return;
  const double tolerance = fromMouse ? 5.0 : 0;
  const bool move = (mask & SNAP_WHOLE_BOX) != 0, presentation = s->getPresentation();
  const t_rect r0 = view_rect(reference, view);
  // Kept as four edges and not as position and size, so that one side can shift while the opposite
  // one stays.
  Sides e{r0.x, r0.y, r0.x + r0.width, r0.y + r0.height};

  // Straight cords.
  bool cordSnap = false;
  t_qor_int port = -1, atInlet = 0;
  double ownX = 0, ownY = 0, farX = 0, farY = 0;
  if (objects && !presentation) {
    jpatcher_snapobjecttoconnection(patcher, reference, count, boxes, tolerance, move ? 0 : 1, &port, &ownX, &ownY,
                                    &atInlet, &farX, &farY);
    // A port of -1 means that no cord was found. Port 0 is of use just for moving: when sizing,
    // the port number is the divisor below.
    if (port >= 0 && (move || port > 0)) {
      cordSnap = true;
      const double diff = farX - ownX;
      if (move) e.L += diff;
      else {
        auto *b = (t_jbox *)reference;
        // Ports are taken as evenly spread over the width, so port p shifts by p/(n-1) of a width
        // change. With 3 outlets, port 1 and a cord 4 units off, the right edge has to go 4 * 2 /
        // 1 = 8 units.
        e.R += diff * ((atInlet ? jbox_numinlets(b) : jbox_numoutlets(b)) - 1) / (double)port;
      }
    }
  }

  // One axis: the near edges first, then centres, the far edges and last the
  // facing edges of the boxes alongside.
  auto snap = [&](double &px, double &py, long n, t_atom *among, t_qor_int kind) {
    return jpatcher_snappointtoobject(patcher, view, &px, &py, n, among, count, boxes, kind, tolerance);
  };
  long nearCount = 0;
  t_atom *nearBoxes = nullptr;
  bool nearFetched = false;
  // The neighbours are needed only when the earlier searches find nothing, so they are fetched on
  // first use and then shared by both axes.
  auto near = [&]() {
    if (!nearFetched) getNearBoxes(patcher, presentation, reference, &nearCount, &nearBoxes);
    nearFetched = true;
  };
  // One routine serves both axes: lo and hi are left and right, or top and bottom. It returns the
  // box that was matched, or null, and puts the coordinate for the guide line into guide.
  auto axis = [&](bool horizontal, double &lo, double &hi, double otherLo, double otherHi, bool loFree,
                  double &guide) -> t_object * {
    const t_qor_int kLo = horizontal ? JPATCHER_SNAP_LEFT : JPATCHER_SNAP_TOP;
    const t_qor_int kMid = horizontal ? JPATCHER_SNAP_HCENTER : JPATCHER_SNAP_VCENTER;
    const t_qor_int kHi = horizontal ? JPATCHER_SNAP_RIGHT : JPATCHER_SNAP_BOTTOM;
    // Places the value on the axis being searched and reads the same coordinate back. What the
    // search does to the other coordinate is dropped.
    auto run = [&](double value, double across, long n, t_atom *among, t_qor_int kind, double &out) -> t_object * {
      double px = horizontal ? value : across, py = horizontal ? across : value;
      t_object *found = snap(px, py, n, among, kind);
      out = horizontal ? px : py;
      return found;
    };
    double v = 0;
    t_object *found = nullptr;
    if (loFree) {
      if ((found = run(lo, otherLo, 0, nullptr, kLo, v))) {
        lo = v;
      } else {
        // A centre match shifts the near edge by the distance between centres: edges 100 and 160
        // have their centre at 130, so a match at 133 makes the near edge 103.
        const double mid = (lo + hi) / 2;
        if ((found = run(mid, otherLo, 0, nullptr, kMid, v))) lo += v - mid;
      }
      if (found) guide = v;
    }
    auto applyHi = [&](double value) {
      // For a move the far edge pulls the near one along: with edges 100 and 160, a match at 163
      // gives a near edge of 103. For a resize the far edge itself goes to 163.
      if (move) lo += value - hi;
      else hi = value;
      guide = value;
    };
    if (!found && (found = run(hi, otherHi, 0, nullptr, kHi, v))) applyHi(v);
    if (!found) {
      // Last resort, limited to the neighbours: the near edge is tried against their far edges and
      // the far edge against their near ones, so boxes can be set flush side by side.
      near();
      if ((found = run(lo, otherLo, nearCount, nearBoxes, kHi, v))) {
        lo = v;
        guide = v;
      } else if ((found = run(hi, otherHi, nearCount, nearBoxes, kLo, v))) {
        applyHi(v);
      }
    }
    return found;
  };
  t_object *hOther = nullptr, *vOther = nullptr;
  double guideX = 0, guideY = 0;
  // A straight cord has already settled the horizontal place, so that axis is skipped. The
  // vertical one is still searched.
  if (objects && !cordSnap) hOther = axis(true, e.L, e.R, e.T, e.B, (mask & SNAP_LEFT_EDGE) != 0, guideX);
  if (objects) vOther = axis(false, e.T, e.B, e.L, e.R, (mask & SNAP_TOP_EDGE) != 0, guideY);
  sysmem_freeptr(nearBoxes);

  if (grid) {
    double l = e.L, t = e.T, rr = e.R, b = e.B;
    // The grid routine works on points, so the two opposite corners are snapped one after the
    // other. The results are used just for an axis that neither a cord nor an object has claimed.
    jpatcher_snappointtogrid(patcher, &l, &t);
    jpatcher_snappointtogrid(patcher, &rr, &b);
    if (!hOther && !cordSnap) e.L = l, e.R = rr;
    if (!vOther) e.T = t, e.B = b;
  }

  // Fixed edges stay; a moved box keeps its size.
  if (!(mask & SNAP_LEFT_EDGE)) e.L = r0.x;
  if (!(mask & SNAP_TOP_EDGE)) e.T = r0.y;
  if (!(mask & SNAP_RIGHT_EDGE)) e.R = r0.x + r0.width;
  if (!(mask & SNAP_BOTTOM_EDGE)) e.B = r0.y + r0.height;
  double dL = e.L - r0.x, dT = e.T - r0.y, dR = e.R - (r0.x + r0.width), dB = e.B - (r0.y + r0.height);
  if (move) {
    // A move needs one shift for both sides, or the box would change size. The larger of the two
    // wins: 0 on the left and 3 on the right gives 3 for both.
    if (std::fabs(dL) <= std::fabs(dR)) dL = dR;
    dR = dL;
    if (std::fabs(dT) <= std::fabs(dB)) dT = dB;
    dB = dT;
  }

  if (cordSnap) {
    const double distance = std::fabs(farY - ownY);
    // Keeps the line clear of the ports, less so when they are close: a distance of 30 gives an
    // inset of 4, 10 gives 2, and 6 or less gives 0.
    const double inset = distance >= 14 ? 4 : std::max(0.0, (distance - 6) / 2);
    const double from = atInlet ? farY + inset : ownY + 2 * inset, to = atInlet ? ownY : farY - inset;
    // For ports that overlap vertically there is no room between them, and no guide is made.
    if (from < to) verticalGuide = new AlignmentGuideComponent(*s, {farX + 4, from}, {farX + 4, to});
  } else if (hOther) {
    const t_rect o = view_rect(hOther, view);
    // The line runs over both boxes, taking the reference at its snapped place: boxes spanning 20
    // to 40 and 80 to 110 get a guide from 20 to 110.
    verticalGuide = new AlignmentGuideComponent(*s, {guideX, std::min(o.y, r0.y + dT)},
                                                {guideX, std::max(o.y + o.height, r0.y + r0.height + dB)});
  }
  if (vOther) {
    const t_rect o = view_rect(vOther, view);
    horizontalGuide = new AlignmentGuideComponent(*s, {std::min(o.x, r0.x + dL), guideY},
                                                  {std::max(o.x + o.width, r0.x + r0.width + dR), guideY});
  }

  // A keyboard step leaves the boxes where they are. It has got its guides, and nothing below may
  // move them.
  if (!fromMouse) return;
  for (long i = 0; i < count; i++) {
    t_object *box = jpatcher_boxfromatom(patcher, boxes + i);
    if (!box) continue;
    t_rect r = view_rect(box, view);
    r.x += dL;
    r.y += dT;
    // A box that cannot grow still takes the shift of its origin. For a move both differences are
    // 0, so the branches below leave the size as it was.
    if (!jbox_get_nogrow(box)) {
      const double dw = dR - dL, dh = dB - dT;
      if (jbox_get_growboth(box)) {
        r.width += dw;
        r.height += dh;
      } else if (jbox_get_growy(box) && r.height > 0) {
        // Such a box keeps its proportions, led by the dimension that changed more in whole units.
        // At 80 by 40 with changes of 10 and 4, the ratio is 2 and the result 90 by 45. The test
        // for a positive height guards this division.
        const double ratio = r.width / r.height;
        if (std::labs((long)dw) > std::labs((long)dh)) {
          r.width += dw;
          r.height = r.width / ratio;
        } else {
          r.height += dh;
          r.width = r.height * ratio;
        }
      } else {
        // The remaining boxes take the change in width and ignore the one in height.
        r.width += dw;
      }
    }
    jbox_set_rect_for_view(box, view, &r);
  }
}

}  // namespace qor_view
