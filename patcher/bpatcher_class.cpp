// The bpatcher class: attributes, notices, the context menu, the mouse, the
// old text form and the small queries.
#include <stddef.h>
#include <stdio.h>

#include <string>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "patcher/jdrag.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jdesktop.h"
#include "graphics/jkeyboard.h"
#include "patcher/accessors.h"
#include "patcher/attr_more.h"
#include "patcher/bpatcher_holder.h"
#include "patcher/bpatcher_module.h"
#include "patcher/bpatcher_private.h"
#include "patcher/jbox_interact.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_geometry.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/bpatcher_hooks.h"

namespace {

// Implements the box as a set of messages over shared state: the inner patcher in b_box.b_firstin,
// usable as such while b_haspatcher is set, and b_components, which holds the component made for
// each view of the enclosing patcher. jbpatcher_initclass runs first, turning the rows of k_attrs
// into attributes and binding the messages. A changed attribute comes back through notify, which
// either reloads the contents or runs a hook over the components. Views enter and leave through
// newpatcherview and freepatcherview, and the mouse messages turn a drag into a new offset by way
// of jbpatcher_setoffset.
t_class *s_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *sym(const char *s) { return gensym(s); }

// True for an embedded box, or when the inner patcher itself permits changes. b_firstin is read as
// a patcher only after b_haspatcher has been tested. notify uses the answer to choose how a new
// name or new arguments take effect.
bool inner_allows_edit(t_jbpatcher *x) {
  return x->b_embed || (x->b_haspatcher && ((t_jpatcher *)x->b_box.b_firstin)->p_allowmod);
}

void redraw_whole(t_jbpatcher *x) { jbox_redraw(&x->b_box); }

// ---- Attribute accessors ------------------------------------------------

t_qor_err embed_set(t_jbpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  // A missing value counts as 0, which turns embedding off.
  t_qor_int v = ac >= 1 && av ? atom_getlong(av) : 0;
  // Setting the present value again stops here; otherwise it would reload the file or cut the
  // inner patcher loose from it a second time.
  if (v == x->b_embed) return QOR_ERR_NONE;
  x->b_embed = v;
  // While the contents live in the parent, the file name has no say over them, so its attribute is
  // disabled.
  object_attr_setdisabled(&x->b_box.b_ob, sym("name"), v);
  // Embedding needs something to embed: a box without contents gets a patcher built from an empty
  // dictionary. The dictionary is only the constructor's input and is freed once the patcher has
  // been handed over.
  if (v && !x->b_haspatcher) {
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, d);
    jbpatcher_setpatcher(x, (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    object_free(d);
  }
  // Leaving embedded mode goes back to the patcher named by b_name, in place of the embedded
  // contents.
  if (!v) {
    jbpatcher_doreplace(x, x->b_name, 1);
  } else {
    // From here on the contents no longer count as a file's: updatepath_msg returns early, and
    // contextmenu copies the contents instead of loading a file. The patcher's own path is cleared
    // to match.
    x->b_fromfile = 0;
    if (x->b_haspatcher) {
      object_method(x->b_box.b_firstin, sym("clearclass"));
      ((t_jpatcher *)x->b_box.b_firstin)->p_path = 0;
    }
  }
  return QOR_ERR_NONE;
}

// noscroll has no field of its own; it is the inverse of b_lockeddragscroll, worked out on each
// read. With b_lockeddragscroll at 1 the answer is 0.
t_qor_err noscroll_get(t_jbpatcher *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, x->b_lockeddragscroll ? 0 : 1);
  return QOR_ERR_NONE;
}

// Writes through the lockeddragscroll attribute rather than the field, so the change takes that
// attribute's usual route. A noscroll of 5 stores 0; a noscroll of 0, or no value, stores 1.
t_qor_err noscroll_set(t_jbpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  t_qor_int v = ac >= 1 && av ? atom_getlong(av) : 0;
  return object_attr_setlong(x, sym("lockeddragscroll"), v == 0 ? 1 : 0);
}

// Builds a new dictionary on every read and passes it out in the atom without freeing it here.
// Without an inner patcher the dictionary is empty, and the read still succeeds.
t_qor_err patcherdictionary_get(t_jbpatcher *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  t_dictionary *d = dictionary_new();
  if (x->b_haspatcher) object_method(x->b_box.b_firstin, sym("appendtodictionary"), d);
  atom_setobj(*av, d);
  return QOR_ERR_NONE;
}

t_qor_err patcherdictionary_set(t_jbpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  // The atom's type is tested before its object is read; the class name test below then keeps the
  // cast to t_dictionary from reaching any other kind of object.
  t_object *d = ac >= 1 && av && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  if (!d || object_classname(d) != sym("dictionary")) return QOR_ERR_GENERIC;
  jbpatcher_fromdictionary(x, (t_dictionary *)d);
  return QOR_ERR_NONE;
}

// One row of the attribute table, read by add_attr. The label, category, style, default value and
// extra pairs may each be null, and are then left out.
struct t_attrspec {
  const char *name, *type;
  int size;       // values; 1 for a scalar, negative for a variable count of at most -size
  long offset;    // -1: accessors only
  method get, set;
  const char *label, *category, *style, *defaultvalue;
  const char *more;  // "key value;key value"
};

// The cast to a signed long lets an offset share its field with the -1 that marks an attribute
// without storage.
#define OFF(f) (long)offsetof(t_jbpatcher, f)

// The type text has to agree with the field found at the offset, since those two are all the
// attribute has to go by. The row for args is the one with a negative size: its values lie in
// b_args, and the number in use is kept in b_argc.
const t_attrspec k_attrs[] = {
    {"offset", "float64", 2, OFF(b_offset), nullptr, nullptr, "Offset", "Appearance", nullptr, "0. 0.", nullptr},
    {"border", "long", 1, OFF(b_border), nullptr, nullptr, "Border", "Appearance", "onoff", "0", "basic 1;paint 1"},
    {"modulemode", "char", 1, OFF(b_modulemode), nullptr, nullptr, "Module Mode", "Behavior", "onoff", "0",
     "paint 1;invisible 1"},
    {"name", "symbol", 1, OFF(b_name), nullptr, nullptr, "Patcher File", "Patcher", "patcher", "<none>",
     "order 1;basic 1"},
    {"args", "atom", -JBPATCHER_MAXARGS, OFF(b_args), nullptr, nullptr, "Argument(s)", "Patcher", "text_large",
     nullptr, "order 2"},
    {"embed", "long", 1, OFF(b_embed), nullptr, M(embed_set), "Embed Patcher in Parent", "Patcher", "onoff", "0",
     "order 3;basic 1"},
    {"bgcolor", "float64", 4, OFF(b_bgcolor), nullptr, M(jgraphics_attr_setrgba), "Background Color", "Color",
     "rgba", "1. 1. 1. 1.", "paint 1"},
    {"bgmode", "char", 1, OFF(b_bgmode), nullptr, nullptr, "Background Mode", "Appearance", "enumindex", "0",
     "enumvals Transparent \"Patcher Background Color\" \"Override Background Color\""},
    {"lockeddragscroll", "long", 1, OFF(b_lockeddragscroll), nullptr, nullptr, "Enable Drag-Scrolling when Locked",
     "Behavior", "onoff", "0", nullptr},
    {"clickthrough", "long", 1, OFF(b_clickthrough), nullptr, nullptr, "Click-through", "Behavior", "onoff", "0",
     nullptr},
    {"enablehscroll", "char", 1, OFF(b_enablehscroll), nullptr, nullptr, "Enable Horizontal Scrollbar", "Behavior",
     "onoff", "0", nullptr},
    {"enablevscroll", "char", 1, OFF(b_enablevscroll), nullptr, nullptr, "Enable Vertical Scrollbar", "Behavior",
     "onoff", "0", nullptr},
    {"noscroll", "long", 1, -1, M(noscroll_get), M(noscroll_set), nullptr, nullptr, nullptr, nullptr,
     "invisible 1"},
    {"patcherdictionary", "object", 1, -1, M(patcherdictionary_get), M(patcherdictionary_set), nullptr, nullptr,
     nullptr, nullptr, "invisible 1"},
};

// Passes the text as one ready symbol atom instead of having it parsed, so a label with spaces
// such as "Module Mode" stays a single value.
void attrattr_sym(const char *attr, const char *key, const char *value) {
  t_atom a;
  atom_setsym(&a, sym(value));
  class_attr_addattr_atoms(s_class, attr, key, sym("symbol"), 0, 1, &a);
}

// Picks the constructor from the offset first and the size second. An offset of -1 gives accessors
// only; a negative size gives an array of up to -size values counted by b_argc; a size such as 4
// gives a fixed array; 1 gives a scalar. Another row with a negative size would share b_argc with
// args.
void add_attr(const t_attrspec &a) {
  t_object *attr = nullptr;
  if (a.offset < 0)
    attr = attribute_new(a.name, sym(a.type), 0, a.get, a.set);
  else if (a.size < 0)
    attr = attr_offset_array_new(a.name, sym(a.type), -a.size, 0, a.get, a.set, OFF(b_argc), a.offset);
  else if (a.size > 1)
    attr = attr_offset_array_new(a.name, sym(a.type), a.size, 0, a.get, a.set, 0, a.offset);
  else
    attr = attr_offset_new(a.name, sym(a.type), 0, a.get, a.set, a.offset);
  if (!attr) return;
  // The attribute must join the class before the calls below, which find it there by name.
  class_addattr(s_class, attr);
  // Label and category are shown to people and so are translated; the style is a keyword and goes
  // in as it stands.
  if (a.label) attrattr_sym(a.name, "label", str_tr(a.label));
  if (a.category) attrattr_sym(a.name, "category", str_tr(a.category));
  if (a.style) attrattr_sym(a.name, "style", a.style);
  if (a.defaultvalue) class_attr_addattr_parse(s_class, a.name, "default", sym(a.type), 0, a.defaultvalue);
  // Only attributes with a field are saved. noscroll and patcherdictionary are derived from other
  // state, so saving them would store the same thing twice.
  if (a.offset >= 0) class_attr_addattr_parse(s_class, a.name, "save", sym("long"), 0, "1");
  attr_more_each(a.more, [&](const std::string &key, const std::string &value) {
    // The four listed keys take a number; others, such as enumvals, are parsed as a list of atoms.
    // For example, "paint 1;invisible 1" adds two long values.
    const char *t = key == "invisible" || key == "basic" || key == "paint" || key == "order" ? "long" : "atom";
    class_attr_addattr_parse(s_class, a.name, key.c_str(), sym(t), 0, value.c_str());
  });
}

// ---- Notices ------------------------------------------------------------

template <class F>
void each_component(t_jbpatcher *x, F f) {
  // A box without a list counts as having no components. The size is read once, so f must not add
  // or remove entries.
  t_qor_int n = x->b_components ? linklist_getsize(x->b_components) : 0;
  for (t_qor_int i = 0; i < n; i++) f(linklist_getindex(x->b_components, i));
}

t_qor_err notify(t_jbpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // Until the box is marked ready, notices are dropped completely and do not reach jbox_notify
  // either.
  if (!x->b_ready) return QOR_ERR_NONE;
  // For this message data is the attribute that changed, and its name decides what is brought up
  // to date.
  if (data && msg == sym("attr_modified")) {
    t_symbol *a = (t_symbol *)object_method(data, sym("getname"));
    if (sender == x) {
      if (a == sym("name")) {
        // A new name reloads the contents at once. The components are then resized and the box
        // redrawn, in that order, so that both work on the new contents.
        jbpatcher_doreplace(x, x->b_name, inner_allows_edit(x) ? 1 : 0);
        each_component(x, bpatcherhook_resize);
        redraw_whole(x);
      } else if (a == sym("offset")) {
        each_component(x, bpatcherhook_updateoffset);
      } else if (a == sym("args")) {
        // When the inner patcher can be edited, new arguments do not cause a reload; the user is
        // told that they apply at the next one. Otherwise the patcher is loaded again under the
        // same name.
        if (inner_allows_edit(x))
          object_error_obtrusive(x, "%s", str_tr("args will be updated when patcher is reloaded"));
        else
          jbpatcher_doreplace(x, x->b_name, 0);
      } else if (a == sym("border") || a == sym("modulemode")) {
        // Both settings change how the box is laid out, so every component is resized before the
        // redraw.
        each_component(x, bpatcherhook_resize);
        redraw_whole(x);
      } else if (a == sym("enablehscroll") || a == sym("enablevscroll")) {
        each_component(x, bpatcherhook_updatescrollbars);
      } else if (a == sym("bgcolor") || a == sym("bgmode")) {
        jbpatcher_updatebgcolor(x);
      }
    } else if (sender && object_classname(sender) == sym("patcherview")) {
      // Two kinds of view send notices here. One that holds a component for this box shows the
      // enclosing patcher, and its zoom is passed on; otherwise it is taken for a view of the
      // inner patcher, watched for its dirty state. The variable starts as null so that a view
      // that fills in nothing falls into the second case.
      void *component = nullptr;
      object_method(sender, sym("getcontainedcomponent"), x, &component);
      if (bpatcherhook_component_cast(component)) {
        if (a == sym("zoomfactor")) jbpatcher_notifyzoom(x, (t_object *)sender);
      } else if (a == sym("dirty") && x->b_haspatcher) {
        // The state is read from the inner patcher itself, not from the notice. With unsaved
        // changes inside, args and name are disabled, since changing either could replace the
        // contents; a clean state enables them again.
        t_qor_int dirty = object_attr_getlong(x->b_box.b_firstin, sym("dirty"));
        object_attr_setdisabled(&x->b_box.b_ob, sym("args"), dirty != 0);
        object_attr_setdisabled(&x->b_box.b_ob, sym("name"), dirty != 0);
      }
    }
  }
  // Once the box is ready, every notice also gets the common box handling, whether or not a case
  // above used it.
  return jbox_notify(&x->b_box, s, msg, sender, data);
}

// ---- Messages -----------------------------------------------------------

void replace_msg(t_jbpatcher *x, t_symbol *name) { jbpatcher_doreplace(x, name, 0); }
void setpatcher_msg(t_jbpatcher *x, t_object *p) { jbpatcher_setpatcher(x, p); }
// A file first found in a collective (a positive path id) is looked for
// again outside collectives; a folder found there becomes the path.
void updatepath_msg(t_jbpatcher *x) {
  // Only contents that came from a file, with a positive path id and a name, are looked up again.
  if (!x->b_fromfile || x->b_path <= 0 || !x->b_name) return;
  // The lookup takes a writable buffer, so it gets a copy; the text of a symbol is shared by
  // everything that uses the symbol.
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", x->b_name->s_name);
  short path = 0;
  t_qor_uint type = 0;
  // Zero means found. A failed lookup, or one that again gives a positive id, leaves b_path as it
  // was.
  if (locatefile_extended_flags(name, &path, &type, nullptr, 0, LOCATEFILE_SKIP_COLLECTIVES) == 0 && path <= 0)
    x->b_path = path;
}

void jsave(t_jbpatcher *x, t_dictionary *d) {
  // Only embedded contents go into the parent's dictionary; contents from a file are represented
  // by the box's attributes, such as its name.
  if (x->b_embed && x->b_haspatcher && d) object_method(x->b_box.b_firstin, sym("appendtodictionary"), d);
}

const char *pname(t_jbpatcher *x) { return x->b_name ? x->b_name->s_name : "bpatcher"; }

// A nonzero flag picks the contents as the target, and zero picks the box itself.
t_object *dragtarget(t_jbpatcher *x, t_qor_int flag) { return flag ? x->b_box.b_firstin : &x->b_box.b_ob; }

void getfilesquery(t_jbpatcher *, t_linklist **out) {
  // Without a place for the answer, nothing is allocated.
  if (!out) return;
  t_linklist *list = linklist_new();
  t_jdrag_queryitem *record = (t_jdrag_queryitem *)sysmem_newptr(sizeof(t_jdrag_queryitem));
  record->name = sym("bpatchers");
  record->action = sym("replace");
  // The record is plain memory, not an object, so the list must be told to release its items as
  // memory. The caller receives the list.
  linklist_flags(list, QOR_HOLD_MEMORY);
  linklist_append(list, record);
  *out = list;
}

void editobject(t_jbpatcher *x) {
  if (!x->b_haspatcher) return;
  t_atom a;
  atom_setobj(&a, x->b_box.b_firstin);
  // Opens a further view on the same inner patcher, not a copy, so edits made there are edits to
  // the box's contents.
  t_object *view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 1, &a);
  if (view) object_method(view, sym("vis"));
}

