// The placeholder classes "jbogus" and "juibogus" and the inlets and outlets
// they grow on demand.
#include "patcher/jbogus.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/inlet.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jbox_private.h"
#include "patcher/patcher_read.h"

namespace {

// A jbogus has no data of its own; the extension slot keeps "#B" off its
// inlet list, which it grows on demand.
struct t_jbogus {
  // Must stay first, so that a pointer to the placeholder is also a valid t_object pointer.
  t_object ob;
  struct hashtab *obex;
};

t_class *s_jbogus_class = nullptr;
t_class *s_juibogus_class = nullptr;

// Casts a function of whatever signature to the generic method type; the argument types given at
// registration must therefore match the function by hand.
template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

void *swallow_atoms(t_object *, t_symbol *, long, t_atom *) { return nullptr; }
void *swallow_long(t_object *, t_qor_int) { return nullptr; }
void *swallow_float(t_object *, double) { return nullptr; }
void *swallow_bang(t_object *) { return nullptr; }

// Lets a placeholder accept ints, floats, bangs, lists and other messages and do nothing with
// them, so a patch with an absent class can still send to it.
void add_swallowers(t_class *c) {
  class_addmethod(c, M(swallow_long), "int", A_INT, 0);
  class_addmethod(c, M(swallow_float), "float", A_FLOAT, 0);
  class_addmethod(c, M(swallow_bang), "bang", 0);
  class_addmethod(c, M(swallow_atoms), "list", A_GIMME, 0);
  class_addmethod(c, M(swallow_atoms), "anything", A_GIMME, 0);
}

// Cuts the text to fit and always terminates it: "jbogus" into 4 bytes gives "jbo". A null buffer
// or a size of 0 or less is left alone.
void copy_text(char *buf, t_qor_int size, const char *text) {
  if (buf && size > 0) snprintf(buf, (size_t)size, "%s", text ? text : "");
}

t_jbogus *jbogus_new(void) { return (t_jbogus *)object_alloc(s_jbogus_class); }

void jbogus_free(t_jbogus *) {}

// Builds the box only from a dictionary argument and answers null without one. The order matters:
// the box is set up first, then the attributes the class knows, then the unknown keys, and
// jbox_ready comes last, when all are in place.
t_juibogus *juibogus_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  t_juibogus *x = (t_juibogus *)object_alloc(s_juibogus_class);
  if (!x) return nullptr;
  jbox_new(&x->u_box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | 0x8 | QOR_BOX_GROWBOTH, argc, argv);
  jbox_setinlet(&x->u_box, (t_object *)x);
  attr_dictionary_process(x, d);
  // After the generic pass, which would set the kept keys again from d's own
  // objects, freed with d.
  object_addattrs_fromdictionary((t_object *)x, d);
  jbox_ready(&x->u_box);
  return x;
}

void juibogus_free(t_juibogus *x) { jbox_free(&x->u_box); }

// Gives the name of the class being stood in for, both as the result and through name when that is
// not null.
t_symbol *juibogus_postname(t_juibogus *x, t_symbol **name) {
  if (name) *name = x->u_realclass;
  return x->u_realclass;
}

void juibogus_mousedown(t_juibogus *, t_object *, t_pt, t_qor_int) {}

// Drawing needs the graphics layer; the placeholder shows no picture yet.
void juibogus_paint(t_juibogus *, t_object *) {}

// Checks n against the limit, reporting a refused number.
bool number_ok(t_object *box, t_qor_int n, const char *kind) {
  // The limit itself is refused: valid numbers run from 0 to JPATCHER_MAXPLACEHOLDERIOLETS - 1.
  // This bounds how many inlets or outlets one request can create.
  if (n >= 0 && n < JPATCHER_MAXPLACEHOLDERIOLETS) return true;
  object_error(box, "placeholder: %s number %ld refused: the limit is %d", kind, (long)n,
               JPATCHER_MAXPLACEHOLDERIOLETS);
  return false;
}

// "helpname" hands over a buffer alone, of 256 bytes or more.
constexpr t_qor_int k_helpname_room = 256;
void jbogus_helpname_message(t_object *x, char *buf) { jbogus_helpname(x, buf, k_helpname_room); }
void juibogus_helpname_message(t_juibogus *x, char *buf) { juibogus_helpname(x, buf, k_helpname_room); }

}  // namespace

// Sets up both placeholder classes; the static pointers make a repeated call do nothing.
void jbogus_initclass(void) {
  if (s_jbogus_class) return;
  t_class *c = class_new("jbogus", M(jbogus_new), M(jbogus_free), sizeof(t_jbogus), nullptr, 0);
  c->c_noinlet = 1;
  // The offset must name the obex field of t_jbogus, or the extension data would be stored over
  // something else.
  class_obexoffset_set(c, offsetof(t_jbogus, obex));
  add_swallowers(c);
  class_addmethod(c, M(jbogus_helpname_message), "helpname", A_CANT, 0);
  class_register(gensym("box"), c);
  s_jbogus_class = c;
  juibogus_initclass();
}

