// The reference document generator: an instance of each class in a
// temporary patcher, its inlets, outlets, messages and attributes written as
// a template or merged with the writer's edits.
#include "docs/refgen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/objects/vyx_binding.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "docs/refmerge.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"
#include "patcher/accessors.h"
#include "patcher/refpage.h"

namespace {

// Size of the text buffer handed to each "assist" call in assist_section, counting the closing
// zero, so a digest can hold at most 1023 characters.
constexpr size_t kAssistChars = 1024;

// The built-in names of mode 1, in order.
const char *const kBuiltinNames[] = {
    "+", "-", "*", "/", ">", ">=", "<", "<=", "==", "!=", "&", "|", "&&", "||", "%", "<<", ">>", "abs", "accum",
    "active", "bag", "bangbang", "bendin", "bendout", "bpatcher", "change", "closebang", "ctlin", "ctlout", "dict",
    "dict.view", "error", "expr", "float", "follow", "freebang", "fswap", "gate", "grab", "if", "inlet", "int",
    "jweb", "jstrigger", "key", "keyup", "loadbang", "menubar", "midiformat", "midiin", "midiout", "midiparse",
    "notein", "noteout", "onecopy", "outlet", "pack", "patcher", "pcontrol", "pgmin", "pgmout", "polyin", "polyout",
    "preset", "print", "pvar", "random", "receive", "route", "routepass", "rtin", "select", "send", "seq",
    "setclock", "stripnote", "swap", "switch", "sysexin", "thispatcher", "touchin", "touchout", "trigger", "unpack",
    "value", "jbox", "qor", "dsp", "vyx_kernel"};

// Run in mode 5 after the pages of the folder itself, through the same object_refpage_fromname as
// the built-in names.
const char *const kPluginNames[] = {"pirl.arrows", "pirl.button", "pirl.dial",   "pirl.drop",    "pirl.gain~",
                                    "pirl.line",   "pirl.menu",   "pirl.meter~", "pirl.numbox",  "pirl.slider",
                                    "pirl.tab",    "pirl.text",   "pirl.toggle"};

// Indexed by mode - 2 in object_refpage_fromfolder, so the order is fixed: mode 2 takes the first
// entry and mode 5 the last. Adding or moving an entry means changing the mode range there, and
// the extra steps tied to modes 4 and 5.
const char *const kOutsideFolders[] = {"k93:/qor-externals", "k93:/zub-externals", "k93:/glimra-externals",
                                       "k93:/q4p-externals"};

// Symbols are interned, so two calls with equal text give the same pointer. The comparisons with
// == all through this code depend on that.
t_symbol *sym(const char *s) { return gensym(s); }

t_xmltree_element *add(t_xmltree_document *doc, t_xmltree_element *parent, const char *tag) {
  return object_refpage_addelement(doc, parent, sym(tag));
}

void placeholder_texts(t_xmltree_document *doc, t_xmltree_element *e) {
  object_refpage_addtext(doc, e, sym("digest"), nullptr);
  object_refpage_addtext(doc, e, sym("description"), nullptr);
}

// Writes a heading as an XML comment with the name in double quotes, so "INLETS" appears quoted
// inside the comment. It only marks the place; the elements that follow are added to the root
// separately.
void section(t_xmltree_document *doc, t_xmltree_element *root, const char *name) {
  object_refpage_addcomment(doc, root, (std::string("\"") + name + "\"").c_str());
}

std::string joined(const std::string &folder, const std::string &file) { return folder + "/" + file; }

// Checks for a method before it is called, and accepts a null object, for which the answer is
// false.
bool answers(t_object *x, const char *message) { return x && zgetfn(x, sym(message)); }

// One inlet or outlet from its assist text: "(type) digest" or a digest.
void assist_entry(t_xmltree_document *doc, t_xmltree_element *list, const char *tag, t_qor_int n,
                  const char *assist, std::string &lasttype) {
  std::string digest = assist;
  // A text such as "(int) Value" splits into the type "int" and the digest "Value". Without a
  // closing parenthesis the whole text stays the digest and the type is left as it was.
  if (assist[0] == '(') {
    const char *close = std::strchr(assist, ')');
    if (close) {
      // The caller's string is overwritten, not a local copy, so the type carries over to later
      // entries that name none. After "(signal) Input", a plain "Offset" is also given the type
      // "signal".
      lasttype.assign(assist + 1, (size_t)(close - assist - 1));
      const char *rest = close + 1;
      while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') rest++;
      digest = rest;
    }
  }
  char id[32];
  std::snprintf(id, sizeof id, "%ld", (long)n);
  t_xmltree_element *e = object_refpage_addelement_idattr(doc, list, sym(tag), sym(id));
  if (!e) return;
  // A type already present on the element is kept; the one from the assist text only fills a gap.
  if (!xmltree_element_getattributenode(e, sym("type"))) xmltree_element_setattribute_sym(e, sym("type"), sym(lasttype.c_str()));
  object_refpage_addtext(doc, e, sym("digest"), digest.c_str());
  object_refpage_addtext(doc, e, sym("description"), nullptr);
}

// The leftmost inlet and one per inlet of the chain; the kernel's count is 0
// when the leftmost holds the object's extension.
t_qor_int documented_inlets(t_object *x) {
  const t_qor_int chained = inlet_count(x);
  return chained > 0 ? chained : 1;
}

// Asks the object for one assist text per inlet or outlet and writes each as an entry. With a
// count of zero neither the heading nor the list is written, so an object without outlets has no
// outlet section.
void assist_section(t_xmltree_document *doc, t_xmltree_element *root, t_object *x, t_object *box, bool inlets) {
  const t_qor_int count = inlets ? documented_inlets(x) : outlet_count(x);
  if (count <= 0) return;
  section(doc, root, inlets ? "INLETS" : "OUTLETS");
  t_xmltree_element *list = add(doc, root, inlets ? "inletlist" : "outletlist");
  // The starting type is a placeholder for the writer to replace. It stays on each entry until an
  // assist text gives a type in parentheses.
  std::string lasttype = inlets ? "INLET_TYPE" : "OUTLET_TYPE";
  for (t_qor_int n = 0; n < count; n++) {
    char text[kAssistChars] = "";
    // The "assist" method gets 1 for inlets and 2 for outlets, then the index counted from 0. The
    // buffer is cleared for each entry, so an object that writes nothing yields an empty digest
    // and not the text of the entry before.
    object_method(x, sym("assist"), box, (void *)(intptr_t)(inlets ? 1 : 2), (void *)(intptr_t)n, text);
    // Ends the text at the last byte whatever the method wrote there, because assist_entry reads
    // it as a zero-terminated string.
    text[kAssistChars - 1] = 0;
    assist_entry(doc, list, inlets ? "inlet" : "outlet", n, text, lasttype);
  }
}

// Gives the five standard selectors the ranks 0 to 4 in the order of the table, and 5 to the rest.
// The 5 is the table's length, the loop bound and also the value object_refpage_messlist_sort
// tests for, so all of them change together.
t_qor_int selector_rank(t_symbol *s) {
  static const char *const kFirst[] = {"bang", "int", "float", "list", "anything"};
  for (int i = 0; i < 5; i++)
    if (s == sym(kFirst[i])) return i;
  return 5;
}

void methods_section(t_xmltree_document *doc, t_xmltree_element *root, t_class *c, t_object *x, t_qor_int flags) {
  // For the class "newobj" the messages are read from the class of the object inside the box,
  // since the box class would list its own messages instead. Without an instance the given class
  // is used.
  const bool own = c->c_sym == sym("newobj") && x;
  t_class *from = own ? object_class(x) : c;
  t_linklist *list = nullptr;
  object_refpage_messlist(c, x, from->c_messlist, from->c_messcount, &list, flags);
  if (list && linklist_getsize(list) > 0) {
    object_refpage_messlist_sort(list);
    section(doc, root, "MESSAGES");
    t_xmltree_element *methods = add(doc, root, "methodlist");
    for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++) {
      auto *m = (t_messlist *)linklist_getindex(list, i);
      // The name shown may differ from the selector: object_refpage_mess2sym folds mouse, drag and
      // MIDI handlers into group names in parentheses. Sorting has already been done on the real
      // selectors.
      t_symbol *name = object_refpage_mess2sym(m->m_sym);
      t_xmltree_element *method = object_refpage_addelement_nameattr(doc, methods, sym("method"), name);
      if (!method) continue;
      // Group names such as "(mouse)" stand for handlers that are not typed by a user, so they get
      // no argument list at all.
      if (object_refpage_mess_can_have_args(name)) {
        t_xmltree_element *args = add(doc, method, "arglist");
        // Stops at the first zero type or after eight. Types of int, symbol and then zero give
        // ARG_NAME_0 as "int" and ARG_NAME_1 as "symbol". For family objects, which carry the
        // matrix flag, the argument list stays empty.
        for (int a = 0; a < 8 && m->m_type[a] && !(flags & QOR_REFPAGE_MATRIX); a++) {
          char argname[32];
          std::snprintf(argname, sizeof argname, "ARG_NAME_%ld", (long)a);
          t_xmltree_element *arg = xmltree_document_createelement(doc, sym("arg"));
          if (!arg) continue;
          xmltree_element_setattribute_sym(arg, sym("name"), sym(argname));
          xmltree_element_setattribute_sym(arg, sym("type"), object_refpage_argtype2sym(m->m_type[a]));
          xmltree_element_setattribute_long(arg, sym("optional"), 0);
          xmltree_node_appendchild(&args->e_node, &arg->e_node);
        }
      }
      placeholder_texts(doc, method);
    }
  }
  if (list) linklist_chuck(list);
}

