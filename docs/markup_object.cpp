// The "markup" box: its text attribute laid out into a MarkupComponent in the
// most recent view, links turned into messages to a listener, to a named
// receiver or out of its outlet.
#include <stddef.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "docs/box_attrs.h"
#include "docs/markup.h"
#include "docs/markup_layout.h"
#include "graphics/jgraphics_color.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"

namespace {

struct t_markup {
  // Must stay first: the box is handled as a jbox and as a plain object through the same address.
  t_jbox box;
  // The SafePointer turns null when its component is deleted, so a closed view leaves no dangling
  // pointer. It is allocated apart because object_alloc runs no constructors.
  juce::Component::SafePointer<MarkupComponent> *component;
  void *outlet;
  t_qor_int border;
  char *text;
  t_jrgba textcolor, linkcolor, bgcolor;
  // Borrowed: markup_free does not free it.
  t_object *listener;
  t_symbol *listenermessage;
  t_qor_int justification;
  char linkunderline, linkbold, preservehref;
  t_hashtab *elements;
};

t_class *s_markup = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

MarkupComponent *component(t_markup *x) { return x->component ? x->component->getComponent() : nullptr; }

juce::Justification justification_of(t_qor_int j) {
  return j == 1 ? juce::Justification::centred : j == 2 ? juce::Justification::right : juce::Justification::left;
}

// Makes a layout object for one pass and frees it afterwards. Without a component or a text it
// does nothing, which lets setters call it at any time; markup_newpatcherview lays the text out
// once a view exists.
void markup_layout(t_markup *x) {
  MarkupComponent *c = component(x);
  if (!c || !x->text) return;
  auto *layout = (t_object *)object_new(gensym("nobox"), gensym("layout"));
  if (!layout) return;
  // Comes first, because the background and the justification are passed straight on to the
  // component.
  object_method(layout, gensym("setcomponent"), c);
  object_method(layout, gensym("setbgcolor"), &x->bgcolor);
  object_method(layout, gensym("setjustification"), (void *)(intptr_t)x->justification);
  t_symbol *font = jbox_get_fontname(&x->box.b_ob);
  object_method(layout, gensym("setinitialfont"), font ? font : gensym("Arial"),
                (void *)(intptr_t)(t_qor_int)jbox_get_fontsize(&x->box.b_ob), &x->textcolor);
  object_method(layout, gensym("setlinkstyle"), (void *)(intptr_t)x->linkbold, (void *)(intptr_t)x->linkunderline,
                &x->linkcolor);
  object_method(layout, gensym("initparsing"), x->text, x->elements);
  // On failure, the line and message must be read before object_free, since they come from the
  // layout's parser.
  if (object_method(layout, gensym("parse")))
    jbox_redraw(&x->box);
  else
    object_error(&x->box.b_ob, "parsing error at line %d: %s", (int)layout_geterrorline((t_layout *)layout),
                 layout_geterrorstring((t_layout *)layout));
  object_free(layout);
}

void replace_text(t_markup *x, const char *text) {
  // The copy is made before the old block is freed, so text may point into x->text, and a failed
  // allocation leaves the old text in place.
  char *copy = sysmem_newptr((t_qor_int)strlen(text) + 1);
  if (!copy) return;
  strcpy(copy, text);
  if (x->text) sysmem_freeptr(x->text);
  x->text = copy;
}

// The atoms as one text (a new block), or null when they give none.
char *atoms_text(t_qor_int ac, t_atom *av, t_qor_int flags) {
  t_qor_int size = 0;
  char *text = nullptr;
  if (ac <= 0 || atom_gettext(ac, av, &size, &text, flags) != QOR_ERR_NONE) return nullptr;
  // An empty result is freed and reported as null, so callers need just one test.
  if (text && !*text) {
    sysmem_freeptr(text);
    return nullptr;
  }
  return text;
}

// ---- Messages -------------------------------------------------------------------------

// Painted attributes lay the text out again; "text" and "border" did in their setters.
t_qor_err markup_notify(t_markup *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // For "attr_modified" data is the changed attribute; other messages leave name null and go
  // straight to jbox_notify.
  t_symbol *name = msg == gensym("attr_modified") && data ? attr_getname((t_object *)data) : nullptr;
  if (name && name != gensym("text") && name != gensym("border") &&
      object_attr_attr_getlong(&x->box.b_ob, name, gensym("paint")))
    markup_layout(x);
  return jbox_notify(&x->box, s, msg, sender, data);
}

// Stands in for view messages that need no work: the SafePointer notices by itself when a
// component goes away.
void markup_nothing(t_markup *, t_object *) {}

void markup_newpatcherview(t_markup *x, t_object *view) {
  auto *c = new MarkupComponent(&x->box.b_ob, true);
  c->setVisible(true);
  // The border may have been set while there was no component to take it.
  c->setBorderSize((int)x->border);
  *x->component = c;
  // Hands the component to the view; the box keeps just the SafePointer and does not delete it.
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
  if (x->text) markup_layout(x);
}

// Receives the action text from MarkupComponent's linkClicked. By default "open foo 3" is parsed
// into three atoms; with preservehref it stays one piece, and the outlet sends a message named
// "open foo 3" without arguments.
void markup_action(t_markup *x, const char *action) {
  const char *text = action ? action : "";
  t_object *listener = x->listener;
  t_symbol *selector = x->listenermessage ? x->listenermessage : gensym("");
  if (x->preservehref) {
    if (listener)
      object_method(listener, selector, (void *)text);
    else
      outlet_anything(x->outlet, gensym(text), 0, nullptr);
    return;
  }
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The parsed atoms are a block owned here, freed on both ways out below.
  atom_setparse(&ac, &av, text);
  if (ac <= 0) {
    if (av) sysmem_freeptr(av);
    return;
  }
  if (listener) {
    // A listener (a tool window) gets ";" links as atoms too: the document's
    // text names no receiver of its own.
    object_method(listener, selector, (void *)(intptr_t)ac, av);
  } else if (atom_gettype(av) == A_SEMI) {
    // The form is semicolon, receiver, message, arguments: "; foo set 5" makes four atoms and
    // sends "set" to foo with 4 - 3 = 1 argument. Fewer than three atoms, a name bound to nothing
    // or a message that is no symbol sends nothing.
    t_symbol *name = ac >= 3 ? atom_getsym(av + 1) : nullptr;
    if (name && name->s_thing && atom_gettype(av + 2) == A_SYM)
      object_method_typed(name->s_thing, atom_getsym(av + 2), ac - 3, av + 3, nullptr);
  } else {
    outlet_atoms(x->outlet, ac, av);
  }
  sysmem_freeptr(av);
}

// Lends the box's own text, not a copy, so the pointer holds until the next replace_text. Without
// a text it points to an empty one, never to null.
void markup_getattrtext(t_markup *x, t_symbol *name, t_atom *, t_qor_int *length, char **text) {
  if (name != gensym("text")) return;
  static char empty[1] = "";
  char *t = x->text ? x->text : empty;
  if (text) *text = t;
  if (length) *length = (t_qor_int)strlen(t);
}

void markup_prepend2(t_markup *x, const char *text) {
  std::string t = text ? text : "";
  // "Hello" put before "world" gives "Hello world"; without an earlier text no space is added.
  if (x->text) t += std::string(" ") + x->text;
  replace_text(x, t.c_str());
  markup_layout(x);
}

void markup_prepend(t_markup *x, t_symbol *, long ac, t_atom *av) {
  char *text = atoms_text(ac, av, ATOMTEXT_SYM_RAW);
  if (!text) return;
  markup_prepend2(x, text);
  sysmem_freeptr(text);
}

void markup_append(t_markup *x, t_symbol *, long ac, t_atom *av) {
  char *text = atoms_text(ac, av, ATOMTEXT_SYM_RAW);
  if (!text) return;
  // The space is added even when there is no text yet, so the first append of foo gives " foo".
  const std::string t = std::string(x->text ? x->text : "") + " " + text;
  sysmem_freeptr(text);
  replace_text(x, t.c_str());
  markup_layout(x);
}

void markup_set(t_markup *x, t_symbol *, long ac, t_atom *av) {
  char *text = atoms_text(ac, av, 0);
  // Null from atoms_text becomes the empty text here, so "set" without arguments clears the box.
  replace_text(x, text ? text : "");
  if (text) sysmem_freeptr(text);
  markup_layout(x);
}

// Writes into the hypertext directly and leaves x->text alone, so the next layout replaces these
// words.
void markup_test(t_markup *x) {
  MarkupComponent *c = component(x);
  if (!c) return;
  HypertextComponent *h = c->getLayout();
  h->clear();
  h->appendText("foo", juce::Font("Arial", 13, juce::Font::plain), juce::Colours::black);
  h->appendText("bar", juce::Font("Arial", 13, juce::Font::bold), juce::Colours::black);
  h->appendText("bas", juce::Font("Arial", 13, juce::Font::plain), juce::Colours::black);
  jbox_redraw(&x->box);
}

const char *markup_escapedtext(t_markup *, const char *text) {
  // The result lives in this static string and is overwritten by the next call, from whichever
  // box.
  static std::string escaped;
  escaped = text ? text : "";
  // The ampersand goes first, or those of the other replacements would be escaped again; for the
  // same reason the search resumes behind the inserted text. "a<b&c" becomes "a&#0060;b&#0038;c".
  for (auto [from, to] : {std::pair{'&', "&#0038;"}, {'<', "&#0060;"}, {'>', "&#0062;"}})
    for (size_t at = escaped.find(from); at != std::string::npos; at = escaped.find(from, at + strlen(to)))
      escaped.replace(at, 1, to);
  return escaped.c_str();
}

// The arguments are name, action template, link, bold, italic, underline and colour, the last two
// optional. Nothing is laid out here, so the definition shows from the next layout on.
void markup_define_element(t_markup *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 4) {
    object_error(&x->box.b_ob, "not enough arguments for define_element");
    return;
  }
  t_symbol *name = atom_getsym(av);
  t_symbol *action = atom_getsym(av + 1);
  // Five arguments name no underline flag: the element is not underlined.
  const t_qor_int underline = ac > 5 ? atom_getlong(av + 5) : 0;
  t_jrgba color{0, 0, 0, 0};
  if (ac > 6) layout_hexcolorstring2jrgba(atom_getsym(av + 6)->s_name, &color);
  t_object *e = element_new(name, action, atom_getlong(av + 2), atom_getlong(av + 3), atom_getlong(av + 4),
                            underline, &color);
  if (!e) {
    // The doubled signs are for the format: the message reads "one %s and %% only".
    object_error(&x->box.b_ob, "define_element: the action template may hold one %%s and %%%% only: %s",
                 action->s_name);
    return;
  }
  hashtab_store(x->elements, name, e);
}

