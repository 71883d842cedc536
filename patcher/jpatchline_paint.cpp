// Cord painting: the paint-method registry, plain cords (filled outline
// shape), the dashed signal, matrix and texture cords, and the selection
// highlight. Everything draws through the drawing API into the view's context.
#include <unordered_map>

#include "graphics/jgraphics.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline_animator.h"
#include "patcher/jpatchline_private.h"
#include "graphics/patcherview_services.h"

namespace {

// Draws a patcher cord into its view. Registration ties a type symbol to a paint function;
// jpatchline_initpaintmethod looks the cord's type up and keeps the function on the cord, where
// jpatchline_paint calls it, with paint_plain as the stand-by. The signal, matrix and texture
// painters differ in colours and dash and share paint_dashed. Width, contrast and curvature are
// read from the patcher at each paint, so a changed setting shows the next time the cord is drawn.
struct paintentry {
  t_jpatchline_paintmethod fn;
  double a, b;
};

// Built on first use, so methods can be registered before this file's own statics would be ready.
// Types are matched by symbol address, not by spelling.
std::unordered_map<t_symbol *, paintentry> &s_jpatchline_sym2paintmethod() {
  static std::unordered_map<t_symbol *, paintentry> registry;
  return registry;
}

// The patcher's cord settings (those of a new patcher without one).
struct cordlook {
  bool outline = true;
  double width = 3.0, contrast = 0.3, outlinewidth = 0.5, curvature = 0.3;
};

cordlook look_of(const t_jpatchline *x) {
  cordlook k;
  if (const t_jpatcher *p = (const t_jpatcher *)x->l_patcher) {
    k.outline = p->p_cordoutline != 0;
    k.width = p->p_cordwidth;
    k.contrast = p->p_cordcontrast;
    k.outlinewidth = p->p_cordoutlinewidth;
    k.curvature = p->p_cordcurve;
  }
  return k;
}

// The cord width less one pixel when above one.
double stroke_width(const cordlook &k) { return k.width > 1 ? k.width - 1 : k.width; }

// The amount runs from 0, no change, towards 1, full contrast with the colour given.
t_jrgba contrasting(const t_jrgba &c, double amount) {
  return jrgba_from_juce_color(juce_color_from_jrgba(&c).contrasting((float)amount));
}

// The custom colour, else the patcher default in the given field.
t_jrgba colour_or(const t_jpatchline *x, t_jrgba t_jpatcher::*field, const t_jrgba &fallback) {
  if (x->l_customcolor) return x->l_color;
  if (const t_jpatcher *p = (const t_jpatcher *)x->l_patcher) return p->*field;
  return fallback;
}

// The outline shape of the path stroked at width w, appended and stroked
// thin in the current source.
void stroke_outline(t_jgraphics *g, t_jpath *path, double w, const cordlook &k) {
  // The shape belongs to this function and is destroyed below. Without one the cord goes without
  // its outline.
  t_jpath *shape = jgraphics_path_createstroked(path, w, 0, 0);
  if (!shape) return;
  // Appending starts no new path, so the caller must have used up the current one; paint_dashed
  // does so with its last plain stroke.
  jgraphics_append_path(g, shape);
  jgraphics_set_dash(g, nullptr, 0, 0);
  jgraphics_set_line_width(g, k.outlinewidth);
  jgraphics_stroke(g);
  jgraphics_path_destroy(shape);
}

// A solid line in `under`, dashes of `over` on it, and the outline in `edge`.
void paint_dashed(t_jpatchline *x, t_object *view, const t_jrgba &under, const t_jrgba &over, const double dash[2],
                  const t_jrgba &edge) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  t_jpath *path = jpatchline_getpath(x);
  if (!g || !path) return;
  const cordlook k = look_of(x);
  // A cord width of 3 gives a body 2 pixels wide; a width of 1 stays 1.
  const double w = stroke_width(k);
  jgraphics_set_line_width(g, w);
  jgraphics_set_source_jrgba(g, &under);
  jgraphics_new_path(g);
  jgraphics_append_path(g, path);
  // The path is kept here so that the dashes run along the very same line.
  jgraphics_stroke_preserve(g);
  jgraphics_set_dash(g, dash, 2, 0);
  jgraphics_set_source_jrgba(g, &over);
  jgraphics_stroke(g);
  jgraphics_set_dash(g, nullptr, 0, 0);  // the next cord painted here starts solid
  if (k.outline) {
    jgraphics_set_source_jrgba(g, &edge);
    stroke_outline(g, path, w, k);
  }
}