void menu_section(t_xmltree_document *doc, t_xmltree_element *root, t_symbol *classname, bool boxpage) {
  std::string ending;
  if (boxpage) ending = "selected object.";
  else if (classname == sym("message")) ending = "<link type=\"refpage\" name=\"message\">message box</link>.";
  else if (classname == sym("number")) ending = "<link type=\"refpage\" name=\"number\">number box</link>.";
  else if (classname == sym("flonum")) ending = "<link type=\"refpage\" name=\"flonum\">number box</link>.";
  else ending = "<o>" + std::string(classname->s_name).substr(0, 256) + "</o> object.";
  const std::string xml =
      "<menuitem name=\"Color\"><digest>Color... menu item</digest><description>Choosing the <b>Color...</b> menu "
      "item from the <b>Object</b> menu when the object is selected opens a <link type=\"vignette\" module=\"core\" "
      "name=\"color_palette\">color picker</link>, permitting adjustment to the appearance of the " +
      ending + "</description></menuitem>";
  // The fragment is parsed into a document of its own, and its item is cloned into the page. The
  // clone is needed because the temporary document is freed at the end of this function.
  t_xmltree_document *parsed = xmltree_document_new();
  if (!parsed) return;
  if (xmltree_document_read_frombuffer(parsed, xml.c_str(), (long)xml.size()) == 0) {
    // The heading and the list are added only once the item has been found, so a fragment that
    // fails to parse leaves no empty section behind.
    if (t_xmltree_element *item = refpage::first_below(&parsed->d_node, sym("menuitem"))) {
      section(doc, root, "MENU ITEMS");
      t_xmltree_element *list = add(doc, root, "menuitemlist");
      if (t_xmltree_node *copy = object_refpage_xmltree_clone(doc, &item->e_node))
        xmltree_node_appendchild(&list->e_node, copy);
    }
  }
  object_free(parsed);
}

