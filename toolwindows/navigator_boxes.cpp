// The picture box draws the last surface it was given (or read from the
// file its "pic" names), fitted to its rectangle, and frees the one it
// replaces. The zoom rectangle draws its
// "zoombox" (fractions of its rectangle) and moves it with the pointer,
// which its clients hear as an attribute change.
#include "toolwindows/navigator_boxes.h"

#include <stdio.h>

#include <algorithm>
#include <cstddef>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/patcherview_services.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"

namespace {

// Defines two box classes that the navigator stacks: one owns and paints an image surface, the
// other paints and drags a rectangle. Each is created through a shared allocator, takes its
// attributes from the creation dictionary and is then marked ready. Rectangle changes, whether
// sent as a list or made by dragging, go through the attribute setter, since that is what informs
// attached clients. navigator_boxes_initclasses must run before either kind of box is created.
struct t_fpic {
  t_jbox box;
  t_jsurface *surface;
  t_qor_int autofit;
  t_symbol *pic;  // the image file shown, found on the search path
};

// The zoombox holds x, y, width and height as fractions of the box, so it stays right when the box
// is resized. zoomcount is the length the array attribute reads for it.
struct t_zoomer {
  t_jbox box;
  t_qor_int zoomcount;
  float zoombox[4];
  double normalwidth, normalheight;
  t_qor_int orderfront;
  double aspect[2];
  t_pt grab;  // the pointer's offset in the rectangle while dragging
};

t_class *s_fpic = nullptr, *s_zoomer = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

// Answers null on failure, with the half-made box already freed, so the callers have nothing to
// clean up.
void *box_alloc(t_class *c, long argc, t_atom *argv) {
  auto *b = (t_jbox *)object_alloc(c);
  if (!b) return nullptr;
  if (jbox_new(b, QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(b);
    return nullptr;
  }
  b->b_firstin = &b->b_ob;
  return b;
}

t_rect view_rect(t_jbox *b, t_object *view) {
  t_rect r{0, 0, 0, 0};
  jbox_get_rect_for_view(&b->b_ob, view, &r);
  return r;
}

// ---- fpic --------------------------------------------------------------------

void *fpic_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_fpic *)box_alloc(s_fpic, argc, argv);
  if (!x) return nullptr;
  // Must be set before the dictionary is processed: a "pic" entry there runs fpic_setpic, which
  // tests and may destroy the current surface.
  x->surface = nullptr;
  x->pic = gensym("");
  attr_dictionary_process(x, (t_dictionary *)object_dictionaryarg(argc, argv));
  jbox_ready(&x->box);
  return x;
}

void fpic_free(t_fpic *x) {
  jbox_free(&x->box);
  if (x->surface) jgraphics_surface_destroy(x->surface);
}

// Takes ownership of the surface; null clears the picture.
void fpic_surfacebuffer(t_fpic *x, t_jsurface *surface) {
  // Handing over the surface already held must do nothing, or the box would destroy the one it
  // goes on drawing.
  if (surface == x->surface) return;
  if (x->surface) jgraphics_surface_destroy(x->surface);
  x->surface = surface;
  jbox_redraw(&x->box);
}

// Reads the named image file; a name not found or not an image is reported
// and shows nothing.
t_qor_err fpic_setpic(t_fpic *x, void *, t_qor_int ac, t_atom *av) {
  t_symbol *name = ac && av ? atom_getsym(av) : gensym("");
  x->pic = name;
  t_jsurface *surface = nullptr;
  // An empty name skips the search and ends in clearing the picture without an error.
  if (*name->s_name) {
    char file[QOR_PATH_CHARS];
    snprintf(file, sizeof file, "%s", name->s_name);
    short path = 0;
    t_qor_uint type = 0;
    // Zero from the search means the file was found, and path then tells the reader which folder
    // it is in.
    if (!locatefile_extended(file, &path, &type, nullptr, 0)) surface = jgraphics_image_surface_create_from_file(file, path);
    if (!surface) object_error((t_object *)x, "%s: can't read the picture", name->s_name);
  }
  // Runs after a failure too, so the old picture goes away while the attribute keeps the name that
  // failed.
  fpic_surfacebuffer(x, surface);
  return QOR_ERR_NONE;
}

void fpic_paint(t_fpic *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g || !x->surface) return;
  const double w = (double)jgraphics_image_surface_get_width(x->surface);
  const double h = (double)jgraphics_image_surface_get_height(x->surface);
  const t_rect r = view_rect(&x->box, view);
  // Fitting stretches to the box without keeping proportions, so the box has to be given the
  // image's shape. An 800 by 400 surface in a 200 by 100 box is drawn at a quarter; unfitted it
  // starts at the corner in full size.
  const t_rect dest = x->autofit ? t_rect{0, 0, r.width, r.height} : t_rect{0, 0, w, h};
  jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, w, h}, dest);
}

// ---- zoomer ------------------------------------------------------------------

void *zoomer_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_zoomer *)box_alloc(s_zoomer, argc, argv);
  if (!x) return nullptr;
  // Defaults come before the dictionary so that attributes given there win. The rectangle starts
  // out covering the whole box.
  x->zoomcount = 4;
  x->zoombox[0] = x->zoombox[1] = 0;
  x->zoombox[2] = x->zoombox[3] = 1;
  // Zero marks the normal size as not set yet, which the navigator tests before filling it in.
  x->normalwidth = x->normalheight = 0;
  attr_dictionary_process(x, (t_dictionary *)object_dictionaryarg(argc, argv));
  jbox_ready(&x->box);
  return x;
}

void zoomer_free(t_zoomer *x) { jbox_free(&x->box); }

