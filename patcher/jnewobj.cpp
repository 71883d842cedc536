// The object box: construction from the box dictionary, the object made
// from the text, interface classes typed into the box, and its messages.
#include "patcher/jnewobj.h"
#include "core/objects/dispatch.h"

#include <stddef.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/lexer.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/patcher_hooks.h"
#include "patcher/jbogus.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"
#include "patcher/jnewobj_autocomplete.h"
#include "patcher/jnewobj_private.h"
#include "patcher/jpatcher.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"

namespace {

// Turns a box dictionary into a box with a held object. jnewobj_new drives it: make_object leaves
// its result in the global g_qor_newest, attach makes that the box's b_firstin, and the saved
// attributes are then applied to it before jbox_ready. Evaluated text reaches the dictionary and
// the box through the s_thing of two shared symbols, so the order in which these are set matters.
// The message handlers mostly pass their call on to the held object, and jnewobj_free takes the
// links apart before it frees that object. jnewobj_initclass has to run first, because the
// constructor returns null without the class.
t_class *s_jnewobj_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

// Binds a symbol's thing for one scope and restores what it held.
struct thing_binding {
  t_symbol *s;
  t_object *saved;
  // The members are initialised in the order they are declared, so saved reads the old s_thing
  // before the body overwrites it. Nested bindings of one symbol therefore unwind correctly, the
  // innermost first.
  thing_binding(t_symbol *sym, t_object *value) : s(sym), saved(sym->s_thing) { s->s_thing = value; }
  ~thing_binding() { s->s_thing = saved; }
};

// The text of "save" (or "save2") evaluated as messages naming their
// receivers, with the patcher's arguments in place of "$1".."$9".
void eval_saved(t_object *patcher, t_dictionary *d, t_symbol *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A missing or empty entry is no error and does nothing, which is why jnewobj_new can call this
  // for "save2" without asking whether the entry exists.
  if (dictionary_getatoms(d, key, &ac, &av) || ac <= 0) return;
  t_atombuf *ab = atombuf_new(ac, av);
  if (!ab) return;
  t_qor_int pac = 0;
  t_atom *pav = jbox_patcher_arguments(patcher, &pac);
  atombuf_replaceargs(ab, pac, pav, '$', 0);
  if (pav) sysmem_freeptr(pav);
  {
    // The evaluated text can reach the box dictionary through this symbol. The inner scope ends
    // the binding before the atombuf is freed.
    thing_binding bind(jnewobj_sym().poundD, (t_object *)d);
    atombuf_eval(ab, 0, nullptr, nullptr);
  }
  atombuf_free(ab);
}

// A subpatcher from the box's "patcher" dictionary, or a new one that opens
// visible and unlocked. It takes the enclosing patcher's arguments, so that
// "#0".."#9" inside it are those of the enclosing abstraction.
t_object *make_subpatcher(t_object *patcher, t_dictionary *d) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_object *pd = nullptr;
  t_dictionary *made = nullptr;
  // Either the box's own dictionary is borrowed, or one is made here. Only the made one is freed
  // at the end; pd points at whichever is in use.
  if (dictionary_getdictionary(d, s.patcher, &pd) || !pd) {
    made = dictionary_fromtext("@visible 1 @locked 0");
    pd = (t_object *)made;
  }
  if (!pd) return nullptr;
  t_dictionary *sub = (t_dictionary *)pd;
  t_qor_int ac = 0;
  t_atom *av = jbox_patcher_arguments(patcher, &ac);
  if (av) {
    // An entry already there is deleted first, so the enclosing patcher's arguments replace it.
    // With no arguments to hand down, the existing entry stays for the construction.
    dictionary_deleteentry(sub, s.arguments);
    dictionary_appendatoms(sub, s.arguments, ac, av);
    sysmem_freeptr(av);
  }
  dictionary_deleteentry(sub, s.vol);
  dictionary_appendlong(sub, s.vol, 0);
  t_atom a;
  atom_setobj(&a, pd);
  t_object *result = (t_object *)object_new_typed(s.nobox, s.jpatcher, 1, &a);
  // The arguments were needed for construction only. Taking them out again keeps them from staying
  // behind in a dictionary borrowed from the box; the "vol" entry of 0 does stay.
  dictionary_deleteentry(sub, s.arguments);
  if (made) object_free(made);
  return result;
}