std::vector<t_symbol *> sorted_names(t_qor_int n, t_symbol **names) {
  std::vector<t_symbol *> out(names, names + n);
  // Compares by character code, not by alphabet, so "Zoom" sorts before "active". The fixed order
  // keeps pages from depending on the order in which the table hands out its keys.
  std::sort(out.begin(), out.end(), [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  return out;
}

// The attribute names of the class, else of the object's own table.
std::vector<t_symbol *> attribute_names(t_class *c, t_object *x) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  std::vector<t_symbol *> out;
  if (!(c->c_flags & QOR_CLASS_NOATTRS) && c->c_attributes && hashtab_getkeys(c->c_attributes, &n, &names) == 0 &&
      n > 0) {
    out = sorted_names(n, names);
  } else if (x && object_attr_getnames(x, &n, &names) == 0 && n > 0) {
    out = sorted_names(n, names);
  }
  // Only the array of names is freed. The symbols in it are interned, so the copies in the
  // returned vector stay valid.
  if (names) sysmem_freeptr(names);
  return out;
}

// Turns atoms into one string and frees the text buffer that the conversion allocated. A failed
// conversion gives an empty string, which callers can't tell from an empty value.
std::string value_text(t_qor_int ac, t_atom *av) {
  char *text = nullptr;
  t_qor_int size = 0;
  if (atom_gettext(ac, av, &size, &text, ATOMTEXT_SYM_RAW | ATOMTEXT_FLOAT_TWO) || !text) return "";
  std::string s = text;
  sysmem_freeptr(text);
  return s;
}

bool unique_form(const std::string &s) {
  unsigned n = 0;
  char rest = 0;
  // Matches ten characters made of "u" and a number. For "u123456789" the number uses up the text
  // and the scan returns 1; for "u12345678x" the last letter is read as well, the scan returns 2
  // and the test fails.
  return s.size() == 10 && std::sscanf(s.c_str(), "u%9u%c", &n, &rest) == 1;
}

// Writes the access flags as 0 or 1 whatever nonzero value comes in, and maps the type through
// object_refpage_attr2maxtype, so "float32" is written as "float".
void set_access(t_xmltree_element *e, t_qor_int get, t_qor_int set, t_symbol *type, t_qor_int size) {
  xmltree_element_setattribute_long(e, sym("get"), get ? 1 : 0);
  xmltree_element_setattribute_long(e, sym("set"), set ? 1 : 0);
  xmltree_element_setattribute_sym(e, sym("type"), object_refpage_attr2maxtype(type));
  xmltree_element_setattribute_long(e, sym("size"), size);
}

// Pointer values as text: a page's tree would read an object atom's header,
// and free the object with the page.
void pointers_as_text(t_qor_int ac, t_atom *av, t_symbol *type) {
  for (t_qor_int i = 0; i < ac; i++)
    if (atom_gettype(av + i) == A_OBJ)
      atom_setsym(av + i, type == sym("object") && atom_getobj(av + i) ? object_classname(atom_getobj(av + i))
                                                                        : sym("pointer"));
}

// The attribute's own attributes as a nested list with their values.
void attribute_attributes(t_xmltree_document *doc, t_xmltree_element *entry, t_object *attr) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (object_attr_getnames(attr, &n, &names) || n <= 0) {
    if (names) sysmem_freeptr(names);
    return;
  }
  std::vector<t_symbol *> sorted = sorted_names(n, names);
  // The array can go here because sorted_names has copied the symbols out of it.
  sysmem_freeptr(names);
  t_xmltree_element *list = nullptr;
  for (t_symbol *name : sorted) {
    t_object *aa = object_attr_get(attr, name);
    if (!aa) continue;
    const t_qor_int get = object_attr_usercanget(attr, name), set = object_attr_usercanset(attr, name);
    if (!get && !set) continue;
    if (object_attr_getlong(aa, sym("invisible"))) continue;
    // The nested list is made at the first entry that passes the tests above, so an attribute with
    // nothing to show gets no empty list.
    if (!list) list = object_refpage_addelement(doc, entry, sym("attributelist"));
    t_xmltree_element *e = object_refpage_addelement_nameattr(doc, list, sym("attribute"), name);
    if (!e) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(attr, name, &ac, &av);
    // Must run before the values are written out below, since both the enum branch and the plain
    // value branch read these atoms.
    pointers_as_text(ac, av, attr_gettype(aa));
    // The size is the number of atoms the value holds now, unlike the top-level attributes, which
    // ask the attribute object with "getsize".
    set_access(e, get, set, attr_gettype(aa), ac);
    if (name == sym("enumvals")) {
      t_xmltree_element *enums = add(doc, e, "enumlist");
      for (t_qor_int i = 0; i < ac; i++) {
        std::string t = value_text(1, av + i);
        // A generated symbol is replaced by a fixed text, so the page doesn't carry one particular
        // value. The default and defaultname entries below are treated the same way.
        if (unique_form(t)) t = "<unique symbol>";
        t_xmltree_element *en = object_refpage_addelement_nameattr(doc, enums, sym("enum"), sym(t.c_str()));
        if (en) placeholder_texts(doc, en);
      }
    } else if ((name == sym("default") || name == sym("defaultname")) && unique_form(value_text(ac, av))) {
      xmltree_element_setattribute_sym(e, sym("value"), sym("<unique symbol>"));
    } else if (ac > 0) {
      xmltree_element_setattribute(e, sym("value"), ac, av);
    }
    if (av) sysmem_freeptr(av);
  }
}

