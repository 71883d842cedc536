// The sketch object: its offscreen picture and context, the default modes,
// world/screen mapping, pixel access and pixel copies.
#include "graphics/sketch.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/graphics_services.h"
#include "graphics/sketch_image.h"

using qor_method::as_method;
using namespace sketch_impl;

namespace {

// Runs an object that draws with OpenGL into an offscreen image it owns. rebuild throws away the
// image and context and makes new ones when size, antialiasing, depth buffer, quality or the mode
// attribute changes, and apply_mode then resets the OpenGL state and clears the picture. While
// antialiasing is in effect the image is twice the nominal size on both sides, so the mapping and
// pixel methods convert between nominal and stored pixels. Methods call enforce before OpenGL work
// to make the object's context current, and several put the previous context back afterwards.
// sketch_init must run before an object is made.
t_class *s_sketch_class;

// fsaa holds the wish and nofsaa overrides it. Code that depends on the real image size must ask
// here and not read fsaa.
bool aa(t_sketch *x) { return x->fsaa && !x->nofsaa; }

// The context draws into the offscreen image, so it is destroyed before the image is freed.
// Nulling both pointers lets later methods see that nothing is there. The stroke and texture go
// too, so a rebuild loses them.
void release(t_sketch *x) {
  free_stroke(x);
  free_texture(x);
  if (x->context) sketch_destroy_context(x->context);
  x->context = nullptr;
  sketch_native_image_free(x->offscreen);
  x->offscreen = nullptr;
}

// Resets the state, clears the picture to opaque white, and leaves this object's context current.
// The mode is stored, so a later rebuild comes back in the same one.
void apply_mode(t_sketch *x, long mode) {
  if (!x->context) return;
  sketch_setcontext_sys(x->context);
  sketch_context_sync(x->context);
  x->defaultmode = mode;
  const bool three = mode == 1 || mode == 2;
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  report_gl_error("sketch poly_mode");
  // With a double-size image, 2 stored pixels make a line or point of 1 nominal pixel.
  glPointSize(aa(x) ? 2.0f : 1.0f);
  glLineWidth(aa(x) ? 2.0f : 1.0f);
  report_gl_error("pointsize/linewidth");
  if (three)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  report_gl_error("depthtest");
  glDisable(GL_FOG);
  report_gl_error("fog");
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Texturing is left off after its setup, so shapes are drawn untextured until something enables
  // it.
  glDisable(GL_TEXTURE_2D);
  report_gl_error("texture");
  glColor4fv(x->color);
  glShadeModel(GL_SMOOTH);
  if (three) {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_LIGHTING);
    // GL_NORMALIZE brings normals back to unit length after the modelview matrix has scaled them;
    // without it, scaling would change the brightness of lit shapes.
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    // With lighting on, OpenGL shades from the material and not from glColor unless colour
    // material is enabled, so the current colour is copied into the material as well.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_NORMALIZE);
  }
  report_gl_error("lighting/shading");
  // Doubling both sides leaves the ratio alone, so the nominal size will do. For 320 x 240, a is
  // 1.333, and the orthographic view spans -1.333 to 1.333 across and -1 to 1 upwards.
  const double a = (double)x->size[0] / (double)x->size[1];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The eye set below is 2 units from the origin, so 53 degrees shows a half height of 2 *
  // tan(26.5) = 0.997 at z = 0. Perspective and orthographic views therefore nearly agree on that
  // plane.
  if (mode == 1)
    gluPerspective(53.0, a, 0.1, 100.0);
  else
    glOrtho(-a, a, -1.0, 1.0, -1.0, 100.0);
  // Modelview is selected last and stays selected, so later transforms do not disturb the
  // projection.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 2, 0, 0, 0, 0, 1, 0);
  report_gl_error("camera/view/lookat");
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The old picture is lost, and on success the new one starts out white. On failure the context
// stays null, which the OpenGL methods test for.
void rebuild(t_sketch *x) {
  release(x);
  t_qor_int w = x->size[0], h = x->size[1];
  // A 32 x 32 sketch gets a 64 x 64 image here, while size keeps the nominal numbers.
  if (aa(x)) w *= 2, h *= 2;
  x->offscreen = sketch_native_image_new(w, h);
  if (!x->offscreen) error("sketch: could not create offscreen");
  if (x->offscreen) {
    // Depth and quality are fixed when the context is created, which is why changing either
    // attribute needs a rebuild.
    t_sketch_context_options options = {0, 0, 0};
    if (x->quality > 0) options.flags |= SKETCH_CONTEXT_QUALITY;
    if (x->depthbuffer) options.flags |= SKETCH_CONTEXT_DEPTH;
    x->context = sketch_create_context(x->offscreen, &options);
  }
  if (!x->context) {
    error("sketch: could not create context");
    return;
  }
  apply_mode(x, x->defaultmode == 1 || x->defaultmode == 2 ? x->defaultmode : 0);
}

// The first rebuild calls release and reads nofsaa and quality, none of which are set here, so
// object_alloc must hand back cleared memory.
void *sketch_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_sketch *)object_alloc(s_sketch_class);
  if (!x) return nullptr;
  x->size[0] = x->size[1] = 32;
  x->depthbuffer = x->fsaa = 1;
  x->color[3] = 1;
  for (t_qor_int &s : x->slice) s = 40;
  x->prim = GL_QUAD_STRIP;
  x->materialcolor = x->autonormal = 1;
  x->font = gensym("Geneva");
  x->fontsize = 9;
  x->halign = gensym("left");
  x->valign = gensym("bottom");
  // Arguments 4 and 5000 give 8 x 2048. A single argument sets the width and leaves the height at
  // 32, unlike the size attribute, where one value makes a square.
  for (long i = 0; i < 2 && i < ac; ++i) x->size[i] = std::clamp<t_qor_int>(atom_getlong(av + i), 8, 2048);
  rebuild(x);
  return x;
}