// The text as one message to the class factory (the built-in object table
// for patchers in the "box" namespace).
void eval_text(t_jnewobj *x, t_dictionary *d, t_object *factory) {
  const t_atombuf *ab = x->j_box.b_binbuf;
  // The first atom becomes the message name, so it has to be a symbol. A text such as "5 6" sends
  // nothing and leaves g_qor_newest as it was.
  if (!factory || !ab || ab->a_argc <= 0 || ab->a_argv[0].a_type != A_SYM) return;
  // For the text "foo 1 2" a_argc is 3, so n is 2 and the copy holds 1 and 2. The receiver works
  // on the copy and cannot change the atoms of the box text.
  t_qor_int n = ab->a_argc - 1;
  t_atom *args = n > 0 ? (t_atom *)sysmem_newptr((t_qor_int)sizeof(t_atom) * n) : nullptr;
  if (n > 0 && !args) return;
  if (n > 0) memcpy(args, ab->a_argv + 1, sizeof(t_atom) * (size_t)n);
  {
    thing_binding bind(jnewobj_sym().poundD, (t_object *)d);
    g_jnewobj_fresh_poundb = 1;
    typedmess(factory, ab->a_argv[0].a_w.w_sym, n, args);
    g_jnewobj_fresh_poundb = 0;
  }
  if (args) sysmem_freeptr(args);
}

// The box text read as messages, commas kept in words (expr and if take
// them): a semicolon before its last atom starts a second message, which one
// box cannot hold.
bool text_holds_messages(t_dictionary *d) {
  const char *text = nullptr;
  // A dictionary without text counts as a single message, so it is not refused here.
  if (dictionary_getstring(d, jnewobj_sym().text, &text) != QOR_ERR_NONE || !text) return false;
  t_atombuf *ab = nullptr;
  atombuf_text_flags(&ab, &text, (t_qor_int)strlen(text), READATOM_COMMA_PLAIN);
  const bool separated = ab && (atombuf_misc(ab) & 2);
  atombuf_free(ab);
  return separated;
}

// Makes the held object from the text (into g_qor_newest). False when no
// placeholder may stand in for a missing object.
bool make_object(t_jnewobj *x, t_dictionary *d, t_qor_int donewobj, t_qor_int noeval, t_symbol *ns,
                 t_object *factory) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_jbox *b = &x->j_box;
  t_symbol *first = jnewobj_firstword(b);
  // The order of the cases decides: a subpatcher word comes first, then saved text, then an object
  // already made, and the typed text last. In a namespace other than "box" the words "p" and
  // "patcher" get no special treatment and go on to the later cases.
  if (!donewobj && jnewobj_issubpatcherword(first) && ns == s.box) {
    g_qor_newest = make_subpatcher(b->b_patcher, d);
    return true;
  }
  if (dictionary_hasentry(d, s.save)) {
    eval_saved(b->b_patcher, d, s.save);
    return true;
  }
  // The object already exists: jnewobj_new leaves g_qor_newest alone when "donewobj" is set, so it
  // still holds the object to attach.
  if (donewobj) return true;
  // Object-box text is read with commas and semicolons as ordinary
  // characters: atoms that came as separators, and a text that reads as
  // more than one message, are refused.
  if ((b->b_binbuf && (atombuf_misc(b->b_binbuf) & 2)) || text_holds_messages(d)) {
    // Returning true with nothing made lets the caller put a placeholder in the box, so the
    // refused text stays there to be edited.
    object_error(x, "%s", str_tr("object box has comma or semicolon"));
    return true;
  }
  // With evaluation switched off or no text, the box stays without a held object and gets no
  // placeholder either.
  if (noeval || !b->b_binbuf || b->b_binbuf->a_argc <= 0) return false;
  eval_text(x, d, factory);
  return true;
}