// Writes fixed texts for an attribute that only aliases an RGBA one. The description holds markup,
// so it is parsed as XML in a temporary document and cloned into the page, in the same way as
// menu_section.
void legacy_rgb_texts(t_xmltree_document *doc, t_xmltree_element *e, t_symbol *name, t_symbol *alias) {
  object_refpage_addtext(doc, e, sym("digest"), "Legacy RGB alias");
  const std::string xml = "<description><m>" + std::string(name->s_name) + "</m> is a legacy RGB alias for the <at>" +
                          alias->s_name +
                          "</at> RGBA attribute. See <link type=\"vignette\" module=\"core\" name=\"qorcolor\">here"
                          "</link> for more information.</description>";
  t_xmltree_document *parsed = xmltree_document_new();
  if (parsed && xmltree_document_read_frombuffer(parsed, xml.c_str(), (long)xml.size()) == 0)
    if (t_xmltree_element *d = refpage::first_below(&parsed->d_node, sym("description")))
      if (t_xmltree_node *copy = object_refpage_xmltree_clone(doc, &d->e_node)) xmltree_node_appendchild(&e->e_node, copy);
  if (parsed) object_free(parsed);
}

}  // namespace

// Maps a selector to the name shown on the page. Several selectors share one name: "mousedown" and
// "mouseup" both become "(mouse)". A null symbol gives the empty symbol, and other selectors come
// back unchanged.
t_symbol *object_refpage_mess2sym(t_symbol *s) {
  const char *n = s ? s->s_name : "";
  for (const char *m : {"input1", "input"})
    if (!std::strcmp(n, m)) return sym("(MIDI)");
  for (const char *m : {"dblclick", "mousedown", "mousedrag", "mouseup", "mousedoubleclick"})
    if (!std::strcmp(n, m)) return sym("(mouse)");
  for (const char *m : {"dropfiles", "acceptsdrag_unlocked", "acceptsdrag_locked"})
    if (!std::strcmp(n, m)) return sym("(drag)");
  return s ? s : sym("");
}

// Expects a name already mapped by object_refpage_mess2sym. A raw selector such as "mousedown"
// would pass as able to take arguments.
t_qor_int object_refpage_mess_can_have_args(t_symbol *name) {
  return name != sym("(MIDI)") && name != sym("(mouse)") && name != sym("(drag)");
}

// The variants with a default value map to the same word as the plain ones, and A_GIMME becomes
// "list". A type not handled here gives the empty symbol.
t_symbol *object_refpage_argtype2sym(t_qor_int type) {
  switch (type) {
    case A_INT:
    case A_DEFINT: return sym("int");
    case A_FLOAT:
    case A_DEFFLOAT: return sym("float");
    case A_SYM:
    case A_DEFSYM: return sym("symbol");
    case A_GIMME: return sym("list");
    default: return sym("");
  }
}

t_symbol *object_refpage_attr2maxtype(t_symbol *type) {
  if (type == sym("char") || type == sym("long")) return sym("int");
  if (type == sym("float32") || type == sym("float64")) return sym("float");
  return type ? type : sym("");
}

void object_refpage_messlist_sort(t_linklist *list) {
  if (!list) return;
  std::vector<t_messlist *> entries;
  // Empties the list into a vector, always taking index 0 because the rest move up after each
  // removal. The same list object is then refilled, so the caller's pointer remains usable.
  while (linklist_getsize(list) > 0) {
    entries.push_back((t_messlist *)linklist_getindex(list, 0));
    linklist_chuckindex(list, 0);
  }
  std::stable_sort(entries.begin(), entries.end(), [](t_messlist *a, t_messlist *b) {
    t_qor_int ra = selector_rank(a->m_sym), rb = selector_rank(b->m_sym);
    if (ra != rb) return ra < rb;
    // Names are compared only within rank 5. Entries of equal rank below that count as equal, and
    // the stable sort keeps them in the order they came in.
    return ra == 5 && std::strcmp(a->m_sym->s_name, b->m_sym->s_name) < 0;
  });
  for (t_messlist *m : entries) linklist_append(list, m);
}