// One message serves both stages of the menu, told apart by *count. At 0 it fills in two items,
// for which the array must have room, and sets the count to 2; at 1 or 2 it carries out the first
// or second item.
void contextmenu(t_jbpatcher *x, t_qor_int *count, t_symbol **items) {
  if (!count) return;
  const char *name = x->b_name ? x->b_name->s_name : "";
  char text[600];
  if (*count == 0) {
    if (!x->b_haspatcher || !items) return;
    // The wording tells where the first item gets its patcher: from the file, or from a copy of
    // what the box holds.
    const char *first = x->b_fromfile && !x->b_embed ? "Open Original %s" : "New Patcher With Contents of %s";
    // The translated text serves as the format, so a translation has to keep its single %s. Long
    // names are cut to fit the buffer.
    snprintf(text, sizeof text, str_tr(first), name);
    items[0] = sym(text);
    snprintf(text, sizeof text, str_tr("New View of %s"), name);
    items[1] = sym(text);
    *count = 2;
  } else if (*count == 1) {
    // Loads the file as a separate patcher and leaves the one inside the box alone.
    if (x->b_fromfile) {
      t_object *p = (t_object *)fileload(name, x->b_path);
      if (p) object_method(p, sym("vis"));
    } else if (x->b_haspatcher) {
      // Without a file, the contents are copied: written to a dictionary, then pasted into a new
      // default patcher by its controller. The copy is independent of the box, is shown only after
      // the paste, and the dictionary is freed at the end.
      t_dictionary *d = dictionary_new();
      object_method(x->b_box.b_firstin, sym("appendtodictionary"), d);
      t_object *p = (t_object *)jpatcher_newdefault();
      t_object *ctl = p ? jpatcher_get_controller(p) : nullptr;
      if (ctl) object_method(ctl, sym("pastefromdictionary"), d);
      if (p) object_method(p, sym("vis"));
      object_free(d);
    }
  } else if (*count == 2) {
    t_atom a;
    atom_setobj(&a, x->b_box.b_firstin);
    t_object *view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 1, &a);
    if (view) object_method(view, sym("vis"));
  }
}

