// B-spline curves. Open curves repeat their last control value and clamp
// their knots so that they pass through the end points; closed curves wrap
// their control values over uniform knots, a periodic B-spline of one span
// per point whose last span ends where the first begins.
#include "graphics/spline_curve.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "core/objects/linklist.h"
#include "core/runtime/sysmem.h"

// Stores points of several dimensions and evaluates each dimension as a separate B-spline. A
// caller creates a curve, appends points, which the curve then owns, and may write its orders and
// flags directly before spline_curve_evaluate. The result is a separate copy that outlives the
// curve and is released with spline_curve_eval_free. Orders are used as degrees, so order 3 blends
// four control values at a time, and an order below 1 marks a constant dimension.
t_spline_curve *spline_curve_new(t_qor_int dimcount, t_qor_int order) {
  auto *c = (t_spline_curve *)sysmem_newptrclear(sizeof(t_spline_curve));
  if (!c) return nullptr;
  c->dimcount = dimcount < 1 ? 1 : dimcount;
  c->order = (t_qor_int *)sysmem_newptr((t_qor_size)c->dimcount * sizeof(t_qor_int));
  c->points = linklist_new();
  if (!c->order || !c->points) {
    // Works on a half-built curve, because the cleared struct leaves missing members null.
    spline_curve_free(c);
    return nullptr;
  }
  for (t_qor_int d = 0; d < c->dimcount; ++d) c->order[d] = order < 1 ? 3 : order;
  return c;
}

void spline_curve_free(t_spline_curve *c) {
  if (!c) return;
  if (c->points) {
    for (t_qor_int i = 0, n = linklist_getsize(c->points); i < n; ++i)
      spline_curve_point_free((t_spline_curve_point *)linklist_getindex(c->points, i));
    linklist_chuck(c->points);
  }
  if (c->order) sysmem_freeptr(c->order);
  sysmem_freeptr(c);
}

// Copies values and tag from the template only if it has at least as many values; otherwise the
// point starts at zero.
t_spline_curve_point *spline_curve_point_new(t_qor_int count, t_spline_curve_point *templ) {
  auto *p = (t_spline_curve_point *)sysmem_newptrclear(sizeof(t_spline_curve_point));
  if (!p) return nullptr;
  p->count = count < 1 ? 1 : count;
  p->values = (double *)sysmem_newptrclear((t_qor_size)p->count * sizeof(double));
  if (!p->values) {
    sysmem_freeptr(p);
    return nullptr;
  }
  if (templ && templ->count >= p->count) {
    memcpy(p->values, templ->values, (size_t)p->count * sizeof(double));
    p->tag = templ->tag;
  }
  return p;
}

void spline_curve_point_free(t_spline_curve_point *p) {
  if (!p) return;
  if (p->values) sysmem_freeptr(p->values);
  sysmem_freeptr(p);
}

void spline_curve_append(t_spline_curve *c, t_spline_curve_point *p) {
  if (c && p) linklist_append(c->points, p);
}

t_qor_int spline_curve_pointcount(t_spline_curve *c) { return c ? linklist_getsize(c->points) : 0; }

