// The patcher class: registration of "jpatcher" with its attributes and the
// messages of the lists, notices, views, windows and bangs.
#include <stddef.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatcher_drag.h"
#include "patcher/attr_more.h"
#include "patcher/patcher_geometry.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_arrange.h"
#include "patcher/patcher_errors.h"
#include "patcher/patcher_script.h"
#include "patcher/patcher_find.h"
#include "patcher/patcher_boxcommands.h"
#include "patcher/patcher_appearance.h"
#include "patcher/patcher_attrs_private.h"
#include "patcher/patcher_classfactory.h"
#include "patcher/patcher_editlock.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_links.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_write.h"
#include "patcher/patcher_read.h"

// The reading, connecting and traversal messages, when linked in.

namespace {

// Null until jpatcher_initclass creates the class. The helpers that add attributes read the class
// from here instead of taking it as an argument, so it has to be set before the attribute table is
// walked.
t_class *s_class = nullptr;

// Shared first step of the jpatcher_answer_* functions: gets room for n atoms through the caller's
// count and array pointers. A null ac or av is refused before either is used. The alloc flag stays
// local, so callers learn only the error code.
t_qor_err answer(t_qor_int *ac, t_atom **av, t_qor_int n) {
  char alloc = 0;
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  return atom_alloc_array(n, ac, av, &alloc);
}

// Defines a function get_<name> with the signature of an attribute getter. The expression may use
// x, ac and av, because it is pasted into the body where those parameters exist; the attribute
// object is unnamed and out of its reach. GETTER(count, ...) makes get_count, which the table
// below names as M(get_count).
#define GETTER(name, expr)                                                                  \
  t_qor_err get_##name(t_jpatcher *x, t_object *, t_qor_int *ac, t_atom **av) { return expr; }

// These values are worked out anew at each get, so their table entries have offset -1 and RO
// instead of a field to read.
GETTER(count, jpatcher_answer_long(ac, av, jpatcher_getcount(x)))
GETTER(fgcount, jpatcher_answer_long(ac, av, jpatcher_getfgcount(x)))
GETTER(bgcount, jpatcher_answer_long(ac, av, jpatcher_getbgcount(x)))
GETTER(numviews, jpatcher_answer_long(ac, av, jpatcher_getnumviews(x)))
GETTER(numwindowviews, jpatcher_answer_long(ac, av, jpatcher_getnumwindowviews(x)))
GETTER(firstobject, jpatcher_answer_obj(ac, av, jpatcher_getfirstobject(x)))
GETTER(lastobject, jpatcher_answer_obj(ac, av, jpatcher_getlastobject(x)))
GETTER(firstline, jpatcher_answer_obj(ac, av, jpatcher_getfirstline(x)))
GETTER(firstview, jpatcher_answer_obj(ac, av, jpatcher_getfirstview(x)))
GETTER(qorclass, jpatcher_answer_sym(ac, av, object_classname(x)))
t_qor_err set_nothing(t_jpatcher *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_NONE; }

// The colour attributes' table entries name their setters here.
constexpr auto set_bgcolor = jpatcher_attrset_bgcolor;
constexpr auto set_editing_bgcolor = jpatcher_attrset_editing_bgcolor;
constexpr auto set_edit_framecolor = jpatcher_attrset_edit_framecolor;
// This colour needs a getter as well as a setter: its table entry has offset -1, so there is no
// field for a default read. The colours above have an offset and name a setter alone.
constexpr auto get_boguscolor = jpatcher_attrget_boguscolor;
constexpr auto set_boguscolor = jpatcher_attrset_boguscolor;

// The title is the text of all atoms, at most 511 characters.
t_qor_err set_title(t_jpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  // Stays empty when no atom can be turned into text; the title is then set to the symbol of the
  // empty string and the notice still goes out.
  std::string text;
  // Testing av in the condition makes a null array count as no atoms, whatever ac says.
  for (t_qor_int i = 0; i < ac && av; i++) {
    // One atom contributes at most 511 characters, since snprintf cuts longer text and keeps the
    // last byte for the terminator.
    char buf[512];
    // Symbols go in verbatim, integers in decimal and floats in the short %g form: the atoms foo,
    // 3 and 0.5 give "foo 3 0.5". Atoms of other types are skipped and add neither text nor a
    // space.
    if (av[i].a_type == A_SYM) snprintf(buf, sizeof buf, "%s", av[i].a_w.w_sym->s_name);
    else if (av[i].a_type == A_INT) snprintf(buf, sizeof buf, "%ld", (long)av[i].a_w.w_long);
    else if (av[i].a_type == A_FLOAT) snprintf(buf, sizeof buf, "%g", (double)av[i].a_w.w_float);
    else continue;
    // The separator is added only once there is text before it, so a title does not begin with a
    // space because its first atoms were skipped.
    if (!text.empty()) text += ' ';
    text += buf;
  }
  // The limit per atom does not bound the sum. Two atoms of 300 characters join to 601 with the
  // space and are cut to 511 here; the count is in bytes.
  if (text.size() > 511) text.resize(511);
  x->p_title = gensym(text.c_str());
  // Sent after the field is stored, so that whoever reads the title in answer to this notice finds
  // the new one. It is sent even when the title is unchanged.
  jpatcher_patchernotify(x, ps_title);
  return QOR_ERR_NONE;
}

// Hands the first atom to the patcher's own function instead of writing the field here. Without
// atoms the setting is left alone and the call still answers success.
t_qor_err set_showrootpatcherontab(t_jpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av) jpatcher_set_showrootpatcherontab(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

// The three sets nest: RO bars the user from setting, HIDDEN also from getting, and CODEONLY adds
// the general get and set bars, which makes it the strictest. Entries with flags 0 carry none of
// these limits.
enum : t_qor_int {
  RO = QOR_ATTR_NOUSERSET,
  HIDDEN = QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET,
  CODEONLY = QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET | QOR_ATTR_NOGET | QOR_ATTR_NOSET
};

// One row of the attribute table. add_attr picks the kind of attribute from offset and size, then
// hangs category, label, style and the pairs in more on it; a null category, label or style adds
// nothing.
struct t_attrspec {
  const char *name;
  const char *type;
  // With a field offset, a size above 1 selects an array attribute; with offset -1 it is applied
  // after the attribute is made.
  int size;          // values; 1 for a scalar
  // Zero is a possible field offset, which is why "no field" is written as -1 and tested as less
  // than zero.
  long offset;       // -1: getter and setter only
  t_qor_int flags;
  // A row with offset -1 must name a getter, since there is no field to fall back on. Where such a
  // row has no setter, its flags are RO or HIDDEN. Null is fine for rows that have a field.
  method get, set;
  const char *category, *label, *style;
  // The key ends at the first space and the rest is its value, so "enumvals default off on" is one
  // pair with three values. Quotes keep an item with spaces together, as in \"bold italic\".
  const char *more;  // further attribute-attributes: "key value;key value"
};

// The cast gives the unsigned offsetof result the signed type of the offset member, which also has
// to hold -1.
#define OFF(f) (long)offsetof(t_jpatcher, f)
// Getters and setters are stored under the one type method, so the table does not show their
// parameters. A getter must have the form GETTER defines; a setter takes the atom count and the
// atoms by value, as set_title does.
#define M(f) QOR_METHOD(f)
const char *const kColor = "Color";

// Rows are registered in this order. For a row with an offset, type and size must match the field,
// because the value is accessed at that place in t_jpatcher: "char" for a char, "long" for a
// t_qor_int, "float64" with size 4 for a rectangle or colour. A field whose type changes in the
// header needs its row changed too. Three shapes occur: locked is a scalar at an offset, gridsize
// an array of two at an offset, and rect four values reached only through its functions.
const t_attrspec k_attrs[] = {
    {"box", "object", 1, OFF(p_box), RO, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"locked", "char", 1, OFF(p_locked), RO, nullptr, M(jpatcher_attrset_locked), nullptr, nullptr, nullptr, "invisible 1"},
    {"presentation", "char", 1, -1, 0, M(jpatcher_attrget_presentation), M(jpatcher_attrset_presentation), nullptr, nullptr, nullptr,
     "invisible 1"},
    {"openinpresentation", "char", 1, OFF(p_openinpresentation), 0, nullptr, M(jpatcher_attrset_openinpresentation), "View",
     "Open in Presentation", "onoff", "basic 1"},
    {"count", "long", 1, -1, RO, M(get_count), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"fgcount", "long", 1, -1, RO, M(get_fgcount), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"bgcount", "long", 1, -1, RO, M(get_bgcount), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"numviews", "long", 1, -1, RO, M(get_numviews), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"numwindowviews", "long", 1, -1, RO, M(get_numwindowviews), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"firstobject", "object", 1, -1, RO, M(get_firstobject), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"lastobject", "object", 1, -1, RO, M(get_lastobject), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"firstline", "object", 1, -1, RO, M(get_firstline), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"firstview", "object", 1, -1, RO, M(get_firstview), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"title", "symbol", 1, OFF(p_title), 0, nullptr, M(set_title), nullptr, "Title", nullptr, nullptr},
    {"fulltitle", "symbol", 1, -1, RO, M(jpatcher_attrget_fulltitle), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"name", "symbol", 1, OFF(p_name), RO, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"filename", "symbol", 1, OFF(p_filename), 0, M(jpatcher_attrget_filename), nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"filepath", "symbol", 1, -1, RO, M(jpatcher_attrget_filepath), nullptr, nullptr, "File Path", nullptr, nullptr},
    {"savefilepath", "symbol", 1, -1, RO, M(jpatcher_attrget_savefilepath), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"pathname", "symbol", 1, -1, HIDDEN, M(jpatcher_attrget_pathname), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"fileversion", "long", 1, OFF(p_fileversion), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"noedit", "char", 1, OFF(p_noedit), 0, M(jpatcher_attrget_noedit), M(jpatcher_attrset_noedit), nullptr, nullptr, nullptr, "invisible 1"},
    {"collective", "object", 1, OFF(p_collective), 0, nullptr, M(jpatcher_attrset_collective), nullptr, nullptr, nullptr, "invisible 1"},
    {"cansave", "char", 1, OFF(p_cansave), RO, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"dirty", "char", 1, -1, RO, M(jpatcher_attrget_dirty), M(set_nothing), nullptr, nullptr, nullptr, "invisible 1"},
    {"bglocked", "char", 1, OFF(p_bglocked), 0, nullptr, M(jpatcher_attrset_bglocked), nullptr, nullptr, nullptr, "invisible 1"},
    {"savingdefault", "char", 1, OFF(p_savingdefault), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"rect", "float64", 4, -1, 0, M(jpatcher_attrget_rect), M(jpatcher_attrset_rect), nullptr, nullptr, nullptr, "invisible 1"},
    {"defrect", "float64", 4, OFF(p_defrect), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"openrect", "float64", 4, OFF(p_openrect), 0, nullptr, M(jpatcher_attrset_openrect), "View",
     "Fixed Initial Window Location", "rect", nullptr},
    {"devicewidth", "float64", 1, OFF(p_devicewidth), 0, nullptr, M(jpatcher_attrset_devicewidth), "View", "Device Width",
     nullptr, "invisible 1"},
    {"deviceheight", "float64", 1, OFF(p_deviceheight), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"parentpatcher", "object", 1, -1, RO, M(jpatcher_attrget_parentpatcher), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"toppatcher", "object", 1, -1, RO, M(jpatcher_attrget_toppatcher), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"qorclass", "object", 1, -1, RO, M(get_qorclass), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"parentclass", "object", 1, -1, RO, M(jpatcher_attrget_parentclass), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"controller", "object", 1, OFF(p_controller), RO, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"classnamespace", "symbol", 1, OFF(p_classnamespace), CODEONLY, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"filetype", "object", 1, -1, RO, M(jpatcher_attrget_filetype), nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"project", "object", 1, OFF(p_project), 0, nullptr, M(jpatcher_attrset_project), nullptr, nullptr, nullptr, "invisible 1"},
    {"bgcolor", "float64", 4, OFF(p_bgcolor), 0, nullptr, M(set_bgcolor), kColor, "Background Color", "rgba",
     "defaultname 1. 1. 1. 1.;basic 1"},
    {"editing_bgcolor", "float64", 4, OFF(p_editing_bgcolor), 0, nullptr, M(set_editing_bgcolor), kColor,
     "Unlocked Background Color", "rgba", "defaultname 1. 1. 1. 1."},
    {"edit_framecolor", "float64", 4, OFF(p_edit_framecolor), 0, nullptr, M(set_edit_framecolor), kColor,
     "Text Editing Frame Color", "rgba", "defaultname 0.294 0. 0.509 0.15"},
    {"default_plcolor", "float64", 4, OFF(p_default_plcolor), 0, nullptr, nullptr, kColor,
     "Default Patchline Color", "rgba", "defaultname .8 .8 .8 .9;invisible 1"},
    {"default_sigplcolor", "float64", 4, OFF(p_default_sigplcolor), 0, nullptr, nullptr, kColor,
     "Default Signal Patchline Color", "rgba", "defaultname 0.854 1. 0.514 1.;invisible 1"},
    {"default_matrixplcolor", "float64", 4, OFF(p_default_matrixplcolor), 0, nullptr, nullptr, kColor,
     "Default Matrix Patchline Color", "rgba", "defaultname 0.5 0.9 .5 1.;invisible 1"},
    {"locked_iocolor", "float64", 4, OFF(p_locked_iocolor), 0, nullptr, nullptr, kColor,
     "Locked Inlet Outlet Color", "rgba", "defaultname .45 .45 .45 1.;invisible 1"},
    {"unlocked_iocolor", "float64", 4, OFF(p_unlocked_iocolor), 0, nullptr, nullptr, kColor,
     "Unlocked Inlet Outlet Color", "rgba", "defaultname .33 .33 .33 1.;invisible 1"},
    {"boguscolor", "float64", 4, -1, 0, M(get_boguscolor), M(set_boguscolor), kColor, "Bogus Object Color", "rgba",
     "defaultname 0.73 0.62 0.52 0.35;invisible 1"},
    {"gridsize", "float64", 2, OFF(p_gridsize), 0, nullptr, M(jpatcher_attrset_gridsize), "Editing", "Grid Size", nullptr, nullptr},
    {"gridonopen", "char", 1, OFF(p_gridonopen), 0, nullptr, nullptr, "View", "Show Grid on Open", "enumindex",
     "enumvals default off on"},
    {"gridsnaponopen", "char", 1, OFF(p_gridsnaponopen), 0, nullptr, nullptr, "View", "Snap to Grid on Open",
     "enumindex", "enumvals default off on"},
    {"imprint", "char", 1, OFF(p_imprint), 0, nullptr, nullptr, "Editing", "Save Default-Valued Object Attributes",
     "onoff", nullptr},
    {"defaultfocusbox", "symbol", 1, OFF(p_defaultfocusbox), 0, nullptr, nullptr, "View", "Default Focus Box",
     "text_onesymbol", nullptr},
    {"enablehscroll", "char", 1, OFF(p_enablehscroll), 0, nullptr, M(jpatcher_attrset_enablehscroll), "View",
     "Show Horizontal Scrollbar", "onoff", "basic 1"},
    {"enablevscroll", "char", 1, OFF(p_enablevscroll), 0, nullptr, M(jpatcher_attrset_enablevscroll), "View",
     "Show Vertical Scrollbar", "onoff", "basic 1"},
    {"boxanimatetime", "long", 1, OFF(p_boxanimatetime), 0, nullptr, nullptr, "Editing", "Box Animate Time",
     nullptr, nullptr},
    {"default_fontname", "symbol", 1, OFF(p_default_fontname), 0, nullptr, nullptr, "Font", "Default Font Name",
     "font", "save 1;paint 1;basic 1;alias fontname"},
    {"default_fontface", "long", 1, OFF(p_default_fontface), 0, nullptr, nullptr, "Font", "Default Font Style",
     "enumindex", "enumvals regular bold italic \"bold italic\";save 1;paint 1;basic 1;alias fontface"},
    {"default_fontsize", "float64", 1, OFF(p_default_fontsize), 0, nullptr, nullptr, "Font", "Default Font Size",
     "enum", "enumvals 8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72;save 1;paint 1;basic 1;alias fontsize"},
    {"statusbarvisible", "char", 1, OFF(p_statusbarvisible), 0, nullptr, M(jpatcher_attrset_statusbarvisible), "View",
     "Show Status Bar on Open", "enumindex", "enumvals No Yes \"When Toolbar is Shown on Open\""},
    {"toolbarvisible", "char", 1, OFF(p_toolbarvisible), 0, nullptr, M(jpatcher_attrset_toolbarvisible), "View", "Show Toolbar on Open",
     "onoff", nullptr},
    {"toolbarid", "symbol", 1, OFF(p_toolbarid), 0, nullptr, M(jpatcher_attrset_toolbarid), nullptr, "Toolbar ID", nullptr,
     "invisible 1"},
    {"savetoolbarid", "symbol", 1, OFF(p_savetoolbarid), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"readonlytoolbarid", "symbol", 1, OFF(p_readonlytoolbarid), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"importing", "char", 1, OFF(p_importing), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"save_frozen_text", "char", 1, OFF(p_save_frozen_text), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"zoomfactor", "float64", 1, -1, 0, M(jpatcher_attrget_zoomfactor), M(jpatcher_attrset_zoomfactor), nullptr, nullptr, nullptr, "invisible 1"},
    {"inlettargetwidth", "float64", 1, OFF(p_inlettargetwidth), 0, nullptr, nullptr, nullptr, "Inlet/Outlet Width",
     nullptr, "paint 1;invisible 1"},
    {"inletscaleratio", "float64", 1, OFF(p_inletscaleratio), 0, nullptr, nullptr, nullptr,
     "Inlet/Outlet Scale Ratio", nullptr, "paint 1;invisible 1"},
    {"inletinset", "float64", 1, OFF(p_inletinset), 0, nullptr, nullptr, nullptr, "Inlet/Outlet Inset", nullptr,
     "paint 1;invisible 1"},
    {"showontab", "symbol", 1, -1, 0, M(get_showontab), M(set_showontab), nullptr, "Show on Parent Patcher Tab",
     "onoff", nullptr},
    {"showrootpatcherontab", "long", 1, OFF(p_showrootpatcherontab), 0, nullptr, M(set_showrootpatcherontab),
     nullptr, "Show Root Patcher on Tab", "onoff", "invisible 1"},
    {"description", "symbol", 1, OFF(p_description), 0, nullptr, nullptr, "Description", "Description",
     "text_onesymbol", "save 1"},
    {"digest", "symbol", 1, OFF(p_digest), 0, nullptr, nullptr, "Description", "Digest", "text_onesymbol", "save 1"},
    {"tags", "symbol", 1, OFF(p_tags), 0, nullptr, nullptr, "Description", "Tags", "text_onesymbol", "save 1"},
    {"showcpuusage", "long", 1, OFF(p_showcpuusage), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"ishelpfile", "char", 1, OFF(p_ishelpfile), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "invisible 1"},
    {"lockededit", "char", 1, OFF(p_lockededit), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"globalpatchername", "symbol", 1, OFF(p_globalpatchername), 0, nullptr, M(jpatcher_attrset_globalpatchername), nullptr,
     "Global Patcher Name", nullptr, "save 1"},
};

// Stores the value as one symbol, so a text with spaces such as "Open in Presentation" stays a
// single atom and is not split by parsing. The attribute is found by name in s_class and must have
// been added to it before.
void add_attrattr_sym(const char *attr, const char *key, const char *value) {
  t_atom a;
  atom_setsym(&a, gensym(value));
  class_attr_addattr_atoms(s_class, attr, key, gensym("symbol"), 0, 1, &a);
}

// Turns one table row into a class attribute. The steps run in a fixed order: make the attribute,
// set its size if needed, add it to the class, then attach the descriptive attributes to it by
// name.
void add_attr(const t_attrspec &a) {
  t_symbol *type = gensym(a.type);
  t_object *attr = nullptr;
  // The offset is tested before the size, so a row like rect, with offset -1 and size 4, does not
  // reach the array constructor with an offset that is no field.
  if (a.offset < 0) attr = attribute_new(a.name, type, a.flags, a.get, a.set);
  else if (a.size > 1)
    attr = attr_offset_array_new(a.name, type, a.size, a.flags, a.get, a.set, 0, a.offset);
  else
    attr = attr_offset_new(a.name, type, a.flags, a.get, a.set, a.offset);
  // An attribute that can't be made is left out, and the caller's loop goes on with the next row.
  if (!attr) return;
  // attribute_new has no size parameter, so the four values of rect and boguscolor are declared
  // here. The array constructor above has already been given its size.
  if (a.offset < 0 && a.size > 1) attribute_size(attr, a.size);
  // Has to come before the calls below, which look the attribute up in the class by its name.
  class_addattr(s_class, attr);
  if (a.category) add_attrattr_sym(a.name, "category", a.category);
  if (a.label) add_attrattr_sym(a.name, "label", a.label);
  if (a.style) add_attrattr_sym(a.name, "style", a.style);
  attr_more_each(a.more, [&](const std::string &key, const std::string &value) {
    // An alias is another attribute name, so it is stored as a symbol like category and label:
    // "alias fontname" on default_fontname stores the symbol fontname.
    if (key == "alias") {
      add_attrattr_sym(a.name, "alias", value.c_str());
      return;
    }
    // The four switch keys are parsed as long, so "invisible 1" becomes the number 1. Other keys
    // use the type atom, which suits lists such as "defaultname 1. 1. 1. 1." or "enumvals No Yes".
    // A new switch key has to be named here to be stored as a long.
    const char *t = key == "invisible" || key == "basic" || key == "save" || key == "paint" ? "long" : "atom";
    class_attr_addattr_parse(s_class, a.name, key.c_str(), gensym(t), 0, value.c_str());
  });
}

// A plain forwarder, like the two after it: arguments and answer pass through unchanged and
// nothing is checked.
void jpatcher_patchernotify_msg(t_jpatcher *x, t_symbol *msg) { jpatcher_patchernotify(x, msg); }
t_object *jpatcher_getnthview_msg(t_jpatcher *x, t_qor_int n) { return jpatcher_getnthview(x, n); }
t_qor_err jpatcher_baglines_msg(t_jpatcher *x, t_object *box, long *count, t_atom **dicts) {
  return jpatcher_baglines(x, box, count, dicts);
}

}  // namespace

// Answers a getter with one integer atom. The atom is written only when room for it was obtained;
// otherwise the error goes back and *av is not touched. The symbol and object forms work the same
// way.
t_qor_err jpatcher_answer_long(t_qor_int *ac, t_atom **av, t_qor_int v) {
  t_qor_err e = answer(ac, av, 1);
  if (!e) atom_setlong(*av, v);
  return e;
}

t_qor_err jpatcher_answer_sym(t_qor_int *ac, t_atom **av, t_symbol *s) {
  t_qor_err e = answer(ac, av, 1);
  if (!e) atom_setsym(*av, s);
  return e;
}

// The atom carries the pointer itself, so the answer is good only as long as the object lives.
t_qor_err jpatcher_answer_obj(t_qor_int *ac, t_atom **av, void *o) {
  t_qor_err e = answer(ac, av, 1);
  if (!e) atom_setobj(*av, o);
  return e;
}

// Answers n floats in the order of v, which must hold at least n values. A rectangle or colour
// takes n = 4 and fills four atoms.
t_qor_err jpatcher_answer_doubles(t_qor_int *ac, t_atom **av, const double *v, int n) {
  t_qor_err e = answer(ac, av, n);
  if (!e)
    for (int i = 0; i < n; i++) atom_setfloat(*av + i, v[i]);
  // Reached on failure too, in which case the loop has not run and no atom was written.
  return e;
}

// Null before jpatcher_initclass has run, and also when the class could not be created.
t_class *jpatcher_class() { return s_class; }

// Builds the class in stages: create it, add the attributes, set up the shared name table, add the
// messages, let the other sources run their own setup, and register the class at the end.
void jpatcher_initclass(void) {
  // A second call does nothing. Because s_class is set only after class_new succeeds, a call after
  // a failure tries again.
  if (s_class) return;
  // The instance size comes from t_jpatcher, the same struct the table's offsets are measured in.
  // A_GIMME hands the constructor its arguments as a symbol, a count and an atom array, as
  // jpatcher_new expects.
  t_class *c = class_new("jpatcher", QOR_METHOD(jpatcher_new), QOR_METHOD(jpatcher_free), (t_qor_int)sizeof(t_jpatcher),
                         nullptr, A_GIMME, 0);
  if (!c) return;
  // Tells the class where in each instance the object extension is kept; it follows p_obex if that
  // field moves.
  class_obexoffset_set(c, (t_qor_int)offsetof(t_jpatcher, p_obex));
  // Must precede the loop below, since add_attr puts its attributes into s_class.
  s_class = c;
  // Theme colour names of the five themable colours come with the themes.
  for (const t_attrspec &a : k_attrs) add_attr(a);

  // The global patcher-name table.
  t_hashtab *names = hashtab_new(0);
  // Without memory for the table the class is still completed; only the table and its quit task
  // are left out.
  if (names) {
    // Set before the table is registered, so it already has this holding mode when other code
    // first finds it.
    hashtab_flags(names, QOR_HOLD_REF);
    // Registration makes the table reachable from elsewhere by this namespace and name, without a
    // shared variable.
    object_register(gensym("nobox"), gensym("__pattr_marker_tab"), names);
    // The table belongs to no patcher and outlives each of them; the quit task frees it when the
    // program ends.
    quittask_install(QOR_METHOD(object_free), names);
  }

  // While this is sticky, methods added to the class get the attribute undocumented with the value
  // 1. It stays in force until the class_sticky_clear near the end, so a message that should not
  // be marked has to be added after that.
  t_object *undocumented = attribute_new_parse("undocumented", gensym("long"), 0, "1");
  if (undocumented) class_sticky(c, gensym("sticky_method"), gensym("undocumented"), undocumented);
  // Lists and notices.
  class_addmethod(c, QOR_METHOD(jpatcher_notify), "notify", A_CANT, 0);
  // A_CANT keeps a message from being typed by a user; it is called from code, with C arguments
  // that are not checked. It is used here for functions that take raw pointers, such as the notice
  // symbol of this one.
  class_addmethod(c, QOR_METHOD(jpatcher_patchernotify_msg), "patchernotify", A_CANT, 0);
  // Views and windows.
  class_addmethod(c, QOR_METHOD(jpatcher_vis), "vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_ownervis), "ownervis", A_CANT, 0);
  // With no argument types before the closing 0, the message takes no arguments and can be sent as
  // plain text.
  class_addmethod(c, QOR_METHOD(jpatcher_front), "front", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_frontnocheck), "frontnocheck", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_select), "select", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_wclose), "wclose", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_dispose), "dispose", 0);
  // A_GIMME passes the whole argument list on as symbol, count and atoms, so the method has to
  // check the number and types itself.
  class_addmethod(c, QOR_METHOD(jpatcher_window), "window", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_view), "view", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_makeview), "makeview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_getnthview_msg), "getnthview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_savewindow), "savewindow", A_CANT, 0);
  // A_INT asks for one integer, which arrives as the t_qor_int parameter.
  class_addmethod(c, QOR_METHOD(jpatcher_topmost), "topmost", A_INT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_fullscreen), "fullscreen", A_INT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_getlinecount), "getlinecount", 0);
  // Bangs.
  class_addmethod(c, QOR_METHOD(jpatcher_loadbang), "loadbang", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_closebang), "closebang", 0);
  // The next patcher in the queue is returned through a t_object pointer the caller supplies,
  // which a typed message could not provide.
  class_addmethod(c, QOR_METHOD(jpatcher_getnextloadbang), "getnextloadbang", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_setnextloadbang), "setnextloadbang", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_setrock), "setrock", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_notifypreview), "notifypreview", A_CANT, 0);
  // Boxes and cords.
  class_addmethod(c, QOR_METHOD(jpatcher_baglines_msg), "baglines", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_dumpboxes), "dumpboxes", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_addpvar), "addpvar", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_deletepvar), "deletepvar", A_CANT, 0);
  // A_DEFINT makes the integer optional with 0 as default, so a bare "pop" is accepted although
  // jpatcher_pop has a second parameter.
  class_addmethod(c, QOR_METHOD(jpatcher_pop), "pop", A_DEFINT, 0);
  // These setups take no argument; they can run now because jpatcher_class() already answers the
  // class. They come before the sticky attribute is cleared, so messages they add to this class
  // are marked undocumented as well.
  jpatcher_read_initclass();
  jpatcher_hierarchy_initclass();
  jpatcher_editlock_initclass();
  jpatcher_classfactory_initclass();
  jpatcher_appearance_initclass();
  jpatcher_links_initclass();
  jpatcher_write_initclass();
  jpatcher_paste_initclass();
  jpatcher_dependencies_initclass();
  jpatcher_arrange_initclass();
  jpatcher_errors_initclass();
  jpatcher_script_initclass();
  jpatcher_find_initclass();
  jpatcher_boxcommands_initclass();
  jpatcher_geometry_initclass();
  jpatcher_drag_initclass();
  // The messages of writing and scripting are added with their sources.
  class_sticky_clear(c, gensym("sticky_method"), gensym("undocumented"));

  // Registered after the attributes and messages are in place, so that a look-up of "jpatcher" in
  // "nobox" finds the finished class.
  class_register(gensym("nobox"), c);
  // Covered by the check at the top of the function as well, so a repeated call does not reach it.
  patchertabimpl_initclass();
}
