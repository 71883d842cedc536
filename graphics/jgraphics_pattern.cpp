// Patterns: solid colours, gradients and images, each turned into a toolkit
// fill for the transform and alpha of the moment.
#include <algorithm>
#include <limits>

#include "graphics/jgraphics_private.h"

namespace {
// Patterns are counted records that start with one reference and are deleted when the last is
// dropped. Drawing asks getFillType for a fill, which calls the makeFill of the concrete type and
// keeps the latest result. That result depends on the pattern's matrix and stops, so code that
// alters either must call changed() afterwards, or the old fill would be drawn again. Matrix edits
// share set_matrix for this reason.
const double kNudge = std::numeric_limits<double>::min();
}  // namespace

juce::FillType _jpattern::getFillType(const juce::AffineTransform &t, double alpha) {
  // There is room for one fill, matched exactly: drawing in turn at alpha 1 and 0.5 rebuilds it
  // each time.
  if (!cached || cached->t != t || cached->alpha != alpha) cached = Cached{t, alpha, makeFill(t, alpha)};
  return cached->fill;
}

juce::FillType t_jpattern_solid::makeFill(const juce::AffineTransform &, double a) const {
  juce::Colour c = juce_color_from_doubles(red, green, blue, alpha);
  // The drawing alpha multiplies the colour's own, so 0.5 at alpha 0.5 gives about 0.25; negative
  // values count as 0.
  if (a < 1) c = c.withAlpha((float)(std::max(a, 0.0) * c.getFloatAlpha()));
  return juce::FillType(c);
}

juce::FillType t_jpattern_gradient::makeFill(const juce::AffineTransform &t, double a) const {
  // The toolkit needs two stops: no stop draws nothing, one stop is solid.
  int n = gradient.getNumColours();
  juce::FillType fill = n == 0   ? juce::FillType(juce::Colours::transparentBlack)
                        : n == 1 ? juce::FillType(gradient.getColour(0))
                                 : juce::FillType(gradient);
  // The matrix leads from user to pattern space but the fill needs the way back, hence the
  // inverse. A matrix that scales by 2 puts pattern x 100 at user x 50, before t is applied.
  if (n > 1) fill.transform = qor_graphics::inverse_or_same(matrix).followedBy(t);
  if (a < 1) fill.setOpacity((float)std::max(a, 0.0));
  return fill;
}

void t_jpattern_gradient::add_stop(double offset, juce::Colour colour) {
  // The toolkit's addColour puts any stop at offset 0 over the first stop,
  // so the stops are laid out again in order; a further stop at 0 sits at
  // the smallest offset above it, which draws the same.
  struct Stop {
    double at;
    juce::Colour colour;
  };
  std::vector<Stop> stops;
  for (int i = 0; i < gradient.getNumColours(); ++i) {
    double at = gradient.getColourPosition(i);
    // Stops nudged by an earlier call go back to exactly 0, so that they compare equal to a new
    // stop at 0.
    stops.push_back({at <= kNudge ? 0.0 : at, gradient.getColour(i)});
  }
  // Finds the first stop beyond the offset, which keeps equal stops in the order they were added:
  // with stops at 0, 0.5 and 1, a new 0.5 goes in at index 2.
  auto after = std::upper_bound(stops.begin(), stops.end(), offset, [](double v, const Stop &s) { return v < s.at; });
  stops.insert(after, {offset, colour});
  gradient.clearColours();
  for (size_t i = 0; i < stops.size(); ++i)
    gradient.addColour(i > 0 && stops[i].at <= 0 ? kNudge : stops[i].at, stops[i].colour);
}

t_jpattern_image::~t_jpattern_image() { jgraphics_surface_destroy(surface); }

juce::FillType t_jpattern_image::makeFill(const juce::AffineTransform &t, double a) const {
  juce::FillType fill(image, qor_graphics::inverse_or_same(matrix).followedBy(t));
  if (a < 1) fill.setOpacity((float)std::max(a, 0.0));
  return fill;
}

namespace qor_graphics {

t_jpattern *pattern_for_surface(t_jsurface *s) {
  if (!s) return nullptr;
  auto *p = new (std::nothrow) t_jpattern_image();
  if (!p) return nullptr;
  // The pattern's own reference keeps the surface alive after the caller drops theirs; the
  // destructor gives it back.
  p->surface = jgraphics_surface_reference(s);
  // Copying a juce::Image shares its pixels, so no pixel data is duplicated here.
  p->image = s->image;
  return p;
}

}  // namespace qor_graphics

