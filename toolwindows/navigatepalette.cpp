// The navigator's object: renders a view into its picture box, feeds the
// zoomer the view's visible area, answers its holder window and turns zoomer
// changes into the view's visible canvas rectangle.
#include "toolwindows/navigatepalette.h"

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/accessors.h"
#include "patcherview/patchercomponent.h"
#include "toolwindows/navigator_boxes.h"

namespace {

// Builds and refreshes a small patcher holding two boxes laid over each other, a picture and a
// zoom rectangle. Startup and update follow the same path: render the view, derive a picture size
// from the image, lay out the boxes, then send the visible area to the zoom rectangle as
// fractions. The other way, a change of those fractions reaches notify, which converts them to
// canvas coordinates and sets them on the view. The preferred size lives in file-wide variables,
// so a resize also governs later renders.
constexpr double kMargin = 15;
const t_jrgba kPaletteColour{0, 0, 0, 0.4};

t_class *s_class = nullptr;
double s_prefwidth = 0, s_prefheight = 0;

t_symbol *sym(const char *s) { return gensym(s); }

// Renders the view; answers the image's size as a rect at 0, 0 (empty
// without an image).
t_rect setpatcherview(t_navigatepalette *x, t_object *view, t_jsurface **image) {
  x->n_view = view;
  // Views zoomed in are rendered at no more than full size: a zoom of 2 gives 1, a zoom of 0.5
  // stays 0.5.
  double scale = std::min(patcherview_get_zoomfactor(view), 1.0);
  *image = (t_jsurface *)object_method(view, sym("getzoomedimage"), nullptr, &scale);
  // Without an image the returned size is empty, while the stored image size and span keep their
  // last values.
  t_rect r{0, 0, 0, 0};
  if (*image) {
    r.width = x->n_imagewidth = (double)jgraphics_image_surface_get_width(*image);
    r.height = x->n_imageheight = (double)jgraphics_image_surface_get_height(*image);
    object_attr_get_rect(view, sym("viewspan"), &x->n_viewspan);
  }
  return r;
}

// The picture box takes the image; without one it is freed here.
void give_image(t_navigatepalette *x, t_jsurface *image) {
  // No new image leaves the picture box with the surface it has.
  if (!image) return;
  if (x->n_picture) object_method(x->n_picture, sym("surfacebuffer"), image);
  else jgraphics_surface_destroy(image);
}

// Both boxes must share one rectangle, since the zoomer's fractions are read against the picture
// under it. The margin is left free on each side.
void place_boxes(t_navigatepalette *x, const t_rect &pref) {
  const t_rect r{kMargin, kMargin, pref.width, pref.height};
  if (x->n_picture) jbox_set_rect(x->n_picture, &r);
  if (x->n_zoomer) jbox_set_rect(x->n_zoomer, &r);
}

// Sends the viewport's position and size as fractions of the whole content. A viewport at x 300
// showing 600 of a content 1200 wide gives 0.25 and 0.5.
void updatezoomer(t_navigatepalette *x, t_object *view) {
  qor_view::PatcherComponent *s = nullptr;
  if (view) object_method(view, sym("patchercomponent"), &s);
  juce::Viewport *vp = s ? s->getViewport() : nullptr;
  juce::Component *content = vp ? vp->getViewedComponent() : nullptr;
  // The size test also guards the divisions below against a content that has no extent yet.
  if (!x->n_zoomer || !content || content->getWidth() <= 0 || content->getHeight() <= 0) return;
  const double vx = vp->getViewPositionX(), vy = vp->getViewPositionY();
  const double vw = vp->getViewWidth(), vh = vp->getViewHeight();
  const double cw = content->getWidth(), ch = content->getHeight();
  t_atom av[4];
  atom_setfloat(&av[0], vx / cw);
  atom_setfloat(&av[1], vy / ch);
  atom_setfloat(&av[2], vw / cw);
  atom_setfloat(&av[3], vh / ch);
  t_atom rv;
  object_method_typed(x->n_zoomer, sym("list"), 4, av, &rv);
  atom_setfloat(&av[0], vw);
  atom_setfloat(&av[1], vh);
  object_method_typed(x->n_zoomer, sym("aspect"), 2, av, &rv);
  // Filled in only while not positive, so the first visible fraction stays as the normal size
  // through later updates.
  if (!(object_attr_getfloat(x->n_zoomer, sym("normalwidth")) > 0))
    object_attr_setfloat(x->n_zoomer, sym("normalwidth"), vw / cw);
  if (!(object_attr_getfloat(x->n_zoomer, sym("normalheight")) > 0))
    object_attr_setfloat(x->n_zoomer, sym("normalheight"), vh / ch);
}

// Until give_image runs, the rendered image belongs to this function, so each early return has to
// destroy it.
t_object *make(t_navigatepalette *x, t_object *view) {
  t_jsurface *image = nullptr;
  t_rect pref = setpatcherview(x, view, &image);
  navigatepalette_prefrect(&pref);
  char text[512];
  // The patcher is the picture plus a margin on both sides: a picture 240 by 120 makes it 270 by
  // 150.
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title navigator @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
           "@boxfadetime 0 @toolbarid \"\"",
           0.0, 0.0, pref.width + 2 * kMargin, pref.height + 2 * kMargin, kPaletteColour.red, kPaletteColour.green,
           kPaletteColour.blue, kPaletteColour.alpha);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_dictionary *d = dictionary_new();
  if (!d || atom_setparse(&ac, &av, text) != QOR_ERR_NONE) {
    if (d) object_free(d);
    if (image) jgraphics_surface_destroy(image);
    return nullptr;
  }
  attr_args_dictionary(d, (short)ac, av);
  sysmem_freeptr(av);
  t_atom a;
  atom_setobj(&a, d);
  x->n_patcher = (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a);
  // The dictionary only serves the creation and is freed whether or not a patcher came out.
  object_free(d);
  if (!x->n_patcher) {
    if (image) jgraphics_surface_destroy(image);
    return nullptr;
  }
  x->n_picture = newobject_sprintf(x->n_patcher, "@qorclass fpic @patching_rect %.6f %.6f %.6f %.6f @autofit 1",
                                   kMargin, kMargin, pref.width, pref.height);
  give_image(x, image);
  x->n_zoomer = newobject_sprintf(x->n_patcher, "@qorclass zoomer @patching_rect %.6f %.6f %.6f %.6f @orderfront 1",
                                  kMargin, kMargin, pref.width, pref.height);
  updatezoomer(x, view);
  // Attached after the first updatezoomer, so that filling in the zoomer at creation does not come
  // back through notify.
  if (x->n_zoomer) object_attach_byptr(x, x->n_zoomer);
  return x->n_patcher;
}