// Answers 1 when the box takes the mouse and 0 when the point passes through to whatever lies
// beneath. Wherever the contents cannot be asked, the box takes it.
t_qor_int hittest(t_jbpatcher *x, t_object *view, double px, double py) {
  if (!x->b_haspatcher) return 1;
  t_qor_int mods = jkeyboard_getcurrentmodifiers();
  // Either of the two modifier bits is enough to claim the mouse here, while mousedown wants both
  // (value 3) before it starts a drag. This test precedes the click-through one, so drag-scrolling
  // still works on a click-through box.
  if (x->b_lockeddragscroll && (mods & 3)) return 1;
  if (!x->b_clickthrough) return 1;
  t_object *inner = bpatcherhook_innerview(jbpatcher_getcomponentforparentpatcherview(x, view));
  if (!inner) return 1;
  t_qor_int hit = QOR_HIT_NONE;
  t_qor_int part = 0;
  t_object *box = nullptr;
  // Subtracting the offset turns the point into the inner patcher's coordinates: with an offset of
  // -100, px 20 is looked up at 120. A nonzero result gives 1 without looking at the box found.
  if (jpatcher_hittest(x->b_box.b_firstin, inner, px - x->b_offset[0], py - x->b_offset[1], &hit, &box, &part))
    return 1;
  // Click-through applies only to empty places; a point on an inner box still counts as a hit.
  return box && hit != QOR_HIT_NONE ? 1 : 0;
}

