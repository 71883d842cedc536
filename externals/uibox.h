// What the interface box bundles share: attributes declared in a line,
// the box's font and a text drawn in a rectangle of the box.
#pragma once

#include <stddef.h>
#include <string.h>

#include "QorAPI.h"

namespace uibox {

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

inline void attr(t_class *c, const char *name, const char *type, long offset, int size = 1, method set = nullptr,
                 const char *defaultvalue = nullptr) {
  t_object *a = size > 1 ? attr_offset_array_new(name, gensym(type), size, 0, nullptr, set, 0, offset)
                         : attr_offset_new(name, gensym(type), 0, nullptr, set, offset);
  class_addattr(c, a);
  class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
  class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
  if (defaultvalue) class_attr_addattr_parse(c, name, "default", gensym(type), 0, defaultvalue);
}

inline void color_attr(t_class *c, const char *name, long offset, const char *defaultvalue) {
  attr(c, name, "float64", offset, 4, QOR_METHOD(jgraphics_attr_setrgba), defaultvalue);
}

inline void default_size(t_class *c, double width, double height) {
  t_atom rect[4];
  atom_setfloat(rect, 0);
  atom_setfloat(rect + 1, 0);
  atom_setfloat(rect + 2, width);
  atom_setfloat(rect + 3, height);
  dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("patching_rect"), 4, rect);
}

// The box's rectangle in the view, at (0, 0).
inline t_rect local_rect(t_object *box, t_object *view) {
  t_rect r{0, 0, 0, 0};
  jbox_get_rect_for_view(box, view, &r);
  r.x = r.y = 0;
  return r;
}

// The text in the box's font and that colour, wrapped within the rectangle.
inline void draw_text(t_jgraphics *g, t_object *box, const char *text, const t_jrgba *color, t_rect r,
                      t_qor_int justification, t_qor_int flags = 0) {
  t_symbol *name = jbox_get_fontname(box);
  t_jfont *font = jfont_create(name && *name->s_name ? name->s_name : "Arial", jbox_get_font_slant(box),
                               jbox_get_font_weight(box), jbox_get_fontsize(box));
  t_jtextlayout *layout = jtextlayout_create();
  if (font && layout) {
    jtextlayout_set(layout, text ? text : "", font, r.x, r.y, r.width, r.height, justification, flags);
    jtextlayout_settextcolor(layout, color);
    jtextlayout_draw(layout, g);
  }
  if (layout) jtextlayout_destroy(layout);
  if (font) jfont_destroy(font);
}

inline void fill_rect(t_jgraphics *g, t_rect r, const t_jrgba *color, double corner = 0) {
  jgraphics_set_source_jrgba(g, color);
  if (corner > 0)
    jgraphics_rectangle_rounded(g, r.x, r.y, r.width, r.height, corner, corner);
  else
    jgraphics_rectangle(g, r.x, r.y, r.width, r.height);
  jgraphics_fill(g);
}

inline void stroke_rect(t_jgraphics *g, t_rect r, const t_jrgba *color, double width, double corner = 0) {
  jgraphics_set_source_jrgba(g, color);
  jgraphics_set_line_width(g, width);
  const double h = width / 2;
  if (corner > 0)
    jgraphics_rectangle_rounded(g, r.x + h, r.y + h, r.width - width, r.height - width, corner, corner);
  else
    jgraphics_rectangle(g, r.x + h, r.y + h, r.width - width, r.height - width);
  jgraphics_stroke(g);
}

// The atoms as one text with symbols as they are (a new block; null for none).
inline char *atoms_text(long ac, t_atom *av) {
  t_qor_int size = 0;
  char *text = nullptr;
  if (ac <= 0 || atom_gettext(ac, av, &size, &text, ATOMTEXT_SYM_RAW) != QOR_ERR_NONE) return nullptr;
  return text;
}

// A text attribute's value as a symbol: one symbol as it is, else the atoms joined.
inline t_symbol *text_symbol(long ac, t_atom *av) {
  if (ac == 1 && atom_gettype(av) == A_SYM) return atom_getsym(av);
  char *text = atoms_text(ac, av);
  t_symbol *s = gensym(text ? text : "");
  if (text) sysmem_freeptr(text);
  return s;
}

// The interface box class's start: the box dictionary among the arguments is required.
template <class T>
T *box_alloc(t_class *c, t_qor_int flags, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  T *x = (T *)object_alloc(c);
  if (!x) return nullptr;
  if (jbox_new(&x->box, flags, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  return x;
}

// The end of it: the dictionary's attributes applied, the box activated.
template <class T>
T *box_ready(T *x, long argc, t_atom *argv) {
  attr_dictionary_process(x, (t_dictionary *)object_dictionaryarg(argc, argv));
  jbox_ready(&x->box);
  return x;
}

inline t_class *box_class(const char *name, method make, method release, size_t size, t_qor_int boxflags) {
  t_class *c = class_new(name, make, release, (t_qor_int)size, nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, boxflags);
  return c;
}

}  // namespace uibox

#define UIBOX_MAIN(fn) QOR_EXTERN_C __attribute__((visibility("default"))) void fn(void *bundle) __asm__("main")
