// Matrix records, held in single precision whenever they pass through the
// toolkit's transform, and their conversions.
#include <math.h>

#include "graphics/jgraphics_private.h"

using juce::AffineTransform;

// Converts matrix records to and from the toolkit's transform and builds the matrix operations on
// those conversions. A record lists its values by column (xx, yx, xy, yy, x0, y0) while the
// transform takes them by row, so both converters match them by name. An operation converts to
// float, applies the toolkit's version and writes back, which rounds all six values. The
// converters need non-null records, so the operations here test for null first.
AffineTransform juce_matrix_from_matrix(const t_jmatrix *m) {
  return AffineTransform((float)m->xx, (float)m->xy, (float)m->x0, (float)m->yx, (float)m->yy, (float)m->y0);
}

void matrix_from_juce_matrix(const AffineTransform &t, t_jmatrix *m) {
  m->xx = t.mat00;
  m->xy = t.mat01;
  m->x0 = t.mat02;
  m->yx = t.mat10;
  m->yy = t.mat11;
  m->y0 = t.mat12;
}

namespace qor_graphics {

bool is_finite(const AffineTransform &t) {
  return std::isfinite(t.mat00) && std::isfinite(t.mat01) && std::isfinite(t.mat02) && std::isfinite(t.mat10) &&
         std::isfinite(t.mat11) && std::isfinite(t.mat12);
}

float scale_factor(const AffineTransform &t) {
  if (t.isIdentity()) return 1.0f;
  // This is the square root of one half: the result is the length of a unit diagonal after the
  // transform, ignoring translation. A uniform scale of 3 gives 3; 3 across and 4 down gives about
  // 3.54.
  const float k = 0.70710677f;
  float x = (t.mat00 + t.mat01) * k, y = (t.mat10 + t.mat11) * k;
  return sqrtf(x * x + y * y);
}

// The inverse, or the matrix itself when singular.
AffineTransform inverse_or_same(const AffineTransform &t) {
  float det = t.mat00 * t.mat11 - t.mat10 * t.mat01;
  return det == 0.0f ? t : t.inverted();
}

}  // namespace qor_graphics

t_jmatrix *jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0, double y0) {
  if (m) *m = {xx, yx, xy, yy, x0, y0};
  return m;
}

void jgraphics_matrix_init_identity(t_jmatrix *m) { jgraphics_matrix_init(m, 1, 0, 0, 1, 0, 0); }

void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty) { jgraphics_matrix_init(m, 1, 0, 0, 1, tx, ty); }

void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy) { jgraphics_matrix_init(m, sx, 0, 0, sy, 0, 0); }

void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle) {
  double c = cos(angle), s = sin(angle);
  // A quarter turn sends (1, 0) to (0, 1), which is clockwise where y points down.
  jgraphics_matrix_init(m, c, s, -s, c, 0, 0);
}

void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y) {
  if (!m || !x || !y) return;
  float fx = (float)*x, fy = (float)*y;
  juce_matrix_from_matrix(m).transformPoint(fx, fy);
  *x = fx;
  *y = fy;
}

void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b) {
  if (!result || !a || !b) return;
  // Both inputs are converted before result is written, so result may be the same record as a or
  // b.
  matrix_from_juce_matrix(juce_matrix_from_matrix(a).followedBy(juce_matrix_from_matrix(b)), result);
}

void jgraphics_matrix_invert(t_jmatrix *m) {
  if (m) matrix_from_juce_matrix(qor_graphics::inverse_or_same(juce_matrix_from_matrix(m)), m);
}

void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty) {
  // The shift comes after m and is not scaled by it: with m scaling by 2, a tx of 10 takes x 1 to
  // 12, not 22.
  if (m) matrix_from_juce_matrix(juce_matrix_from_matrix(m).translated((float)tx, (float)ty), m);
}

void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy) {
  // Scaling after m also scales its translation: an x0 of 10 becomes 20 for sx 2.
  if (m) matrix_from_juce_matrix(juce_matrix_from_matrix(m).scaled((float)sx, (float)sy), m);
}

void jgraphics_matrix_rotate(t_jmatrix *m, double angle) {
  // Likewise turns m's translation about the origin, not just its axes.
  if (m) matrix_from_juce_matrix(juce_matrix_from_matrix(m).rotated((float)angle), m);
}
