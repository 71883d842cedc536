// The object box after construction: interface classes typed into it, the
// end of a text edit, saving the held object's state and the old text form.
#include <string.h>
#include "core/objects/dispatch.h"

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/atom_text.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jnewobj_private.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_classfactory.h"
#include "core/runtime/fontinfo.h"

// Turns the text of an object box into a live object and writes that object's state back out. When
// an edit ends, the text either goes to the object already held, or the box is freed and made
// again from a dictionary carrying its id, position and text, with its cords reconnected. The name
// of an interface class leads to a box of that class instead. Both replacing paths free the box
// they are given, so whatever is needed later is gathered first. The old argument form is
// translated into dictionary keys as well.
const jnewobj_symbols &jnewobj_sym() {
  static const jnewobj_symbols s = [] {
    jnewobj_symbols k;
    k.box = gensym("box");
    k.nobox = gensym("nobox");
    k.jpatcher = gensym("jpatcher");
    k.jbogus = gensym("jbogus");
    k.patcher = gensym("patcher");
    k.p = gensym("p");
    k.poundB = gensym("#B");
    k.poundD = gensym("#D");
    k.poundN = gensym("#N");
    k.poundP = gensym("#P");
    k.save = gensym("save");
    k.save2 = gensym("save2");
    k.donewobj = gensym("donewobj");
    k.noeval = gensym("noeval");
    k.arguments = gensym("arguments");
    k.imbed = gensym("imbed");
    k.saved_object_attributes = gensym("saved_object_attributes");
    k.frozen_object_attributes = gensym("frozen_object_attributes");
    k.saved_attribute_attributes = gensym("saved_attribute_attributes");
    k.editwhenunlocked = gensym("editwhenunlocked");
    k.dblclick = gensym("dblclick");
    k.mousedoubleclick = gensym("mousedoubleclick");
    k.text = gensym("text");
    k.qorclass = gensym("qorclass");
    k.id = gensym("id");
    k.patching_rect = gensym("patching_rect");
    k.presentation_rect = gensym("presentation_rect");
    k.patching_position = gensym("patching_position");
    k.presentation_position = gensym("presentation_position");
    k.boxtext = gensym("boxtext");
    k.gettextptr = gensym("gettextptr");
    k.appendtodictionary = gensym("appendtodictionary");
    k.attr_attr_save = gensym("attr_attr_save");
    k.frozen_text = gensym("frozen_text");
    k.vol = gensym("vol");
    return k;
  }();
  return s;
}

namespace {

// Copies the first `limit` atoms of d's `from` into n's `to`.
bool copy_atoms(t_dictionary *d, t_symbol *from, t_dictionary *n, t_symbol *to, t_qor_int limit) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // False for a missing or empty entry lets callers chain fallbacks with &&. With a limit of 2, a
  // rect of 10 20 100 22 yields the position 10 20.
  if (dictionary_getatoms(d, from, &ac, &av) || ac <= 0) return false;
  dictionary_appendatoms(n, to, ac < limit ? ac : limit, av);
  return true;
}

void copy_entry(t_dictionary *d, t_dictionary *n, const char *key) {
  t_symbol *k = gensym(key);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // An entry already in n wins, so what the user typed as an attribute is not overwritten by the
  // old box's value.
  if (dictionary_hasentry(n, k) || dictionary_getatoms(d, k, &ac, &av) || ac <= 0) return;
  dictionary_appendatoms(n, k, ac, av);
}

// The patcher's "newobject" with a box dictionary; the box made, or null.
t_object *patcher_newobject(t_object *patcher, t_dictionary *d) {
  t_atom a, rv;
  atom_setobj(&a, d);
  // Preset to a null object, so a call that leaves rv untouched reads as no box made.
  atom_setobj(&rv, nullptr);
  object_method_typed(patcher, gensym("newobject"), 1, &a, &rv);
  return rv.a_type == A_OBJ ? rv.a_w.w_obj : nullptr;
}

// One cord noted apart from its line object, so that it outlasts the old box. A cord from the box
// to itself has null at both ends.
struct cord_end {
  t_object *box1, *box2;  // null stands for the rebuilt box
  t_qor_int outlet, inlet;
};

