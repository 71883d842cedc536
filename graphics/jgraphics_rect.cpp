// Rectangle and number helpers.
#include <math.h>

#include "graphics/jgraphics_private.h"

// Tests and converts rectangles given as a corner and a size. A point on the left or top edge is
// inside, one on the right or bottom edge is not. The rectangle tests answer -1 for yes where the
// point test answers 1, so compare their results with 0.
t_qor_int jgraphics_ptinrect(double x, double y, t_rect r) {
  return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height ? 1 : 0;
}

t_qor_int jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b) {
  if (!a || !b) return 0;
  // Strict comparisons, so rectangles that only share an edge do not meet.
  bool hit = b->x < a->x + a->width && b->y < a->y + a->height && a->x < b->x + b->width &&
             a->y < b->y + b->height && a->width > 0 && a->height > 0;
  return hit ? -1 : 0;
}

t_qor_int jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner) {
  if (!outer || !inner) return 0;
  bool in = inner->x >= outer->x && inner->y >= outer->y && inner->x + inner->width <= outer->x + outer->width &&
            inner->y + inner->height <= outer->y + outer->height;
  return in ? -1 : 0;
}

// In the default rounding mode ties go to the even number: 2.5 gives 2, 3.5 gives 4.
double jgraphics_round(double value) { return nearbyint(value); }

void rect_from_juce_rectangle(const juce::Rectangle<int> *r, t_rect *out) {
  if (r && out) *out = {(double)r->getX(), (double)r->getY(), (double)r->getWidth(), (double)r->getHeight()};
}

void juce_rectangle_from_rect(const t_rect *r, juce::Rectangle<int> *out) {
  // The casts cut toward zero: 1.9 becomes 1 and -1.9 becomes -1.
  if (r && out) *out = juce::Rectangle<int>((int)r->x, (int)r->y, (int)r->width, (int)r->height);
}