t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha) {
  auto *p = new (std::nothrow) t_jpattern_solid();
  if (!p) return nullptr;
  p->red = red;
  p->green = green;
  p->blue = blue;
  p->alpha = alpha;
  return p;
}

namespace {

t_jpattern_gradient *gradient_new(double x0, double y0, double x1, double y1, bool radial) {
  auto *p = new (std::nothrow) t_jpattern_gradient();
  if (!p) return nullptr;
  p->gradient.point1 = {(float)x0, (float)y0};
  p->gradient.point2 = {(float)x1, (float)y1};
  p->gradient.isRadial = radial;
  p->extend = JGRAPHICS_EXTEND_PAD;
  return p;
}

t_jpattern_gradient *as_gradient(t_jpattern *p) {
  // The cast relies on the order of the type constants: linear and radial must stay above those of
  // the other pattern types.
  return p && p->getType() >= JGRAPHICS_PATTERN_LINEAR ? static_cast<t_jpattern_gradient *>(p) : nullptr;
}

}  // namespace

t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1) {
  return gradient_new(x0, y0, x1, y1, false);
}

t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1) {
  t_jpattern_gradient *p = gradient_new(cx0, cy0, cx1, cy1, true);
  if (p) {
    // Through a volatile float: g++ 12 at -O2 drops the rounding of the two
    // neighbouring stores when it merges them.
    volatile float single[2] = {(float)r0, (float)r1};
    p->r0 = single[0];
    p->r1 = single[1];
  }
  return p;
}

t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface) {
  return qor_graphics::pattern_for_surface(surface);
}

void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red, double green, double blue,
                                           double alpha) {
  t_jpattern_gradient *gp = as_gradient(p);
  if (!gp) return;
  // Infinities and NaN become 0 before the clamp; finite offsets go to the nearest end, so 1.7
  // becomes 1.
  double at = std::isfinite(offset) ? std::clamp(offset, 0.0, 1.0) : 0.0;
  gp->add_stop(at, juce_color_from_doubles(red, green, blue, alpha));
  gp->changed();
}

t_jpattern *jgraphics_pattern_reference(t_jpattern *p) {
  if (p) p->refcount++;
  return p;
}

void jgraphics_pattern_destroy(t_jpattern *p) {
  if (p && --p->refcount <= 0) delete p;
}

t_qor_int jgraphics_pattern_get_type(t_jpattern *p) { return p ? p->getType() : 0; }

void jgraphics_pattern_set_extend(t_jpattern *p, t_qor_int extend) {
  // The cached fill can stay, as no makeFill reads extend.
  if (p) p->extend = extend;
}

t_qor_int jgraphics_pattern_get_extend(t_jpattern *p) { return p ? p->extend : 0; }

t_jsurface *jgraphics_pattern_get_surface(t_jpattern *p) {
  // The surface is lent without a new reference, so a caller who keeps it beyond the pattern's
  // life must take one.
  return p && p->getType() == JGRAPHICS_PATTERN_SURFACE ? static_cast<t_jpattern_image *>(p)->surface : nullptr;
}

namespace {
void set_matrix(t_jpattern *p, const juce::AffineTransform &m) {
  p->matrix = m;
  p->changed();
}
}  // namespace

void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *m) {
  if (p && m) set_matrix(p, juce_matrix_from_matrix(m));
}

void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *m) {
  if (p && m) matrix_from_juce_matrix(p->matrix, m);
}

void jgraphics_pattern_identity_matrix(t_jpattern *p) {
  if (p) set_matrix(p, {});
}

void jgraphics_pattern_rotate(t_jpattern *p, double angle) {
  if (p) set_matrix(p, p->matrix.rotated((float)angle));
}

void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy) {
  // Each new step applies after the matrix already there: scaling by 2 and then translating by 10
  // takes user x 3 to 16, while the other order gives 26. As the matrix leads into pattern space,
  // scaling up makes the pattern look smaller.
  if (p) set_matrix(p, p->matrix.scaled((float)sx, (float)sy));
}

void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty) {
  if (p) set_matrix(p, p->matrix.translated((float)tx, (float)ty));
}