// The factory is asked first. If there is none, or it leaves g_qor_newest null, the placeholder is
// made directly in the "box" namespace. b_bogus is set only when one exists; jnewobj_postname and
// jnewobj_getdrawparams go by it.
void make_placeholder(t_jnewobj *x, t_object *factory) {
  const jnewobj_symbols &s = jnewobj_sym();
  g_jnewobj_fresh_poundb = 1;
  if (factory) typedmess(factory, s.jbogus, 0, nullptr);
  if (!g_qor_newest) g_qor_newest = (t_object *)object_new(s.box, s.jbogus);
  g_jnewobj_fresh_poundb = 0;
  if (g_qor_newest) x->j_box.b_bogus = 1;
}

// Gives a subpatcher its holding box: the patcher knows the box, and its
// inlet and outlet boxes give the box its inlets and outlets.
void imbed_subpatcher(t_jnewobj *x, t_jpatcher *p) {
  const jnewobj_symbols &s = jnewobj_sym();
  // The patcher's link back to this box is set before its boxes are told. jnewobj_free clears it
  // again before it frees the patcher.
  p->p_box = (t_object *)x;
  x->j_box.b_drawfirstin = 0;
  jbox_io(&x->j_box);
  t_qor_int n = p->p_boxes ? linklist_getsize(p->p_boxes) : 0;
  // The list is walked from its last index down to 0, and only boxes that answer "imbed" are
  // called. Without a list n is 0, so i starts at -1 and the loop does not run.
  for (t_qor_int i = n - 1; i >= 0; i--) {
    t_object *box = (t_object *)linklist_getindex(p->p_boxes, i);
    if (box && zgetfn(box, s.imbed)) object_method(box, s.imbed, x);
  }
}

// Makes obj the held object and links it back to the box. A subpatcher is imbedded last, when the
// box already has it as its inlet object.
void attach(t_jnewobj *x, t_object *obj) {
  const jnewobj_symbols &s = jnewobj_sym();
  jbox_setinlet(&x->j_box, obj);
  t_object *held_box = nullptr;
  object_obex_lookup(obj, s.poundB, &held_box);
  // An object that already names this box keeps its entries. Otherwise the box is stored, and the
  // enclosing patcher is added only if the object has none recorded, so an existing patcher entry
  // is not overwritten.
  if (held_box != (t_object *)x) {
    object_obex_store(obj, s.poundB, (t_object *)x);
    t_object *p = nullptr;
    if ((object_obex_lookup(obj, s.poundP, &p) || !p) && x->j_box.b_patcher)
      object_obex_store(obj, s.poundP, x->j_box.b_patcher);
  }
  if (ispatcher(obj)) imbed_subpatcher(x, (t_jpatcher *)obj);
}

// Each entry of the dictionary under key set as an attribute of target.
void set_attributes(t_dictionary *d, t_symbol *key, t_object *target, bool freeze) {
  t_object *sub = nullptr;
  if (dictionary_getdictionary(d, key, &sub) || !sub) return;
  t_dictionary *sd = (t_dictionary *)sub;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(sd, &n, &keys)) return;
  for (t_qor_int i = 0; i < n; i++) {
    dictionary_getattribute(sd, keys[i], keys[i], target);
    // The value is set before the freeze, so the attribute is frozen with the saved value already
    // in place.
    if (freeze) object_attr_freeze(target, keys[i], 1);
  }
  dictionary_freekeys(sd, n, keys);
}

// Reads two levels: the outer keys name attributes of target, and each inner dictionary holds
// attributes of that attribute. An outer "color" holding an inner "label" sets the label of
// target's color. An outer entry that is no dictionary, or names an attribute the target lacks, is
// skipped and the rest are still applied.
void set_attribute_attributes(t_dictionary *d, t_symbol *key, t_object *target) {
  t_object *sub = nullptr;
  if (dictionary_getdictionary(d, key, &sub) || !sub) return;
  t_dictionary *sd = (t_dictionary *)sub;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(sd, &n, &keys)) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *inner = nullptr;
    if (dictionary_getdictionary(sd, keys[i], &inner) || !inner || !object_attr_get(target, keys[i])) continue;
    t_dictionary *id = (t_dictionary *)inner;
    t_qor_int m = 0;
    t_symbol **names = nullptr;
    if (dictionary_getkeys_ordered(id, &m, &names)) continue;
    for (t_qor_int k = 0; k < m; k++) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      if (!dictionary_getatoms(id, names[k], &ac, &av))
        object_attr_attr_setvalueof(target, keys[i], names[k], ac, av);
    }
    dictionary_freekeys(id, m, names);
  }
  dictionary_freekeys(sd, n, keys);
}

