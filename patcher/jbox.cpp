// Box construction, activation and destruction, redraw requests, the default
// notify handler, the text hand-off and the field setters.
#include "patcher/jbox.h"

#include <atomic>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_attribute_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/scheduler.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox_private.h"
#include "patcher/patcher_appearance.h"
#include "patcher/textfield.h"

namespace {

// jbox_new adds to both counters as its last step and jbox_free takes the same amounts off, so
// they cover only boxes between those two calls. The byte total uses the class's c_size, so text,
// hints and text atoms held outside the record are not in it.
std::atomic<t_qor_int> s_box_count{0};
std::atomic<t_qor_int> s_box_bytes{0};

// Checks the class name at run time, so an atom that holds some other kind of object gives null
// instead of a wrong cast.
t_dictionary *as_dictionary(t_object *o) {
  static t_symbol *const ps_dictionary = gensym("dictionary");
  return (o && object_classname_compare(o, ps_dictionary)) ? (t_dictionary *)o : nullptr;
}

}  // namespace

// Gives the caller its own array of the patcher's "arguments" values, to be released with
// sysmem_freeptr. With no patcher or no arguments the result is null and argc is 0, so testing
// either is enough.
t_atom *jbox_patcher_arguments(t_object *patcher, t_qor_int *argc) {
  *argc = 0;
  if (!patcher) return nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(patcher, jbox_sym().arguments, &ac, &av);
  if (ac > 0 && av) {
    *argc = ac;
    return av;
  }
  // The getter may have handed back an array although the count is 0. It is released here because
  // the caller sees only null.
  if (av) sysmem_freeptr(av);
  return nullptr;
}