void sketch_free(t_sketch *x) { release(x); }

t_qor_err get_longs(const t_qor_int *v, long n, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_GENERIC;
  for (long i = 0; i < n; ++i) atom_setlong(*av + i, v[i]);
  return QOR_ERR_NONE;
}

t_qor_err size_get(t_sketch *x, t_object *, t_qor_int *ac, t_atom **av) { return get_longs(x->size, 2, ac, av); }
t_qor_err size_set(t_sketch *x, t_object *, long ac, t_atom *av) {
  // An empty message changes nothing, keeps the picture and still reports success.
  if (!ac || !av) return QOR_ERR_NONE;
  x->size[0] = atom_getlong(av);
  x->size[1] = ac > 1 ? atom_getlong(av + 1) : x->size[0];
  rebuild(x);
  return QOR_ERR_NONE;
}
// Answers what is in effect, not what was stored: fsaa 1 with nofsaa 1 reads as 0.
t_qor_err fsaa_get(t_sketch *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_qor_int v = aa(x) ? 1 : 0;
  return get_longs(&v, 1, ac, av);
}
t_qor_err fsaa_set(t_sketch *x, t_object *, long ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_NONE;
  x->fsaa = atom_getlong(av) ? 1 : 0;
  // While nofsaa is set the image size would not change, so the picture is kept and the new value
  // waits until the override is lifted.
  if (!x->nofsaa) rebuild(x);
  return QOR_ERR_NONE;
}

// The member pointer lets one getter serve several fields. It also reads defaultmode, which has
// its own setter because flag_set would turn mode 2 into 1.
template <t_qor_int t_sketch::*field>
t_qor_err flag_get(t_sketch *x, t_object *, t_qor_int *ac, t_atom **av) {
  return get_longs(&(x->*field), 1, ac, av);
}
template <t_qor_int t_sketch::*field>
t_qor_err flag_set(t_sketch *x, t_object *, long ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_NONE;
  x->*field = atom_getlong(av) ? 1 : 0;
  rebuild(x);
  return QOR_ERR_NONE;
}
t_qor_err mode_set(t_sketch *x, t_object *, long ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_NONE;
  x->defaultmode = atom_getlong(av);
  // Unknown modes become 2D: 7 is stored as 0.
  if (x->defaultmode != 1 && x->defaultmode != 2) x->defaultmode = 0;
  rebuild(x);
  return QOR_ERR_NONE;
}