// ---- Holder questions ------------------------------------------------------------

t_qor_err answer_long(t_navigatepalette *, t_symbol *, long, t_atom *, t_atom *rv) {
  atom_setlong(rv, -1);
  return QOR_ERR_NONE;
}

t_qor_err answer_track(t_navigatepalette *, t_symbol *, long, t_atom *, t_atom *rv) {
  atom_setsym(rv, sym("__track__"));
  return QOR_ERR_NONE;
}

// Leaves the return atom as the caller set it.
t_qor_err answer_nothing(t_navigatepalette *, t_symbol *, long, t_atom *, t_atom *) { return QOR_ERR_NONE; }

void invisaction(t_navigatepalette *) {}

// Turns the holder's new size into a preferred picture size, then fits the last image to it. A
// holder of 230 by 150 prefers 200 by 120; an image of 800 by 400 is then shown at 200 by 100.
t_qor_err resizeaction(t_navigatepalette *x, t_symbol *, long argc, t_atom *argv, t_atom *) {
  if (argc < 2 || !argv) return QOR_ERR_GENERIC;
  navigatepalette_setpreferred((float)(atom_getfloat(argv) - 2 * kMargin), (float)(atom_getfloat(argv + 1) - 2 * kMargin));
  t_rect pref{0, 0, x->n_imagewidth, x->n_imageheight};
  navigatepalette_prefrect(&pref);
  place_boxes(x, pref);
  return QOR_ERR_NONE;
}

void holderoptions(t_navigatepalette *, t_qor_int *flags) {
  if (flags) *flags = 5;
}

// At 50, two margins of 15 still leave 20 for the picture, so a preferred size taken from it stays
// positive.
void resizelimits(t_navigatepalette *, double *r) {
  if (!r) return;
  r[0] = r[1] = 50;
  r[2] = r[3] = 5000;
}