namespace {

// Finds the patcher and the box dictionary among the constructor's atoms.
void find_patcher_and_dictionary(t_jbox *x, t_qor_int argc, t_atom *argv, t_object **patcher,
                                 t_dictionary **d) {
  t_class *c = object_class(x);
  *patcher = nullptr;
  *d = nullptr;
  // Classes with this flag get a single atom, the dictionary, and the patcher is read from its
  // "#P" entry. If that entry is missing an error is posted, but construction goes on with a null
  // patcher, so later code has to test for one.
  if (c->c_flags & QOR_CLASS_TAKESDICT) {
    if (argc >= 1 && argv[0].a_type == A_OBJ) *d = as_dictionary(argv[0].a_w.w_obj);
    t_object *p = nullptr;
    if (*d && dictionary_getobject(*d, jbox_sym().poundP, &p) == QOR_ERR_NONE && p)
      *patcher = p;
    else
      error("no patcher in box dictionary constructor");
    return;
  }
  // The other classes get the patcher in atom 0 and may get a dictionary in atom 1. Without the
  // second, the class's prototype serves as the dictionary, which is why read_dictionary later
  // compares d with the prototype.
  if (argc >= 1 && argv[0].a_type == A_OBJ) *patcher = argv[0].a_w.w_obj;
  if (argc >= 2 && argv[1].a_type == A_OBJ)
    *d = as_dictionary(argv[1].a_w.w_obj);
  else
    *d = dictionary_prototypefromclass(c);
}

// Needs b_patcher already set, since the hidden state and the font defaults come from the patcher.
// Fields not named here keep the zero that jbox_new's memset gave them. These are only starting
// values: read_dictionary runs afterwards and may replace them.
void start_values(t_jbox *x, t_qor_int flags) {
  const jbox_symbols &s = jbox_sym();
  t_jpatcher *p = jbox_patcher(x);
  x->b_varname = s.empty;
  x->b_id = s.empty;
  x->b_prototypename = s.empty;
  x->b_hidden = p ? (p->p_hidenextbox != 0) : 0;
  // The condition groups as (flag or attribute) ? 1 : 0, so a class with a "nextfocus" attribute
  // can be highlighted even without QOR_BOX_HILITE.
  x->b_canhilite = (flags & QOR_BOX_HILITE) || object_attr_get(x, s.nextfocus) ? 1 : 0;
  x->b_background = (flags & QOR_BOX_BACKLAYER) ? 1 : 0;
  x->b_ignoreclick = (flags & QOR_BOX_IGNORECLICK) ? 1 : 0;
  x->b_drawfirstin = (flags & QOR_BOX_FIRSTINLET) ? 1 : 0;
  x->b_outline = (flags & QOR_BOX_NOBORDER) ? 0 : 1;
  x->b_growy = (flags & QOR_BOX_GROWHEIGHT) ? 1 : 0;
  x->b_growboth = (flags & QOR_BOX_GROWBOTH) ? 1 : 0;
  x->b_nogrow = (flags & QOR_BOX_FIXEDSIZE) ? 1 : 0;
  x->b_drawinlast = (flags & QOR_BOX_INLETSLAST) ? 1 : 0;
  x->b_mousedragdelta = (flags & QOR_BOX_DRAGDELTA) ? 1 : 0;
  x->b_drawiolocked = (flags & QOR_BOX_PORTSLOCKED) ? 1 : 0;
  x->b_drawbackground = (flags & QOR_BOX_FILLBODY) ? 1 : 0;
  x->b_noinspectfirstin = (flags & QOR_BOX_INSPECTBOX) ? 1 : 0;
  x->b_color = {1, 1, 1, 1};
  x->b_useimagebuffer = 1;
  if (p) {
    x->b_fontname = p->p_default_fontname ? p->p_default_fontname : gensym("Arial");
    // A default size of 0 or less counts as unset and gives 12.
    x->b_fontsize = p->p_default_fontsize > 0 ? p->p_default_fontsize : 12.0;
    x->b_fontface = (char)p->p_default_fontface;
  } else {
    x->b_fontname = gensym("Arial");
    x->b_fontsize = 12.0;
    x->b_fontface = 0;
  }
  // Made before the dictionary is read, because read_dictionary parses the text only when b_binbuf
  // is already there.
  if (flags & QOR_BOX_TEXTATOMS) x->b_binbuf = atombuf_new(0, nullptr);
}

// The box's text from the dictionary ("text", else "text" of "textfield").
const char *dictionary_text(t_dictionary *d) {
  const jbox_symbols &s = jbox_sym();
  const char *text = nullptr;
  // A "text" entry that is present but empty is still returned, and "textfield" is then not looked
  // at. The characters are not a copy for the caller to free.
  if (dictionary_getstring(d, s.text, &text) == QOR_ERR_NONE && text) return text;
  t_object *sub = nullptr;
  if (dictionary_getdictionary(d, s.textfield, &sub) == QOR_ERR_NONE && sub &&
      dictionary_getstring((t_dictionary *)sub, s.text, &text) == QOR_ERR_NONE)
    return text;
  return nullptr;
}

// Parses the text into the text atoms and replaces abstraction arguments,
// keeping the unreplaced text in the instance attribute "frozen_text".
void read_text_atoms(t_jbox *x, t_dictionary *d, const char *text, t_qor_int argc, t_atom *argv) {
  const jbox_symbols &s = jbox_sym();
  t_symbol *cls = nullptr;
  dictionary_getsym(d, s.qorclass, &cls);
  // Object boxes are lexed with option value 3 and other boxes with 0. The choice is kept in
  // b_newobjtext so that jbox_updatetextfield_safe turns the atoms back into text under the same
  // options.
  x->b_newobjtext = (cls == s.newobj) ? 1 : 0;
  atombuf_text_flags(&x->b_binbuf, &text, (t_qor_int)strlen(text), x->b_newobjtext ? 3 : 0);
  if (!x->b_binbuf || argc <= 0) return;
  // When no argument was replaced, the "frozen_text" attribute is not added, so its presence marks
  // a box whose text did change. jbox_free relies on this when it looks the attribute up.
  if (atombuf_replacepoundargs(x->b_binbuf, argc, argv) <= 0) return;
  t_object *frozen = (t_object *)string_new(text);
  t_atom a;
  atom_setobj(&a, frozen);
  object_addattr_atoms((t_object *)x, s.frozen_text->s_name, s.object, QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET, 1, &a);
  object_attr_setinvisible((t_object *)x, s.frozen_text, 1);
}

// Replaces "#n" in every entry but "text"; attributes so changed are frozen
// at their unreplaced value.
void replace_dictionary_args(t_jbox *x, t_dictionary *d, t_qor_int argc, t_atom *argv) {
  const jbox_symbols &s = jbox_sym();
  t_qor_int nkeys = 0;
  t_symbol **keys = nullptr;
  // The key list is fetched before the loop, so adding "replaced_args" to d further down does not
  // add a step to it.
  dictionary_getkeys(d, &nkeys, &keys);
  t_dictionary *replaced = nullptr;
  for (t_qor_int i = 0; i < nkeys; i++) {
    t_symbol *key = keys[i];
    if (key == s.text || key == s.replaced_args) continue;
    t_qor_int count = 0;
    t_atom *before = nullptr;
    // The entry in d is changed in place and its former atoms come back in before. With 440 as the
    // patcher's first argument, an entry "#1" becomes 440 in d, while "#1" goes into
    // "replaced_args" and, if the box has such an attribute, into its "freezevalue".
    if (!dictionary_replaceargs(d, key, argc, argv, '#', 0, &count, &before)) continue;
    // Created at the first replacement, so a dictionary in which nothing changed gets no
    // "replaced_args" entry.
    if (!replaced) {
      replaced = dictionary_new();
      dictionary_appenddictionary(d, s.replaced_args, (t_object *)replaced);
    }
    dictionary_appendatoms(replaced, key, count, before);
    // A key need not name an attribute of the box. Such an entry is still replaced and recorded,
    // but there is nothing to mark as frozen.
    if (object_attr_get(x, key)) {
      t_atom one;
      atom_setlong(&one, 1);
      object_attr_addattr_atoms((t_object *)x, key->s_name, s.frozen->s_name, s.charsym, 0, 1, &one);
      object_attr_addattr_atoms((t_object *)x, key->s_name, s.autofrozen->s_name, s.charsym, 0, 1, &one);
      object_attr_addattr_atoms((t_object *)x, key->s_name, s.freezevalue->s_name, s.atom, 0, count, before);
    }
    // The array belongs to this loop, and is released only after both the record and the
    // "freezevalue" attribute have been given its atoms.
    if (before) sysmem_freeptr(before);
  }
  if (keys) dictionary_freekeys(d, nkeys, keys);
}

// Sets the attribute from the entry, else from the class's prototype (found
// once by the caller; null for none); the attribute is looked for only when
// one of them has a value.
void apply_attribute(t_jbox *x, t_dictionary *d, t_dictionary *proto, t_symbol *name) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!dictionary_attribute_atoms(d, nullptr, &proto, name, &ac, &av)) return;
  if (t_object *attr = object_attr_get(x, name)) attr_access_setvalue((t_object *)x, attr, name, ac, av);
}