void mousedown(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers) {
  // Module mode sees the press first but does not use it up; the same press may also start a drag.
  if (x->b_modulemode) jbpatcher_module_mousedown(x, view, pt, modifiers);
  bool unlocked = view && !patcherview_get_locked(view);
  // Drag-scrolling needs both modifier bits, and either an unlocked parent view or the setting
  // that allows it when locked. A null view counts as locked.
  if ((modifiers & 3) == 3 && (unlocked || x->b_lockeddragscroll)) {
    // The starting point is the base for the first step in mousedrag, and the flag is what
    // mousedrag and mouseup go by, so letting go of the modifiers does not end the drag.
    x->b_dragpoint = pt;
    x->b_dragscrolling = 1;
    jmouse_setcursor(view, &x->b_box.b_ob, 7);
  }
}

void mousedrag(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers) {
  if (x->b_modulemode) jbpatcher_module_mousedrag(x, view, pt, modifiers);
  if (!x->b_dragscrolling) return;
  // Moves by the distance since the last event: with offset 0, last point 50 and new point 60, the
  // offset becomes 10.
  jbpatcher_setoffset(x, x->b_offset[0] + pt.x - x->b_dragpoint.x, x->b_offset[1] + pt.y - x->b_dragpoint.y);
  char text[96];
  snprintf(text, sizeof text, str_tr("X Offset %ld, Y Offset %ld"), (long)x->b_offset[0], (long)x->b_offset[1]);
  jclue_writetext(-1, str_tr("Move bpatcher Contents"), text);
  // The base must follow the mouse. If it stayed at 50, a next event at 65 would add 15 to the 10
  // already applied, giving 25 instead of 15.
  x->b_dragpoint = pt;
}