// "getoffscreen", "getnative": the picture with all OpenGL work done.
void *sketch_getoffscreen(t_sketch *x) {
  // With no context there is no drawing to wait for; the image is returned as it is, and is null
  // if it could not be made.
  if (!x->context) return x->offscreen;
  t_sketch_context *previous = sketch_getcontext_sys();
  enforce(x);
  // Waits until queued drawing has reached the image, since the caller reads its memory directly.
  glFinish();
  sketch_setcontext_sys(previous);
  return x->offscreen;
}

void sketch_nofsaa(t_sketch *x, intptr_t v) {
  t_qor_int n = v ? 1 : 0;
  // An unchanged value returns early, because a rebuild would wipe the picture.
  if (n == x->nofsaa) return;
  x->nofsaa = n;
  rebuild(x);
}

void sketch_default2d(t_sketch *x, t_symbol *, long, t_atom *) { apply_mode(x, 0); }
void sketch_default3d(t_sketch *x, t_symbol *, long, t_atom *) { apply_mode(x, 1); }
void sketch_ortho3d(t_sketch *x, t_symbol *, long, t_atom *) { apply_mode(x, 2); }
void sketch_setcontext(t_sketch *x, t_symbol *, long, t_atom *) { enforce(x); }
void sketch_restorecontext(t_sketch *, t_symbol *, long, t_atom *) {}

// Missing arguments count as 0, so one number shifts x alone; in sketch_moveto the same message
// would also set y and z to 0.
void sketch_move(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (long i = 0; i < 3; ++i) x->pos[i] += (float)arg(ac, av, i);
}
void sketch_moveto(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (long i = 0; i < 3; ++i) x->pos[i] = (float)arg(ac, av, i);
}

// The local array limits n to 4; callers pass 3 for a point and 4 for a colour.
t_qor_err answer_floats(t_atom *rv, const double *v, long n) {
  if (!rv) return QOR_ERR_GENERIC;
  t_atom a[4];
  for (long i = 0; i < n; ++i) atom_setfloat(a + i, v[i]);
  atom_setobj(rv, atomarray_new(n, a));
  return QOR_ERR_NONE;
}

t_qor_err sketch_worldtoscreen(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const double in[3] = {arg(ac, av, 0), arg(ac, av, 1), arg(ac, av, 2)};
  double out[3];
  long r = world_to_screen(x, in, out);
  // The list is answered even when the projection fails. It then holds three zeros, and the error
  // code tells it from a real result.
  if (answer_floats(rv, out, 3)) return QOR_ERR_GENERIC;
  return r ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err sketch_screentoworld(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const double origin[3] = {0, 0, 0};
  double def[3];
  // Missing arguments default to where the world origin appears, depth included. Two numbers thus
  // give a point at the origin's depth and not on the near plane.
  world_to_screen(x, origin, def);
  const double in[3] = {arg(ac, av, 0, def[0]), arg(ac, av, 1, def[1]), arg(ac, av, 2, def[2])};
  double out[3];
  long r = screen_to_world(x, in, out);
  if (answer_floats(rv, out, 3)) return QOR_ERR_GENERIC;
  return r ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err sketch_depthatpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!rv) return QOR_ERR_GENERIC;
  // Off the framebuffer (row 0 included) the far plane answers.
  float depth = 1.0f;
  if (x->context) {
    t_sketch_context *previous = sketch_getcontext_sys();
    enforce(x);
    double px = arg(ac, av, 0), py = arg(ac, av, 1);
    if (aa(x)) px *= 2, py *= 2;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // Messages count rows downwards and OpenGL upwards. In a viewport 240 high, y = 1 reads row
    // 239, the top one, and y = 240 reads row 0.
    const long wx = (long)px, wy = (long)(vp[3] - py);
    // offscreen holds the stored size, already doubled when antialiased, so it matches the doubled
    // coordinates.
    if (wx >= 0 && wy >= 0 && wx < x->offscreen->width && wy < x->offscreen->height)
      glReadPixels((GLint)wx, (GLint)wy, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    sketch_setcontext_sys(previous);
  }
  atom_setfloat(rv, depth);
  return QOR_ERR_NONE;
}

t_qor_err sketch_getpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!x->offscreen) return QOR_ERR_GENERIC;
  const t_qor_int px = arg_long(ac, av, 0), py = arg_long(ac, av, 1);
  double c[4] = {0, 0, 0, 1};
  if (!aa(x)) {
    float v[4] = {0, 0, 0, 1};
    sketch_native_image_getpixelfloat(x->offscreen, px, py, v, v + 1, v + 2, v + 3);
    for (int k = 0; k < 4; ++k) c[k] = v[k];
  } else {
    // The block is summed from zero, so the opaque default alpha must be cleared first.
    for (int k = 0; k < 4; ++k) c[k] = 0;
    // Averages the 2 x 2 block behind a nominal pixel: (5, 3) reads (10, 6), (11, 6), (10, 7) and
    // (11, 7). Two white and two black ones give 0.5.
    for (int b = 0; b < 4; ++b) {
      float v[4] = {0, 0, 0, 1};
      sketch_native_image_getpixelfloat(x->offscreen, 2 * px + (b & 1), 2 * py + (b >> 1), v, v + 1, v + 2, v + 3);
      for (int k = 0; k < 4; ++k) c[k] += v[k] * 0.25;
    }
  }
  return answer_floats(rv, c, 4);
}

