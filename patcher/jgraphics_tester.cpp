// The graphics test box: its class, messages, background patterns, file
// reading and painting.
#include "patcher/jgraphics_tester.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/object.h"
#include "core/files/qor_startup_least.h"
#include "core/runtime/strutil.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jdesktop.h"
#include "graphics/jgraphics.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "graphics/patcherview_services.h"

namespace {

// Draws test pictures in a box under the control of messages. Messages change the stored matrices,
// pattern, stops, parameters or painter and ask for a redraw; the paint method then reads that
// state afresh, lays down the pattern and runs the current painter on top. The painter is a
// numbered snippet, an image or an SVG drawing, whichever was chosen last. Pattern, image, drawing
// and colour stops belong to the box: they are released when replaced and when the box is freed.
t_class *s_tester_class = nullptr;
// Pi / 180: angles arrive in degrees and the matrix calls take radians, so 90 becomes about
// 1.5708.
constexpr double kDegrees = 0.017453292519943295;

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

void redraw(t_jgraphics_tester *x) { jbox_redraw(&x->j_box); }

// Gives optional message arguments their defaults: an index past the end, or a null list, answers
// the fallback.
double arg(long argc, t_atom *argv, long i, double fallback) {
  return i < argc && argv ? atom_getfloat(argv + i) : fallback;
}

// The pointer is set to null after the release, so a second call does nothing and the paint method
// skips the background.
void clear_pattern(t_jgraphics_tester *x) {
  if (x->j_pattern) jgraphics_pattern_destroy(x->j_pattern);
  x->j_pattern = nullptr;
}

// A gradient from the geometry and the colour stops; none with fewer than two.
void rebuild_gradient(t_jgraphics_tester *x) {
  // The old pattern goes in any case, a plain colour included, so with fewer than two stops the
  // box has no background.
  clear_pattern(x);
  if (x->j_stopcount < 2) return;
  // Six places: x, y and radius of the first circle, then of the second. A linear gradient uses 0,
  // 1, 3 and 4 for its two end points and leaves the radii at 2 and 5 alone.
  const double *k = x->j_gradient;
  x->j_pattern = x->j_radial ? jgraphics_pattern_create_radial(k[0], k[1], k[2], k[3], k[4], k[5])
                             : jgraphics_pattern_create_linear(k[0], k[1], k[3], k[4]);
  for (int32_t i = 0; i < x->j_stopcount; ++i) {
    // Five numbers per stop, the offset followed by red, green, blue and alpha; stop 2 begins at
    // index 10.
    const double *s = x->j_stops + 5 * i;
    jgraphics_pattern_add_color_stop_rgba(x->j_pattern, s[0], s[1], s[2], s[3], s[4]);
  }
  redraw(x);
}

// Just remembers the number. The cursor changes when the mouse next enters the box.
void tester_setmouse(t_jgraphics_tester *x, t_qor_int n) { x->j_cursor = (int32_t)n; }

// Numbers from 0 up choose a standard cursor and -2 one drawn here. Other negative values, among
// them the initial -1, leave the cursor as it is.
void tester_mouseenter(t_jgraphics_tester *x, t_object *view, void *, t_qor_int) {
  if (x->j_cursor >= 0) {
    jmouse_setcursor(view, &x->j_box.b_ob, x->j_cursor);
  } else if (x->j_cursor == -2) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 32, 32);
    t_jgraphics *g = jgraphics_create(s);
    // Radius 15 around (16, 16) leaves room for the outline: half its width of 1 reaches 15.5,
    // still inside the 32 by 32 surface.
    jgraphics_arc(g, 16, 16, 15, 0, 2 * M_PI);
    jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
    // Filling with preserve keeps the path, so the stroke below can outline the same circle.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);
    jgraphics_destroy(g);
    // The hot spot (16, 16) is the middle of the circle.
    jmouse_setcursor_surface(view, &x->j_box.b_ob, s, 16, 16);
    jgraphics_surface_destroy(s);
  }
}

bool ends_in_svg(const char *name) {
  const size_t n = strlen(name);
  // Asks for at least one character before the suffix: "a.svg" and "A.SVG" pass, ".svg" by itself
  // does not.
  if (n < 5) return false;
  const char *tail = name + n - 4;
  return tail[0] == '.' && tolower(tail[1]) == 's' && tolower(tail[2]) == 'v' && tolower(tail[3]) == 'g';
}