// Must run while the box is still in its patcher, since it reads the patcher's line list. Lines
// with an unconnected end are passed over.
std::vector<cord_end> cords_of(t_jpatcher *p, t_object *box) {
  std::vector<cord_end> ends;
  t_qor_int n = p->p_lines ? linklist_getsize(p->p_lines) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    t_jpatchline *l = (t_jpatchline *)linklist_getindex(p->p_lines, i);
    if (!l || (l->l_box1 != box && l->l_box2 != box) || !l->l_box1 || !l->l_box2) continue;
    ends.push_back({l->l_box1 == box ? nullptr : l->l_box1, l->l_box2 == box ? nullptr : l->l_box2,
                    l->l_outletnum, l->l_inletnum});
  }
  return ends;
}

// Builds the box again from d under its id, in its patcher, and connects the
// cords of the old box that the new one has inlets and outlets for.
void rebuild(t_jnewobj *x, t_dictionary *d) {
  // Read before x is freed. Without a patcher the function returns with x untouched; otherwise x
  // is gone when it returns.
  t_object *patcher = x->j_box.b_patcher;
  if (!patcher) return;
  dictionary_appendsym(d, jnewobj_sym().id, x->j_box.b_id);
  std::vector<cord_end> ends = cords_of((t_jpatcher *)patcher, (t_object *)x);
  object_free(x);
  t_object *made = patcher_newobject(patcher, d);
  if (!made) return;
  t_jbox *nb = (t_jbox *)made;
  for (const cord_end &e : ends) {
    t_object *b1 = e.box1 ? e.box1 : made, *b2 = e.box2 ? e.box2 : made;
    // Outlets count from 0, so on a box with 2 outlets a cord from outlet 2 is dropped. A bogus
    // box skips the test and is offered all the old cords.
    if (b1 == made && !nb->b_bogus && e.outlet >= jbox_numoutlets(nb)) continue;
    if (b2 == made && !nb->b_bogus && e.inlet >= jbox_numinlets(nb)) continue;
    t_atom av[5];
    atom_setobj(&av[0], patcher);
    atom_setobj(&av[1], b1);
    atom_setlong(&av[2], e.outlet);
    atom_setobj(&av[3], b2);
    atom_setlong(&av[4], e.inlet);
    object_new_typed(jnewobj_sym().nobox, gensym("jpatchline"), 5, av);
  }
}

// The box attributes that a rebuilt box keeps, in this order.
void copy_box_position(t_jnewobj *x, t_dictionary *d) {
  for (const char *name : {"patching_rect", "presentation_rect"})
    dictionary_appendattribute(d, gensym(name), gensym(name), (t_object *)x);
}

void copy_box_attributes(t_jnewobj *x, t_dictionary *d) {
  t_object *o = (t_object *)x;
  dictionary_appendlong(d, gensym("linecount"), -1);
  dictionary_appendlong(d, gensym("presentation_linecount"), -1);
  for (const char *name : {"fontname", "fontsize", "fontface", "color", "bgcolor", "textcolor", "background",
                           "hidden", "ignoreclick"})
    if (object_attr_get(o, gensym(name))) dictionary_appendattribute(d, gensym(name), gensym(name), o);
  // Empty names and texts are left out, so the new box gets no blank entries for them.
  for (const char *name : {"varname", "annotation", "hint"}) {
    t_symbol *v = object_attr_get(o, gensym(name)) ? object_attr_getsym(o, gensym(name)) : nullptr;
    if (v && v->s_name[0]) dictionary_appendsym(d, gensym(name), v);
  }
}

void drop_frozen_text(t_jnewobj *x) {
  t_symbol *key = jnewobj_sym().frozen_text;
  if (!object_attr_get(x, key)) return;
  t_object *frozen = (t_object *)object_attr_getobj(x, key);
  if (!frozen) return;
  t_atom a;
  atom_setobj(&a, nullptr);
  // The attribute is cleared before the object is freed, so x does not point at freed memory in
  // between.
  object_attr_setvalueof(x, key, 1, &a);
  object_free(frozen);
}

}  // namespace