void sketch_setpixel(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const t_qor_int px = arg_long(ac, av, 0), py = arg_long(ac, av, 1);
  const float r = (float)arg(ac, av, 2), g = (float)arg(ac, av, 3), b = (float)arg(ac, av, 4),
              a = (float)arg(ac, av, 5, 1.0);
  // Pending OpenGL drawing must land before the memory is written, or it could cover the new
  // pixel.
  finish_drawing(x);
  if (!aa(x)) {
    sketch_native_image_setpixelfloat(x->offscreen, px, py, r, g, b, a);
    return;
  }
  // The whole block gets one colour, so averaging it in sketch_getpixel gives that colour back.
  for (int k = 0; k < 4; ++k) sketch_native_image_setpixelfloat(x->offscreen, 2 * px + (k & 1), 2 * py + (k >> 1), r, g, b, a);
}

void sketch_copypixels(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_OBJ || !atom_getobj(av) || !x->context) return;
  t_object *src = (t_object *)atom_getobj(av);
  t_sketch_context *previous = sketch_getcontext_sys();
  // The class is checked before the source is cast to t_sketch or asked for its image; objects of
  // other classes are ignored.
  const bool from_sketch = object_classname(src) == gensym("sketch");
  if (!from_sketch && object_classname(src) != gensym("sketch_image")) return;
  t_sketch_native_image *image = (t_sketch_native_image *)object_method(src, gensym("getnative"));
  // Also makes this object's context current, so the blend state and colour read below are its own
  // and not the source's.
  finish_drawing(x);
  t_qor_int v[6];
  for (long i = 0; i < 6; ++i) v[i] = arg_long(ac, av, i + 1);
  GLint blend = 0;
  glGetIntegerv(GL_BLEND, &blend);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  t_qor_int flags = 0;
  if (from_sketch) {
    const bool mine = aa(x), theirs = aa((t_sketch *)src) != 0;
    // When both images are doubled, the six numbers are scaled and the copy stays one to one: a 16
    // x 16 block moves 32 x 32 stored pixels. When one is doubled, the numbers stay nominal and a
    // flag says which side it is.
    if (mine && theirs)
      for (t_qor_int &n : v) n *= 2;
    else if (theirs)
      flags |= SKETCH_COPY_SOURCE_DOUBLE;
    else if (mine)
      flags |= SKETCH_COPY_DEST_DOUBLE;
    if (blend) flags |= SKETCH_COPY_BLEND | SKETCH_COPY_IGNORE_ALPHA;
  } else {
    if (aa(x)) flags |= SKETCH_COPY_DEST_DOUBLE;
    if (blend) flags |= SKETCH_COPY_BLEND;
  }
  // v[4] and v[5] are passed twice, because both positions share one size. The alpha of the
  // current colour goes along as the last argument.
  sketch_native_image_copypixels(x->offscreen, image, flags, v[0], v[1], v[4], v[5], v[2], v[3], v[4], v[5],
                                 colour[3]);
  sketch_setcontext_sys(previous);
}

}  // namespace