// Finds a file by name, or through a dialog when no name is given, and loads it as a drawing or an
// image by its suffix. A failed search or a cancelled dialog returns before anything in the box
// has changed.
void tester_doread(t_jgraphics_tester *x, t_symbol *, long argc, t_atom *argv) {
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  if (argc > 0 && argv && atom_getsym(argv) != gensym("")) {
    strncpy_zero(name, atom_getsym(argv)->s_name, sizeof name);
    if (locatefile_extended(name, &path, &type, nullptr, 0)) return;
  } else if (open_dialog(name, &path, &type, nullptr, 0)) {
    return;
  }
  if (ends_in_svg(name)) {
    // The new drawing is loaded before the old one is released, so a file that cannot be read
    // leaves the former picture and painter in place. Images below follow the same order.
    if (t_jsvg *svg = jsvg_create_from_file(name, path)) {
      if (x->j_svg) jsvg_destroy(x->j_svg);
      x->j_svg = svg;
      // Reading also switches the painter, which brings the new file into view. A previously
      // loaded image stays in memory until another replaces it or the box is freed.
      x->j_paint = jgraphics_tester_drawsvg;
    }
  } else if (t_jsurface *s = jgraphics_image_surface_create_from_file(name, path)) {
    if (x->j_surface) jgraphics_surface_destroy(x->j_surface);
    x->j_surface = s;
    x->j_paint = jgraphics_tester_drawimage;
  }
  redraw(x);
}

// Searching files and opening a dialog can block, so the work is put off to the low-priority queue
// instead of running inside the message.
void tester_read(t_jgraphics_tester *x, t_symbol *s, long argc, t_atom *argv) {
  defer_low(x, M(tester_doread), s, argc, argv);
}

// Paints in layers: first the background pattern, then the painter, both under the matrix set up
// here.
void tester_paint(t_jgraphics_tester *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  t_rect r = {0, 0, 0, 0};
  jbox_get_rect_for_view(&x->j_box.b_ob, view, &r);
  // Works on a local copy, so the scaling for this one view does not add up in the stored matrix
  // from one paint to the next.
  t_jmatrix m = x->j_matrix;
  if (x->j_autoscale) {
    t_jmatrix scale;
    // With autoscale the painter works in a unit square that is stretched to the box. In a box of
    // 200 by 100 with an identity matrix, (0.5, 0.5) lands at (100, 50).
    jgraphics_matrix_init_scale(&scale, r.width, r.height);
    jgraphics_matrix_multiply(&m, &scale, &x->j_matrix);
  }
  jgraphics_set_matrix(g, &m);
  if (x->j_pattern) {
    // The matrix is handed over at each paint, so messages that move the pattern need a redraw but
    // no new pattern.
    jgraphics_pattern_set_matrix(x->j_pattern, &x->j_patternmatrix);
    jgraphics_set_source(g, x->j_pattern);
    jgraphics_paint(g);
  }
  if (x->j_paint) {
    // Back to opaque black, or a painter that sets no colour of its own would start out with the
    // background pattern as its source.
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    // A painter is given the context and a size but not the box, so the box is announced around
    // the call and withdrawn afterwards.
    jgraphics_tester_setcurrent(x);
    if (x->j_autoscale) x->j_paint(g, 1, 1);
    else x->j_paint(g, r.width, r.height);
    jgraphics_tester_setcurrent(nullptr);
  }
}

// The way back to the start: translate, rotate and scale work on the matrix as the earlier
// messages left it, and their effects add up until this one.
void tester_identity(t_jgraphics_tester *x) {
  jgraphics_matrix_init_identity(&x->j_matrix);
  redraw(x);
}
void tester_translate(t_jgraphics_tester *x, double tx, double ty) {
  jgraphics_matrix_translate(&x->j_matrix, tx, ty);
  redraw(x);
}
// Takes an angle in degrees and an optional centre. Without a centre both translations are by 0,
// and the rotation alone remains.
void tester_rotate(t_jgraphics_tester *x, t_symbol *, long argc, t_atom *argv) {
  const double angle = arg(argc, argv, 0, 0), cx = arg(argc, argv, 1, 0), cy = arg(argc, argv, 2, 0);
  jgraphics_matrix_translate(&x->j_matrix, -cx, -cy);
  jgraphics_matrix_rotate(&x->j_matrix, angle * kDegrees);
  jgraphics_matrix_translate(&x->j_matrix, cx, cy);
  redraw(x);
}
void tester_scale(t_jgraphics_tester *x, double sx, double sy) {
  jgraphics_matrix_scale(&x->j_matrix, sx, sy);
  redraw(x);
}
// The pattern has a matrix of its own; these messages shift the background within the picture and
// leave the painter's coordinates untouched.
void tester_patternidentity(t_jgraphics_tester *x) {
  jgraphics_matrix_init_identity(&x->j_patternmatrix);
  redraw(x);
}
void tester_patterntranslate(t_jgraphics_tester *x, double tx, double ty) {
  jgraphics_matrix_translate(&x->j_patternmatrix, tx, ty);
  redraw(x);
}
void tester_patternrotate(t_jgraphics_tester *x, double angle) {
  jgraphics_matrix_rotate(&x->j_patternmatrix, angle * kDegrees);
  redraw(x);
}
void tester_patternscale(t_jgraphics_tester *x, double sx, double sy) {
  jgraphics_matrix_scale(&x->j_patternmatrix, sx, sy);
  redraw(x);
}