// Steps that read the dictionary: attributes, names, placement requests.
struct placement {
  // Values read from the dictionary but acted on later by jbox_new, once the attributes are set
  // and, for layering, the box is linked to its patcher. The line counts start at 1, so a box
  // without a dictionary is still laid out for one line.
  t_symbol *orderbefore = nullptr;
  t_qor_int orderfront = 0, fixwidth = 0, linecount = 1, presentation_linecount = 1;
  t_symbol *id = nullptr;
};

// Works in a fixed order: text, argument replacement, rectangles, then the other attributes. Id,
// layering and line counts are only collected in pl.
void read_dictionary(t_jbox *x, t_dictionary *d, placement *pl) {
  const jbox_symbols &s = jbox_sym();
  t_jpatcher *p = jbox_patcher(x);
  t_qor_int pargc = 0;
  t_atom *pargv = jbox_patcher_arguments((t_object *)p, &pargc);
  if (const char *text = dictionary_text(d); text && x->b_binbuf) read_text_atoms(x, d, text, pargc, pargv);
  // Has to come before the apply_attribute calls below, so that the attributes receive the
  // replaced values and not "#1".
  if (pargc > 0) replace_dictionary_args(x, d, pargc, pargv);
  if (pargv) sysmem_freeptr(pargv);

  t_dictionary *proto = dictionary_prototypefromclass(object_class(x));
  // Without a "patching_rect" the older key "rect" is used, first from d and then from the
  // prototype, and is written into d as "patching_rect" so that the normal attribute path below
  // picks it up.
  if (!dictionary_hasentry(d, s.patching_rect)) {
    t_qor_int rc = 0;
    t_atom *rv = nullptr;
    if (dictionary_copyatoms(d, s.rect, &rc, &rv) != QOR_ERR_NONE || !rc) {
      if (rv) sysmem_freeptr(rv);
      rv = nullptr;
      rc = 0;
      if (proto) dictionary_copyatoms(proto, s.rect, &rc, &rv);
    }
    if (rc > 0) dictionary_appendatoms(d, s.patching_rect, rc, rv);
    if (rv) sysmem_freeptr(rv);
  }
  apply_attribute(x, d, proto, s.patching_rect);
  apply_attribute(x, d, proto, s.patching_position);
  apply_attribute(x, d, proto, s.presentation);
  {
    t_qor_int rc = 0;
    t_atom *rv = nullptr;
    // Taken only with at least four atoms and a positive width and height. An entry of 10 20 0 22
    // is passed over because its third atom is 0, and b_presentation_rect keeps what it had.
    if (dictionary_getatoms(d, s.presentation_rect, &rc, &rv) == QOR_ERR_NONE && rc >= 4 &&
        atom_getfloat(rv + 2) > 0 && atom_getfloat(rv + 3) > 0)
      object_attr_setvalueof(x, s.presentation_rect, rc, rv);
  }
  // A box made while the patcher hides new boxes stays hidden unless its
  // own entry says otherwise.
  const bool keep_hidden = x->b_hidden && (!dictionary_hasentry(d, s.hidden) || d == proto);
  // The hidden flag is passed over while keep_hidden holds, since a value from the prototype would
  // undo what start_values took from the patcher. When d is the prototype itself, its "hidden"
  // entry does not count as the box's own.
  for (t_symbol *name : {s.presentation_position, s.hint, s.hidden, s.fontname, s.fontface, s.fontsize, s.color,
                         s.varname})
    if (name != s.hidden || !keep_hidden) apply_attribute(x, d, proto, name);
  dictionary_getsym(d, s.id, &pl->id);
  for (t_symbol *name : {s.background, s.ignoreclick, s.boxalpha, s.annotation, s.hinttrack})
    apply_attribute(x, d, proto, name);
  t_symbol *protoname = nullptr;
  if (dictionary_getsym(d, s.prototypename, &protoname) == QOR_ERR_NONE && protoname)
    x->b_prototypename = protoname;
  dictionary_getsym(d, s.orderbefore, &pl->orderbefore);
  dictionary_getlong(d, s.orderfront, &pl->orderfront);
  dictionary_getlong(d, s.fixwidth, &pl->fixwidth);
  dictionary_getdeflong(d, s.linecount, &pl->linecount, 1);
  dictionary_getdeflong(d, s.presentation_linecount, &pl->presentation_linecount, 1);
  // The focus attributes are set only from an entry in d. The test keeps apply_attribute from
  // falling back on the prototype.
  if (dictionary_hasentry(d, s.nextfocus)) apply_attribute(x, d, proto, s.nextfocus);
  if (dictionary_hasentry(d, s.prevfocus)) apply_attribute(x, d, proto, s.prevfocus);
}

