// Shapes of the sketch object: points, lines, quads and triangles in world
// coordinates, and tessellated shapes at the pen with the shape orientation.
// A slice or stack count of 0 draws nothing.
#include <GL/gl.h>
#include <math.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/symbol.h"
#include "graphics/sketch.h"

using qor_method::as_method;
using namespace sketch_impl;

namespace {

// Turns drawing messages into immediate-mode OpenGL calls, with V3 carrying points and normals.
// add_shape_methods binds the handlers, which read their numbers from the message atoms. Points,
// lines, quads and triangles use given coordinates or the pen, and leave the pen at their last
// point. The tessellated shapes instead draw between begin_frame and end_frame, which place them
// at the pen and leave it there. Orientation, slice counts and primitive are kept on the sketch
// object, so messages setting them must come before the shape they should affect.
struct V3 {
  float x, y, z;
};

V3 point_arg(long ac, const t_atom *av, long k) {
  return {(float)arg(ac, av, 3 * k), (float)arg(ac, av, 3 * k + 1), (float)arg(ac, av, 3 * k + 2)};
}

// Normalised cross product of the edges a to b and b to c. For (0,0,0), (1,0,0), (1,1,0) it gives
// (0,0,1), so counter-clockwise corners face the viewer. Corners on one line have no direction,
// and the zero vector is returned undivided.
V3 normal_of(V3 a, V3 b, V3 c) {
  const V3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - b.x, c.y - b.y, c.z - b.z};
  V3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float l = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
  if (l > 0) n.x /= l, n.y /= l, n.z /= l;
  return n;
}

void vertex(V3 p) { glVertex3f(p.x, p.y, p.z); }
void normal(V3 n) { glNormal3f(n.x, n.y, n.z); }
void set_pos(t_sketch *x, V3 p) { x->pos[0] = p.x, x->pos[1] = p.y, x->pos[2] = p.z; }
V3 pos(t_sketch *x) { return {x->pos[0], x->pos[1], x->pos[2]}; }

void segment(t_sketch *x, V3 a, V3 b) {
  // Comes before glBegin because OpenGL does not allow one begin/end pair inside another. Without
  // a context the pen is not moved either.
  end_primitive(x);
  if (!x->context) return;
  glBegin(GL_LINES);
  vertex(a);
  vertex(b);
  glEnd();
  set_pos(x, b);
}

void sk_point(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  end_primitive(x);
  if (!x->context) return;
  V3 p = point_arg(ac, av, 0);
  glBegin(GL_POINTS);
  vertex(p);
  glEnd();
  set_pos(x, p);
}
void sk_line(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // The arguments are an offset from the pen: from (1,0,0), an offset of (2,0,0) ends at (3,0,0).
  // The lineto handler takes the end point itself.
  V3 d = point_arg(ac, av, 0), a = pos(x);
  segment(x, a, {a.x + d.x, a.y + d.y, a.z + d.z});
}
void sk_lineto(t_sketch *x, t_symbol *, long ac, t_atom *av) { segment(x, pos(x), point_arg(ac, av, 0)); }
void sk_linesegment(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  segment(x, point_arg(ac, av, 0), point_arg(ac, av, 1));
}