void object_refpage_attributelist(t_class *c, t_object *x, t_xmltree_document *doc, t_xmltree_element *root,
                                  t_qor_int boxpage, t_qor_int flags) {
  if (!c || !doc || !root) return;
  // Any of these three flags switches both the list tag and the entry tag to the group form, so
  // the two always match.
  const bool group = flags & (QOR_REFPAGE_STATE | QOR_REFPAGE_KEEP3D | QOR_REFPAGE_KEEPMOP);
  const char *listtag = group ? "glimraattributelist" : "attributelist";
  const char *entrytag = group ? "glimraattribute" : "attribute";
  std::vector<t_symbol *> names = attribute_names(c, x);
  // With no names at all, an attribute list already under the root is removed, but only if it has
  // no children; one with content is left alone.
  if (names.empty()) {
    if (t_xmltree_element *empty = refpage::first_child(&root->e_node, sym(listtag)))
      if (!empty->e_node.n_firstchild) object_refpage_removeelement(doc, root, sym(listtag));
    return;
  }
  section(doc, root, "ATTRIBUTES");
  t_xmltree_element *list = add(doc, root, listtag);
  if (!list) return;
  for (t_symbol *name : names) {
    t_object *attr = class_attr_get(c, name);
    if (!attr) continue;
    // The jboxattr flag of the attribute must agree with the kind of page. Attributes common to
    // all boxes appear only on the "jbox" page, and the page of a single class shows only the
    // others.
    if ((class_attr_attr_get(c, name, sym("jboxattr")) ? object_attr_getlong(attr, sym("jboxattr")) : 0) !=
        (boxpage ? 1 : 0))
      continue;
    const t_qor_int get = attr_usercanget(attr), set = attr_usercanset(attr);
    if ((!get && !set) || object_attr_getlong(attr, sym("invisible")) || object_attr_getlong(attr, sym("undocumented")))
      continue;
    t_symbol *alias = object_attr_getsym(attr, sym("alias"));
    const bool legacy = alias && alias->s_name[0];
    if (legacy) {
      // A legacy alias is kept only if the attribute it points to exists and has the style "rgba".
      // The instance is asked first when there is one, and otherwise the class.
      t_object *target = x ? object_attr_get(x, alias) : class_attr_get(c, alias);
      if (!target || object_attr_getsym(target, sym("style")) != sym("rgba")) continue;
    }
    t_symbol *category = object_attr_getsym(attr, sym("category"));
    const bool ob3d = category == sym("OB3D"), mop = category == sym("MOP");
    // Attributes of the two group categories need their keep flag. GROUPONLY works the other way
    // round and drops those outside both categories. With flags of 0, as for an ordinary class
    // page, the group attributes are left out.
    if (ob3d && !(flags & QOR_REFPAGE_KEEP3D)) continue;
    if (mop && !(flags & QOR_REFPAGE_KEEPMOP)) continue;
    if (!ob3d && !mop && (flags & QOR_REFPAGE_GROUPONLY)) continue;
    t_xmltree_element *e =
        object_refpage_addelement_nameattr(doc, list, sym(legacy ? "attribute_rgb_legacy" : entrytag), name);
    // An attribute of the OB3D or MOP category is written with its name alone, without access,
    // texts or nested attributes.
    if (!e || ob3d || mop) continue;
    set_access(e, get, set, attr_gettype(attr), (t_qor_int)(intptr_t)object_method(attr, sym("getsize")));
    if (legacy) {
      legacy_rgb_texts(doc, e, name, alias);
      continue;
    }
    t_symbol *label = object_attr_getsym(attr, sym("label"));
    object_refpage_addtext(doc, e, sym("digest"), label && label->s_name[0] ? label->s_name : nullptr);
    object_refpage_addtext(doc, e, sym("description"), nullptr);
    attribute_attributes(doc, e, attr);
  }
}

