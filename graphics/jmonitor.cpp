// Monitors from the toolkit's displays, and the two placement helpers.
#include <math.h>
#include <stdlib.h>

#include "graphics/jdesktop_juce.h"

namespace {

// Answers where monitors lie and places one rectangle relative to another. The monitor queries
// reach the toolkit through displays(), which gives null without a display, and they zero the
// caller's rectangle first, so a query that finds nothing leaves zeros. rect_positionrect joins
// the two halves: it looks up the monitor at its anchor point and passes that rectangle to
// rect_positionrect_inside as the limit.
t_rect rect_of(const juce::Rectangle<int> &r) { return {(double)r.getX(), (double)r.getY(), (double)r.getWidth(), (double)r.getHeight()}; }

const juce::Displays *displays() {
  if (!jdesktop_has_display()) return nullptr;
  return &juce::Desktop::getInstance().getDisplays();
}

juce::Rectangle<int> area_of(const juce::Displays::Display &d, t_qor_int usable) {
  return usable ? d.userArea : d.totalArea;
}

}  // namespace

// An empty DISPLAY counts as none, just like an unset one; displays() tests this before it touches
// juce::Desktop.
bool jdesktop_has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display;
}

t_qor_int jmonitor_getnumdisplays(void) {
  const juce::Displays *d = displays();
  return d ? d->displays.size() : 0;
}

void jmonitor_getdisplayrect(t_qor_int usable, t_qor_int index, t_rect *rect) {
  if (!rect) return;
  *rect = {0, 0, 0, 0};
  const juce::Displays *d = displays();
  if (!d || index < 0 || index >= d->displays.size()) return;
  *rect = rect_of(area_of(d->displays.getReference((int)index), usable));
}

void jmonitor_getdisplayrect_foralldisplays(t_qor_int usable, t_rect *rect) {
  if (!rect) return;
  *rect = {0, 0, 0, 0};
  const juce::Displays *d = displays();
  if (!d || d->displays.isEmpty()) return;
  // The union grows from the first display: 1920 x 1080 at 0, 0 and 1280 x 1024 at 1920, 0 give
  // 3200 x 1080 at 0, 0.
  juce::Rectangle<int> all = area_of(d->displays.getReference(0), usable);
  for (const auto &one : d->displays) all = all.getUnion(area_of(one, usable));
  *rect = rect_of(all);
}

void jmonitor_getdisplayrect_forpoint(t_qor_int usable, double px, double py, t_rect *rect) {
  if (!rect) return;
  *rect = {0, 0, 0, 0};
  if (!jdesktop_has_display()) return;
  // The refresh must come before the loop, because best points into the display array that it
  // rebuilds.
  const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).refresh();
  const juce::Displays *d = displays();
  const juce::Point<int> p((int)px, (int)py);
  const juce::Displays::Display *best = nullptr;
  double nearest = 0;
  for (const auto &one : d->displays) {
    if (one.totalArea.contains(p)) {
      best = &one;
      break;
    }
    // Outside every monitor, the nearest centre wins. The search uses total areas even for a
    // usable result, so a point on a taskbar still finds its monitor.
    const double distance = one.totalArea.getCentre().getDistanceFrom(p);
    if (!best || distance < nearest) {
      best = &one;
      nearest = distance;
    }
  }
  if (best) *rect = rect_of(area_of(*best, usable));
}

// ---- Placement ------------------------------------------------------------------------

void jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(t_rect *r, const t_rect *a,
                                                                                const t_rect *b) {
  if (!r || !a || !b) return;
  const double abottom = a->y + a->height, aright = a->x + a->width;
  const double bbottom = b->y + b->height, bright = b->x + b->width;
  // The sides are tried in the order below, above, right, left, and the first with more than
  // enough room wins. With a at y 100, 20 high, and b from 0 to 400, a 300 high r fits neither
  // below (280) nor above (100), so the sides come next.
  if (r->height < bbottom - abottom) {
    r->x = a->x;
    r->y = abottom;
  } else if (r->height < a->y - b->y) {
    r->x = a->x;
    r->y = a->y - r->height;
  } else if (r->width < bright - aright) {
    r->x = aright;
    r->y = a->y;
  } else if (r->width < a->x - b->x) {
    r->x = a->x - r->width;
    r->y = a->y;
  } else {
    r->x = r->y = 0;
  }
  if (r->x < b->x) r->x = b->x;
  else if (r->x + r->width > bright) r->x = bright - r->width;
  if (r->y < b->y) r->y = b->y;
  else if (r->y + r->height > bbottom) r->y = bbottom - r->height;
}

void rect_positionrect_inside(const t_rect *ref, double px, double py, t_rect *r, t_qor_int flags,
                              t_qor_int offset, const t_rect &m) {
  if (!ref || !r) return;
  if (px == -1 && py == -1) {
    px = ref->x + ref->width / 2;
    py = ref->y + ref->height / 2;
  }
  // Later flags overwrite earlier ones on the same axis: 1 with 64 ends right-aligned. With py
  // 100, offset 5 and a height of 30, flag 4 puts the top at 105 and flag 8 at 65.
  if (flags & 1) r->x = px - r->width / 2;
  if (flags & 2) r->y = py - r->height / 2;
  if (flags & 4) r->y = py + offset;
  if (flags & 8) r->y = py - (offset + r->height);
  if (flags & 16) r->x = px - (offset + r->width);
  if (flags & 32) r->x = px + offset;
  if (flags & 64) r->x = ref->x + ref->width - r->width;
  if (flags & 256) r->x = ref->x;
  if (flags & 512) r->y = ref->y;
  if (flags & 128) r->y = ref->y + ref->height - r->height;
  const double margin = 10;
  // Only a rectangle that crosses an edge gets the margin: with m.x 0, an x of -3 becomes 10,
  // while 0 stays.
  if (r->x < m.x) r->x = m.x + margin;
  if (r->x + r->width > m.x + m.width) r->x = m.x + m.width - r->width - margin;
  if (r->y < m.y) r->y = m.y + margin;
  if (r->y + r->height > m.y + m.height) r->y = m.y + m.height - r->height - margin;
}

void rect_positionrect(const t_rect *ref, double px, double py, t_rect *r, t_qor_int flags, t_qor_int offset) {
  if (!ref || !r) return;
  double x = px, y = py;
  if (x == -1 && y == -1) {
    x = ref->x + ref->width / 2;
    y = ref->y + ref->height / 2;
  }
  t_rect monitor;
  jmonitor_getdisplayrect_forpoint(1, x, y, &monitor);
  if (monitor.width <= 0 || monitor.height <= 0) monitor = {-1e9, -1e9, 2e9, 2e9};  // no display: not kept anywhere
  // px and py go on unchanged; a pair of -1 is resolved there to the same centre again.
  rect_positionrect_inside(ref, px, py, r, flags, offset, monitor);
}