void mouseup(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers) {
  if (x->b_modulemode) jbpatcher_module_mouseup(x, view, pt, modifiers);
  // The cursor is put back only if this press had started a drag-scroll.
  if (!x->b_dragscrolling) return;
  jmouse_setcursor(view, &x->b_box.b_ob, 1);
  x->b_dragscrolling = 0;
}

// Draws nothing; the contents are shown by the component in each view.
void paint(t_jbpatcher *, t_object *) {}

// ---- Views ----------------------------------------------------------------

void newpatcherview(t_jbpatcher *x, t_object *view) {
  // With no component, as when the hook table is unfilled, nothing is recorded and the view is not
  // watched.
  void *c = bpatcherhook_component_new(x, view);
  if (!c) return;
  // The component is filed with the view, where notify looks for it, and in the box's list, which
  // each_component walks.
  object_method(view, sym("setcontainedcomponent"), x, c);
  linklist_append(x->b_components, c);
  if (x->b_haspatcher) jbpatcher_updatecomponentpatcher(x, c, x->b_box.b_firstin);
  // Attaching to the view is what brings its zoom changes to notify. The resize comes last, when
  // the component already has its patcher.
  object_attach_byptr(x, view);
  bpatcherhook_resize(c);
}

void freepatcherview(t_jbpatcher *x, t_object *view) {
  // The box stops listening first, so the view's teardown sends it no more notices.
  object_detach_byptr(x, view);
  void *c = nullptr;
  object_method(view, sym("getcontainedcomponent"), x, &c);
  // A view tearing down its box components no longer answers for them.
  if (!c) c = jbpatcher_getcomponentforparentpatcherview(x, view);
  if (!c) return;
  t_qor_int n = linklist_getsize(x->b_components);
  for (t_qor_int i = 0; i < n; i++)
    if (linklist_getindex(x->b_components, i) == c) {
      // The component outlives the box's attention: leave its inner view now.
      if (t_object *inner = bpatcherhook_innerview(c)) object_detach_byptr(x, inner);
      // Takes the entry out of the list without freeing the component, which belongs to the view.
      // Returning at once matters, as the size read above no longer holds.
      linklist_chuckindex(x->b_components, i);
      return;
    }
}