// Builds the page in a fixed order: header, notice, root, metadata, and then the sections. The
// instance and the box may both be null; the parts that need them are then skipped. It returns -1
// for missing arguments or when the root can't be attached.
t_qor_err object_refpage_generate(t_class *c, t_object *x, t_object *box, t_symbol *name, t_xmltree_document *doc,
                                  t_qor_int merge) {
  if (!c || !doc || !name) return -1;
  const bool boxpage = name == sym("jbox");
  xmltree_document_createheader(doc, sym("utf-8"));
  xmltree_document_createprocessinginstruction(doc, sym("xml-stylesheet"),
                                               sym("href=\"./_k93_ref.xsl\" type=\"text/xsl\""));
  t_xmltree_comment *notice =
      xmltree_document_createcomment(doc, merge ? QOR_REFGEN_MERGED_NOTICE : QOR_REFGEN_TEMPLATE_NOTICE);
  if (notice) xmltree_node_appendchild(&doc->d_node, &notice->c_node);
  t_xmltree_element *root = xmltree_document_createelement(doc, sym("k93object"));
  if (!root || xmltree_node_appendchild(&doc->d_node, &root->e_node)) return -1;
  // The page name isn't always the class name: "jpatcher" and "patcher" both give "patcher", and
  // "jbox" keeps its own name although its class is that of "newobj".
  t_symbol *rootname = boxpage ? sym("jbox") : (name == sym("jpatcher") || name == sym("patcher")) ? sym("patcher") : c->c_sym;
  xmltree_element_setattribute_sym(root, sym("name"), rootname);
  xmltree_element_setattribute_sym(root, sym("module"), sym(""));
  xmltree_element_setattribute_sym(root, sym("category"), sym(""));
  placeholder_texts(doc, root);

  section(doc, root, "METADATA");
  t_xmltree_element *metadata = add(doc, root, "metadatalist");
  object_refpage_addtext_nameattr(doc, metadata, sym("metadata"), sym("author"), "Karvo '93");
  // An empty "tag" entry is added only when no finder data could be inserted, which leaves the
  // writer a place to fill in.
  if (!object_refpage_insert_finderdata(doc, metadata, boxpage ? sym("jbox") : c->c_sym))
    object_refpage_addtext_nameattr(doc, metadata, sym("metadata"), sym("tag"), nullptr);
  // The page for "jbox" ends after the shared box attributes, with no inlets, arguments, messages
  // or example.
  if (boxpage) {
    object_refpage_attributelist(c, x, doc, root, 1, QOR_REFPAGE_DIRECTCALL);
    return 0;
  }

  // Inlets are skipped for a class marked as having none, while outlets are still tried. Both need
  // the box, since it is passed to the "assist" method.
  if (!c->c_noinlet && x && box && answers(x, "assist")) assist_section(doc, root, x, box, true);
  if (x && box && answers(x, "assist")) assist_section(doc, root, x, box, false);

  const bool family = x && obex_vyx_isfamilyobject(x);
  if (!family) {
    section(doc, root, "ARGUMENTS");
    t_xmltree_element *objargs = add(doc, root, "objarglist");
    t_xmltree_element *arg = object_refpage_addelement_idattr(doc, objargs, sym("objarg"), sym("0"));
    if (arg) {
      xmltree_element_setattribute_long(arg, sym("id"), 0);
      xmltree_element_setattribute_sym(arg, sym("name"), sym("OBJARG_NAME"));
      xmltree_element_setattribute_sym(arg, sym("type"), sym("OBJARG_TYPE"));
      xmltree_element_setattribute_long(arg, sym("optional"), 0);
      placeholder_texts(doc, arg);
    }
  }
  t_qor_int flags = QOR_REFPAGE_DIRECTCALL;
  const bool interface = c->c_flags & QOR_CLASS_INTERFACE;
  if (interface) flags |= QOR_REFPAGE_INTERFACE;
  if (family) flags |= QOR_REFPAGE_MATRIX;
  if (x && object_attr_get(x, sym("parameter_enable"))) {
    section(doc, root, "parameter");
    add(doc, root, "parameter");
  }
  methods_section(doc, root, c, x, flags);
  object_refpage_attributelist(c, x, doc, root, 0, 0);
  if (interface && x) {
    t_object *color = object_attr_get(x, sym("color"));
    if (color && object_attr_getlong(color, sym("invisible"))) menu_section(doc, root, c->c_sym, false);
  }
  section(doc, root, "EXAMPLE");
  t_xmltree_element *example = xmltree_document_createelement(doc, sym("example"));
  if (example) {
    xmltree_element_setattribute_sym(example, sym("caption"), sym(""));
    xmltree_element_setattribute_sym(example, sym("img"), sym(""));
    xmltree_node_appendchild(&add(doc, root, "examplelist")->e_node, &example->e_node);
  }
  section(doc, root, "SEEALSO");
  object_refpage_addtext_nameattr(doc, add(doc, root, "seealsolist"), sym("seealso"), sym("bogus"), nullptr);
  return 0;
}

// Writes one page to disk. With the help name "gate", a template is written as gate_ref.xml. When
// merging, gate_ref.xml is read from the edits folder and the result is written as
// gate.qorref.xml.
void object_refpage_genprep(t_object *, t_class *c, t_object *x, t_object *box, t_symbol *name,
                            const char *editsfolder, const char *outputfolder, t_qor_int merge) {
  t_symbol *help = object_refpage_objname2objname(name);
  std::string file = std::string(help->s_name) + "_ref.xml";
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc) return error("!doc for %s", name->s_name);
  object_refpage_generate(c, x, box, name, doc, merge);
  if (merge) {
    const std::string edits = editsfolder ? joined(editsfolder, file) : "";
    // Without an edited page of that name, the freshly generated page is written as it stands,
    // still under the merged file name.
    if (!edits.empty() && std::filesystem::exists(edits)) {
      t_xmltree_document *e = xmltree_document_new();
      t_atom a;
      atom_setsym(&a, sym(edits.c_str()));
      if (e && xmltree_document_read(e, nullptr, 1, &a) == 0) object_refpage_merge(doc, e);
      if (e) object_free(e);
    }
    file = std::string(help->s_name) + ".qorref.xml";
  }
  t_atom out;
  atom_setsym(&out, sym(joined(outputfolder ? outputfolder : ".", file).c_str()));
  xmltree_document_write_refpage(doc, nullptr, 1, &out);
  object_free(doc);
}

t_class *object_refpage_resolve_class(t_object *patcher, const char *format, t_symbol *name) {
  if (!patcher || !format || !name) return nullptr;
  char text[4096];
  std::snprintf(text, sizeof text, format, name->s_name);
  // The format is attribute text ("@qorclass newobj @text ..."), not typed box text.
  t_object *box = newobject_sprintf(patcher, "%s", text);
  if (!box) return nullptr;
  t_object *o = jbox_get_object(box);
  t_class *c = nullptr;
  if (o) {
    t_symbol *cls = object_classname(o);
    // When the name couldn't be made into an object, or only gave the plain "newobj", the class is
    // looked up by name. Otherwise it comes from the object itself, and must be read before the
    // box is freed.
    c = (cls == sym("jbogus") || cls == sym("newobj")) ? class_findbyname(sym("box"), name) : object_class(o);
  }
  object_free(box);
  return c;
}

// Has the argument list of a deferred message, and frees the patcher carried in the first atom. It
// is queued at the end of a run by object_refpage_fromfolder and object_refpage_fromlist.
void object_refpage_kill_jpatcher(t_object *, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac > 0 && av && atom_gettype(av) == A_OBJ) object_free(atom_getobj(av));
}

