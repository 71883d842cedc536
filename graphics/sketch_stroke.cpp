// Strokes of the sketch object: points and parameters gathered into a
// B-spline curve, sampled and drawn when the stroke ends.
#include <GL/gl.h>
#include <math.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/sketch.h"
#include "graphics/spline_curve.h"

using qor_method::as_method;
using namespace sketch_impl;

// Gathers points and parameters as messages arrive, then evaluates them as one B-spline per
// dimension and draws the samples in OpenGL immediate mode. On the sketch, beginstroke creates a
// line or basic2d stroke object, strokepoint and strokeparam are passed on to it, and endstroke
// has it draw and then frees it. Colour, width and texture values go into a running point that
// each strokepoint copies into the curve, so they affect the points that follow.
// stroke_classes_init must run before the first beginstroke, because strokes are created by class
// name.
#define STROKE_CLOSED 1
#define STROKE_OUTLINE 2
#define STROKE_OUTCOLOR_SET 4

typedef struct _sketch_stroke {
  t_object ob;
  t_qor_int flags;
  // Points received so far; make_varying uses it to tell whether the first point is already in.
  t_qor_int count;
  t_qor_int segments;
  t_spline_curve *curve;
  // Running point, owned by the stroke and not part of the curve; the curve gets copies.
  t_spline_curve_point *current;
} t_sketch_stroke;