void setup_textfield(t_jnewobj *x) {
  t_object *tf = x->j_box.b_textfield;
  if (!tf) return;
  // The attribute is looked up first, so a text field without it is left alone.
  if (object_attr_get(tf, jnewobj_sym().editwhenunlocked)) object_attr_setchar(tf, jnewobj_sym().editwhenunlocked, 1);
  textfield_set_autofixwidth(tf, 1);
  textfield_set_editonclick(tf, 0);
  // While g_qor_newobj_return_enters is nonzero the field does not want the return key, so return
  // is not taken as typed text.
  textfield_set_wantsreturn(tf, g_qor_newobj_return_enters ? 0 : 1);
}

// ---- Messages ------------------------------------------------------------------

void jnewobj_mousedoubleclick(t_jnewobj *x, t_object *, t_pt pt, t_qor_int modifiers) {
  t_object *held = x->j_box.b_firstin;
  // b_firstin can be the box itself. Passing the message on would then call this handler again
  // without end, so that case stops here, as in the other forwarding handlers.
  if (!held || held == (t_object *)x) return;
  // "dblclick" wins when the object answers both, and is called with the object alone. The
  // fallback also gets the point and the modifiers, with null as its second argument.
  if (method m = zgetfn(held, jnewobj_sym().dblclick)) {
    dispatch_call<void, t_object *>(m, held);
  } else if (method m2 = zgetfn(held, jnewobj_sym().mousedoubleclick)) {
    dispatch_call<void, t_object *, t_object *, t_pt, t_qor_int>(m2, held, nullptr, pt, modifiers);
  }
}

void jnewobj_objectspecific_enumerate(t_jnewobj *x, void *a, void *b) {
  t_object *held = x->j_box.b_firstin;
  if (held && held != (t_object *)x) object_method(held, gensym("objectspecific_enumerate"), a, b);
}

void jnewobj_objectspecific_itemchosen(t_jnewobj *x, void *a) {
  t_object *held = x->j_box.b_firstin;
  if (held && held != (t_object *)x) object_method(held, gensym("objectspecific_itemchosen"), a);
}

// Sends the held object the selector with the dragged item's text as one
// symbol.
void jnewobj_drag_newobj_message(t_jnewobj *x, t_object *drag, t_qor_int index, void *, t_symbol *selector) {
  t_object *held = x->j_box.b_firstin;
  if (!held || held == (t_object *)x || !selector) return;
  const char *text = jdrag_getitemstring(drag, index, 0, 0);
  // An item without text sends nothing. A text with blanks, such as "a b", still arrives as one
  // argument, because it is made into one symbol and not parsed.
  if (!text) return;
  t_atom a;
  atom_setsym(&a, gensym(text));
  typedmess(held, selector, 1, &a);
}

