// Field attributes of the box: hidden, colours, hint, annotation, click and
// painting flags, and the computed class and object attributes.
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

// Implements the box attributes that need more than a plain copy of a field. Getters obtain room
// for their atoms through jbox_attr_result and fill in one symbol or object, a null symbol
// becoming the empty one; textcolor is forwarded to the box's text field instead. Setters check
// the box and usually the arguments, then either call the matching jbox_set function, replace a
// text the box owns, or write the field directly.
t_qor_err one_symbol(t_symbol *s, t_qor_int *ac, t_atom **av) {
  if (jbox_attr_result(1, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(*av, s ? s : jbox_sym().empty);
  return QOR_ERR_NONE;
}

t_qor_err one_object(t_object *o, t_qor_int *ac, t_atom **av) {
  if (jbox_attr_result(1, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setobj(*av, o);
  return QOR_ERR_NONE;
}

// Replaces an owned text with the text of the one symbol given.
t_qor_err set_owned_text(char **field, t_qor_int ac, t_atom *av) {
  // Anything but a symbol is refused before the field is touched, so a failed set keeps the old
  // text.
  if (ac < 1 || !av || av->a_type != A_SYM || !av->a_w.w_sym) return QOR_ERR_GENERIC;
  char *copy = jbox_copytext(av->a_w.w_sym->s_name);
  // The box owns this text, so the old block is released here, after a separate copy of the
  // symbol's name has been taken.
  if (*field) sysmem_freeptr(*field);
  *field = copy;
  return QOR_ERR_NONE;
}

// Comparing with 0 before narrowing matters: 256 gives 1 here, whereas a bare cast to an 8-bit
// char would give 0. A missing argument counts as 0.
char first_long(t_qor_int ac, t_atom *av) { return (ac >= 1 && av) ? (char)(atom_getlong(av) != 0) : 0; }

}  // namespace

// The allocated flag stays local; a getter's caller learns only the count and the atom pointer.
t_qor_err jbox_attr_result(t_qor_int n, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  return atom_alloc_array(n, ac, av, &allocated);
}

t_qor_err jbox_attr_set_hidden(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  jbox_sethidden(x, first_long(ac, av));
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_get_textcolor(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  // A box without a text field answers with zero atoms and no error, leaving *av untouched.
  if (!x || !x->b_textfield) {
    if (ac) *ac = 0;
    return QOR_ERR_NONE;
  }
  return object_attr_getvalueof(x->b_textfield, jbox_sym().textcolor, ac, av);
}

t_qor_err jbox_attr_set_textcolor(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  // All four components are required, and any beyond the fourth are ignored.
  if (!x || !x->b_textfield || ac < 4 || !av) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(x->b_textfield, jbox_sym().textcolor, 4, av);
}

t_qor_err jbox_attr_get_hint(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  // The hint is kept as a C string, so it is turned into a symbol on each read.
  return one_symbol(x && x->b_hint ? gensym(x->b_hint) : nullptr, ac, av);
}

t_qor_err jbox_attr_set_hint(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return x ? set_owned_text(&x->b_hint, ac, av) : QOR_ERR_GENERIC;
}

t_qor_err jbox_attr_get_annotation(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return one_symbol(x && x->b_annotation ? gensym(x->b_annotation) : nullptr, ac, av);
}

t_qor_err jbox_attr_set_annotation(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  t_qor_err err = set_owned_text(&x->b_annotation, ac, av);
  // The notice goes out only after the text has really been replaced.
  if (err == QOR_ERR_NONE) jbox_notice(x, jbox_sym().annotation);
  return err;
}

t_qor_err jbox_attr_set_color(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  // One value is a palette index, three are red, green and blue, four add alpha; two fit neither
  // form and are refused. So 0.5 0.5 0.5 gives a grey with alpha 1.0.
  if (!x || ac < 1 || !av || ac == 2) return QOR_ERR_GENERIC;
  t_jrgba c;
  if (ac == 1) {
    jbox_palettecolor(atom_getlong(av), &c);
  } else {
    c.red = atom_getfloat(av);
    c.green = atom_getfloat(av + 1);
    c.blue = atom_getfloat(av + 2);
    c.alpha = ac >= 4 ? atom_getfloat(av + 3) : 1.0;
  }
  jbox_setcolor(x, &c);
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_ignoreclick(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setignoreclick(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_opaque(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setopaque(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_useimagebuffer(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setuseimagebuffer(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_editactive(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  char v = (char)atom_getlong(av);
  char old = x->b_editactive;
  x->b_editactive = v;
  // Setting the same value again causes no redraw.
  if (v != old) jbox_redraw(x);
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_get_qorclass(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return one_symbol(jbox_getclassname(x), ac, av);
}

t_qor_err jbox_attr_get_object(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return one_object(jbox_getobject(x), ac, av);
}

t_qor_err jbox_attr_get_qorfilename(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return one_symbol(jbox_getclassfilename(x), ac, av);
}

t_qor_err jbox_attr_get_description(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return one_symbol(jbox_getdescription(x), ac, av);
}

t_qor_err jbox_attr_get_nextobject(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_object *next = nullptr;
  // A box outside any patcher skips the lookup, and the result is one atom holding a null object.
  if (t_jpatcher *p = jbox_patcher(x)) linklist_next(p->p_boxes, x, (void **)&next);
  return one_object(next, ac, av);
}

t_qor_err jbox_attr_get_prevobject(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_object *prev = nullptr;
  if (t_jpatcher *p = jbox_patcher(x)) linklist_prev(p->p_boxes, x, (void **)&prev);
  return one_object(prev, ac, av);
}