// Passes a message meant for one parent view to the boxes of the inner patcher, with the matching
// inner view in its place. Boxes without such a method are skipped. A bpatcher inside answers the
// same message, so it travels down through nested ones.
void recreate(t_jbpatcher *x, t_object *view, t_symbol *message) {
  t_object *inner = bpatcherhook_innerview(jbpatcher_getcomponentforparentpatcherview(x, view));
  if (!inner || !x->b_haspatcher) return;
  for (t_object *b = jpatcher_get_firstobject(x->b_box.b_firstin); b; b = jbox_get_nextobject(b))
    if (zgetfn(b, message)) object_method(b, message, inner);
}

void recreate_vis(t_jbpatcher *x, t_object *view) { recreate(x, view, sym("recreate_vis")); }
void recreate_invis(t_jbpatcher *x, t_object *view) { recreate(x, view, sym("recreate_invis")); }

// "pop": the patcher the old text just built becomes the inner patcher of the
// box at the top of the embedded stack.
void pop(t_jbpatcher *x, t_qor_int) {
  // The thing of "#BP" is the top of a stack linked through b_nextembedded. If this box sits above
  // another, that other one becomes the top, and clearing the link takes this box out of the
  // chain.
  jbpatcher_setpatcher(x, g_qor_newest);
  sym("#BP")->s_thing = x->b_nextembedded;
  x->b_nextembedded = nullptr;
}

}  // namespace