namespace sketch_impl {

double arg(long ac, const t_atom *av, long i, double fallback) {
  if (i >= ac || !av) return fallback;
  return atom_getfloat(av + i);
}
t_qor_int arg_long(long ac, const t_atom *av, long i, t_qor_int fallback) {
  if (i >= ac || !av) return fallback;
  return atom_getlong(av + i);
}
// Null means the argument is missing or is not a symbol, so callers need one test for both.
t_symbol *arg_sym(long ac, const t_atom *av, long i) {
  if (i >= ac || !av || atom_gettype(av + i) != A_SYM) return nullptr;
  return atom_getsym(av + i);
}

bool enforce(t_sketch *x) {
  if (!x->context) return false;
  // The switch is skipped when the context is already current and has its gl, but the sync below
  // runs on each call.
  if (sketch_getcontext_sys() != x->context || !x->context->gl) sketch_setcontext_sys(x->context);
  sketch_context_sync(x->context);
  return true;
}

void finish_drawing(t_sketch *x) {
  // OpenGL does not allow glFinish between glBegin and glEnd, so nothing is flushed while a
  // primitive is open.
  if (enforce(x) && !x->inbegin) glFinish();
}

void end_primitive(t_sketch *x) {
  if (!enforce(x)) return;
  // glEnd has to come before glFinish, and inbegin is cleared so that a second call does not end
  // the primitive twice.
  if (x->inbegin) glEnd();
  glFinish();
  x->inbegin = 0;
}

// glGetError reports and clears an earlier error, so the tag names the last group of calls before
// the check. An error left over from older code appears under the next tag.
void report_gl_error(const char *tag) {
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return;
  char prefix[256];
  if (tag)
    snprintf(prefix, sizeof prefix, "sketch - %s:", tag);
  else
    snprintf(prefix, sizeof prefix, "sketch: ");
  switch (e) {
    case GL_INVALID_ENUM: error("%s: GL Error: Invalid enumeration", prefix); break;
    case GL_INVALID_VALUE: error("%s: GL Error: Invalid value", prefix); break;
    case GL_INVALID_OPERATION: error("%s: GL Error: Invalid operation", prefix); break;
    case GL_STACK_OVERFLOW: error("%s: GL Error: Stack overflow", prefix); break;
    case GL_STACK_UNDERFLOW: error("%s: GL Error: Stack underflow", prefix); break;
    case GL_OUT_OF_MEMORY: error("%s: GL Error: Out of memory", prefix); break;
    default: error("%s: GL Error: %d, hex %x", prefix, (int)e, (unsigned)e); break;
  }
}

namespace {
struct Matrices {
  GLint vp[4];
  GLdouble mv[16], pr[16];
};
// Reads from whichever context is current, so enforce must come first.
void read_matrices(Matrices &m) {
  glGetIntegerv(GL_VIEWPORT, m.vp);
  glGetDoublev(GL_MODELVIEW_MATRIX, m.mv);
  glGetDoublev(GL_PROJECTION_MATRIX, m.pr);
}
}  // namespace

long world_to_screen(t_sketch *x, const double in[3], double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!x->context) return -1;
  t_sketch_context *previous = sketch_getcontext_sys();
  enforce(x);
  Matrices m;
  read_matrices(m);
  double wx, wy, wz;
  long r = -1;
  // Fails when the point cannot be divided through, as for one level with the eye in perspective;
  // out then keeps its zeros.
  if (gluProject(in[0], in[1], in[2], m.mv, m.pr, m.vp, &wx, &wy, &wz) == GL_TRUE) {
    const double h = m.vp[3];
    // Rounds to a stored pixel and then halves, so answers move in steps of 0.5: a wx of 101.3
    // becomes 101 and then 50.5. Without antialiasing the position is left unrounded.
    if (aa(x)) {
      out[0] = (double)(long)(wx + 0.5) * 0.5;
      out[1] = (double)(long)(h - wy + 0.5) * 0.5;
    } else {
      out[0] = wx;
      out[1] = h - wy;
    }
    out[2] = wz;
    r = 0;
  }
  sketch_setcontext_sys(previous);
  return r;
}