namespace {

// "@qorclass newobj @text" boxes of the name, then with "a" and "1".
t_object *object_box(t_object *patcher, t_symbol *name) {
  t_object *box = nullptr;
  // Some objects can't be made without an argument, so for "gate" the texts tried are "gate",
  // "gate a" and "gate 1". Each failed box is freed before the next is made. If all three fail,
  // the last one is returned after a console note.
  for (const char *suffix : {"", " a", " 1"}) {
    if (box) object_free(box);
    box = newobject_sprintf(patcher, "@qorclass newobj @text \"%s%s\"", name->s_name, suffix);
    t_object *o = box ? jbox_get_object(box) : nullptr;
    if (o && object_classname(o) != sym("jbogus")) return box;
  }
  if (box) post("BOGUS: %s", name->s_name);
  return box;
}

// The lookup by name comes first because it creates nothing. Only if it fails are boxes made with
// the three texts, and the first class found is used.
t_class *class_of_name(t_object *patcher, t_symbol *name) {
  if (t_class *c = class_findbyname(sym("box"), name)) return c;
  for (const char *format : {"@qorclass newobj @text \"%s\"", "@qorclass newobj @text \"%s a\"",
                             "@qorclass newobj @text \"%s 1\""})
    if (t_class *c = object_refpage_resolve_class(patcher, format, name)) return c;
  return nullptr;
}

// "qor", "dsp" and "vyx_kernel": the class in "nobox" and the bound object.
void generate_bound(t_object *patcher, t_symbol *name, const char *edits, const char *output, t_qor_int merge) {
  t_class *c = class_findbyname(sym("nobox"), name);
  t_object *x = name->s_thing;
  if (!c || !x) {
    const bool dsp = name == sym("dsp");
    // Creating this object can bring the missing class and its bound object into being, so both
    // are looked up again afterwards. The helper is freed once they have been read.
    t_object *helper = (t_object *)object_new(sym("box"), sym(dsp ? "cycle~" : "vyx.3m"));
    c = class_findbyname(sym("nobox"), name);
    x = sym(dsp ? "dsp" : "glimra")->s_thing;
    if (helper) object_free(helper);
  }
  if (!c || !x) return error("refgen: could not instantiate %s", name->s_name);
  object_refpage_genprep(patcher, c, x, nullptr, name, edits, output, merge);
}

}  // namespace

void object_refpage_fromname(t_object *patcher, t_symbol *name, const char *editsfolder, const char *outputfolder,
                             t_qor_int merge) {
  if (!patcher || !name) return;
  t_class *c = nullptr;
  t_object *box = nullptr;
  // The shared box page has no object of its own. A "newobj" box is made to prove that boxes can
  // be created and is passed on, while the instance stays null below.
  if (name == sym("jbox")) {
    c = class_findbyname(sym("box"), sym("newobj"));
    box = newobject_sprintf(patcher, "@qorclass newobj @text newobj");
  } else if (name == sym("jpatcher")) {
    t_class *pc = class_findbyname(sym("nobox"), sym("jpatcher"));
    t_object *x = pc ? (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr) : nullptr;
    if (!pc || !x) return error("refgen: could not instantiate %s", name->s_name);
    // A patcher is documented directly, without a box around it, so the inlet and outlet sections
    // are skipped. The instance made here is freed right after the page is written.
    object_refpage_genprep(patcher, pc, x, nullptr, name, editsfolder, outputfolder, merge);
    object_free(x);
    return;
  } else if (name == sym("qor") || name == sym("dsp") || name == sym("vyx_kernel")) {
    return generate_bound(patcher, name, editsfolder, outputfolder, merge);
  } else {
    std::printf("  refgen: %s\n", name->s_name);
    c = class_of_name(patcher, name);
    if (!c) return error("no object %s, returning", name->s_name);
    // Interface classes are boxes themselves and are created by class name. The others are typed
    // as text into a "newobj" box.
    box = (c->c_flags & QOR_CLASS_INTERFACE) ? newobject_sprintf(patcher, "@qorclass %s", name->s_name)
                                             : object_box(patcher, name);
  }
  if (!box) return error("refgen: could not instantiate %s", name->s_name);
  t_object *x = name == sym("jbox") ? nullptr : jbox_get_object(box);
  // An object that answers "undocumented" with a nonzero value gets no page. The box is freed
  // below in both cases.
  if (!(x && answers(x, "undocumented") && object_method(x, sym("undocumented"))))
    object_refpage_genprep(patcher, c, x, box, name, editsfolder, outputfolder, merge);
  object_free(box);
}

// Carries over a page that has no class to generate it from. A missing source is skipped silently,
// and missing arguments do nothing.
void object_refpage_manual_merge(const char *editsfolder, const char *outputfolder, const char *source,
                                 const char *destination, t_qor_int rewrite) {
  if (!editsfolder || !outputfolder || !source || !destination) return;
  const std::string from = joined(editsfolder, source), to = joined(outputfolder, destination);
  if (!std::filesystem::exists(from)) return;
  // Without the rewrite flag the file is copied as it is, replacing an older one. With it, the
  // page is read and written again, so it takes on the layout of the page writer.
  if (!rewrite) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return;
  }
  t_xmltree_document *doc = xmltree_document_new();
  t_atom a;
  atom_setsym(&a, sym(from.c_str()));
  if (doc && xmltree_document_read(doc, nullptr, 1, &a) == 0) {
    atom_setsym(&a, sym(to.c_str()));
    xmltree_document_write_refpage(doc, nullptr, 1, &a);
  }
  if (doc) object_free(doc);
}