// Takes a gradient by word, "linear" or "radial" with its geometry, or a plain colour that begins
// with a float. The old pattern is gone before the arguments are looked at, so an unknown word
// leaves the box without a background.
void tester_setpattern(t_jgraphics_tester *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return;
  clear_pattern(x);
  if (argv[0].a_type == A_SYM) {
    t_symbol *kind = atom_getsym(argv);
    if (kind == gensym("linear") || kind == gensym("radial")) {
      const bool radial = kind == gensym("radial");
      double *k = x->j_gradient;
      if (radial) {
        const double defaults[6] = {0, 0, 1, 0, 0, 1};
        for (int i = 0; i < 6; ++i) k[i] = arg(argc, argv, i + 1, defaults[i]);
      } else {
        // For "linear 0 0 1 1" the start (0, 0) goes to places 0 and 1 and the end (1, 1) to
        // places 3 and 4.
        k[0] = arg(argc, argv, 1, 0);
        k[1] = arg(argc, argv, 2, 0);
        k[3] = arg(argc, argv, 3, 0);
        k[4] = arg(argc, argv, 4, 0);
      }
      x->j_radial = radial ? 1 : 0;
      // The geometry is stored even if there are too few stops to build with; the gradient then
      // appears when addcolorstop brings the second one.
      rebuild_gradient(x);
    }
  } else if (argv[0].a_type == A_FLOAT) {
    x->j_pattern = jgraphics_pattern_create_rgba(atom_getfloat(argv), arg(argc, argv, 1, 0), arg(argc, argv, 2, 0),
                                                 arg(argc, argv, 3, 1));
  }
  redraw(x);
}

void tester_addcolorstop(t_jgraphics_tester *x, t_symbol *, long argc, t_atom *argv) {
  // Grows the array by five numbers. If that fails, the old array and its count are still valid
  // and the message has no effect.
  double *stops = (double *)sysmem_resizeptr(x->j_stops, (t_qor_size)sizeof(double) * 5 * (x->j_stopcount + 1));
  if (!stops) return;
  x->j_stops = stops;
  // The count is still the old one here, so it points at the new place: with two stops present the
  // third fills indices 10 to 14.
  double *s = stops + 5 * x->j_stopcount;
  for (int i = 0; i < 4; ++i) s[i] = arg(argc, argv, i, 0);
  // Alpha is opaque unless given, while the offset and the other components default to 0.
  s[4] = arg(argc, argv, 4, 1);
  x->j_stopcount++;
  rebuild_gradient(x);
}

void tester_clearcolorstops(t_jgraphics_tester *x) {
  sysmem_freeptr(x->j_stops);
  x->j_stops = nullptr;
  // The count has to go to 0 before the rebuild, which would otherwise read stops from the freed
  // array.
  x->j_stopcount = 0;
  if (x->j_pattern) {
    const t_qor_int type = jgraphics_pattern_get_type(x->j_pattern);
    // For a gradient the rebuild finds no stops and just removes it. A plain colour does not
    // depend on the stops and stays.
    if (type == JGRAPHICS_PATTERN_LINEAR || type == JGRAPHICS_PATTERN_RADIAL) rebuild_gradient(x);
  }
}

void tester_autoscale(t_jgraphics_tester *x, t_qor_int on) {
  x->j_autoscale = (int32_t)on;
  redraw(x);
}

void tester_size(t_jgraphics_tester *x, t_qor_int w, t_qor_int h) {
  const double size[2] = {(double)w, (double)h};
  jbox_set_size(&x->j_box.b_ob, size);
}

// The messages count from 1 and the array from 0: param1 sets entry 0, param4 entry 3.
void set_param(t_jgraphics_tester *x, int i, double v) {
  x->j_param[i] = v;
  redraw(x);
}
void tester_param1(t_jgraphics_tester *x, double v) { set_param(x, 0, v); }
void tester_param2(t_jgraphics_tester *x, double v) { set_param(x, 1, v); }
void tester_param3(t_jgraphics_tester *x, double v) { set_param(x, 2, v); }
void tester_param4(t_jgraphics_tester *x, double v) { set_param(x, 3, v); }