void assign_id(t_jbox *x, t_symbol *read) {
  t_object *p = x->b_patcher;
  // An id read from the dictionary is kept only if no box in the patcher has it yet. Without a
  // patcher there is nothing to clash with, so it is kept as read.
  if (read && read != jbox_sym().empty && !(p && jpatcher_getboxfromid(p, read))) {
    x->b_id = read;
    return;
  }
  x->b_id = p ? jpatcher_newobjid(p) : symbol_unique();
  // Records the old and new id when a clash forced a change, so that references to the old one can
  // be matched to this box. A box that came with no id has nothing to record.
  if (p && read && read != jbox_sym().empty) jpatcher_appendnamechange(p, read, x->b_id);
}

void make_textfield(t_jbox *x, t_dictionary *d) {
  const jbox_symbols &s = jbox_sym();
  textfield_initclass();
  x->b_textfield = (t_object *)object_new(s.nobox, s.textfield, x);
  // With text atoms the field shows the text made from them, in which arguments are already
  // replaced. Without them the dictionary's text is handed over unparsed.
  if (x->b_binbuf) {
    jbox_updatetextfield_safe(x, 0);
  } else if (d && x->b_textfield) {
    const char *text = dictionary_text(d);
    if (text && *text) object_method(x->b_textfield, s.settext, text);
  }
  // Set here and not in read_dictionary, because the text field does not exist until now. The null
  // prototype means that only an entry in d counts.
  if (d && x->b_textfield && dictionary_hasentry(d, s.textcolor)) apply_attribute(x, d, nullptr, s.textcolor);
}