// The lookup first makes an unknown name a silent no-op. Text already shown keeps the element's
// look until the next layout.
void markup_undefine_element(t_markup *x, t_symbol *name) {
  t_object *e = nullptr;
  if (!hashtab_lookup(x->elements, name, &e) && e) hashtab_delete(x->elements, name);
}

void markup_assist(t_markup *, void *, long kind, long index, char *text) {
  if (!text) return;
  text[0] = 0;
  if (kind == 1 && index == 0) strcpy(text, "Messages to Set or Modify Text");
  if (kind == 2 && index == 0) strcpy(text, "Output When Link Clicked");
}

// ---- Attributes ---------------------------------------------------------------------

t_qor_err markup_attr_settext(t_markup *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && atom_gettype(av) == A_OBJ) {
    // Only an object that answers "getptr" (a string, a text field) gives text.
    auto *o = (t_object *)atom_getobj(av);
    const char *t = o ? (const char *)object_method(o, gensym("getptr")) : nullptr;
    if (!t) return QOR_ERR_GENERIC;
    // Copied at once, as the text belongs to the object that was passed in.
    replace_text(x, t);
  } else if (ac == 1 && atom_gettype(av) == A_SYM) {
    // A single symbol is taken as it stands, without the conversion that a list of atoms goes
    // through.
    replace_text(x, atom_getsym(av)->s_name);
  } else if (char *t = atoms_text(ac, av, 0)) {
    replace_text(x, t);
    sysmem_freeptr(t);
  }
  // Also reached when the atoms gave no text: the old text is then kept and laid out again.
  markup_layout(x);
  return QOR_ERR_NONE;
}

