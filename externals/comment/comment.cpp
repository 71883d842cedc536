// The "comment" box: a text shown in the box's font and text colour,
// wrapped to the box's width; "set" replaces it.
#include "../uibox.h"

using uibox::M;

namespace {

// box stays first, so that a pointer to the object also serves as a pointer to its box.
struct t_comment {
  t_jbox box;
  t_symbol *text;
  t_jrgba textcolor;
};

t_class *s_comment = nullptr;

// Serves both as the setter of the "text" attribute and as the worker of "set", so either way the
// box is redrawn.
t_qor_err comment_settext(t_comment *x, t_object *, t_qor_int ac, t_atom *av) {
  x->text = uibox::text_symbol(ac, av);
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

void comment_set(t_comment *x, t_symbol *, long ac, t_atom *av) { comment_settext(x, nullptr, ac, av); }

void comment_paint(t_comment *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  t_rect r = uibox::local_rect(&x->box.b_ob, view);
  // Leaves a margin of 4 at the sides and 2 above and below: the default box of 150 by 20 gives
  // the text 142 by 16.
  r.x += 4;
  r.y += 2;
  r.width -= 8;
  r.height -= 4;
  uibox::draw_text(g, &x->box.b_ob, x->text->s_name, &x->textcolor, r, JTEXTLAYOUT_LEFT | JTEXTLAYOUT_TOP);
}

void comment_assist(t_comment *, void *, long kind, long, char *text) {
  // Anything but kind 1, the inlet, gets an empty text, so the caller's buffer holds a valid
  // string.
  if (text) strcpy(text, kind == 1 ? "Text to Show" : "");
}

void *comment_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_comment>(s_comment, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc,
                                        argv);
  if (!x) return nullptr;
  // comment_paint reads text without a null check, so it gets an empty symbol before box_ready
  // takes over.
  x->text = gensym("");
  x->textcolor = {0, 0, 0, 1};
  return uibox::box_ready(x, argc, argv);
}

void comment_free(t_comment *x) { jbox_free(&x->box); }

}  // namespace

UIBOX_MAIN(comment_main);

void comment_main(void *) {
  t_class *c = uibox::box_class("comment", M(comment_new), M(comment_free), sizeof(t_comment), QOR_BOX_FONTATTRS);
  class_addmethod(c, M(comment_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(comment_set), "set", A_GIMME, 0);
  class_addmethod(c, M(comment_assist), "assist", A_CANT, 0);
  uibox::attr(c, "text", "symbol", offsetof(t_comment, text), 1, M(comment_settext));
  // The default is the same opaque black that comment_new sets.
  uibox::color_attr(c, "textcolor", offsetof(t_comment, textcolor), "0. 0. 0. 1.");
  uibox::default_size(c, 150, 20);
  class_register(gensym("box"), c);
  s_comment = c;
}
