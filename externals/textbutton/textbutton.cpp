// The "textbutton" box: a button labelled "text" ("texton" while on);
// it tells attached clients "mousedown" and "mouseup", and in mode 1 a
// release toggles "state".
#include "../uibox.h"

using uibox::M;

namespace {

struct t_textbutton {
  t_jbox box;
  t_symbol *text, *texton;
  t_qor_int mode, state, border;
  t_jrgba textcolor, bgcolor, bgoncolor, bordercolor;
};

t_class *s_textbutton = nullptr;

void textbutton_paint(t_textbutton *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = uibox::local_rect(&x->box.b_ob, view);
  // state shows only in mode 1; in other modes the button is painted as off even if state is 1.
  const bool on = x->mode == 1 && x->state;
  uibox::fill_rect(g, r, on ? &x->bgoncolor : &x->bgcolor, 4);
  if (x->border > 0) uibox::stroke_rect(g, r, &x->bordercolor, (double)x->border, 4);
  // Comparing with gensym("") works because equal texts share one symbol. While on, an empty
  // texton falls back to text, so the button keeps its label.
  t_symbol *label = on && x->texton != gensym("") ? x->texton : x->text;
  uibox::draw_text(g, &x->box.b_ob, label->s_name, &x->textcolor, r, JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED,
                   JTEXTLAYOUT_ONELINE);
}

void textbutton_mousedown(t_textbutton *x, t_object *, t_pt, t_qor_int) {
  object_notify(x, gensym("mousedown"), nullptr);
}

void textbutton_mouseup(t_textbutton *x, t_object *, t_pt, t_qor_int) {
  // Going through the attribute, and not the field, runs textbutton_setstate with its redraw and
  // lets clients hear the change. It comes before the "mouseup" notice, so a client that reads
  // state on "mouseup" gets the new value.
  if (x->mode == 1) object_attr_setlong(x, gensym("state"), x->state ? 0 : 1);
  object_notify(x, gensym("mouseup"), nullptr);
}

t_qor_err textbutton_setstate(t_textbutton *x, t_object *, t_qor_int ac, t_atom *av) {
  // Without a value the state stays as it was and the caller gets an error.
  if (ac < 1) return QOR_ERR_GENERIC;
  // Stored as 0 or 1 only, so setting 5 gives 1.
  x->state = atom_getlong(av) ? 1 : 0;
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

// The setters of both labels come here and differ only in the field they pass. Several atoms are
// joined into one text, and no atoms give an empty label.
t_qor_err set_label(t_textbutton *x, t_symbol **label, t_qor_int ac, t_atom *av) {
  *label = uibox::text_symbol(ac, av);
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

t_qor_err textbutton_settext(t_textbutton *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_label(x, &x->text, ac, av);
}

t_qor_err textbutton_settexton(t_textbutton *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_label(x, &x->texton, ac, av);
}

void *textbutton_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_textbutton>(s_textbutton, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH,
                                           argc, argv);
  if (!x) return nullptr;
  // The labels are set before box_ready, which may replace them from the box dictionary; the paint
  // reads text without a null check, so it must never be null.
  x->text = gensym("Button");
  x->texton = gensym("");
  // The same value stands as the default text "1" in textbutton_main, as do "Button" and the text
  // colour; change them together.
  x->border = 1;
  x->textcolor = {0, 0, 0, 1};
  x->bgcolor = {0.86, 0.86, 0.86, 1};
  x->bgoncolor = {0.65, 0.74, 0.86, 1};
  x->bordercolor = {0.5, 0.5, 0.5, 1};
  return uibox::box_ready(x, argc, argv);
}

void textbutton_free(t_textbutton *x) { jbox_free(&x->box); }

}  // namespace

UIBOX_MAIN(textbutton_main);

void textbutton_main(void *) {
  t_class *c = uibox::box_class("textbutton", M(textbutton_new), M(textbutton_free), sizeof(t_textbutton),
                                QOR_BOX_FONTATTRS);
  class_addmethod(c, M(textbutton_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(textbutton_mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, M(textbutton_mouseup), "mouseup", A_CANT, 0);
  uibox::attr(c, "text", "symbol", offsetof(t_textbutton, text), 1, M(textbutton_settext), "Button");
  uibox::attr(c, "texton", "symbol", offsetof(t_textbutton, texton), 1, M(textbutton_settexton));
  uibox::attr(c, "mode", "long", offsetof(t_textbutton, mode), 1, nullptr, "0");
  // The setter is what keeps state at 0 or 1 for values from the box dictionary or from messages.
  uibox::attr(c, "state", "long", offsetof(t_textbutton, state), 1, M(textbutton_setstate), "0");
  uibox::attr(c, "border", "long", offsetof(t_textbutton, border), 1, nullptr, "1");
  uibox::color_attr(c, "textcolor", offsetof(t_textbutton, textcolor), "0. 0. 0. 1.");
  uibox::default_size(c, 100, 20);
  class_register(gensym("box"), c);
  // textbutton_new allocates from this pointer, so it is set once the class is complete and
  // registered.
  s_textbutton = c;
}