// The attributes the object box adds to or changes in the box attributes,
// in the order they are registered.
void declare_attributes(t_class *c) {
  t_symbol *sym = gensym("symbol"), *lng = gensym("long"), *f64 = gensym("float64");
  // The translated text is passed as a ready atom. Parsing a string such as "Border Color" would
  // split it at the blank into two values.
  auto words = [&](const char *attr, const char *key, const char *text) {  // one symbol, translated
    t_atom a;
    atom_setsym(&a, gensym(str_tr(text)));
    class_attr_addattr_atoms(c, attr, key, sym, 0, 1, &a);
  };
  class_attr_addattr_parse(c, "patching_rect", "default", f64, 0, "0. 0. 100. 0.");
  class_attr_addattr_parse(c, "color", "defaultname", f64, 0, ".8 .84 .71 1.");
  words("color", "label", "Border Color");
  class_attr_addattr_parse(c, "color", "msgattrname", sym, 0, "bordercolor");
  patcherhook_parameter_register_default_color(c, gensym("color"), gensym("control_bg"));
  // bordercolor: the colour under another name, for messages.
  t_object *color = class_attr_get(c, gensym("color"));
  // Uses the same field, b_color, as "color", so setting either name changes both. Its flags are
  // copied from "color" when that attribute is found.
  t_object *border = attr_offset_array_new("bordercolor", f64, 4, color ? attr_getflags(color) : 0, nullptr,
                                           QOR_METHOD(jbox_attr_set_color), 0, offsetof(t_jbox, b_color));
  // The attribute has to be in the class before the calls below, which find it by name.
  class_addattr(c, border);
  class_attr_addattr_parse(c, "bordercolor", "alias", sym, 0, "color");
  // The value is already saved as "color", so it is not stored a second time under the alias.
  class_attr_addattr_parse(c, "bordercolor", "save", lng, 0, "0");
  class_attr_addattr_parse(c, "bordercolor", "nodefaultname", lng, 0, "1");
  class_attr_addattr_parse(c, "bordercolor", "invisible", lng, 0, "1");
  class_attr_addattr_parse(c, "textcolor", "defaultname", f64, 0, "0. 0. 0. 1.");
  patcherhook_parameter_register_default_color(c, gensym("textcolor"), gensym("control_fg"));
  // Has no accessors of its own: values go straight to j_bgcolor at the given offset, from which
  // jnewobj_getdrawparams takes the fill colour.
  class_addattr(c, attr_offset_array_new("bgcolor", f64, 4, 0, nullptr, nullptr, 0, offsetof(t_jnewobj, j_bgcolor)));
  class_attr_addattr_parse(c, "bgcolor", "defaultname", f64, 0, "1. 1. 1. 1.");
  class_attr_addattr_parse(c, "bgcolor", "save", lng, 0, "1");
  class_attr_addattr_parse(c, "bgcolor", "paint", lng, 0, "1");
  class_attr_addattr_parse(c, "bgcolor", "style", sym, 0, "rgba");
  words("bgcolor", "label", "Background Color");
  words("bgcolor", "category", "Color");
  patcherhook_parameter_register_default_color(c, gensym("bgcolor"), gensym("control_text_bg"));
}

// Registered for "paint", "setimage" and "preset", so that these messages are accepted and have no
// effect.
void jnewobj_nothing(t_jnewobj *) {}
void *jnewobj_getimage(t_jnewobj *) { return nullptr; }

}  // namespace

// Read by setup_textfield while a box is built, so a change affects the boxes made after it.
char g_qor_newobj_return_enters = 1;

// Null for a null box, no text, an empty text or one that begins with a number: "p sub" gives the
// symbol p, "5 6" gives null.
t_symbol *jnewobj_firstword(t_jbox *b) {
  const t_atombuf *ab = b ? b->b_binbuf : nullptr;
  return ab && ab->a_argc > 0 && ab->a_argv[0].a_type == A_SYM ? ab->a_argv[0].a_w.w_sym : nullptr;
}

// Symbols are unique, so comparing pointers is enough. Null gives false, and the result of
// jnewobj_firstword can be passed in unchecked.
bool jnewobj_issubpatcherword(t_symbol *s) {
  return s && (s == jnewobj_sym().p || s == jnewobj_sym().patcher);
}

t_class *jnewobj_class(void) { return s_jnewobj_class; }