void quad(t_sketch *x, long ac, t_atom *av, GLenum prim) {
  end_primitive(x);
  if (!x->context) return;
  V3 p[4];
  for (long k = 0; k < 4; ++k) p[k] = point_arg(ac, av, k);
  glBegin(prim);
  for (int k = 0; k < 4; ++k) {
    // Each corner gets its own normal from its two neighbours, corner 0 using points 3, 0 and 1. A
    // quad that is not flat is therefore lit differently at each corner, whereas a triangle needs
    // only one normal.
    normal(normal_of(p[(k + 3) % 4], p[k], p[(k + 1) % 4]));
    vertex(p[k]);
  }
  glEnd();
  set_pos(x, p[3]);
}
void tri(t_sketch *x, long ac, t_atom *av, GLenum prim) {
  end_primitive(x);
  if (!x->context) return;
  V3 p[3];
  for (long k = 0; k < 3; ++k) p[k] = point_arg(ac, av, k);
  const V3 n = normal_of(p[2], p[0], p[1]);
  glBegin(prim);
  for (const V3 &v : p) {
    normal(n);
    vertex(v);
  }
  glEnd();
  set_pos(x, p[2]);
}
void sk_quad(t_sketch *x, t_symbol *, long ac, t_atom *av) { quad(x, ac, av, GL_QUADS); }
void sk_framequad(t_sketch *x, t_symbol *, long ac, t_atom *av) { quad(x, ac, av, GL_LINE_LOOP); }
void sk_tri(t_sketch *x, t_symbol *, long ac, t_atom *av) { tri(x, ac, av, GL_TRIANGLES); }
void sk_frametri(t_sketch *x, t_symbol *, long ac, t_atom *av) { tri(x, ac, av, GL_LINE_LOOP); }

void sk_shapeorient(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (long i = 0; i < 3; ++i) x->orient[i] = (float)arg(ac, av, i);
}
void sk_shapeslice(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // The first count is the fallback for the others, so a single number sets all four.
  const t_qor_int first = arg_long(ac, av, 0);
  for (long i = 0; i < 4; ++i) x->slice[i] = arg_long(ac, av, i, first);
}

// The two grid names map to the same primitives as the matching strips.
const struct {
  const char *name;
  GLenum prim;
} kShapePrims[] = {{"points", GL_POINTS},        {"lines", GL_LINES},
                   {"line_loop", GL_LINE_LOOP},  {"line_strip", GL_LINE_STRIP},
                   {"triangles", GL_TRIANGLES},  {"tri_strip", GL_TRIANGLE_STRIP},
                   {"tri_grid", GL_TRIANGLE_STRIP}, {"tri_fan", GL_TRIANGLE_FAN},
                   {"quads", GL_QUADS},          {"quad_strip", GL_QUAD_STRIP},
                   {"quad_grid", GL_QUAD_STRIP}, {"polygon", GL_POLYGON}};

void sk_shapeprim(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // Set before the lookup, so a missing or unknown name selects quad strips instead of keeping the
  // previous choice.
  x->prim = GL_QUAD_STRIP;
  t_symbol *s = arg_sym(ac, av, 0);
  if (!s) return;
  for (const auto &p : kShapePrims)
    if (s == gensym(p.name)) x->prim = p.prim;
}

// Angles a + i (b - a) / k in radians, accumulated.
struct Steps {
  double angle, step;
  // k must be at least 1; the shapes check their slice counts before building one.
  Steps(double a, double b, long k) : angle(a * M_PI / 180.0), step((b - a) * M_PI / 180.0 / (double)k) {}
  double next() {
    // Returns the angle before advancing, so k + 1 calls cover both ends: 0 to 360 in 4 steps
    // yields 0, 90, 180, 270 and 360 degrees, in radians.
    double v = angle;
    angle += step;
    return v;
  }
};

