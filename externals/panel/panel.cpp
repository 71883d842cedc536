// The "panel" box: a filled rectangle with an optional border and rounded corners.
#include "../uibox.h"

using uibox::M;

namespace {

struct t_panel {
  t_jbox box;
  t_qor_int border, rounded;
  t_jrgba bgcolor, bordercolor;
};

t_class *s_panel = nullptr;

void panel_paint(t_panel *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = uibox::local_rect(&x->box.b_ob, view);
  uibox::fill_rect(g, r, &x->bgcolor, (double)x->rounded);
  // The border is drawn after the fill so that the fill doesn't cover it, and a border of 0 draws
  // none. stroke_rect moves the outline inwards by half its width: a border of 4 on a box 128 wide
  // runs from 2 to 126 and so covers 0 to 4 at the left edge.
  if (x->border > 0) uibox::stroke_rect(g, r, &x->bordercolor, (double)x->border, (double)x->rounded);
}

void *panel_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_panel>(s_panel, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv);
  if (!x) return nullptr;
  // The colours are set before box_ready, which applies the box dictionary's attributes, so that
  // values from the dictionary replace these.
  x->bgcolor = {1, 1, 1, 1};
  x->bordercolor = {0, 0, 0, 1};
  return uibox::box_ready(x, argc, argv);
}

void panel_free(t_panel *x) { jbox_free(&x->box); }

}  // namespace

UIBOX_MAIN(panel_main);

void panel_main(void *) {
  t_class *c = uibox::box_class("panel", M(panel_new), M(panel_free), sizeof(t_panel), 0);
  class_addmethod(c, M(panel_paint), "paint", A_CANT, 0);
  uibox::attr(c, "border", "long", offsetof(t_panel, border), 1, nullptr, "0");
  uibox::attr(c, "rounded", "long", offsetof(t_panel, rounded), 1, nullptr, "0");
  uibox::color_attr(c, "bgcolor", offsetof(t_panel, bgcolor), "1. 1. 1. 1.");
  uibox::color_attr(c, "bordercolor", offsetof(t_panel, bordercolor), "0. 0. 0. 1.");
  uibox::default_size(c, 128, 128);
  class_register(gensym("box"), c);
  // panel_new allocates from this pointer, so it has to be set before a panel can be made.
  s_panel = c;
}