t_jnewobj *jnewobj_new(t_symbol *, long argc, t_atom *argv) {
  const jnewobj_symbols &s = jnewobj_sym();
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d || !s_jnewobj_class) return nullptr;
  t_qor_int donewobj = 0, noeval = 0;
  dictionary_getlong(d, s.donewobj, &donewobj);
  t_object *factory = s.poundN->s_thing;
  t_jnewobj *x = (t_jnewobj *)object_alloc(s_jnewobj_class);
  if (!x) return nullptr;
  // Set before the box is initialised and before any text is evaluated, so code run during
  // construction can find the box it is being made for.
  s.poundB->s_thing = (t_object *)x;
  jbox_new(&x->j_box, QOR_BOX_TEXTFIELD | QOR_BOX_TEXTATOMS | QOR_BOX_PORTSLOCKED | QOR_BOX_FILLBODY | 0x40000, argc, argv);
  // The default white has to come before attr_dictionary_process below, which can replace it with
  // a value from the dictionary.
  x->j_bgcolor = {1, 1, 1, 1};
  dictionary_getlong(d, s.noeval, &noeval);
  // Clears what an earlier construction may have left, so that a non-null value after make_object
  // means this text made it. With "donewobj" the value is the object to hold and has to survive.
  if (!donewobj) g_qor_newest = nullptr;

  t_symbol *ns = s.box;
  // Outside a load the text is first tried as an interface class, without evaluating it. During a
  // load that step is skipped, and a change to another box can only come from the loop below.
  if (g_jpatcher_loaddepth == 0)
    if (t_object *other = jnewobj_interfacesubstitute(x, d, &ns)) return (t_jnewobj *)other;

  // An interface object made from the text gives way to a box of its class;
  // a second one in a row is not evaluated again.
  for (int round = 0; round < 2; round++) {
    bool placeholder = make_object(x, d, donewobj, noeval, ns, factory);
    if (!g_qor_newest && placeholder) make_placeholder(x, factory);
    t_object *newest = g_qor_newest;
    if (!newest) break;
    // A patcher is exempt, since it may be held even if its class counts as an interface class.
    if (class_is_ui(object_class(newest)) && !ispatcher(newest)) {
      object_free(newest);
      g_qor_newest = nullptr;
      if (t_object *other = jnewobj_interfacesubstitute(x, d, &ns)) return (t_jnewobj *)other;
      // If no box could take over in round 0, the text is evaluated once more. A second interface
      // object in round 1 is freed too, and if the substitution fails again the placeholder takes
      // its place. With "donewobj" round 1 makes nothing, so the placeholder comes from the check
      // above.
      if (round == 0) continue;
      make_placeholder(x, factory);
      newest = g_qor_newest;
      if (!newest) break;
    }
    attach(x, newest);
    // The box owns the object now. Clearing the global keeps a later construction from taking it
    // for its own.
    g_qor_newest = nullptr;
    break;
  }

  eval_saved(x->j_box.b_patcher, d, s.save2);
  // Without a held object the saved attributes go to the box itself.
  t_object *target = x->j_box.b_firstin ? x->j_box.b_firstin : (t_object *)x;
  set_attributes(d, s.saved_object_attributes, target, false);
  set_attributes(d, s.frozen_object_attributes, target, true);
  set_attribute_attributes(d, s.saved_attribute_attributes, target);
  setup_textfield(x);
  t_object *held = x->j_box.b_firstin;
  t_symbol *first = jnewobj_firstword(&x->j_box);
  // Sends the rest of the text to the subpatcher: for "p sub" it gets the message p with the
  // argument sub. A non-null first word means that b_binbuf holds at least one atom, so the count
  // below cannot be negative.
  if (held && ispatcher(held) && jnewobj_issubpatcherword(first) && zgetfn(held, first)) {
    const t_atombuf *ab = x->j_box.b_binbuf;
    typedmess(held, first, ab->a_argc - 1, (t_atom *)ab->a_argv + 1);
  }
  // The box's own attributes are applied once the held object is in place, and jbox_ready comes
  // last, when the box is complete.
  attr_dictionary_process(x, d);
  jbox_ready(&x->j_box);
  return x;
}

void jnewobj_free(t_jnewobj *x) {
  if (!x) return;
  t_jbox *b = &x->j_box;
  if (t_object *held = b->b_firstin) {
    // Cords go before the inlets they are attached to.
    jbox_unpluglines(b);
    // The patcher must not point back at a box that is going away while it is itself being freed.
    if (ispatcher(held)) ((t_jpatcher *)held)->p_box = nullptr;
    // The box lets go of the held object and of the inlet and outlet pointers before that object
    // is freed, so jbox_free finds no pointer to freed memory in them.
    b->b_firstin = nullptr;
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    object_free(held);
  }
  jbox_free(b);
}