void tester_int(t_jgraphics_tester *x, t_qor_int n) {
  // A number without a snippet keeps the present painter.
  if (t_jgraphics_tester_paintfn fn = jgraphics_tester_snippet(n)) x->j_paint = fn;
  redraw(x);
}

void tester_paintmeth(t_jgraphics_tester *x, t_symbol *s) {
  // "rectangle" is the same painter as the number 0; another name takes the painter away, and the
  // background is left alone.
  x->j_paint = s == gensym("rectangle") ? jgraphics_tester_snippet(0) : nullptr;
  redraw(x);
}

void *tester_new(t_symbol *, long argc, t_atom *argv) {
  t_jgraphics_tester *x = (t_jgraphics_tester *)object_alloc(s_tester_class);
  if (!x) return nullptr;
  jbox_new(&x->j_box, 0x149, argc, argv);
  // Messages to the inlet go to the box itself.
  x->j_box.b_firstin = &x->j_box.b_ob;
  x->j_cursor = -1;
  x->j_paint = nullptr;
  for (double &p : x->j_param) p = 0;
  jgraphics_matrix_init_identity(&x->j_matrix);
  x->j_pattern = nullptr;
  jgraphics_matrix_init_identity(&x->j_patternmatrix);
  x->j_surface = nullptr;
  x->j_svg = nullptr;
  for (double &k : x->j_gradient) k = 0;
  x->j_radial = 0;
  x->j_stopcount = 0;
  x->j_stops = nullptr;
  x->j_autoscale = 0;
  // Comes last: from here on the box can be drawn, and the paint method reads the fields set
  // above.
  jbox_ready(&x->j_box);
  return x;
}

// Takes down the box part before the pattern, image, drawing and stops that painting uses.
void tester_free(t_jgraphics_tester *x) {
  jbox_free(&x->j_box);
  clear_pattern(x);
  if (x->j_surface) jgraphics_surface_destroy(x->j_surface);
  if (x->j_svg) jsvg_destroy(x->j_svg);
  sysmem_freeptr(x->j_stops);
}

}  // namespace

void jgraphics_tester_initclass(void) {
  static std::once_flag once;
  // Repeated calls, also from several threads, register the class a single time.
  std::call_once(once, [] {
    t_class *c = class_new("jgraphics_tester", M(tester_new), M(tester_free), sizeof(t_jgraphics_tester), nullptr,
                           A_GIMME, 0);
    jbox_initclass(c, 0x100000);
    class_addmethod(c, M(tester_setmouse), "setmouse", A_INT, 0);
    class_addmethod(c, M(tester_mouseenter), "mouseenter", A_CANT, 0);
    class_addmethod(c, M(tester_read), "read", A_GIMME, 0);
    class_addmethod(c, M(tester_paint), "paint", A_CANT, 0);
    class_addmethod(c, M(tester_identity), "identity", 0);
    class_addmethod(c, M(tester_translate), "translate", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, M(tester_rotate), "rotate", A_GIMME, 0);
    class_addmethod(c, M(tester_scale), "scale", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, M(tester_patternidentity), "patternidentity", 0);
    class_addmethod(c, M(tester_patterntranslate), "patterntranslate", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, M(tester_patternrotate), "patternrotate", A_FLOAT, 0);
    class_addmethod(c, M(tester_patternscale), "patternscale", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, M(tester_setpattern), "setpattern", A_GIMME, 0);
    class_addmethod(c, M(tester_addcolorstop), "addcolorstop", A_GIMME, 0);
    class_addmethod(c, M(tester_autoscale), "autoscale", A_INT, 0);
    class_addmethod(c, M(tester_size), "size", A_INT, A_INT, 0);
    class_addmethod(c, M(tester_clearcolorstops), "clearcolorstops", 0);
    class_addmethod(c, M(tester_param1), "param1", A_FLOAT, 0);
    class_addmethod(c, M(tester_param2), "param2", A_FLOAT, 0);
    class_addmethod(c, M(tester_param3), "param3", A_FLOAT, 0);
    class_addmethod(c, M(tester_param4), "param4", A_FLOAT, 0);
    class_addmethod(c, M(tester_int), "int", A_INT, 0);
    class_addmethod(c, M(tester_paintmeth), "paintmeth", A_SYM, 0);
    t_atom rect[4];
    // The default rectangle is 0 0 128 128: the first two numbers are the position, the others the
    // size.
    for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, i < 2 ? 0 : 128);
    dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("rect"), 4, rect);
    class_register(gensym("box"), c);
    s_tester_class = c;
  });
}
