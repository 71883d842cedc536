// The user matrix of the current state, kept with its inverse, and the line
// settings.
#include "graphics/jgraphics_private.h"

using juce::AffineTransform;

namespace {

// U := op then U; V := V then the reverse operation.
void apply(t_jgraphics *g, const AffineTransform &op, const AffineTransform &reverse) {
  // The new operation acts on a point before the older matrix does. After scale(2, 2) and then
  // translate(10, 0), x = 3 becomes 13 and then 26.
  g->state->user = op.followedBy(g->state->user);
  // Undoing runs in the opposite order, so the reverse goes last: 26 is halved to 13, then moved
  // back to 3. Both matrices must change together, or jgraphics_device_to_user no longer undoes
  // jgraphics_user_to_device.
  g->state->inverse = g->state->inverse.followedBy(reverse);
}

// Used where a whole matrix arrives without a ready-made reverse operation; the inverse is worked
// out afresh from u instead of being extended.
void set_user(t_jgraphics *g, const AffineTransform &u) {
  g->state->user = u;
  g->state->inverse = qor_graphics::inverse_or_same(u);
}

}  // namespace

void jgraphics_translate(t_jgraphics *g, double tx, double ty) {
  if (g) apply(g, AffineTransform::translation((float)tx, (float)ty), AffineTransform::translation((float)-tx, (float)-ty));
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy) {
  if (g) apply(g, AffineTransform::scale((float)sx, (float)sy), AffineTransform::scale(1.0f / (float)sx, 1.0f / (float)sy));
}

void jgraphics_rotate(t_jgraphics *g, double angle) {
  if (g) apply(g, AffineTransform::rotation((float)angle), AffineTransform::rotation((float)-angle));
}

void jgraphics_transform(t_jgraphics *g, const t_jmatrix *m) {
  // As in apply, m acts first and the existing user matrix after it.
  if (g && m) set_user(g, juce_matrix_from_matrix(m).followedBy(g->state->user));
}

void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *m) {
  // Replaces the user matrix, so earlier translations, scales and rotations no longer count.
  if (g && m) set_user(g, juce_matrix_from_matrix(m));
}

void jgraphics_identity_matrix(t_jgraphics *g) {
  // An empty AffineTransform is the identity.
  if (g) set_user(g, {});
}

// Unlike the setters, this and the two point conversions below do not test their arguments: g must
// be a valid context.
void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *m) { matrix_from_juce_matrix(g->state->user, m); }

void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y) {
  // The toolkit transforms floats in place, so the point passes through float copies and comes
  // back with float precision.
  float fx = (float)*x, fy = (float)*y;
  g->state->user.transformPoint(fx, fy);
  *x = fx;
  *y = fy;
}

void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y) {
  float fx = (float)*x, fy = (float)*y;
  // Uses the stored inverse, so no matrix has to be inverted for each point.
  g->state->inverse.transformPoint(fx, fy);
  *x = fx;
  *y = fy;
}

void jgraphics_set_line_width(t_jgraphics *g, double width) {
  if (g) g->state->linewidth = width;
}
double jgraphics_get_line_width(t_jgraphics *g) { return g ? g->state->linewidth : 0; }
void jgraphics_set_line_cap(t_jgraphics *g, t_qor_int cap) {
  if (g) g->state->linecap = cap;
}
t_qor_int jgraphics_get_line_cap(t_jgraphics *g) { return g ? g->state->linecap : 0; }
void jgraphics_set_line_join(t_jgraphics *g, t_qor_int join) {
  if (g) g->state->linejoin = join;
}
t_qor_int jgraphics_get_line_join(t_jgraphics *g) { return g ? g->state->linejoin : 0; }
void jgraphics_set_fill_rule(t_jgraphics *g, t_qor_int rule) {
  if (g) g->state->fillrule = rule;
}
t_qor_int jgraphics_get_fill_rule(t_jgraphics *g) { return g ? g->state->fillrule : 0; }

void jgraphics_set_dash(t_jgraphics *g, const double *lengths, t_qor_int count, double offset) {
  if (!g) return;
  // The new pattern replaces the old one rather than extending it; null lengths or a count of 0
  // leave it empty.
  g->state->dashes.clear();
  if (count > 0 && lengths)
    for (t_qor_int i = 0; i < count; ++i) g->state->dashes.push_back((float)lengths[i]);
  // Null lengths force the count to 0 whatever was passed, so a count of 3 without an array does
  // not claim three dashes.
  g->state->dashcount = lengths ? count : 0;
  g->state->dashoffset = offset;
}

juce::PathStrokeType::EndCapStyle juce_endcapstyle_from_linecap(t_qor_int cap) {
  // Any value other than butt or round ends up square.
  return cap == JGRAPHICS_LINECAP_BUTT    ? juce::PathStrokeType::butt
         : cap == JGRAPHICS_LINECAP_ROUND ? juce::PathStrokeType::rounded
                                          : juce::PathStrokeType::square;
}

juce::PathStrokeType::JointStyle juce_jointstyle_from_linejoin(t_qor_int join) {
  // Any value other than miter or round ends up beveled.
  return join == JGRAPHICS_LINEJOIN_MITER   ? juce::PathStrokeType::mitered
         : join == JGRAPHICS_LINEJOIN_ROUND ? juce::PathStrokeType::curved
                                            : juce::PathStrokeType::beveled;
}