// Null until jbpatcher_initclass has run.
struct mclass *jbpatcher_class(void) { return s_class; }

void jbpatcher_updatecomponentpatcher(t_jbpatcher *x, void *component, t_object *p) {
  if (!component) return;
  // The old inner view is left before the hook runs, because attaching a patcher may change which
  // view the component has. The view is then asked for afresh and watched, which is how dirty
  // notices reach notify.
  if (t_object *inner = bpatcherhook_innerview(component)) object_detach_byptr(x, inner);
  bpatcherhook_attach(component, p);
  if (t_object *inner = bpatcherhook_innerview(component)) object_attach_byptr(x, inner);
}

// Searches the list by parent view and gives the first match, or null for a null box, a missing
// list or an unknown view.
void *jbpatcher_getcomponentforparentpatcherview(t_jbpatcher *x, t_object *view) {
  t_qor_int n = x && x->b_components ? linklist_getsize(x->b_components) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    void *c = linklist_getindex(x->b_components, i);
    if (c && bpatcherhook_parentview(c) == view) return c;
  }
  return nullptr;
}

void jbpatcher_notifyzoom(t_jbpatcher *x, t_object *view) {
  void *c = nullptr;
  if (x && view) object_method(view, sym("getcontainedcomponent"), x, &c);
  // The cast confirms that what the view returned really is one of these components before the
  // zoom is applied.
  if (bpatcherhook_component_cast(c)) bpatcherhook_zoomto(c, patcherview_get_zoomfactor(view));
}

void jbpatcher_setoffset(t_jbpatcher *x, double ox, double oy) {
  // An unchanged offset ends here, so observers are not told of a change that did not happen.
  if (!x || (ox == x->b_offset[0] && oy == x->b_offset[1])) return;
  x->b_offset[0] = ox;
  x->b_offset[1] = oy;
  // The fields were written directly, not through the attribute, so the components are updated
  // here and the notice is sent by hand.
  each_component(x, bpatcherhook_updateoffset);
  object_notify(x, sym("attr_modified"), object_attr_get(x, sym("offset")));
}

// Turns the positional arguments of the old text form into dictionary entries: four rectangle
// numbers, two offsets, an optional name, optional flags, then the box's arguments.
t_qor_err jbpatcher_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv) {
  // The six leading numbers are required: five arguments fail, six are enough.
  if (!d || argc <= 5) return QOR_ERR_GENERIC;
  t_atom rect[4];
  for (int i = 0; i < 4; i++) atom_setlong(rect + i, atom_getlong(argv + i));
  dictionary_appendatoms(d, sym("patching_rect"), 4, rect);
  t_atom offset[2];
  atom_setlong(offset, atom_getlong(argv + 4));
  atom_setlong(offset + 1, atom_getlong(argv + 5));
  dictionary_appendatoms(d, sym("offset"), 2, offset);
  long rest = 6;
  // The count is tested first, since with exactly six arguments there is no argv[6] to read.
  if (argc != 6 && atom_gettype(argv + 6) == A_SYM) {
    dictionary_appendatoms(d, sym("name"), 1, argv + 6);
    rest = 7;
  }
  // An integer in this place is always taken as flags, never as the first argument. A value of 5
  // gives border 1, embed 0 and noscroll 1.
  if (rest < argc && atom_gettype(argv + rest) == A_INT) {
    t_qor_int flags = atom_getlong(argv + rest);
    dictionary_appendlong(d, sym("border"), flags & 1);
    dictionary_appendlong(d, sym("embed"), (flags >> 1) & 1);
    dictionary_appendlong(d, sym("noscroll"), (flags >> 2) & 1);
    rest++;
  }
  // What is left becomes args: with ten arguments including a name and flags, rest is 8 and the
  // last two are kept.
  if (rest < argc) dictionary_appendatoms(d, sym("args"), argc - rest, argv + rest);
  return QOR_ERR_NONE;
}