void paint_plain(t_jpatchline *x, t_jgraphics *g, t_jpath *path) {
  const cordlook k = look_of(x);
  t_jrgba c;
  jpatchline_getcolor(x, &c);
  jgraphics_set_line_width(g, 1);
  jgraphics_set_source_jrgba(g, &c);
  jgraphics_new_path(g);
  // Without the outline a plain cord is a line one pixel wide, whatever the patcher's cord width.
  if (!k.outline) {
    jgraphics_append_path(g, path);
    jgraphics_stroke(g);
    return;
  }
  t_jpath *shape = jgraphics_path_createstroked(path, stroke_width(k), 0, 0);
  if (!shape) return;
  jgraphics_append_path(g, shape);
  // The fill keeps the shape as the current path for the edge stroked below.
  jgraphics_fill_preserve(g);
  const t_jrgba edge = contrasting(c, k.contrast);
  jgraphics_set_line_width(g, k.outlinewidth);
  jgraphics_set_source_jrgba(g, &edge);
  jgraphics_stroke(g);
  jgraphics_path_destroy(shape);
}

void paint_highlight(t_jgraphics *g, t_jpath *path) {
  jgraphics_new_path(g);
  jgraphics_append_path(g, path);
  // Butt caps stop the 5-pixel band at the ends of the path; round or square ones would reach 2.5
  // pixels further.
  jgraphics_set_line_cap(g, JGRAPHICS_LINECAP_BUTT);
  jgraphics_set_line_width(g, 5);
  jgraphics_set_source_rgba(g, 0, 0.2, 0.8, 0.35);
  jgraphics_stroke(g);
}

bool animating() {
  const t_jpatchlineanimator *a = jpatchlineanimator_get();
  return a && a->a_starttime > 0;
}

}  // namespace

void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintmethod fn, double a, double b) {
  if (!type) return;
  // Registering a type again replaces its entry, but cords that already looked it up keep the
  // earlier function until jpatchline_initpaintmethod runs for them again.
  s_jpatchline_sym2paintmethod()[type] = {fn, a, b};
}

void jpatchline_initpaintmethod(t_jpatchline *x) {
  if (!x) return;
  // Cleared first, so that each early return and an unregistered type leave the cord to
  // paint_plain.
  x->l_paintmethod = nullptr;
  t_symbol *type = jpatchline_gettype(x);
  // A cord with no type, or one with an empty name, is looked up under its own default symbol
  // instead.
  if (!type || !*type->s_name) type = x->l_defpaintmethod;
  if (!type || !*type->s_name) return;
  auto it = s_jpatchline_sym2paintmethod().find(type);
  if (it != s_jpatchline_sym2paintmethod().end()) x->l_paintmethod = (void *)it->second.fn;
}

void jpatchline_paint(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth) {
  if (!x) return;
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  // The cached path holds for the curvature and curved setting it was made with. A change in
  // either, or a running animation, drops it before it is fetched again.
  if (x->l_path && (look_of(x).curvature != x->l_pathcurvature || jpatchline_getcurved() != x->l_pathcurved ||
                    animating()))
    jpatchline_droppath(x);
  t_jpath *path = jpatchline_getpath(x);
  if (!path) return;
  if (x->l_paintmethod) ((t_jpatchline_paintmethod)x->l_paintmethod)(x, view, selected, fourth);
  else paint_plain(x, g, path);
  // Comes last so that the translucent band lies over the cord, and is left out while the cord is
  // being edited.
  if (selected && !x->l_editactive) paint_highlight(g, path);
}

void jpatchline_paint_signal(t_jpatchline *x, t_object *view, t_qor_int, void *) {
  if (!x) return;
  const t_jrgba c = colour_or(x, &t_jpatcher::p_default_sigplcolor, {0.854, 1, 0.514, 1});
  const t_jrgba k = contrasting(c, 0.75);
  // Two pixels of contrast, then four of the cord's colour showing through from the line below.
  static const double dash[2] = {2, 4};
  paint_dashed(x, view, c, k, dash, k);
}

void jpatchline_paint_vyx_matrix(t_jpatchline *x, t_object *view, t_qor_int, void *) {
  if (!x) return;
  const t_jrgba c = colour_or(x, &t_jpatcher::p_default_matrixplcolor, {0.5, 0.9, 0.5, 1});
  const t_jrgba k = contrasting(c, 0.75);
  // The colours swap places against the signal cord: four pixels of the cord's colour, then two of
  // contrast from the line below.
  static const double dash[2] = {4, 2};
  paint_dashed(x, view, k, c, dash, k);
}

void jpatchline_paint_vyx_gl_texture(t_jpatchline *x, t_object *view, t_qor_int, void *) {
  if (!x) return;
  // Texture cords take a fixed blue when they have no custom colour; no patcher default is
  // consulted.
  const t_jrgba c = x->l_customcolor ? x->l_color : t_jrgba{142 / 255.0, 198 / 255.0, 243 / 255.0, 1};
  const t_jrgba k = contrasting(c, 0.75);
  static const double dash[2] = {4, 2};
  paint_dashed(x, view, k, c, dash, k);
}
