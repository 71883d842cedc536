// Box layers: named offscreen pictures of a box, one set per view, kept by the
// view's component of the box ("getboxlayer" and its siblings).
#include "patcher/boxlayer.h"

#include <algorithm>
#include <cstdint>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_context.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "graphics/patcherview_services.h"

namespace {

// Caches drawings of a box as image surfaces, so that a repaint can copy a picture instead of
// drawing it anew. Start, end and paint ask the view by message for the layer of a box and name;
// the picture and its state live in the object that comes back. A drawing pass calls
// jbox_start_layer, draws and calls jbox_end_layer if it got a context, and then calls
// jbox_paint_layer either way. Invalidating and removing are messages to one view or to each view
// of the box's patcher.
t_class *s_class = nullptr;

struct layer_symbols {
  t_symbol *getboxlayer, *invalidateboxlayer, *invalidateallboxlayers, *removeboxlayer, *zoomfactor;
};

layer_symbols &syms() {
  static layer_symbols s = {gensym("getboxlayer"), gensym("invalidateboxlayer"), gensym("invalidateallboxlayers"),
                            gensym("removeboxlayer"), gensym("zoomfactor")};
  return s;
}

void boxlayer_invalidate(t_boxlayer *x) { x->l_invalid = 1; }

t_boxlayer *layer_of(t_object *box, t_object *view, t_symbol *name) {
  return (t_boxlayer *)jbox_get_layer(box, view, name);
}

// A zoom that is not above 0 counts as 1, which keeps the scale and the pixel size from becoming
// zero or negative.
double zoom_of(t_object *view) {
  double z = object_attr_getfloat(view, syms().zoomfactor);
  return z > 0 ? z : 1;
}

// Clears the pointer, so a second call does nothing. Callers run it before they destroy the
// surface the context draws on.
void drop_context(t_boxlayer *x) {
  if (x->l_context) jgraphics_destroy(x->l_context);
  x->l_context = nullptr;
}

// Sends the message to the given view, or to every view of the box's patcher.
t_qor_err to_views(t_object *box, t_object *view, t_symbol *msg, t_symbol *name, bool with_name) {
  t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
  auto send = [&](t_object *v) {
    void *r = with_name ? object_method(v, msg, box, name) : object_method(v, msg, box);
    return with_name ? (t_qor_err)(intptr_t)r : QOR_ERR_NONE;  // the all-layers answer carries nothing
  };
  // A given view is messaged even when the box has no patcher. Without a view the answer is that
  // of the last one in the chain.
  if (view || !patcher) return view ? send(view) : QOR_ERR_NONE;
  t_qor_err last = QOR_ERR_NONE;
  for (t_object *v = jpatcher_get_firstview(patcher); v; v = patcherview_get_nextview(v)) last = send(v);
  return last;
}

}  // namespace

void boxlayer_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("boxlayer", QOR_METHOD(boxlayer_new), QOR_METHOD(boxlayer_free), sizeof(t_boxlayer), nullptr,
                         A_SYM, 0);
  class_addmethod(c, QOR_METHOD(boxlayer_invalidate), "invalidate", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
  syms();
}

t_boxlayer *boxlayer_new(t_symbol *name) {
  boxlayer_initclass();
  auto *x = (t_boxlayer *)object_alloc(s_class);
  if (!x) return nullptr;
  x->l_name = name;
  x->l_width = x->l_height = 0;
  x->l_zoom = x->l_scale = 1;
  x->l_surface = nullptr;
  x->l_context = nullptr;
  // Invalid from the start, so the first jbox_start_layer gets past its early return and makes a
  // surface.
  x->l_invalid = 1;
  return x;
}

void boxlayer_free(t_boxlayer *x) {
  drop_context(x);
  if (x->l_surface) jgraphics_surface_destroy(x->l_surface);
  x->l_surface = nullptr;
}

t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name) {
  if (!box || !view || !name) return nullptr;
  return (t_object *)object_method(view, syms().getboxlayer, box, name);
}

t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height) {
  t_boxlayer *x = layer_of(box, view, name);
  if (!x) return nullptr;
  // Each side is replaced by itself: width 0 with height 20 takes the rectangle's width and keeps
  // 20.
  if (width == 0 || height == 0) {
    // The rectangle the view shows, read from the box record (no atoms made).
    const auto *b = (const t_jbox *)box;
    const t_rect r = patcherview_get_presentation(view) ? b->b_presentation_rect : b->b_patching_rect;
    if (width == 0) width = r.width;
    if (height == 0) height = r.height;
  }
  x->l_zoom = zoom_of(view);
  // A box 100 units wide gets 200 pixels at zoom 2 but 400 at zoom 8. The uncapped zoom is kept as
  // well, for jbox_paint_layer to compare.
  x->l_scale = std::min(x->l_zoom, QOR_BOXLAYER_MAX_SCALE);
  const auto pw = (t_qor_int)(width * x->l_scale), ph = (t_qor_int)(height * x->l_scale);
  // Only the pixel size is compared, so going from zoom 5 to 6, both capped at 4, keeps the
  // picture.
  if (!x->l_invalid &&
      (!x->l_surface || jgraphics_image_surface_get_width(x->l_surface) != pw ||
       jgraphics_image_surface_get_height(x->l_surface) != ph))
    x->l_invalid = 1;
  if (!x->l_invalid) return nullptr;
  drop_context(x);
  if (x->l_surface) jgraphics_surface_destroy(x->l_surface);
  // An empty size or a failed creation leaves the layer invalid, so the next start tries again.
  x->l_surface = pw > 0 && ph > 0 ? jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, pw, ph) : nullptr;
  if (!x->l_surface) return nullptr;
  x->l_width = width;
  x->l_height = height;
  // Cleared before the caller draws: an invalidate that comes between start and end sets it again
  // and the next start redraws.
  x->l_invalid = 0;
  x->l_context = jgraphics_create_zoomed(x->l_surface, x->l_scale);
  return x->l_context;
}

t_qor_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name) {
  t_boxlayer *x = layer_of(box, view, name);
  if (!x || !x->l_context) return QOR_ERR_GENERIC;
  drop_context(x);
  return QOR_ERR_NONE;
}

t_qor_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double px, double py) {
  t_boxlayer *x = layer_of(box, view, name);
  t_jgraphics *g = x && x->l_surface ? patcherview_get_jgraphics(view) : nullptr;
  if (!g) return QOR_ERR_GENERIC;
  // Both values date from the last start, so a start must come before the paint once the zoom has
  // changed. When they are equal no stretching is needed, and the shift is undone to leave the
  // view's context as it was.
  if (x->l_scale == x->l_zoom) {
    jgraphics_translate(g, px, py);
    jgraphics_image_surface_draw_fast(g, x->l_surface);
    jgraphics_translate(g, -px, -py);
  } else {
    jgraphics_image_surface_draw(g, x->l_surface, t_rect{0, 0, x->l_width * x->l_scale, x->l_height * x->l_scale},
                                 t_rect{px, py, x->l_width, x->l_height});
  }
  return QOR_ERR_NONE;
}

t_qor_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name) {
  if (!box) return QOR_ERR_NONE;
  return name ? to_views(box, view, syms().invalidateboxlayer, name, true)
              : to_views(box, view, syms().invalidateallboxlayers, nullptr, false);
}

t_qor_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name) {
  if (!box) return QOR_ERR_NONE;
  return to_views(box, view, syms().removeboxlayer, name, true);
}