long screen_to_world(t_sketch *x, const double in[3], double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!x->context) return -1;
  t_sketch_context *previous = sketch_getcontext_sys();
  enforce(x);
  Matrices m;
  read_matrices(m);
  const double h = m.vp[3], k = aa(x) ? 2.0 : 1.0;
  long r = -1;
  // Undoes the mapping of world_to_screen: with k = 2 and h = 480, a screen y of 100 becomes the
  // OpenGL row 480 - 200 = 280. A matrix that cannot be inverted makes it fail.
  if (gluUnProject(k * in[0], h - k * in[1], in[2], m.mv, m.pr, m.vp, out, out + 1, out + 2) == GL_TRUE)
    r = 0;
  else
    out[0] = out[1] = out[2] = 0;
  sketch_setcontext_sys(previous);
  return r;
}

}  // namespace sketch_impl

t_class *sketch_class(void) { return s_sketch_class; }
t_qor_int sketch_fsaa_in_effect(t_sketch *x) { return x && aa(x) ? 1 : 0; }

void sketch_init(void) {
  // The class pointer doubles as the mark that setup is done, so a second call does nothing.
  if (s_sketch_class) return;
  sketch_sys_init();
  t_class *c = class_new("sketch", as_method(sketch_new), as_method(sketch_free), sizeof(t_sketch), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_sketch, obex));
  const t_symbol *lng = gensym("long");
  class_addattr(c, attr_offset_array_new("size", (t_symbol *)lng, 2, 0, as_method(size_get), as_method(size_set), 0,
                                         offsetof(t_sketch, size)));
  class_addattr(c, attr_offset_new("fsaa", (t_symbol *)lng, 0, as_method(fsaa_get), as_method(fsaa_set),
                                   offsetof(t_sketch, fsaa)));
  class_addattr(c, attr_offset_new("depthbuffer", (t_symbol *)lng, 0, as_method(flag_get<&t_sketch::depthbuffer>),
                                   as_method(flag_set<&t_sketch::depthbuffer>), offsetof(t_sketch, depthbuffer)));
  class_addattr(c, attr_offset_new("quality", (t_symbol *)lng, 0, as_method(flag_get<&t_sketch::quality>),
                                   as_method(flag_set<&t_sketch::quality>), offsetof(t_sketch, quality)));
  class_addattr(c, attr_offset_new("defaultmode", (t_symbol *)lng, 0, as_method(flag_get<&t_sketch::defaultmode>),
                                   as_method(mode_set), offsetof(t_sketch, defaultmode)));
  // Both names reach one function. sketch_copypixels sends "getnative" to its source whether that
  // is a sketch or a sketch_image.
  class_addmethod(c, as_method(sketch_getoffscreen), "getoffscreen", A_CANT, 0);
  class_addmethod(c, as_method(sketch_getoffscreen), "getnative", A_CANT, 0);
  class_addmethod(c, as_method(sketch_nofsaa), "nofsaa", A_CANT, 0);
  class_addmethod(c, as_method(sketch_default2d), "default2d", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_default3d), "default3d", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_ortho3d), "ortho3d", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_setcontext), "setcontext", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_restorecontext), "restorecontext", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_worldtoscreen), "worldtoscreen", A_GIMMERET, 0);
  class_addmethod(c, as_method(sketch_screentoworld), "screentoworld", A_GIMMERET, 0);
  class_addmethod(c, as_method(sketch_depthatpixel), "depthatpixel", A_GIMMERET, 0);
  class_addmethod(c, as_method(sketch_getpixel), "getpixel", A_GIMMERET, 0);
  class_addmethod(c, as_method(sketch_setpixel), "setpixel", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_copypixels), "copypixels", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_move), "move", A_GIMME, 0);
  class_addmethod(c, as_method(sketch_moveto), "moveto", A_GIMME, 0);
  // The remaining methods come from the other sketch sources and are added before the class is
  // registered.
  add_shape_methods(c);
  add_text_methods(c);
  add_stroke_methods(c);
  add_gl_methods(c);
  class_register(gensym("nobox"), c);
  s_sketch_class = c;
  stroke_classes_init();
  sketch_image_init();
}