// Takes four fractions as they come, without clamping; shorter lists are ignored.
void zoomer_list(t_zoomer *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 4 || !argv) return;
  float v[4];
  for (int i = 0; i < 4; i++) v[i] = (float)atom_getfloat(argv + i);
  // Writing the array directly would change the drawing but give the navigator no notice.
  object_attr_setfloat_array(x, sym("zoombox"), 4, v);
  jbox_redraw(&x->box);
}

void zoomer_aspect(t_zoomer *x, double w, double h) {
  x->aspect[0] = w;
  x->aspect[1] = h;
}

void zoomer_paint(t_zoomer *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = view_rect(&x->box, view);
  jgraphics_set_source_rgba(g, 1, 1, 1, 0.9);
  jgraphics_set_line_width(g, 2);
  // The inset of 1 keeps the stroke of width 2 inside the zoomed area. In a box 200 wide, x 0.25
  // and width 0.5 give a path from 51 to 149, whose stroke covers 50 to 150. Very small areas stop
  // at size 0.
  jgraphics_rectangle(g, x->zoombox[0] * r.width + 1, x->zoombox[1] * r.height + 1,
                      std::max(0.0, x->zoombox[2] * r.width - 2), std::max(0.0, x->zoombox[3] * r.height - 2));
  jgraphics_stroke(g);
}

// Keeps the distance from the rectangle's corner to the pointer, so the rectangle does not jump
// when a drag starts, even from a press outside it. In a box 200 wide with x at 0.25, a press at
// 80 stores 30.
void zoomer_mousedown(t_zoomer *x, t_object *view, t_pt pt, t_qor_int) {
  const t_rect r = view_rect(&x->box, view);
  x->grab = {pt.x - x->zoombox[0] * r.width, pt.y - x->zoombox[1] * r.height};
}

// The rectangle stays inside the box.
void zoomer_mousedrag(t_zoomer *x, t_object *view, t_pt pt, t_qor_int) {
  const t_rect r = view_rect(&x->box, view);
  if (r.width <= 0 || r.height <= 0) return;
  // Continuing that example, dragging to 130 gives (130 - 30) / 200 = 0.5. Width and height are
  // passed on unchanged.
  float v[4] = {(float)((pt.x - x->grab.x) / r.width), (float)((pt.y - x->grab.y) / r.height), x->zoombox[2],
                x->zoombox[3]};
  // With a width of 0.5, x stops at 0.5. The inner maximum keeps the upper bound from falling
  // below 0 when the width exceeds 1, as std::clamp requires ordered bounds.
  v[0] = std::clamp(v[0], 0.0f, std::max(0.0f, 1 - v[2]));
  v[1] = std::clamp(v[1], 0.0f, std::max(0.0f, 1 - v[3]));
  object_attr_setfloat_array(x, sym("zoombox"), 4, v);
  jbox_redraw(&x->box);
}

// Does the setup both kinds share; the caller still has to add methods and attributes and register
// the class.
t_class *box_class(const char *name, method make, method free, long size) {
  t_class *c = class_new(name, make, free, size, nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  return c;
}

}  // namespace

void navigator_boxes_initclasses(void) {
  // A class already registered under this name is left alone, and repeated calls change nothing.
  if (!s_fpic && !class_findbyname(sym("box"), sym("fpic"))) {
    t_class *c = box_class("fpic", QOR_METHOD(fpic_new), QOR_METHOD(fpic_free), sizeof(t_fpic));
    class_addmethod(c, QOR_METHOD(fpic_surfacebuffer), "surfacebuffer", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(fpic_paint), "paint", A_CANT, 0);
    class_addattr(c, attr_offset_new("autofit", sym("long"), 0, nullptr, nullptr, (t_qor_int)offsetof(t_fpic, autofit)));
    // The setter makes a change of "pic" load the file, whereas "autofit" is simply stored in its
    // field.
    class_addattr(c, attr_offset_new("pic", sym("symbol"), 0, nullptr, QOR_METHOD(fpic_setpic),
                                     (t_qor_int)offsetof(t_fpic, pic)));
    class_register(sym("box"), c);
    s_fpic = c;
  }
  if (!s_zoomer && !class_findbyname(sym("box"), sym("zoomer"))) {
    t_class *c = box_class("zoomer", QOR_METHOD(zoomer_new), QOR_METHOD(zoomer_free), sizeof(t_zoomer));
    class_addmethod(c, QOR_METHOD(zoomer_list), "list", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(zoomer_aspect), "aspect", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(zoomer_paint), "paint", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(zoomer_mousedown), "mousedown", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(zoomer_mousedrag), "mousedrag", A_CANT, 0);
    // The attribute types must match the fields, as they are reached by offset: float32 for the
    // float array, float64 for the doubles below.
    class_addattr(c, attr_offset_array_new("zoombox", sym("float32"), 4, 0, nullptr, nullptr,
                                           (t_qor_int)offsetof(t_zoomer, zoomcount), (t_qor_int)offsetof(t_zoomer, zoombox)));
    class_addattr(c, attr_offset_new("normalwidth", sym("float64"), 0, nullptr, nullptr,
                                     (t_qor_int)offsetof(t_zoomer, normalwidth)));
    class_addattr(c, attr_offset_new("normalheight", sym("float64"), 0, nullptr, nullptr,
                                     (t_qor_int)offsetof(t_zoomer, normalheight)));
    class_addattr(c, attr_offset_new("orderfront", sym("long"), 0, nullptr, nullptr,
                                     (t_qor_int)offsetof(t_zoomer, orderfront)));
    class_register(sym("box"), c);
    s_zoomer = c;
  }
}