t_qor_err markup_attr_gettext(t_markup *x, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc(ac, av, &allocated) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  // The reader gets a new string object that the box keeps no hold on, so later changes to the
  // text do not reach it.
  atom_setobj(*av, string_new(x->text ? x->text : ""));
  return QOR_ERR_NONE;
}

t_qor_err markup_attr_setborder(t_markup *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1) return QOR_ERR_GENERIC;
  // Kept in the box as well, for components made later by markup_newpatcherview.
  x->border = atom_getlong(av);
  if (MarkupComponent *c = component(x)) c->setBorderSize((int)x->border);
  markup_layout(x);
  return QOR_ERR_NONE;
}

t_qor_err markup_attr_setjustification(t_markup *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1) return QOR_ERR_GENERIC;
  x->justification = atom_getlong(av);
  // Changes the existing hypertext in place; the full layout follows from markup_notify, as the
  // attribute is a painted one.
  if (MarkupComponent *c = component(x)) c->getLayout()->setJustification(justification_of(x->justification));
  return QOR_ERR_NONE;
}

#define OFF(f) (long)offsetof(t_markup, f)
constexpr unsigned kSavePaint = QOR_DOCS_ATTR_SAVE | QOR_DOCS_ATTR_PAINT;

// "text" has the offset -1 because its getter and setter do all the work; the other rows name the
// field they are stored in. The order "left center right" must match justification_of, where 1 is
// centred and 2 right.
const t_docs_attr kAttrs[] = {
    {"border", "long", 1, OFF(border), nullptr, M(markup_attr_setborder), 0, kSavePaint, "Border Size", "Appearance",
     nullptr, "0", nullptr},
    {"text", "atom", 1, -1, M(markup_attr_gettext), M(markup_attr_settext), 0, kSavePaint | QOR_DOCS_ATTR_BASIC,
     "Source Text", "Text", "text_large_stringobject", nullptr, nullptr},
    {"bgcolor", "float64", 4, OFF(bgcolor), nullptr, M(jgraphics_attr_setrgba), 0, kSavePaint | QOR_DOCS_ATTR_BASIC,
     "Background Color", "Color", "rgba", "0. 0. 0. 0.", nullptr},
    {"textcolor", "float64", 4, OFF(textcolor), nullptr, M(jgraphics_attr_setrgba), 0,
     kSavePaint | QOR_DOCS_ATTR_BASIC, "Text Color", "Color", "rgba", "0. 0. 0. 1.", nullptr},
    {"linkcolor", "float64", 4, OFF(linkcolor), nullptr, M(jgraphics_attr_setrgba), 0,
     kSavePaint | QOR_DOCS_ATTR_BASIC, "Link Color", "Color", "rgba", "0. 0. 1. 1.", nullptr},
    {"listener", "object", 1, OFF(listener), nullptr, nullptr, 0x200, QOR_DOCS_ATTR_INVISIBLE, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {"listenermessage", "symbol", 1, OFF(listenermessage), nullptr, nullptr, 0, QOR_DOCS_ATTR_INVISIBLE, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    {"linkunderline", "char", 1, OFF(linkunderline), nullptr, nullptr, 0, kSavePaint, "Underline Links", "Text",
     "onoff", "1", nullptr},
    {"linkbold", "char", 1, OFF(linkbold), nullptr, nullptr, 0, kSavePaint, "Links in Boldface", "Text", "onoff", "0",
     nullptr},
    {"preservehref", "char", 1, OFF(preservehref), nullptr, nullptr, 0, kSavePaint, "Output HREFs as Symbols", "Text",
     "onoff", "0", nullptr},
    {"justification", "long", 1, OFF(justification), nullptr, M(markup_attr_setjustification), 0, kSavePaint,
     "Justification", "Text", "enumindex", "0", "left center right"},
};

void *markup_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_markup *)object_alloc(s_markup);
  if (!x) return nullptr;
  // The pointer, the table and the defaults come before the attributes are processed: setters
  // reach component(), and values in the dictionary must override the defaults.
  x->component = new juce::Component::SafePointer<MarkupComponent>();
  x->elements = hashtab_new(0);
  x->textcolor = {0, 0, 0, 1};
  x->linkcolor = {0, 0, 1, 1};
  x->linkunderline = 1;
  x->listenermessage = gensym("");
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  x->outlet = outlet_new(x, nullptr);
  attr_dictionary_process(x, d);
  // A patcher file's text comes as a string, which may be longer than the
  // symbol the attribute was given holds: the whole string is the text.
  const char *filed = nullptr;
  if (dictionary_getstring(d, gensym("text"), &filed) == QOR_ERR_NONE && filed &&
      (!x->text || strcmp(x->text, filed))) {
    replace_text(x, filed);
    markup_layout(x);
  }
  // Comes last, when the attributes and the text are in place.
  jbox_ready(&x->box);
  return x;
}