void juibogus_initclass(void) {
  if (s_juibogus_class) return;
  t_class *c = class_new("juibogus", M(juibogus_new), M(juibogus_free), sizeof(t_juibogus), nullptr, A_GIMME, 0);
  // Marks the class as taking a dictionary, which juibogus_new depends on.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  c->c_noinlet = 1;
  add_swallowers(c);
  class_addmethod(c, M(juibogus_mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, M(juibogus_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(juibogus_postname), "postname", A_CANT, 0);
  class_addmethod(c, M(juibogus_helpname_message), "helpname", A_CANT, 0);
  // Exposes u_realclass as an attribute; juibogus_postname and juibogus_helpname read the same
  // field.
  class_addattr(c, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr,
                                   offsetof(t_juibogus, u_realclass)));
  class_register(gensym("box"), c);
  s_juibogus_class = c;
}

// Keeps the keys of d that x has no attribute for by adding an attribute to this one object for
// each. For a juibogus, "realclass" is skipped because the class declares it, while an unknown key
// "foo" gets its own attribute.
void object_addattrs_fromdictionary(t_object *x, t_dictionary *d) {
  if (!x || !d) return;
  static t_symbol *const ps_arguments = gensym("arguments");
  static t_symbol *const ps_poundP = gensym("#P");
  static t_symbol *const ps_save = gensym("save");
  static t_symbol *const ps_bogus = gensym("bogus");
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(d, &n, &keys) != QOR_ERR_NONE) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_symbol *k = keys[i];
    if (!k || k == ps_arguments || k == ps_poundP) continue;
    // An attribute that already exists keeps its value and is not marked as bogus.
    if (object_attr_get(x, k)) continue;
    t_object *attr = attribute_new(k->s_name, nullptr, 0, nullptr, nullptr);
    if (!attr) continue;
    // The object takes the attribute over only on success; a refused one is still ours to free.
    if (object_addattr(x, attr) != QOR_ERR_NONE) {
      object_free(attr);
      continue;
    }
    jbox_setattr_fromentry(x, d, k);
    // Checked again so that the "save" and "bogus" marks are put only on an attribute that is
    // really there.
    if (object_attr_get(x, k)) {
      object_attr_addattr_parse(x, k->s_name, ps_save->s_name, gensym("char"), 0, "1");
      object_attr_addattr_parse(x, k->s_name, ps_bogus->s_name, gensym("char"), 0, "1");
    }
  }
  // Every skip in the loop is a continue, so the key array is released here on each path that
  // obtained it.
  dictionary_freekeys(d, n, keys);
}

// Returns inlet n, first appending as many as are needed to reach it. With 2 inlets and n 4, three
// are added, giving numbers 0 to 4; when inlet n exists, nothing is added.
void *jbogus_makeinlet(t_object *box, t_qor_int n) {
  t_jbox *b = (t_jbox *)box;
  if (!b || !b->b_firstin || !number_ok(box, n, "inlet")) return nullptr;
  t_object *h = b->b_firstin;
  // The begin and end calls must stay paired around the change; a failed append only breaks the
  // loop, so the end call is still reached.
  jbox_dynlet_begin(b);
  for (t_qor_int count = inlet_count(h); count <= n; count++)
    if (!inlet_append(h, h, nullptr, nullptr)) break;
  jbox_dynlet_end(b);
  return jbox_getinlet(b, n);
}

// Works as jbogus_makeinlet does, but counts and appends outlets on the same first object.
void *jbogus_makeoutlet(t_object *box, t_qor_int n) {
  t_jbox *b = (t_jbox *)box;
  if (!b || !b->b_firstin || !number_ok(box, n, "outlet")) return nullptr;
  t_object *h = b->b_firstin;
  jbox_dynlet_begin(b);
  for (t_qor_int count = outlet_count(h); count <= n; count++)
    if (!outlet_append(h, nullptr, nullptr)) break;
  jbox_dynlet_end(b);
  return outlet_nth(h, n);
}

// Answers the first word typed in the box that holds x: "foo 1 2" gives "foo". Without a box, a
// text field or a leading symbol, as in "1 foo", it falls back to the placeholder's own name.
void jbogus_helpname(t_object *x, char *buf, t_qor_int size) {
  t_object *box = nullptr;
  if (x) object_obex_lookup(x, gensym("#B"), &box);
  t_jbox *b = (t_jbox *)box;
  const t_atombuf *ab = b && b->b_textfield ? b->b_binbuf : nullptr;
  if (ab && ab->a_argc > 0 && ab->a_argv[0].a_type == A_SYM) {
    copy_text(buf, size, ab->a_argv[0].a_w.w_sym->s_name);
    return;
  }
  copy_text(buf, size, "jbogus");
}

// Unlike jbogus_helpname, this has no fallback name: a null x or an unset class gives empty text.
void juibogus_helpname(t_juibogus *x, char *buf, t_qor_int size) {
  copy_text(buf, size, x && x->u_realclass ? x->u_realclass->s_name : "");
}