// The frame of the tessellated shapes; false when nothing may be drawn.
bool begin_frame(t_sketch *x) {
  // Callers test their slice counts first, so a shape that draws nothing never gets here and
  // leaves both the open primitive and the matrix stack alone. After a true result, end_frame must
  // follow to balance the push.
  end_primitive(x);
  if (!x->context) return false;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(x->pos[0], x->pos[1], x->pos[2]);
  // OpenGL applies the latest transform to the vertices first: the shape turns about z, then y,
  // then x, and is finally moved to the pen. Angles are in degrees.
  glRotatef(x->orient[0], 1, 0, 0);
  glRotatef(x->orient[1], 0, 1, 0);
  glRotatef(x->orient[2], 0, 0, 1);
  return true;
}
void end_frame() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void ellipse(t_sketch *x, bool frame, double rx, double ry, double a, double b) {
  const long n = x->slice[0];
  if (n < 1 || !begin_frame(x)) return;
  // Ignores the chosen primitive. The outline is an open strip, so a partial arc shows no radii,
  // while the filled form fans out from the centre.
  glBegin(frame ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
  if (!frame) {
    glNormal3f(0, 0, 1);
    glVertex3f(0, 0, 0);
  }
  Steps t(a, b, n);
  // Emits n + 1 rim points; over a full turn the last one falls on the first and closes the shape.
  for (long i = 0; i <= n; ++i) {
    const double th = t.next();
    glNormal3f(0, 0, 1);
    glVertex3d(rx * cos(th), ry * sin(th), 0);
  }
  glEnd();
  end_frame();
}

void sk_circle(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  const double r = arg(ac, av, 0, 1);
  // One handler serves both messages, and the selector symbol tells the outline from the filled
  // form.
  ellipse(x, s == gensym("framecircle"), r, r, arg(ac, av, 1, 0), arg(ac, av, 2, 360));
}
void sk_ellipse(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  const double rx = arg(ac, av, 0, 1);
  ellipse(x, s == gensym("frameellipse"), rx, arg(ac, av, 1, rx), arg(ac, av, 2, 0), arg(ac, av, 3, 360));
}

void sk_sphere(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double r = arg(ac, av, 0, 1);
  const long n = x->slice[0], s = x->slice[1];
  if (n < 1 || s < 1 || !begin_frame(x)) return;
  // The angle is measured from the +z pole, so 0 to 180 runs from top to bottom. With s = 2 the
  // first band covers 0 to 90 degrees.
  Steps lat(arg(ac, av, 3, 0), arg(ac, av, 4, 180), s);
  double phi0 = lat.next();
  for (long i = 1; i <= s; ++i) {
    const double phi1 = lat.next();
    glBegin(x->prim);
    // Restarted for every band so that each one repeats exactly the same longitudes. Together with
    // carrying phi1 over as the next phi0, this makes neighbouring bands share their edge without
    // gaps.
    Steps lon(arg(ac, av, 1, 0), arg(ac, av, 2, 360), n);
    for (long j = 0; j <= n; ++j) {
      const double l = lon.next();
      // Alternates between the band's upper and lower edge, the vertex order a strip expects.
      // Other primitives receive the same sequence and join it differently.
      for (int e = 0; e < 2; ++e) {
        const double phi = e ? phi1 : phi0;
        const double nx = sin(phi) * cos(l), ny = sin(phi) * sin(l), nz = cos(phi);
        // On a sphere about the origin the outward normal is the unit position itself, before
        // scaling by r.
        glNormal3d(nx, ny, nz);
        glTexCoord2d((double)j / n, (double)(i - 1 + e) / s);
        glVertex3d(r * nx, r * ny, r * nz);
      }
    }
    glEnd();
    phi0 = phi1;
  }
  end_frame();
}

void sk_cylinder(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double r1 = arg(ac, av, 0, 1), r2 = arg(ac, av, 1, r1), L = fabs(arg(ac, av, 2, 1));
  const long n = x->slice[0], s = x->slice[1];
  if (n < 1 || s < 1 || !begin_frame(x)) return;
  const double nz = r1 > r2 ? 1 - r2 / r1 : r1 < r2 ? r1 / r2 - 1 : 0;
  for (long i = 0; i < s; ++i) {
    // Runs from +L down to -L, so the full height is 2L and the ends stay open. With L = 1 and s =
    // 2 the bands are 1 to 0 and 0 to -1.
    const double z0 = L - i * 2 * L / s, z1 = L - (i + 1) * 2 * L / s;
    // The radius goes linearly from r1 at the top to r2 at the bottom: with 1, 0.5 and s = 2, the
    // first band narrows from 1 to 0.75.
    const double ra = (1 - (double)i / s) * r1 + ((double)i / s) * r2;
    const double rb = (1 - (double)(i + 1) / s) * r1 + ((double)(i + 1) / s) * r2;
    glBegin(x->prim);
    Steps t(arg(ac, av, 3, 0), arg(ac, av, 4, 360), n);
    for (long j = 0; j <= n; ++j) {
      const double th = t.next();
      glNormal3d(cos(th), sin(th), nz);
      glTexCoord2d((double)j / n, (double)i / s);
      glVertex3d(ra * cos(th), ra * sin(th), z0);
      glNormal3d(cos(th), sin(th), nz);
      glTexCoord2d((double)j / n, (double)(i + 1) / s);
      glVertex3d(rb * cos(th), rb * sin(th), z1);
    }
    glEnd();
  }
  end_frame();
}

void sk_torus(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double R = arg(ac, av, 0, 1), r = arg(ac, av, 1, 0.25);
  const long n = x->slice[0], s = x->slice[1];
  if (n < 1 || s < 1 || !begin_frame(x)) return;
  // The second slice count divides the way round the ring, the first one the way round the tube.
  Steps ring(arg(ac, av, 4, 0), arg(ac, av, 5, 360), s);
  double t0 = ring.next();
  for (long i = 1; i <= s; ++i) {
    const double t1 = ring.next();
    glBegin(x->prim);
    Steps tube(arg(ac, av, 2, 0), arg(ac, av, 3, 360), n);
    for (long j = 0; j <= n; ++j) {
      const double psi = tube.next();
      for (int e = 0; e < 2; ++e) {
        const double th = e ? t1 : t0;
        glNormal3d(cos(th) * cos(psi), sin(th) * cos(psi), sin(psi));
        glTexCoord2d((double)j / n, (double)(i - 1 + e) / s);
        // R reaches the middle of the tube and r is the tube's own radius. With 1 and 0.25 the
        // outer rim lies at 1.25 and the inner at 0.75.
        glVertex3d((R + r * cos(psi)) * cos(th), (R + r * cos(psi)) * sin(th), r * sin(psi));
      }
    }
    glEnd();
    t0 = t1;
  }
  end_frame();
}

void sk_cube(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double X = arg(ac, av, 0, 1), Y = arg(ac, av, 1, X), Z = arg(ac, av, 2, X);
  const long n = x->slice[0], m = n / 2;
  // Below 2 slices m would be 0 and the divisions by m would fail. Each face has m by m cells, and
  // an odd count rounds down: 5 gives 2.
  if (n <= 1 || !begin_frame(x)) return;
  for (int face = 0; face < 6; ++face) {
    // Rows follow the face numbers in the switch below, so the two must be reordered together.
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (long i = 0; i < m; ++i) {
      glBegin(x->prim);
      for (long j = 0; j <= m; ++j)
        for (int e = 0; e < 2; ++e) {
          const double u = (double)j / m, v = (double)(i + e) / m;
          double p[3];
          // X, Y and Z are half sizes. Opposite faces run u in opposite directions, which keeps
          // the quad strips counter-clockwise when seen from outside on all six sides.
          switch (face) {
            case 0: p[0] = (1 - 2 * u) * X, p[1] = (2 * v - 1) * Y, p[2] = Z; break;
            case 1: p[0] = (2 * u - 1) * X, p[1] = (2 * v - 1) * Y, p[2] = -Z; break;
            case 2: p[0] = (1 - 2 * u) * X, p[1] = -Y, p[2] = (2 * v - 1) * Z; break;
            case 3: p[0] = (2 * u - 1) * X, p[1] = Y, p[2] = (2 * v - 1) * Z; break;
            case 4: p[0] = -X, p[1] = (2 * u - 1) * Y, p[2] = (2 * v - 1) * Z; break;
            default: p[0] = X, p[1] = (1 - 2 * u) * Y, p[2] = (2 * v - 1) * Z; break;
          }
          glNormal3fv(normals[face]);
          glTexCoord2d(u, v);
          glVertex3dv(p);
        }
      glEnd();
    }
  }
  end_frame();
}

// The point at (u from left, v from top) of a quadrilateral with top corners
// (-a, b), (a, d) and bottom corners (-c, -b), (c, -d).
void bilinear(const double tl[2], const double tr[2], const double bl[2], const double br[2], double u, double v,
              double out[2]) {
  // The four weights add up to 1, so each corner is met exactly and u = v = 0.5 gives the mean of
  // the corners.
  for (int k = 0; k < 2; ++k)
    out[k] = (1 - u) * (1 - v) * tl[k] + u * (1 - v) * tr[k] + (1 - u) * v * bl[k] + u * v * br[k];
}

void grid(t_sketch *x, const double tl[2], const double tr[2], const double bl[2], const double br[2], long n,
          long s, double texk, double texo) {
  for (long i = 1; i <= s; ++i) {
    glBegin(x->prim);
    for (long j = 0; j <= n; ++j)
      for (int e = 0; e < 2; ++e) {
        const double u = (double)j / n, v = (double)(i - 1 + e) / s;
        double p[2];
        bilinear(tl, tr, bl, br, u, v, p);
        glNormal3f(0, 0, 1);
        // texo shifts and texk scales the texture: 0 and 1 spread it over the whole grid, while
        // other values let the grid cover just the inner part of a larger picture.
        glTexCoord2d((texo + u) * texk, (texo + v) * texk);
        glVertex3d(p[0], p[1], 0);
      }
    glEnd();
  }
}

void sk_plane(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // Omitted sizes fall back on earlier ones, so one number gives a square with sides of 2a.
  const double a = arg(ac, av, 0, 1), b = arg(ac, av, 1, a), c = arg(ac, av, 2, a), d = arg(ac, av, 3, b);
  const long n = x->slice[0], s = x->slice[1];
  if (n < 1 || s < 1 || !begin_frame(x)) return;
  const double tl[2] = {-a, b}, tr[2] = {a, d}, bl[2] = {-c, -b}, br[2] = {c, -d};
  grid(x, tl, tr, bl, br, n, s, 1.0, 0.0);
  end_frame();
}

void fan(double cx, double cy, double rho, long s, double from, double tcx, double tcy, double k) {
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, 1);
  glTexCoord2d(tcx * k, tcy * k);
  glVertex3d(cx, cy, 0);
  for (long i = 0; i <= 2 * s; ++i) {
    // from counts in half turns, and the angle falls by a quarter turn over 2s steps. With from =
    // 1 and s = 2 the rim points lie at 180, 157.5, 135, 112.5 and 90 degrees.
    const double al = (from - 0.25 * (double)i / s) * M_PI;
    glNormal3f(0, 0, 1);
    // The sine is subtracted because the texture's second coordinate grows downwards here while y
    // grows upwards.
    glTexCoord2d((tcx + rho * cos(al)) * k, (tcy - rho * sin(al)) * k);
    glVertex3d(cx + rho * cos(al), cy + rho * sin(al), 0);
  }
  glEnd();
}