void jbpatcher_initclass(void) {
  // A second call does nothing, so the class is built once.
  if (s_class) return;
  jbpatcher_holder_initclass();
  t_class *c = class_new("bpatcher", M(jbpatcher_new), M(jbpatcher_free), sizeof(t_jbpatcher), nullptr, A_GIMME,
                         0);
  // The constructor works from a dictionary; the "stdargs" method supplies one for the old text
  // form.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  c->c_noinlet = 1;
  // Must be set before the table loop, because add_attr and attrattr_sym work on s_class.
  s_class = c;
  jbox_initclass(c, 0);
  for (const t_attrspec &a : k_attrs) add_attr(a);
  // Replaces the default that the common box attributes bring, so it has to follow jbox_initclass.
  // A new box is 128 by 128.
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 128. 128.");
  // A_CANT keeps a method out of reach of patch cords. Of the methods added here, only "pop" and
  // "replace" are typed messages.
  class_addmethod(c, M(jbpatcher_stdargs), "stdargs", A_CANT, 0);
  class_addmethod(c, M(notify), "notify", A_CANT, 0);
  class_addmethod(c, M(mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, M(mousedrag), "mousedrag", A_CANT, 0);
  class_addmethod(c, M(mouseup), "mouseup", A_CANT, 0);
  class_addmethod(c, M(hittest), "hittest", A_CANT, 0);
  class_addmethod(c, M(paint), "paint", A_CANT, 0);
  // A sticky attribute is put on every method added until it is cleared, so "pop", the one method
  // in between, is marked undocumented.
  t_object *undocumented = attribute_new_parse("undocumented", sym("long"), 0, "1");
  if (undocumented) class_sticky(c, sym("sticky_method"), sym("undocumented"), undocumented);
  class_addmethod(c, M(pop), "pop", A_INT, 0);
  class_sticky_clear(c, sym("sticky_method"), sym("undocumented"));
  class_addmethod(c, M(jsave), "jsave", A_CANT, 0);
  class_addmethod(c, M(replace_msg), "replace", A_SYM, 0);
  class_addmethod(c, M(jbpatcher_pupdate), "pupdate", A_CANT, 0);
  class_addmethod(c, M(setpatcher_msg), "setpatcher", A_CANT, 0);
  class_addmethod(c, M(pname), "pname", A_CANT, 0);
  class_addmethod(c, M(contextmenu), "contextmenu", A_CANT, 0);
  class_addmethod(c, M(dragtarget), "dragtarget", A_CANT, 0);
  class_addmethod(c, M(updatepath_msg), "updatepath", A_CANT, 0);
  class_addmethod(c, M(getfilesquery), "getfilesquery", A_CANT, 0);
  class_addmethod(c, M(editobject), "editobject", A_CANT, 0);
  class_addmethod(c, M(newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(recreate_vis), "recreate_vis", A_CANT, 0);
  class_addmethod(c, M(recreate_invis), "recreate_invis", A_CANT, 0);
  class_addmethod(c, M(jbpatcher_module_calcpositions), "module_calcpositions", A_CANT, 0);
  class_addmethod(c, M(jbpatcher_module_mousemove), "mousemove", A_CANT, 0);
  class_addmethod(c, M(jbpatcher_module_mouseleave), "mouseleave", A_CANT, 0);
  module_helper_initclass();
  class_register(sym("box"), c);
}
