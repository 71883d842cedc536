// The "pirl.button" box: a small round button that shows "activebgcolor"
// while pressed and tells attached clients "modified" when clicked.
#include "../uibox.h"

using uibox::M;

namespace {

struct t_pirlbutton {
  t_jbox box;
  t_jrgba bgcolor, activebgcolor;
  // Nonzero from press to release. Only the paint reads it, so whoever changes it must also ask
  // for a redraw.
  char pressed;
};

t_class *s_pirlbutton = nullptr;

void pirlbutton_paint(t_pirlbutton *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = uibox::local_rect(&x->box.b_ob, view);
  // Half the shorter side is the largest radius that fits: a 20 by 20 box gets 10 and is a circle,
  // a 40 by 20 box also gets 10 and has half-round ends.
  const double corner = (r.width < r.height ? r.width : r.height) / 2;
  uibox::fill_rect(g, r, x->pressed ? &x->activebgcolor : &x->bgcolor, corner);
}

void pirlbutton_mousedown(t_pirlbutton *x, t_object *, t_pt, t_qor_int) {
  x->pressed = 1;
  jbox_redraw(&x->box);
}

void pirlbutton_mouseup(t_pirlbutton *x, t_object *, t_pt, t_qor_int) {
  x->pressed = 0;
  jbox_redraw(&x->box);
  // The clients are told last, when pressed is already 0 and the redraw has been asked for. The
  // press itself tells them nothing.
  object_notify(x, gensym("modified"), nullptr);
}

void *pirlbutton_new(t_symbol *, long argc, t_atom *argv) {
  auto *x =
      uibox::box_alloc<t_pirlbutton>(s_pirlbutton, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv);
  if (!x) return nullptr;
  x->bgcolor = {0.8, 0.8, 0.8, 1};
  // The same colour is written as the attribute's default text in pirlbutton_main, so the two have
  // to be changed together.
  x->activebgcolor = {0.45, 0.62, 0.85, 1};
  return uibox::box_ready(x, argc, argv);
}

void pirlbutton_free(t_pirlbutton *x) { jbox_free(&x->box); }

}  // namespace

UIBOX_MAIN(pirlbutton_main);

void pirlbutton_main(void *) {
  t_class *c = uibox::box_class("pirl.button", M(pirlbutton_new), M(pirlbutton_free), sizeof(t_pirlbutton), 0);
  class_addmethod(c, M(pirlbutton_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(pirlbutton_mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, M(pirlbutton_mouseup), "mouseup", A_CANT, 0);
  uibox::color_attr(c, "activebgcolor", offsetof(t_pirlbutton, activebgcolor), "0.45 0.62 0.85 1.");
  uibox::default_size(c, 20, 20);
  class_register(gensym("box"), c);
  s_pirlbutton = c;
}