void markup_free(t_markup *x) {
  if (x->elements) object_free(x->elements);
  if (x->text) sysmem_freeptr(x->text);
  // Deletes the SafePointer alone, not the component it points to.
  delete x->component;
  jbox_free(&x->box);
}

}  // namespace

void markup_initclass(void) {
  if (s_markup) return;
  t_class *c = class_new("markup", M(markup_new), M(markup_free), sizeof(t_markup), nullptr, A_GIMME, 0);
  // markup_new takes its attributes and text from a dictionary argument and gives up without one.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, QOR_BOX_FONTATTRS);
  class_addmethod(c, M(markup_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(markup_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(markup_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(markup_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(markup_nothing), "freepatcherview", A_CANT, 0);
  // A_CANT fits the handlers that take raw C pointers: linkClicked passes a char pointer here, not
  // atoms.
  class_addmethod(c, M(markup_action), "action", A_CANT, 0);
  class_addmethod(c, M(markup_getattrtext), "getattrtext", A_CANT, 0);
  class_addmethod(c, M(markup_prepend), "prepend", A_GIMME, 0);
  class_addmethod(c, M(markup_prepend2), "prepend2", A_CANT, 0);
  class_addmethod(c, M(markup_append), "append", A_GIMME, 0);
  class_addmethod(c, M(markup_set), "set", A_GIMME, 0);
  class_addmethod(c, M(markup_test), "__test", 0);
  class_addmethod(c, M(markup_escapedtext), "escapedtext", A_CANT, 0);
  class_addmethod(c, M(markup_define_element), "define_element", A_GIMME, 0);
  class_addmethod(c, M(markup_undefine_element), "undefine_element", A_SYM, 0);
  class_addmethod(c, M(markup_assist), "assist", A_CANT, 0);
  docs_box_defaultsize(c, 200, 200);
  // The count comes from the array itself, so a new attribute needs just a new row.
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  class_register(gensym("box"), c);
  s_markup = c;
  for (const char *tag : {"b", "i", "u", "br", "a", "link"}) gensym(tag);
  layout_initclass();
}
