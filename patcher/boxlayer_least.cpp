// The least of box layers: a "boxlayer" object holds one image surface; the
// view finds a box's layers by name ("getboxlayer", "removeboxlayer").
// Layer-wide options (colour space, flags) are not built yet.
#include "patcher/boxlayer.h"

#include <algorithm>
#include <cmath>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview_services.h"

namespace {

// Keeps a picture of a box in a layer object that the view finds by name, and has it redrawn when
// it was invalidated or when its zoom or pixel size changed. jbox_start_layer hands out a scaled
// context if drawing is needed, jbox_end_layer closes it and marks the picture valid, and
// jbox_paint_layer fits the surface into the view's current context.
constexpr double kMaxLayerZoom = 4;

// The context g is open between start and end, while the surface stays for painting. The zoom is
// the one the surface was made at, needed to turn its pixels back into box units.
struct t_boxlayer {
  t_object ob;
  t_symbol *name;
  t_jsurface *surface;
  t_jgraphics *g;
  char valid;
  double zoom;
};

t_class *s_class = nullptr;

void *boxlayer_new(t_symbol *name) {
  auto *x = (t_boxlayer *)object_alloc(s_class);
  if (!x) return nullptr;
  x->name = name;
  x->surface = nullptr;
  x->g = nullptr;
  x->valid = 0;
  x->zoom = 1;
  return x;
}

// The context draws on the surface and so goes first. Both are null if no drawing was ever
// started.
void boxlayer_free(t_boxlayer *x) {
  if (x->g) jgraphics_destroy(x->g);
  if (x->surface) jgraphics_surface_destroy(x->surface);
}

void boxlayer_invalidate(t_boxlayer *x) { x->valid = 0; }

t_boxlayer *find(t_object *box, t_object *view, t_symbol *name) {
  if (!box || !view || !name) return nullptr;
  return (t_boxlayer *)object_method(view, gensym("getboxlayer"), box, name);
}

}  // namespace

void boxlayer_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("boxlayer", (method)boxlayer_new, (method)boxlayer_free, sizeof(t_boxlayer), nullptr, A_SYM, 0);
  class_addmethod(c, (method)boxlayer_invalidate, "invalidate", 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height) {
  t_boxlayer *x = find(box, view, name);
  if (!x) return nullptr;
  if (width <= 0 || height <= 0) {
    t_rect r;
    jbox_get_rect_for_view(box, view, &r);
    if (width <= 0) width = r.width;
    if (height <= 0) height = r.height;
  }
  double zoom = std::min(patcherview_get_zoomfactor(view), kMaxLayerZoom);
  // Rounded up so that a part of a pixel still gets room: 33 units at zoom 1.5 are 49.5 and become
  // 50 pixels.
  auto pw = (t_atom_long)std::ceil(width * zoom), ph = (t_atom_long)std::ceil(height * zoom);
  if (pw <= 0 || ph <= 0) return nullptr;
  // The zoom is compared besides the size because two zooms can round to the same size: 10 units
  // give 11 pixels at both 1.01 and 1.05.
  if (x->valid && x->surface && x->zoom == zoom && jgraphics_image_surface_get_width(x->surface) == pw &&
      jgraphics_image_surface_get_height(x->surface) == ph)
    return nullptr;
  if (x->g) jgraphics_destroy(x->g);
  if (x->surface) jgraphics_surface_destroy(x->surface);
  x->surface = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, pw, ph);
  x->zoom = zoom;
  x->g = x->surface ? jgraphics_create(x->surface) : nullptr;
  if (x->g) jgraphics_scale(x->g, zoom, zoom);
  return x->g;
}

t_qor_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name) {
  t_boxlayer *x = find(box, view, name);
  if (!x || !x->g) return QOR_ERR_GENERIC;
  jgraphics_destroy(x->g);
  x->g = nullptr;
  x->valid = 1;
  return QOR_ERR_NONE;
}

t_qor_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x0, double y0) {
  t_boxlayer *x = find(box, view, name);
  t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
  if (!x || !x->surface || !g) return QOR_ERR_GENERIC;
  double w = (double)jgraphics_image_surface_get_width(x->surface), h = (double)jgraphics_image_surface_get_height(x->surface);
  // Dividing by the zoom includes the rounded-up pixel: 50 pixels at 1.5 cover 33.3 units, so the
  // picture is not squeezed into 33.
  jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, w, h}, t_rect{x0, y0, w / x->zoom, h / x->zoom});
  return QOR_ERR_NONE;
}

t_qor_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name) {
  if (!view) {
    t_object *p = box ? jbox_get_patcher(box) : nullptr;
    // Repeats the call for each view and drops the answers. Without a box or patcher the loop does
    // not run.
    for (t_atom_long i = 0; p && i < jpatcher_getnumviews((t_jpatcher *)p); i++)
      jbox_invalidate_layer(box, jpatcher_getnthview((t_jpatcher *)p, i), name);
    return QOR_ERR_NONE;
  }
  return (t_qor_err)(intptr_t)object_method(view, gensym("invalidateboxlayer"), box, name);
}

t_qor_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name) {
  // Unlike invalidating, removing needs a view and does not go through all of them.
  if (!view) return QOR_ERR_GENERIC;
  return (t_qor_err)(intptr_t)object_method(view, gensym("removeboxlayer"), box, name);
}