// For a placeholder this is the word the user typed, so "foo 1" is listed as foo and not under the
// placeholder's class. Otherwise it is the class name of the held object, or of the box when it
// holds none. The name slot may be null.
t_symbol *jnewobj_postname(t_jnewobj *x, t_symbol **name) {
  t_symbol *result;
  if (x->j_box.b_bogus) {
    t_symbol *first = jnewobj_firstword(&x->j_box);
    result = first ? first : gensym("");
  } else {
    result = object_classname(x->j_box.b_firstin ? x->j_box.b_firstin : (t_object *)x);
  }
  if (name) *name = result;
  return result;
}

void jnewobj_getdrawparams(t_jnewobj *x, t_object *, t_jboxdrawparams *params) {
  if (!x || !params) return;
  params->d_inletheight = 3;
  params->d_inletvoffset = 0;
  params->d_outletheight = 3;
  params->d_outletvoffset = 0;
  params->d_cornersize = 10;
  params->d_borderthickness = 3;
  // b_color is written by both "color" and "bordercolor". The fill comes from j_bgcolor, except
  // for a placeholder, which gets the bogus colour.
  params->d_bordercolor = x->j_box.b_color;
  if (x->j_box.b_bogus)
    jbox_get_boguscolor(&x->j_box, &params->d_boxfillcolor);
  else
    params->d_boxfillcolor = x->j_bgcolor;
}

void jnewobj_color(t_jnewobj *x, t_qor_int index) {
  t_jrgba c;
  jbox_palettecolor(index, &c);
  jbox_set_color((t_object *)x, &c);
}

void jnewobj_initclass(void) {
  // A second call returns here, so the class is registered once.
  if (s_jnewobj_class) return;
  // make_placeholder creates objects of this class, so it is set up before any object box can
  // exist.
  jbogus_initclass();
  t_class *c = class_new("newobj", M(jnewobj_new), M(jnewobj_free), sizeof(t_jnewobj), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, QOR_BOX_TEXTFIELD | QOR_BOX_COLORATTR | QOR_BOX_FIXWIDTH);
  // The end of an edit and "pupdate" share one handler.
  class_addmethod(c, M(jnewobj_enter), "enter", A_CANT, 0);
  class_addmethod(c, M(jnewobj_enter), "pupdate", A_CANT, 0);
  class_addmethod(c, M(jnewobj_jsave), "jsave", A_CANT, 0);
  class_addmethod(c, M(jnewobj_getdrawparams), "getdrawparams", A_CANT, 0);
  class_addmethod(c, M(jnewobj_color), "color", A_INT, 0);
  class_addmethod(c, M(jnewobj_mousedoubleclick), "mousedoubleclick", A_CANT, 0);
  class_addmethod(c, M(jnewobj_postname), "postname", A_CANT, 0);
  class_addmethod(c, M(jnewobj_objectspecific_enumerate), "objectspecific_enumerate", A_CANT, 0);
  class_addmethod(c, M(jnewobj_objectspecific_itemchosen), "objectspecific_itemchosen", A_CANT, 0);
  class_addmethod(c, M(jbox_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(jnewobj_nothing), "paint", A_CANT, 0);
  class_addmethod(c, M(jnewobj_nothing), "setimage", A_CANT, 0);
  class_addmethod(c, M(jnewobj_nothing), "preset", 0);
  class_addmethod(c, M(jnewobj_getimage), "getimage", A_CANT, 0);
  class_addmethod(c, M(jnewobj_drag_newobj_message), "drag_newobj_message", A_CANT, 0);
  jnewobj_autocomplete_addmethods(c);
  declare_attributes(c);
  class_register(gensym("box"), c);
  class_alias(c, gensym("newex"));
  // Set last, so jnewobj_new refuses to run until the methods and attributes are in place.
  s_jnewobj_class = c;
}
