// Box requests to its patcher (swap, focus) and the focus order attributes.
#include "core/objects/atom.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

// Keeps a box's next and previous focus targets as symbols in its obex, and passes swap and focus
// requests on to the patcher as typed messages. The four attribute functions pick the key and
// leave the work to set_focus and get_focus. Setting with no symbol, or with an empty one, clears
// the entry, and the getter then reports the empty symbol.
t_qor_err set_focus(t_jbox *x, t_symbol *key, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  // The old entry goes first, so a value that is empty or not a symbol leaves the key absent.
  if (t_hashtab *obex = object_obex_get(&x->b_ob)) hashtab_chuckkey(obex, key);
  t_symbol *s = ac >= 1 && av && av[0].a_type == A_SYM ? av[0].a_w.w_sym : nullptr;
  if (s && s->s_name[0]) object_obex_storeflags(&x->b_ob, key, (t_object *)s, QOR_HOLD_DATA);
  return QOR_ERR_NONE;
}

t_qor_err get_focus(t_jbox *x, t_symbol *key, t_qor_int *ac, t_atom **av) {
  // A null box still gets an answer: s stays null and the result is the empty symbol.
  t_object *s = nullptr;
  if (x) object_obex_lookup(&x->b_ob, key, &s);
  if (jbox_attr_result(1, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(*av, s ? (t_symbol *)s : jbox_sym().empty);
  return QOR_ERR_NONE;
}

}  // namespace

void jbox_swapme(t_jbox *x, t_object *newobject) {
  if (!x || !newobject || !x->b_patcher) return;
  t_atom a[2];
  // The replacement goes first and the box it replaces second.
  atom_setobj(&a[0], newobject);
  atom_setobj(&a[1], &x->b_ob);
  typedmess(x->b_patcher, gensym("replace"), 2, a);
}

void jbox_grabfocus(t_jbox *x) {
  if (!x || !x->b_patcher) return;
  t_atom a;
  atom_setobj(&a, &x->b_ob);
  typedmess(x->b_patcher, gensym("grabfocus"), 1, &a);
}

t_qor_err jbox_attrsetnextfocus(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_focus(x, jbox_sym().nextfocus, ac, av);
}
t_qor_err jbox_attrgetnextfocus(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return get_focus(x, jbox_sym().nextfocus, ac, av);
}
t_qor_err jbox_attrsetprevfocus(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_focus(x, jbox_sym().prevfocus, ac, av);
}
t_qor_err jbox_attrgetprevfocus(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  return get_focus(x, jbox_sym().prevfocus, ac, av);
}