// The "free" notice goes out once, whichever of the box's own "free"
// notification and its destructor comes first.
void announce_free(t_jbox *x) {
  static t_symbol *const ps_announced = gensym("#jbox_free_announced");
  t_object *done = nullptr;
  object_obex_lookup((t_object *)x, ps_announced, &done);
  if (done) return;
  // Only the presence of this entry matters; the box itself serves as a convenient non-null value.
  // It is stored before the notice goes out, so a nested call during the notice returns early.
  object_obex_storeflags(x, ps_announced, (t_object *)x, QOR_HOLD_DATA);
  jbox_notice(x, jbox_sym().free);
}

}  // namespace

// ---- Construction ------------------------------------------------------------

t_qor_err jbox_new(t_jbox *x, t_qor_int flags, t_qor_int argc, t_atom *argv) {
  // First half of construction, to be followed by jbox_ready. Starting values, dictionary, id,
  // instance attributes, text field and sizes come first, and the box is linked to the patcher
  // only after them. A null x is the only case reported as an error; a missing patcher or
  // dictionary is not.
  if (!x) return QOR_ERR_INVALID_PTR;
  const jbox_symbols &s = jbox_sym();
  // Put back near the end, so that objects created along the way, such as the text field, do not
  // change what the caller finds in g_qor_newest.
  t_object *newest = g_qor_newest;
  // Clears from b_patcher to the end of the record. The object header and b_obex lie before it and
  // are already in use, so a field that must survive this call has to be placed ahead of
  // b_patcher.
  memset((char *)x + offsetof(t_jbox, b_patcher), 0, sizeof(t_jbox) - offsetof(t_jbox, b_patcher));
  t_object *patcher = nullptr;
  t_dictionary *d = nullptr;
  find_patcher_and_dictionary(x, argc, argv, &patcher, &d);
  object_obex_store(x, s.poundB, (t_object *)x);
  x->b_patcher = patcher;
  start_values(x, flags);

  placement pl;
  if (d) {
    read_dictionary(x, d, &pl);
  }
  // Done before jpatcher_linkbox, so the search for a box with the same id is made while this box
  // is not yet linked.
  assign_id(x, pl.id);
  if (d) {
    jbox_getinstanceattributes(x, d);
    jbox_markfrozenattributes(x, d);
    jbox_cacheattrattributes(x, d);
  }
  if (flags & QOR_BOX_TEXTFIELD) make_textfield(x, d);
  if (pl.fixwidth) jbox_bfixwidth(x, s.patching_rect, 0, nullptr);
  // Boxes that grow both ways are not re-laid by line count. For the others a stored count of 0 or
  // less skips the step, and a missing entry counts as 1.
  if (!x->b_growboth) {
    if (pl.linecount > 0) jbox_reline(x, s.patching_rect, pl.linecount);
    if (x->b_presentation && pl.presentation_linecount > 0)
      jbox_reline(x, s.presentation_rect, pl.presentation_linecount);
  }
  if (patcher) jpatcher_linkbox((t_jpatcher *)patcher, (t_object *)x);
  // Layering needs the box to be linked already. "orderbefore" takes precedence: once it is given,
  // "orderfront" is not considered, even if no box has that id.
  if (patcher && pl.orderbefore) {
    if (t_object *other = jpatcher_getboxfromid(patcher, pl.orderbefore); other && other != (t_object *)x)
      jbox_orderbefore(x, (t_jbox *)other);
  } else if (patcher && pl.orderfront) {
    jbox_bringtofront(x);
  }
  g_qor_newest = newest;

  t_symbol *cls = object_classname(x);
  // The object, message and comment boxes are left out of the "box" registration, and also of the
  // attachment below it.
  if (cls != s.newobj && cls != s.message && cls != s.comment) {
    object_register(s.box, symbol_unique(), x);
    // Attaches the box to itself, so that its own notifications reach it with itself as sender,
    // the one case jbox_notify acts on.
    if (object_class(x)->c_flags & QOR_CLASS_TAKESDICT) object_attach_byptr(x, x);
  }
  s_box_count.fetch_add(1, std::memory_order_relaxed);
  s_box_bytes.fetch_add(object_class(x)->c_size, std::memory_order_relaxed);
  return QOR_ERR_NONE;
}