namespace {

// De Boor's algorithm for the span between knots idx + k - 1 and idx + k, blending k + 1 control
// values in k rounds. With k = 1 it is plain linear interpolation, so the curve runs straight from
// point to point.
double deboor(const double *ctrl, const double *knot, long idx, long k, double u) {
  double a[SPLINE_CURVE_MAX_ORDER + 1];
  for (long i = 0; i <= k; ++i) a[i] = ctrl[idx + i];
  for (long r = 1; r <= k; ++r)
    for (long i = k; i >= r; --i) {
      const double tl = knot[idx + i - 1], th = knot[idx + i + k - r];
      // The knot range always contains the span being sampled, so alpha stays within 0 to 1.
      const double alpha = th > tl ? (u - tl) / (th - tl) : 0.0;
      a[i] = alpha * a[i] + (1 - alpha) * a[i - 1];
    }
  return a[k];
}

// The samples of one dimension of order k over the P values.
void sample(const std::vector<double> &values, long k, bool closed, long R, std::vector<double> &out) {
  const long P = (long)values.size();
  std::vector<double> ctrl(values), knot;
  long spans;
  if (!closed) {
    // With the repeats the last value occurs k times, and k equal knots at each end pin the curve
    // to its end values. P points give P - 1 spans; a single point gives none.
    for (long j = 0; j < k - 1; ++j) ctrl.push_back(values.back());
    for (long j = 0; j < k; ++j) knot.push_back(0);
    for (long j = 1; j < P - 1; ++j) knot.push_back((double)j);
    for (long j = 0; j < k; ++j) knot.push_back((double)(P - 1));
    spans = P - 1;
  } else {
    // The modulo also covers fewer points than the order: two points at order 3 wrap as v0 v1 v0
    // v1 v0.
    for (long j = 0; j < k; ++j) ctrl.push_back(values[(size_t)(j % P)]);
    for (long j = 0; j <= P + 2 * k; ++j) knot.push_back((double)j);
    spans = P;
  }
  for (long idx = 0; idx < spans; ++idx) {
    const double lo = knot[(size_t)(k + idx - 1)], hi = knot[(size_t)(k + idx)];
    if (hi <= lo) continue;
    // Both ends of a span are sampled, so joints appear twice. The count doesn't depend on k: four
    // points at R = 20 give 3 * 21 = 63 samples open and 4 * 21 = 84 closed.
    for (long l = 0; l <= R; ++l) out.push_back(deboor(ctrl.data(), knot.data(), idx, k, lo + l * (hi - lo) / R));
  }
}

}  // namespace

void spline_curve_evaluate(t_spline_curve *c, t_qor_int resolution, t_spline_curve_eval **result) {
  if (!result) return;
  *result = nullptr;
  if (!c) return;
  const long R = resolution < 1 ? 1 : resolution;
  std::vector<t_spline_curve_point *> points;
  for (t_qor_int i = 0, n = linklist_getsize(c->points); i < n; ++i)
    points.push_back((t_spline_curve_point *)linklist_getindex(c->points, i));
  const bool closed = c->flags & SPLINE_CURVE_CLOSED;
  std::vector<std::vector<double>> dims((size_t)c->dimcount);
  for (t_qor_int d = 0; d < c->dimcount; ++d) {
    // The cap keeps deboor within its fixed-size array.
    const long k = std::min<long>(c->order[d], SPLINE_CURVE_MAX_ORDER);
    auto value = [&](t_spline_curve_point *p) { return d < p->count ? p->values[d] : 0.0; };
    if (k < 1) {
      // A constant dimension takes its value from the first point; later points are ignored.
      dims[(size_t)d].push_back(points.empty() ? 0.0 : value(points[0]));
      continue;
    }
    // A varying dimension without points leaves the result null, which callers must check.
    if (points.empty()) return;
    std::vector<double> values;
    for (t_spline_curve_point *p : points) values.push_back(value(p));
    sample(values, k, closed, R, dims[(size_t)d]);
  }
  auto *e = (t_spline_curve_eval *)sysmem_newptrclear(sizeof(t_spline_curve_eval));
  if (!e) return;
  e->dimcount = c->dimcount;
  e->dims = (t_spline_curve_samples *)sysmem_newptrclear((t_qor_size)c->dimcount * sizeof(t_spline_curve_samples));
  if (!e->dims) {
    sysmem_freeptr(e);
    return;
  }
  for (t_qor_int d = 0; d < c->dimcount; ++d) {
    const auto &v = dims[(size_t)d];
    t_spline_curve_samples &s = e->dims[d];
    s.capacity = s.count = (t_qor_int)v.size();
    // Allocates at least one value, so a dimension without samples isn't mistaken for a failed
    // allocation.
    s.values = (double *)sysmem_newptrclear((t_qor_size)std::max<size_t>(v.size(), 1) * sizeof(double));
    if (!s.values) {
      // Dimensions not reached yet are still null in the cleared array, so a partial result can be
      // freed the normal way.
      spline_curve_eval_free(e);
      return;
    }
    if (!v.empty()) memcpy(s.values, v.data(), v.size() * sizeof(double));
  }
  *result = e;
}

void spline_curve_eval_free(t_spline_curve_eval *e) {
  if (!e) return;
  if (e->dims) {
    for (t_qor_int d = 0; d < e->dimcount; ++d)
      if (e->dims[d].values) sysmem_freeptr(e->dims[d].values);
    sysmem_freeptr(e->dims);
  }
  sysmem_freeptr(e);
}