// Fills a new dictionary n in order of precedence: typed attributes first, then entries of d, then
// class defaults. It then frees x and has the patcher make the box from n. The early null returns
// leave x as it was.
t_object *jnewobj_interfacesubstitute(t_jnewobj *x, t_dictionary *d, t_symbol **ns) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_jbox *b = &x->j_box;
  t_object *patcher = b->b_patcher;
  t_symbol *first = jnewobj_firstword(b);
  if (!first || !patcher) return nullptr;
  t_jpatcher *p = (t_jpatcher *)patcher;
  // Without a namespace in the patcher, the value the caller put in *ns is used for the lookup, so
  // it must be set beforehand.
  if (p->p_classnamespace) *ns = p->p_classnamespace;
  t_class *c = class_findbyname_casefree(*ns, first);
  if (!c || !class_is_ui(c) || c == jnewobj_class()) return nullptr;

  t_dictionary *n = dictionary_new();
  if (!n) return nullptr;
  dictionary_appendsym(n, s.qorclass, c->c_sym);
  const t_atombuf *ab = b->b_binbuf;
  // The first atom is the class name; only what follows it is read as attributes.
  if (ab->a_argc > 1) attr_args_dictionary(n, (short)(ab->a_argc - 1), (t_atom *)ab->a_argv + 1);
  dictionary_appendobject_flags(n, s.poundP, patcher, QOR_HOLD_REF);
  // A typed position or rect is kept. Failing that, the position in d is used, and last the first
  // two numbers of its rect.
  if (!dictionary_hasentry(n, s.patching_position) && !dictionary_hasentry(n, s.patching_rect) &&
      !copy_atoms(d, s.patching_position, n, s.patching_position, 2))
    copy_atoms(d, s.patching_rect, n, s.patching_position, 2);
  if (!dictionary_hasentry(n, s.presentation_position) && !dictionary_hasentry(n, s.presentation_rect) &&
      !copy_atoms(d, s.presentation_position, n, s.presentation_position, 2))
    copy_atoms(d, s.presentation_rect, n, s.presentation_position, 2);
  // The box already took its id from the dictionary.
  if (!dictionary_hasentry(n, s.id) && b->b_id) dictionary_appendsym(n, s.id, b->b_id);
  for (const char *key : {"varname", "hidden", "orderfront", "orderbefore", "presentation"}) copy_entry(d, n, key);
  const char *text = nullptr;
  if (!dictionary_hasentry(n, s.boxtext) && !dictionary_getstring(d, s.text, &text) && text)
    dictionary_appendstring(n, s.boxtext, text);
  dictionary_copyunique_defaults(n, c);
  // b and ab point into x and are dead from here on, which is why the id and the typed text were
  // read above.
  object_free(x);
  t_object *made = patcher_newobject(patcher, n);
  // n only borrows the patcher, so the entry is taken out before n is freed.
  dictionary_chuckentry(n, s.poundP);
  object_free(n);
  return made;
}

// Ends in one of three ways: nothing happens, the held object takes the new text in place, or the
// box is rebuilt. After a rebuild x has been freed and must not be used.
void jnewobj_enter(t_jnewobj *x) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_jbox *b = &x->j_box;
  if (!b->b_textfield) {
    error("jnewobj_enter: no textfield!");
    return;
  }
  char *text = nullptr;
  long size = 0;
  object_method(b->b_textfield, s.gettextptr, &text, &size);
  if (!text) {
    error("jnewobj_enter: textPtr is NULL!");
    return;
  }
  // Empty text in a box that holds nothing needs no work. If an object is held, empty text goes on
  // to the rebuild.
  if (!text[0] && !b->b_firstin) return;
  std::string head(text, strnlen(text, 1023));
  size_t start = head.find_first_not_of(" \t\r\n");
  // For "  metro 500" start is 2 and the next blank is at 7, so word is "metro". With no blank
  // after it, the word runs to the end of head.
  std::string word = start == std::string::npos ? "" : head.substr(start, head.find_first_of(" \t\r\n", start) - start);
  t_symbol *wordsym = gensym(word.c_str());
  bool subword = jnewobj_issubpatcherword(wordsym);
  t_class *wc = subword ? nullptr : class_findbyname_casefree(s.box, wordsym);
  bool interface = wc && class_is_ui(wc) && wc != jnewobj_class();

  t_object *held = b->b_firstin;
  if (held && held != (t_object *)x) {
    t_class *hc = object_class(held);
    bool sameclass = (hc->c_flags & JNEWOBJ_CLASS_EDITINPLACE) && word == hc->c_sym->s_name;
    // Compares the box's stored words with the new text, so it has to come before the new text is
    // parsed into b_binbuf.
    bool subpatcher = jnewobj_issubpatcherword(jnewobj_firstword(b)) && subword;
    if (sameclass || subpatcher) {
      drop_frozen_text(x);
      const char *t = text;
      atombuf_text_flags(&b->b_binbuf, &t, (t_qor_int)strlen(text), 3);
      const t_atombuf *ab = b->b_binbuf;
      // The held object gets its new arguments as a message named by the first word: "foo 1 2"
      // calls its foo method, if it has one, with 1 and 2.
      if (ab && ab->a_argc > 0 && ab->a_argv[0].a_type == A_SYM && zgetfn(held, ab->a_argv[0].a_w.w_sym))
        typedmess(held, ab->a_argv[0].a_w.w_sym, ab->a_argc - 1, (t_atom *)ab->a_argv + 1);
      return;
    }
  }

  t_dictionary *d = dictionary_new();
  if (!d) return;
  dictionary_appendsym(d, s.qorclass, gensym("newobj"));
  // The rebuilt box stays in place; a box of an interface class takes only
  // its position.
  copy_box_position(x, d);
  if (!interface) copy_box_attributes(x, d);
  dictionary_appendstring(d, s.text, text);
  // The dictionary is bound to #D only during the rebuild. The earlier binding is put back, so an
  // outer user of #D finds its own again.
  t_object *savedD = s.poundD->s_thing;
  s.poundD->s_thing = (t_object *)d;
  rebuild(x, d);
  s.poundD->s_thing = savedD;
  object_free(d);
}

