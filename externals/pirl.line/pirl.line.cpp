// The "pirl.line" box: a separator line across the middle of the box,
// along its longer side.
#include <cmath>

#include "../uibox.h"

using uibox::M;

namespace {

struct t_pirlline {
  t_jbox box;
};

t_class *s_pirlline = nullptr;

void pirlline_paint(t_pirlline *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = uibox::local_rect(&x->box.b_ob, view);
  const t_jrgba dark{0.55, 0.55, 0.55, 1}, light{1, 1, 1, 1};
  // A square box counts as wide: 100 by 6 gives a horizontal line, 6 by 100 a vertical one.
  const bool across = r.width >= r.height;
  const double mid = (across ? r.height : r.width) / 2;
  for (int i = 0; i < 2; ++i) {
    // The half puts each line of width 1 on the middle of a pixel row, so that it fills one row
    // and doesn't blur over two. With a height of 6, mid is 3: the dark line lies at 3.5 and the
    // light one at 4.5. The floor keeps this true for odd sizes, as 7 gives 3 again.
    const double at = std::floor(mid) + i + 0.5;
    jgraphics_set_source_jrgba(g, i ? &light : &dark);
    jgraphics_set_line_width(g, 1);
    jgraphics_move_to(g, across ? 0 : at, across ? at : 0);
    jgraphics_line_to(g, across ? r.width : at, across ? at : r.height);
    jgraphics_stroke(g);
  }
}

void *pirlline_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_pirlline>(s_pirlline, QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv);
  // box_alloc gives null without a box dictionary, and then box_ready must not be reached.
  return x ? uibox::box_ready(x, argc, argv) : nullptr;
}

void pirlline_free(t_pirlline *x) { jbox_free(&x->box); }

}  // namespace

UIBOX_MAIN(pirlline_main);

void pirlline_main(void *) {
  t_class *c = uibox::box_class("pirl.line", M(pirlline_new), M(pirlline_free), sizeof(t_pirlline), 0);
  class_addmethod(c, M(pirlline_paint), "paint", A_CANT, 0);
  uibox::default_size(c, 100, 6);
  class_register(gensym("box"), c);
  s_pirlline = c;
}