namespace {

// A folder given by name, else chosen; empty when none.
std::string settle_folder(const char *name) {
  // Only a null name opens the dialog; an empty string is returned as it is and so counts as no
  // folder for the callers.
  if (name) return name;
  short path = 0;
  char full[QOR_PATH_CHARS];
  if (getfolder(&path) || path_topathname(path, "", full)) return "";
  return full;
}

void run_names(t_object *patcher, const char *const *names, size_t count, const std::string &edits,
               const std::string &output, t_qor_int merge) {
  for (size_t i = 0; i < count; i++)
    object_refpage_fromname(patcher, sym(names[i]), edits.empty() ? nullptr : edits.c_str(), output.c_str(), merge);
}

// The object names of each class file of the folder.
void run_folder(t_object *patcher, const std::string &folder, const std::string &edits, const std::string &output,
                t_qor_int merge) {
  std::error_code ec;
  // With the error code passed in, a folder that can't be opened gives an empty sequence, so no
  // pages are made.
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    // One class file may hold several object names, and each gets its own page. A file for which
    // the table reports no names is passed over.
    for (t_qor_int i = 0, n = nametab_objectcount(file.c_str()); i < n; i++) {
      t_symbol *name = nullptr;
      if (!nametab_objectname_index(file.c_str(), i, &name) && name)
        object_refpage_fromname(patcher, name, edits.empty() ? nullptr : edits.c_str(), output.c_str(), merge);
    }
  }
}

}  // namespace

// Mode 0 asks for the source folder, mode 1 uses the built-in names, and modes 2 to 5 use the
// fixed folders. One patcher hosts the boxes of the whole run, each box being freed after its
// page.
void object_refpage_fromfolder(t_object *receiver, t_qor_int mode, t_qor_int merge, const char *editsfolder,
                               const char *outputfolder) {
  t_object *patcher = (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr);
  if (!patcher) return;
  std::string source;
  if (mode == 0) {
    source = settle_folder(nullptr);
  } else if (mode >= 2 && mode <= 5) {
    char native[QOR_PATH_CHARS];
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    // The fixed folder is used only if its name converts to a native path and that path can be
    // resolved; otherwise the user is asked for one.
    if (!path_nameconform(kOutsideFolders[mode - 2], native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_ABSOLUTE) &&
        !path_frompathname(native, &id, file, sizeof file))
      source = native;
    else
      source = settle_folder(nullptr);
  }
  const std::string edits = merge ? settle_folder(editsfolder) : "";
  // The edits folder is settled first. If it is cancelled while merging, the output dialog isn't
  // shown and the run ends at the check below.
  const std::string output = (merge && edits.empty()) ? "" : settle_folder(outputfolder);
  if (output.empty() || (mode != 1 && source.empty())) {
    object_free(patcher);
    return;
  }
  if (mode == 1) run_names(patcher, kBuiltinNames, sizeof kBuiltinNames / sizeof *kBuiltinNames, edits, output, merge);
  else run_folder(patcher, source, edits, output, merge);
  // These two group pages come from the edits folder alone and are written again under the merged
  // names, so they apply only when merging.
  if (mode == 4 && merge) {
    object_refpage_manual_merge(edits.c_str(), output.c_str(), "vyx.group-mop_ref.xml", "vyx.group-mop.qorref.xml", 1);
    object_refpage_manual_merge(edits.c_str(), output.c_str(), "vyx.group-gl_ref.xml", "vyx.group-gl.qorref.xml", 1);
  }
  if (mode == 5) {
    run_names(patcher, kPluginNames, sizeof kPluginNames / sizeof *kPluginNames, edits, output, merge);
    static const char *const kPages[] = {"q4p_pirl_object_model", "q4p_pirl_api_overview", "paraminspector",
                                         "parameters", "pirl.object", "pirl.observer", "pirl.path", "pirl.remote~"};
    for (const char *page : kPages)
      if (merge)
        object_refpage_manual_merge(edits.c_str(), output.c_str(), (std::string(page) + "_ref.xml").c_str(),
                                    (std::string(page) + ".qorref.xml").c_str(), 0);
  }
  t_atom a;
  atom_setobj(&a, patcher);
  // The patcher is freed from the low-priority queue, after this call has returned, and not at
  // once. The receiver must still exist when the deferred call runs.
  defer_low(receiver, QOR_METHOD(object_refpage_kill_jpatcher), nullptr, 1, &a);
}

void object_refpage_fromlist(t_object *receiver, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return;
  // An integer as the last atom asks for merging, whatever its value. The atoms "gate", "pack" and
  // 0 therefore give two merged pages; the loop below takes only the symbols.
  const t_qor_int merge = atom_gettype(&av[ac - 1]) == A_INT;
  const std::string edits = merge ? settle_folder(nullptr) : "";
  if (merge && edits.empty()) return;
  const std::string output = settle_folder(nullptr);
  if (output.empty()) return;
  // Made after the folders are settled, so a cancelled dialog has nothing to clean up.
  t_object *patcher = (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr);
  if (!patcher) return;
  for (t_qor_int i = 0; i < ac; i++)
    if (atom_gettype(&av[i]) == A_SYM)
      object_refpage_fromname(patcher, atom_getsym(&av[i]), merge ? edits.c_str() : nullptr, output.c_str(), merge);
  t_atom a;
  atom_setobj(&a, patcher);
  defer_low(receiver, QOR_METHOD(object_refpage_kill_jpatcher), nullptr, 1, &a);
}