// Second half of construction, after jbox_new. It finishes the pending attribute work, sets up
// inlets and outlets and checks the rectangles before it announces the box, so receivers of
// "newobject" find these in place.
void jbox_ready(t_jbox *x) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  jbox_process_frozen_pendingattrs(x);
  jbox_getattrattributes(x);
  jbox_io(x);
  if (x->b_textfield) object_attr_setchar(x->b_textfield, s.ready, 1);
  object_obex_autostimulate_set((t_object *)x, 1);
  jbox_validaterects(x);
  jbox_notice(x, s.newobject);
  s.g_qor_newest_box->s_thing = (t_object *)x;
}

// Goes from the outside in: the notice is sent while the record is still whole, then the patcher
// lets go of the box, and only then are the owned parts released. Each owned pointer is set to
// null once freed.
void jbox_free(t_jbox *x) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  announce_free(x);
  if (x->b_patcher) jpatcher_unlinkbox((t_jpatcher *)x->b_patcher, (t_object *)x);
  // Cleared only if it still names this box; a newer box may have taken the place since, and must
  // stay.
  if (s.g_qor_newest_box->s_thing == (t_object *)x) s.g_qor_newest_box->s_thing = nullptr;
  if (object_attr_get(x, s.frozen_text)) {
    t_object *frozen = (t_object *)object_attr_getobj(x, s.frozen_text);
    if (frozen) {
      t_atom a;
      atom_setobj(&a, nullptr);
      // The attribute is emptied before the string is freed, so it does not point to a freed
      // object in between.
      object_attr_setvalueof(x, s.frozen_text, 1, &a);
      object_free(frozen);
    }
  }
  if (x->b_textfield) object_free(x->b_textfield);
  x->b_textfield = nullptr;
  if (x->b_binbuf) atombuf_free(x->b_binbuf);
  x->b_binbuf = nullptr;
  if (x->b_annotation) sysmem_freeptr(x->b_annotation);
  x->b_annotation = nullptr;
  if (x->b_hint) sysmem_freeptr(x->b_hint);
  x->b_hint = nullptr;
  // Chains mirrored from another held object are not the box's to free.
  if (x->b_firstin != (t_object *)x) {
    x->b_ob.o_inlet = nullptr;
    x->b_ob.o_outlet = nullptr;
  }
  s_box_count.fetch_sub(1, std::memory_order_relaxed);
  s_box_bytes.fetch_sub(object_class(x)->c_size, std::memory_order_relaxed);
}