t_qor_err notify(t_navigatepalette *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // While navigatepalette_update feeds the zoomer, its changes come from the view itself and must
  // not be sent back as a scroll.
  if (sender != x->n_zoomer || msg != sym("attr_modified") || x->n_updating || !x->n_view) return QOR_ERR_NONE;
  t_symbol *name = data ? (t_symbol *)object_method(data, sym("getname")) : nullptr;
  if (name != sym("zoombox")) return QOR_ERR_NONE;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x->n_zoomer, sym("zoombox"), &ac, &av);
  if (ac >= 4 && av) {
    // The span was recorded at the last render, so the fractions refer to the picture on show.
    // With a span starting at x -100 and 1200 wide, 0.25 means canvas x 200.
    const t_rect &span = x->n_viewspan;
    const double fx = atom_getfloat(av), fy = atom_getfloat(av + 1), fw = atom_getfloat(av + 2);
    const t_rect r{fx * span.width + span.x, fy * span.height + span.y, fw * span.width, fw * span.height};
    object_attr_set_rect(x->n_view, sym("visiblecanvasrect"), &r);
  }
  // The array is this function's to free, even when it held too few values.
  if (av) sysmem_freeptr(av);
  return QOR_ERR_NONE;
}

void navigatepalette_init() {
  if (s_class) return;
  // The box classes have to exist before make asks the patcher for boxes of those kinds.
  navigator_boxes_initclasses();
  t_class *c = class_new("navigatepalette", nullptr, nullptr, sizeof(t_navigatepalette), nullptr, 0);
  class_addmethod(c, QOR_METHOD(answer_long), "clickaction", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(answer_long), "doubleclickaction", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(answer_track), "trackaction", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(answer_nothing), "keyaction", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(answer_nothing), "caption", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(resizeaction), "resizeaction", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(invisaction), "invisaction", 0);
  class_addmethod(c, QOR_METHOD(holderoptions), "holderoptions", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(resizelimits), "resizelimits", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(notify), "notify", A_CANT, 0);
  s_class = c;
}

}  // namespace

// Takes effect at the next navigatepalette_prefrect; nothing is redrawn here. A width of 0 brings
// back the default height of 120.
void navigatepalette_setpreferred(double width, double height) {
  s_prefwidth = width;
  s_prefheight = height;
}

void navigatepalette_prefrect(t_rect *r) {
  const double w = r->width, h = r->height;
  // Written as negated tests so that a NaN also counts as empty.
  if (!(w > 0) || !(h > 0)) {
    r->width = r->height = 0;
  } else if (s_prefwidth == 0) {
    // With no preferred size the height is fixed: 800 by 400 becomes 240 by 120.
    r->width = w / h * 120;
    r->height = 120;
  } else if (w > h) {
    // A wide image takes the preferred width and lets the height follow, so the preferred height
    // plays no part.
    r->height = s_prefwidth * h / w;
    r->width = s_prefwidth;
  } else {
    // Tall and square images take the preferred height: 300 by 600 with a preferred height of 120
    // becomes 60 by 120.
    r->width = w / h * s_prefheight;
    r->height = s_prefheight;
  }
}

t_object *navigatepalette_startup(t_object **palette, t_object *view) {
  if (!palette || !view) return nullptr;
  navigatepalette_init();
  auto *x = (t_navigatepalette *)object_alloc(s_class);
  if (!x) return nullptr;
  *palette = &x->n_ob;
  // The object has already been handed out, so the caller holds it even when this answers null.
  return make(x, view);
}

void navigatepalette_update(t_object *palette, t_object *holderview, t_object *view) {
  auto *x = (t_navigatepalette *)palette;
  if (!x || !holderview || !view) return;
  t_jsurface *image = nullptr;
  t_rect pref = setpatcherview(x, view, &image);
  navigatepalette_prefrect(&pref);
  t_rect r{0, 0, 0, 0};
  // Read first so that the holder keeps its position; only width and height are replaced.
  patcherview_get_rect(holderview, &r);
  r.width = pref.width + 2 * kMargin;
  r.height = pref.height + 2 * kMargin;
  patcherview_set_rect(holderview, &r);
  place_boxes(x, pref);
  give_image(x, image);
  // The flag must enclose the whole call, because setting the zoomer's attributes can reach notify
  // before it returns.
  x->n_updating = 1;
  updatezoomer(x, view);
  x->n_updating = 0;
}