void edge_vertex(double px, double py, double tu, double tv, double k) {
  glNormal3f(0, 0, 1);
  glTexCoord2d(tu * k, tv * k);
  glVertex3d(px, py, 0);
}

void sk_roundedplane(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  double rho = arg(ac, av, 0, 0.1);
  const double W = arg(ac, av, 1, 1), H = arg(ac, av, 2, W);
  const long n = x->slice[0], s = x->slice[1];
  if (n < 1 || s < 1 || !begin_frame(x)) return;
  if (rho < 0) rho = 0;
  // Limits the radius to the half width and half height, since a larger one would make the
  // straight edges run backwards.
  if (W >= 0 && rho > W) rho = W;
  if (H >= 0 && rho > H) rho = H;
  // The texture spans 1 for the inner part plus rho on both sides, and k shrinks that to 0 to 1.
  // With rho = 0.25, k is 2/3 and the inner part covers 1/6 to 5/6.
  const double k = 1.0 / (1.0 + 2.0 * rho);
  // Corners and edges alternate clockwise from the top left, and the inner rectangle comes last.
  fan(rho - W, H - rho, rho, s, 1.0, rho, rho, k);
  glBegin(x->prim);
  for (long j = 0; j <= n; ++j) {
    const double t = (double)j / n, px = rho - W + t * (2 * W - 2 * rho);
    edge_vertex(px, H - rho, rho + t, rho, k);
    edge_vertex(px, H, rho + t, 0, k);
  }
  glEnd();
  fan(W - rho, H - rho, rho, s, 0.5, 1 + rho, rho, k);
  glBegin(x->prim);
  for (long j = 0; j <= s; ++j) {
    // Side edges use s steps, and the top and bottom edges n, the same divisions as the inner
    // grid, so their points meet along the seams.
    const double t = (double)j / s, py = H - rho - t * (2 * H - 2 * rho);
    edge_vertex(W - rho, py, 1 + rho, rho + t, k);
    edge_vertex(W, py, 1 + 2 * rho, rho + t, k);
  }
  glEnd();
  fan(W - rho, rho - H, rho, s, 0.0, 1 + rho, 1 + rho, k);
  glBegin(x->prim);
  for (long j = 0; j <= n; ++j) {
    // This edge runs from right to left, so the texture uses 1 - t to keep matching the position.
    const double t = (double)j / n, px = W - rho - t * (2 * W - 2 * rho);
    edge_vertex(px, rho - H, 1 - t + rho, 1 + rho, k);
    edge_vertex(px, -H, 1 - t + rho, 1 + 2 * rho, k);
  }
  glEnd();
  fan(rho - W, rho - H, rho, s, -0.5, rho, 1 + rho, k);
  glBegin(x->prim);
  for (long j = 0; j <= s; ++j) {
    const double t = (double)j / s, py = rho - H + t * (2 * H - 2 * rho);
    edge_vertex(rho - W, py, rho, rho + 1 - t, k);
    edge_vertex(-W, py, 0, rho + 1 - t, k);
  }
  glEnd();
  const double tl[2] = {rho - W, H - rho}, tr[2] = {W - rho, H - rho}, bl[2] = {rho - W, rho - H},
               br[2] = {W - rho, rho - H};
  // Passing k and rho places the centre in the same texture layout as the surrounding corners and
  // edges.
  grid(x, tl, tr, bl, br, n, s, k, rho);
  end_frame();
}

}  // namespace