// Both counts are read with relaxed order: each value is whole, but the two need not belong to the
// same moment.
t_qor_int jbox_instancecount(void) { return s_box_count.load(std::memory_order_relaxed); }
t_qor_int jbox_bytecount(void) { return s_box_bytes.load(std::memory_order_relaxed); }

t_qor_int jbox_isjbox(t_jbox *) { return 1; }

// ---- Redraw and notices ---------------------------------------------------------

void jbox_notice(t_jbox *x, t_symbol *msg) {
  // A box without a patcher has no one to tell, so the notice is dropped. This lets the setters
  // below run on such a box.
  if (x && x->b_patcher) jpatcher_boxnotify((t_jpatcher *)x->b_patcher, (t_object *)x, msg);
}

static void request_redraw(t_jbox *x, char kind) {
  if (!x) return;
  // The mark is kept even when the patcher has no redraw queue element; in that case no redraw is
  // asked for now.
  x->b_spooled = kind;
  t_jpatcher *p = jbox_patcher(x);
  if (p && p->p_redrawqelem) jpatcher_redrawboxes_set(p);
}

void jbox_redraw(t_jbox *x) { request_redraw(x, 2); }
void jbox_redrawcontents(t_jbox *x) { request_redraw(x, 1); }

t_qor_err jbox_notify(t_jbox *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // Notifications from other objects are ignored here, so a class that watches something else has
  // to handle those itself.
  if (!x || sender != x) return QOR_ERR_NONE;
  const jbox_symbols &s = jbox_sym();
  if (msg == s.attr_modified) {
    t_object *attr = (t_object *)data;
    if (attr) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      // data is the attribute object that changed, and "paint" is an attribute of that attribute.
      // The box redraws only if it exists and its first atom is not 0.
      t_object *paint = object_attr_get(attr, s.paint);
      if (paint && object_attr_getvalueof(attr, s.paint, &ac, &av) == QOR_ERR_NONE && ac && atom_getlong(av))
        jbox_redraw(x);
      // Outside the test above because the value may have been allocated even when it is 0.
      if (av) sysmem_freeptr(av);
    }
  } else if (msg == s.free) {
    announce_free(x);
  }
  return QOR_ERR_NONE;
}

// ---- Text ------------------------------------------------------------------------

void jbox_settext(t_jbox *x, const char *text) {
  if (!x || !x->b_textfield) return;
  object_method(x->b_textfield, jbox_sym().settext, text);
  // Redraw is asked for here only for boxes that use an image buffer.
  if (x->b_useimagebuffer) jbox_redraw(x);
}

void jbox_updatetextfield_safe(t_jbox *x, t_qor_int locked) {
  if (!x || !x->b_binbuf) return;
  t_handle h = sysmem_newhandle(0);
  if (!h) return;
  t_qor_int size = 0;
  t_qor_int lexflags = x->b_newobjtext ? 3 : 0;
  // With locked set, the atoms are turned into text inside the scheduler's s_runcrit region, so
  // that code holding that region cannot change them midway. The region is left before the text
  // field is called.
  if (locked) {
    t_scheduler *sched = scheduler_fromobject((t_object *)x);
    t_critical region = sched ? sched->s_runcrit : nullptr;
    critical_enter(region);
    atombuf_totext_flags(x->b_binbuf, h, &size, lexflags);
    critical_exit(region);
  } else {
    atombuf_totext_flags(x->b_binbuf, h, &size, lexflags);
  }
  // The text field is given a plain C string, so the terminator has to be in place before the
  // handle's characters are passed on.
  sysmem_nullterminatehandle(h);
  jbox_settext(x, *h);
  sysmem_freehandle(h);
}