namespace {

t_class *s_line_class, *s_basic2d_class;

enum { LINE_DIMS = 7, LINE_COLOR = 3 };
// Slots in a basic2d point: x and y in 0-1, fill colour RGBA in 2-5, outline colour RGBA in 6-9,
// then width and texture coordinate.
enum { B2_DIMS = 13, B2_COLOR = 2, B2_OUTCOLOR = 6, B2_WIDTH = 10, B2_TEXTURE = 11 };

bool is_basic2d(t_sketch_stroke *x) { return object_classname(x) == gensym("sketch_stroke_basic2d"); }

// If the curve or running point can't be allocated, the object is still returned with that member
// null, so the handlers test for null before use.
t_sketch_stroke *stroke_new(t_class *c, long dims, t_qor_int flags) {
  auto *x = (t_sketch_stroke *)object_alloc(c);
  if (!x) return nullptr;
  x->flags = flags;
  x->segments = 20;
  x->curve = spline_curve_new(dims, 3);
  x->current = spline_curve_point_new(dims, nullptr);
  if (!x->curve || !x->current) return x;
  const long color = dims == LINE_DIMS ? (long)LINE_COLOR : (long)B2_COLOR;
  // An order below 1 makes a dimension constant: the curve gives it one sample, taken from the
  // first point. Only the coordinates start out varying.
  for (long d = color; d < dims; ++d) x->curve->order[d] = -1;
  // Values start at zero, so setting alpha alone gives opaque black.
  x->current->values[color + 3] = 1;
  if (dims == B2_DIMS) {
    x->current->values[B2_OUTCOLOR + 3] = 1;
    x->current->values[B2_WIDTH] = 0.001;
  }
  return x;
}
void *line_new(t_symbol *, long, t_atom *) { return stroke_new(s_line_class, LINE_DIMS, 0); }
void *basic2d_new(t_symbol *, long, t_atom *) { return stroke_new(s_basic2d_class, B2_DIMS, STROKE_OUTLINE); }
void stroke_free(t_sketch_stroke *x) {
  spline_curve_free(x->curve);
  spline_curve_point_free(x->current);
}

void stroke_point(t_sketch_stroke *x, t_symbol *, long ac, t_atom *av) {
  if (!x->curve || !x->current) return;
  const long coords = is_basic2d(x) ? 2 : 3;
  // Coordinates missing from the message keep the previous point's value, so sending only x
  // repeats the last y. Values are rounded to single precision.
  for (long i = 0; i < coords && i < ac; ++i) x->current->values[i] = (double)(float)atom_getfloat(av + i);
  spline_curve_append(x->curve, spline_curve_point_new(x->current->count, x->current));
  x->count++;
}

// Gives dimensions the order of x, so they are interpolated along the curve. Before the first
// point it does nothing: a colour set once up front stays a single constant, while one set between
// points turns into a gradient.
void make_varying(t_sketch_stroke *x, long first, long n) {
  if (!x->count) return;
  for (long d = first; d < first + n; ++d) x->curve->order[d] = x->curve->order[0];
}

void set_color(t_sketch_stroke *x, long first, long ac, t_atom *av) {
  for (long i = 0; i < 4 && i < ac; ++i) x->current->values[first + i] = atom_getfloat(av + i);
  if (ac > 0) make_varying(x, first, 4);
}

void stroke_param(t_sketch_stroke *x, t_symbol *, long ac, t_atom *av) {
  if (!x->curve || !x->current || ac < 1 || atom_gettype(av) != A_SYM) return;
  t_symbol *key = atom_getsym(av);
  ++av, --ac;
  const bool b2 = is_basic2d(x);
  const long color = b2 ? (long)B2_COLOR : (long)LINE_COLOR;
  if (key == gensym("segments") || key == gensym("slices")) {
    if (ac > 0) x->segments = atom_getlong(av);
    if (x->segments <= 0) x->segments = 1;
  } else if (key == gensym("order")) {
    t_qor_int n = ac > 0 ? atom_getlong(av) : x->curve->order[0];
    n = n < 1 ? 1 : n > SPLINE_CURVE_MAX_ORDER ? SPLINE_CURVE_MAX_ORDER : n;
    // Constant dimensions keep their -1; if one becomes varying later, make_varying copies the new
    // order from dimension 0.
    for (t_qor_int d = 0; d < x->curve->dimcount; ++d)
      if (x->curve->order[d] > 0) x->curve->order[d] = n;
  } else if (key == gensym("color")) {
    set_color(x, color, ac, av);
    if (b2 && !(x->flags & STROKE_OUTCOLOR_SET)) {
      // Until an explicit outcolor arrives, the outline colour follows the fill, so points already
      // stored hold sensible outline values if outcolor is set midway.
      for (long k = 0; k < 4; ++k) x->current->values[B2_OUTCOLOR + k] = x->current->values[B2_COLOR + k];
      if (ac > 0) make_varying(x, B2_OUTCOLOR, 4);
    }
  } else if (key == gensym("alpha") && ac > 0) {
    x->current->values[color + 3] = atom_getfloat(av);
    // All four components switch together, because the drawing code tests only the first colour
    // dimension to decide whether the colour varies.
    make_varying(x, color, 4);
  } else if (!b2) {
    return;
  } else if (key == gensym("outcolor")) {
    x->flags |= STROKE_OUTCOLOR_SET;
    set_color(x, B2_OUTCOLOR, ac, av);
  } else if ((key == gensym("scale") || key == gensym("texture")) && ac > 0) {
    const long d = key == gensym("scale") ? B2_WIDTH : B2_TEXTURE;
    x->current->values[d] = atom_getfloat(av);
    make_varying(x, d, 1);
  } else if (key == gensym("closed")) {
    // Two flags are needed: the stroke's own suppresses the end caps in segment-wise drawing, the
    // curve's makes the evaluation periodic.
    x->flags |= STROKE_CLOSED;
    x->curve->flags |= SPLINE_CURVE_CLOSED;
  } else if (key == gensym("outline") && ac > 0) {
    if (atom_getfloat(av) != 0)
      x->flags |= STROKE_OUTLINE;
    else
      x->flags &= ~STROKE_OUTLINE;
  }
}

// Sample i of a dimension: its own when varying, else the one value.
struct Samples {
  t_spline_curve_eval *e;
  double at(long d, long i) const {
    const t_spline_curve_samples &s = e->dims[d];
    if (s.count <= 0) return 0;
    return s.values[i < s.count ? i : 0];
  }
  // Varying dimensions have the same sample count as x whatever their order, so a count equal to n
  // identifies them; constant ones have one sample.
  bool varying(long d, long n) const { return e->dims[d].count == n && n > 1; }
};

void line_end(t_sketch_stroke *x) {
  t_spline_curve_eval *e = nullptr;
  spline_curve_evaluate(x->curve, x->segments, &e);
  // No result comes back for a stroke without points, since x has nothing to evaluate.
  if (!e) return;
  Samples s{e};
  const long n = e->dims[0].count;
  const bool vary = s.varying(LINE_COLOR, n);
  glColor4d(s.at(3, 0), s.at(4, 0), s.at(5, 0), s.at(6, 0));
  glBegin(GL_LINE_STRIP);
  for (long i = 0; i < n; ++i) {
    if (vary) glColor4d(s.at(3, i), s.at(4, i), s.at(5, i), s.at(6, i));
    glVertex3d(s.at(0, i), s.at(1, i), s.at(2, i));
  }
  glEnd();
  spline_curve_eval_free(e);
}

void basic2d_end(t_sketch_stroke *x) {
  t_spline_curve_eval *e = nullptr;
  spline_curve_evaluate(x->curve, x->segments, &e);
  if (!e) return;
  Samples s{e};
  const long N = e->dims[0].count;
  // Offsets need at least one segment. An open curve with a single point has no spans and so no
  // samples, and ends here.
  if (N < 2) {
    spline_curve_eval_free(e);
    return;
  }
  const bool colvary = s.varying(B2_COLOR, N), widthvary = s.varying(B2_WIDTH, N);
  const bool outset = x->flags & STROKE_OUTCOLOR_SET, outline = x->flags & STROKE_OUTLINE,
             closed = x->flags & STROKE_CLOSED;
  const long oc = outset ? B2_OUTCOLOR : B2_COLOR;
  const bool outvary = s.varying(oc, N);
  // Per-sample offset from the centre line to the edge, half the width long and perpendicular to
  // the heading. Heading along +x with width 0.2 gives (0, 0.1), so the left edge lies at y + 0.1
  // and the right at y - 0.1.
  std::vector<double> ox((size_t)N), oy((size_t)N);
  double ux = 1, uy = 0;
  for (long i = 0; i < N - 1; ++i) {
    const double g = 0.5 * (widthvary ? s.at(B2_WIDTH, i) : s.at(B2_WIDTH, 0));
    const double dx = s.at(0, i + 1) - s.at(0, i), dy = s.at(1, i + 1) - s.at(1, i), L = sqrt(dx * dx + dy * dy);
    // Neighbouring spans both sample their shared joint, which gives segments of practically zero
    // length. An exact zero keeps the previous heading, avoiding a division by zero.
    if (L != 0) ux = dx / L, uy = dy / L;
    ox[(size_t)i] = uy * g;
    oy[(size_t)i] = ux * g;
  }
  // The last sample has no segment after it, so it borrows the previous offset, rescaled below by
  // the ratio of the two widths when the width varies: 0.2 followed by 0.1 halves it.
  ox[(size_t)N - 1] = ox[(size_t)N - 2];
  oy[(size_t)N - 1] = oy[(size_t)N - 2];
  if (widthvary) {
    const double prev = s.at(B2_WIDTH, N - 2), k = prev == 0 ? 0 : s.at(B2_WIDTH, N - 1) / prev;
    ox[(size_t)N - 1] *= k;
    oy[(size_t)N - 1] *= k;
  }
  GLint tex = 0;
  glGetIntegerv(GL_TEXTURE_2D, &tex);
  auto edge = [&](long i, bool left, bool mean) {
    double dx = ox[(size_t)i], dy = oy[(size_t)i];
    // Averaging with the previous sample's offset softens the corner where two segments meet.
    if (mean && i > 0) dx = 0.5 * (dx + ox[(size_t)i - 1]), dy = 0.5 * (dy + oy[(size_t)i - 1]);
    // The texture parameter runs along the stroke, while the second coordinate is 0 on the left
    // edge and 1 on the right.
    if (tex) glTexCoord2d(s.at(B2_TEXTURE, i), left ? 0 : 1);
    if (left)
      glVertex3d(s.at(0, i) - dx, s.at(1, i) + dy, 0);
    else
      glVertex3d(s.at(0, i) + dx, s.at(1, i) - dy, 0);
  };
  auto colour = [&](long first, long i) { glColor4d(s.at(first, i), s.at(first + 1, i), s.at(first + 2, i), s.at(first + 3, i)); };
  // One strip is enough when the fill is constant and any outline can share its colour without
  // texturing. Otherwise fill and outline are drawn segment by segment, with colours set anew each
  // time.
  if (!colvary && (!outline || (!tex && !outset))) {
    colour(B2_COLOR, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for (long i = 0; i < N - 1; ++i) edge(i, true, true), edge(i, false, true);
    edge(N - 1, true, false), edge(N - 1, false, false);
    glEnd();
    if (outline) {
      glBegin(GL_LINE_LOOP);
      // Down the right edge and back along the left, so the loop also draws both ends.
      for (long i = 0; i < N; ++i) edge(i, false, true);
      for (long i = N - 1; i >= 0; --i) edge(i, true, true);
      glEnd();
    }
  } else {
    for (long j = 0; j < N - 1; ++j) {
      glBegin(GL_TRIANGLE_STRIP);
      // Set for each segment because the outline may have changed the current colour. Both ends
      // use unaveraged offsets, so segment j ends on exactly the edge points where j + 1 starts.
      colour(B2_COLOR, colvary ? j : 0);
      edge(j, true, false), edge(j, false, false);
      if (colvary) colour(B2_COLOR, j + 1);
      edge(j + 1, true, false), edge(j + 1, false, false);
      glEnd();
      if (!outline) continue;
      if (!outvary) colour(oc, 0);
      if (j == 0 && !closed) {
        glBegin(GL_LINES);
        colour(oc, 0);
        edge(0, true, false), edge(0, false, false);
        glEnd();
      }
      glBegin(GL_LINES);
      for (int side = 0; side < 2; ++side)
        for (long i = j; i <= j + 1; ++i) {
          if (outvary) colour(oc, i);
          edge(i, side == 0, false);
        }
      glEnd();
    }
    if (outline && !closed) {
      glBegin(GL_LINES);
      colour(oc, outvary ? N - 1 : 0);
      edge(N - 1, true, false), edge(N - 1, false, false);
      glEnd();
      report_gl_error("YOWSER2");
    }
  }
  spline_curve_eval_free(e);
}

void stroke_end(t_sketch_stroke *x, t_symbol *, long, t_atom *) {
  if (!x->curve) return;
  if (is_basic2d(x))
    basic2d_end(x);
  else
    line_end(x);
}

void forward(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  if (x->stroke) object_method_typed(x->stroke, s, ac, av, nullptr);
}

void sk_endstroke(t_sketch *x, t_symbol *, long, t_atom *) {
  if (!x->stroke) return;
  end_primitive(x);
  // Without a context the stroke is discarded undrawn.
  if (x->context) object_method_typed(x->stroke, gensym("endstroke"), 0, nullptr, nullptr);
  free_stroke(x);
}

void sk_beginstroke(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // A stroke still in progress is drawn and freed first, so the sketch holds at most one.
  sk_endstroke(x, nullptr, 0, nullptr);
  t_symbol *style = arg_sym(ac, av, 0);
  const char *cls = style == gensym("basic2d") ? "sketch_stroke_basic2d" : "sketch_stroke_line";
  x->stroke = (t_sketch_stroke *)object_new_typed(gensym("nobox"), gensym(cls), 0, nullptr);
}

t_class *stroke_class(const char *name, method make) {
  t_class *c = class_new(name, make, as_method(stroke_free), sizeof(t_sketch_stroke), nullptr, A_GIMME, 0);
  class_addmethod(c, as_method(stroke_point), "strokepoint", A_GIMME, 0);
  class_addmethod(c, as_method(stroke_param), "strokeparam", A_GIMME, 0);
  class_addmethod(c, as_method(stroke_end), "endstroke", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  return c;
}

}  // namespace

void sketch_impl::free_stroke(t_sketch *x) {
  if (x->stroke) object_free(x->stroke);
  // Clearing the pointer turns later strokepoint, strokeparam and endstroke messages into no-ops
  // until the next beginstroke.
  x->stroke = nullptr;
}

void sketch_impl::stroke_classes_init() {
  if (!s_line_class) s_line_class = stroke_class("sketch_stroke_line", as_method(line_new));
  if (!s_basic2d_class) s_basic2d_class = stroke_class("sketch_stroke_basic2d", as_method(basic2d_new));
}

void sketch_impl::add_stroke_methods(t_class *c) {
  class_addmethod(c, as_method(sk_beginstroke), "beginstroke", A_GIMME, 0);
  class_addmethod(c, as_method(sk_endstroke), "endstroke", A_GIMME, 0);
  class_addmethod(c, as_method(forward), "strokepoint", A_GIMME, 0);
  class_addmethod(c, as_method(forward), "strokeparam", A_GIMME, 0);
}