void sketch_impl::add_shape_methods(t_class *c) {
  const struct {
    method fn;
    const char *name;
  } methods[] = {
      {as_method(sk_point), "point"},         {as_method(sk_line), "line"},
      {as_method(sk_lineto), "lineto"},       {as_method(sk_linesegment), "linesegment"},
      {as_method(sk_quad), "quad"},           {as_method(sk_framequad), "framequad"},
      {as_method(sk_tri), "tri"},             {as_method(sk_frametri), "frametri"},
      {as_method(sk_shapeorient), "shapeorient"}, {as_method(sk_shapeslice), "shapeslice"},
      {as_method(sk_shapeprim), "shapeprim"}, {as_method(sk_circle), "circle"},
      {as_method(sk_circle), "framecircle"},  {as_method(sk_ellipse), "ellipse"},
      {as_method(sk_ellipse), "frameellipse"}, {as_method(sk_sphere), "sphere"},
      {as_method(sk_cylinder), "cylinder"},   {as_method(sk_torus), "torus"},
      {as_method(sk_cube), "cube"},           {as_method(sk_plane), "plane"},
      {as_method(sk_roundedplane), "roundedplane"},
  };
  // A_GIMME delivers the selector symbol with the atom list; the circle and ellipse handlers, each
  // bound under two names, depend on that symbol.
  for (const auto &m : methods) class_addmethod(c, m.fn, m.name, A_GIMME, 0);
}