void jbox_updatetextfield(t_jbox *x) { jbox_updatetextfield_safe(x, 0); }

// ---- Bogus state and field setters ------------------------------------------------

char jbox_get_bogus(t_jbox *x) { return x ? x->b_bogus : 0; }

// The colour is class-wide, kept by the patcher class.
void jbox_get_boguscolor(t_jbox *x, t_jrgba *c) {
  if (!c) return;
  if (x && x->b_patcher) object_attr_getcolor(x->b_patcher, gensym("boguscolor"), c);
  else jpatcher_get_boguscolor(c);
}

void jbox_sethidden(t_jbox *x, t_qor_int v) {
  if (!x) return;
  // Stores 0 or 1 whatever is passed, so 5 becomes 1. The notice goes out even if the value did
  // not change, as in the setters that follow.
  x->b_hidden = v != 0;
  jbox_notice(x, jbox_sym().hidden);
}

void jbox_setopaque(t_jbox *x, t_qor_int v) {
  if (!x) return;
  x->b_opaque = v != 0;
  jbox_notice(x, jbox_sym().opaque);
}

void jbox_setuseimagebuffer(t_jbox *x, t_qor_int v) {
  if (!x) return;
  x->b_useimagebuffer = v != 0;
  jbox_notice(x, jbox_sym().useimagebuffer);
}

void jbox_setcolor(t_jbox *x, const t_jrgba *c) {
  if (!x || !c) return;
  x->b_color = *c;
  jbox_notice(x, jbox_sym().color);
}

void jbox_setignoreclick(t_jbox *x, t_qor_int v) {
  if (!x) return;
  char old = x->b_ignoreclick;
  x->b_ignoreclick = (char)v;
  jbox_notice(x, jbox_sym().ignoreclick);
  // Ignoring clicks disables the "annotation" attribute, and going back to 0 enables it again.
  // From 0 to 0 the call is skipped, which leaves alone a state set elsewhere.
  if (v || old) object_attr_setdisabled((t_object *)x, jbox_sym().annotation, v);
}

void jbox_hide_caption(t_jbox *x) { jbox_notice(x, jbox_sym().hidecaption); }
void jbox_show_caption(t_jbox *x) { jbox_notice(x, jbox_sym().showcaption); }

char *jbox_copytext(const char *text) {
  // Empty text is stored as null, which matches the record's "owned text, or null" fields.
  // Otherwise the caller owns the copy and releases it with sysmem_freeptr; "abc" takes 4 bytes
  // with its terminator.
  if (!text || !*text) return nullptr;
  size_t n = strlen(text);
  char *copy = (char *)sysmem_newptr((t_qor_size)(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

t_qor_err jbox_layout(t_jbox *x, double *width, double *height, t_qor_int *lines, double *minwidth,
                      double *minheight) {
  if (!x || !x->b_textfield) return QOR_ERR_GENERIC;
  // The last three results go through locals, so callers may pass null for lines, minwidth and
  // minheight. width and height are handed straight to the text field.
  t_qor_int l = 0;
  double mw = 0, mh = 0;
  object_method(x->b_textfield, jbox_sym().getlayoutinfo, (void *)(intptr_t)1, width, height, &l, &mw, &mh);
  if (lines) *lines = l;
  if (minwidth) *minwidth = mw;
  if (minheight) *minheight = mh;
  return QOR_ERR_NONE;
}