// Stores the held object's state, not the box's own. A box that holds nothing, or itself, adds
// nothing.
void jnewobj_jsave(t_jnewobj *x, t_dictionary *d) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_object *held = x ? x->j_box.b_firstin : nullptr;
  if (!held || held == (t_object *)x || !d) return;
  // A held patcher is saved here only if the box text starts with a subpatcher word.
  if (ispatcher(held) && !jnewobj_issubpatcherword(jnewobj_firstword(&x->j_box))) return;
  if (method m = zgetfn(held, s.save)) {
    if (t_binbuf *bb = binbuf_new()) {
      dispatch_call<void, t_object *, t_binbuf *>(m, held, bb);
      dictionary_appendbinbuf(d, s.save, bb);
      object_free(bb);
    }
  }
  if (method m = zgetfn(held, s.appendtodictionary)) dispatch_call<void, t_object *, t_dictionary *>(m, held, d);
  jbox_appendobjectattributes(held, d, s.save, 0, s.saved_object_attributes);
  jbox_appendobjectattributes(held, d, gensym("frozen"), 1, s.frozen_object_attributes);
}

// Reads the old form: left, top, width, a font word, then the text atoms. Shorter lists are
// accepted, and each part is stored only if its atoms are there.
t_qor_err jnewobj_stdargs(t_dictionary *d, t_symbol *classname, long argc, t_atom *argv) {
  if (!d) return QOR_ERR_NONE;
  if (classname == gensym("newobj")) dictionary_appendlong(d, jnewobj_sym().donewobj, 1);
  if (argc >= 3) {
    t_atom r[4];
    // The low 16 bits are taken as a signed number, so 65535 becomes -1. The height is set to 0
    // below.
    for (int i = 0; i < 3; i++) atom_setfloat(&r[i], (double)(int16_t)(atom_getlong(&argv[i]) & 0xffff));
    atom_setfloat(&r[3], 0);
    dictionary_appendatoms(d, jnewobj_sym().patching_rect, 4, r);
  }
  t_object *patcher = nullptr;
  dictionary_getobject(d, jnewobj_sym().poundP, &patcher);
  if (argc >= 4 && patcher && ispatcher(patcher)) {
    // Two values share this number: the low 16 bits give the size, the high 16 the font. 196618 is
    // 3 * 65536 + 10, so font 3 and size code 10.
    const t_qor_int word = atom_getlong(&argv[3]);
    double size = fontinfo_getsize((short)(word & 0xffff));
    t_symbol *name = nullptr;
    jpatcher_getboxfont((t_jpatcher *)patcher, (word >> 16) & 0xffff, &size, &name);
    if (name && name->s_name[0]) dictionary_appendsym(d, gensym("fontname"), name);
    if (size > 0) dictionary_appendfloat(d, gensym("fontsize"), size);
  }
  if (patcher && ispatcher(patcher) && ((t_jpatcher *)patcher)->p_linecount > 0)
    dictionary_appendlong(d, gensym("linecount"), ((t_jpatcher *)patcher)->p_linecount);
  if (argc >= 5) {
    t_qor_int size = 0;
    char *text = nullptr;
    // The text block belongs to this function once returned and is freed below, even when it is
    // empty and not stored.
    if (atom_gettext(argc - 4, argv + 4, &size, &text, 0) == QOR_ERR_NONE && text) {
      if (text[0]) dictionary_appendstring(d, jnewobj_sym().text, text);
      sysmem_freeptr(text);
    }
  }
  return QOR_ERR_NONE;
}
