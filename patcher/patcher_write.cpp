// Writing a patcher to its document dictionary.
#include "patcher/patcher_write.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_attribute_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle_properties.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/patcher_hooks.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline.h"
#include "patcher/jpatchline_private.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/dependencylist.h"
#include "patcher/patcher_editlock.h"
#include "patcher/patcher_traverse.h"
#include "settings/defaults.h"

namespace {

// The outermost patcher being written, null when no write runs.
t_jpatcher *s_outermost = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

// The one name serves as both the dictionary key and the attribute looked up on the patcher, so a
// saved key matches its attribute name.
void put_attr(t_jpatcher *x, t_dictionary *p, const char *name) {
  dictionary_appendattribute(p, sym(name), sym(name), &x->p_ob);
}

// Gives null when the dictionary can't be made; callers test for that before they append anything.
t_dictionary *readonly_dictionary() {
  t_dictionary *d = dictionary_new();
  if (d) dictionary_readonly(d, 1);
  return d;
}

// A wrapper {key: entry} with the object's own entry; a writer that writes
// nothing still gives the wrapper with an empty entry.
t_dictionary *wrapped_entry(t_object *o, t_symbol *key) {
  static t_symbol *const ps_appendtodictionary = gensym("appendtodictionary");
  t_dictionary *wrapper = readonly_dictionary();
  t_dictionary *entry = readonly_dictionary();
  // Both dictionaries are needed, so if one allocation fails the other is freed here and the
  // caller gets null.
  if (!wrapper || !entry) {
    if (wrapper) object_free(wrapper);
    if (entry) object_free(entry);
    return nullptr;
  }
  // The entry is attached while still empty and filled afterwards through the same pointer. That
  // is how an object that is null or lacks the message still yields a complete wrapper.
  dictionary_appenddictionary(wrapper, key, (t_object *)entry);
  if (o && jpatcher_understands(o, ps_appendtodictionary)) object_method(o, ps_appendtodictionary, entry);
  return wrapper;
}

// Writes the chosen members of a list under key, walking from its last
// element to its first, so that reading the array in order (each member
// linked at the head) rebuilds the same list.
template <class Chosen>
void write_members(t_dictionary *p, t_symbol *key, t_symbol *wrapkey, t_linklist *list, Chosen chosen) {
  // The walk runs over a copy of the list, because each object's own writer is called during it.
  std::vector<t_object *> members = jpatcher_snapshot(list);
  // The first pass only counts, so that the atom array has its final size before any entry is
  // written. For a list A, B, C with B not chosen, the count is 2 and the array becomes C, A.
  long count = 0;
  for (t_object *o : members)
    if (chosen(o)) count++;
  std::vector<t_atom> atoms((size_t)count);
  long placed = 0;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (!chosen(*it)) continue;
    // The test is asked again for each member in this second pass, with object code running in
    // between. If it now accepts more members than were counted, the surplus is reported and
    // skipped rather than written past the end of the array.
    if (placed >= count) {
      error("jpatcher_appendobjtoatomarray: overflow");
      continue;
    }
    t_dictionary *wrapper = wrapped_entry(*it, wrapkey);
    atom_setobj(&atoms[(size_t)placed++], wrapper);
  }
  dictionary_appendatoms(p, key, placed, atoms.data());
}

// The scope object lives until the function returns, so it covers the writing of each box. With
// marked_only set, a box is written only if its temporary mark is on; callers must set those marks
// first.
void write_boxes(t_jpatcher *x, t_dictionary *p, bool marked_only) {
  jbox_write_scope scope;
  write_members(p, sym("boxes"), sym("box"), x->p_boxes,
                [&](t_object *b) { return !marked_only || jpatcher_box_checktemp(x, b); });
}

void write_lines(t_jpatcher *x, t_dictionary *p, bool marked_only) {
  jpatchline_write_scope scope;
  write_members(p, sym("lines"), sym("patchline"), x->p_lines, [&](t_object *l) {
    // A list member that is not a cord is left out even when all cords are wanted; the mark in
    // l_temp matters only for a selection.
    t_jpatchline *line = jpatcher_asline(l);
    return line && (!marked_only || line->l_temp);
  });
}

// The view whose window shows the patcher, or null.
t_object *root_view(t_jpatcher *x) {
  static t_symbol *const ps_rootpatcherview = gensym("rootpatcherview");
  // p_saveview is used once: it is read and cleared together, so a view left there for one write
  // can't be picked up by the next. Without it, the patcher's views are searched.
  t_object *found = x->p_saveview;
  x->p_saveview = nullptr;
  if (found) return found;
  for (t_object *view : jpatcher_snapshot(x->p_views)) {
    if (!jpatcher_understands(view, ps_rootpatcherview)) continue;
    t_object *answer = nullptr;
    object_method(view, ps_rootpatcherview, &answer);
    // A view counts as the root only if it names itself in its answer; a view that names another
    // one is passed over.
    if (answer == view) return view;
  }
  return nullptr;
}

void write_appversion(t_dictionary *p) {
  t_dictionary *v = readonly_dictionary();
  if (!v) return;
  // Each part is one hexadecimal digit of the word. For 0x601 the shifts give major 6, minor 0 and
  // revision 1.
  const int word = JPATCHER_APPVERSION_WORD;
  dictionary_appendlong(v, sym("major"), (word >> 8) & 0xf);
  dictionary_appendlong(v, sym("minor"), (word >> 4) & 0xf);
  dictionary_appendlong(v, sym("revision"), word & 0xf);
  dictionary_appenddictionary(p, sym("appversion"), (t_object *)v);
}

void write_attributes(t_jpatcher *x, t_dictionary *p) {
  put_attr(x, p, "fileversion");
  write_appversion(p);
  // The two tests overlap on purpose of their conditions, not as alternatives. An openrect of all
  // zeros writes only "rect"; 100, 50, 600, 400 writes only "openrect"; 0, 0, 600, 400 has a zero
  // origin but a size, so both are written.
  const t_rect &o = x->p_openrect;
  if ((o.x == 0 && o.y == 0) || (o.width == 0 && o.height == 0)) put_attr(x, p, "rect");
  if (o.x != 0 || o.y != 0 || o.width != 0 || o.height != 0) put_attr(x, p, "openrect");
  // An imprinted patcher carries its background colour regardless; otherwise the colour is left
  // out when defaults_comparevalue answers nonzero for it.
  if (x->p_imprint || !defaults_comparevalue(&x->p_ob, sym("bgcolor"))) put_attr(x, p, "bgcolor");
  for (const char *name : {"bglocked", "openinpresentation", "default_fontsize", "default_fontface", "default_fontname",
                           "gridonopen", "gridsize", "gridsnaponopen", "statusbarvisible", "toolbarvisible",
                           "boxanimatetime", "imprint", "enablehscroll", "enablevscroll", "devicewidth",
                           "description", "digest", "tags"})
    put_attr(x, p, name);
  // These two are written only when they differ from the unwritten case: the first when its field
  // is 0, the second when its field is set.
  if (x->p_showrootpatcherontab == 0) put_attr(x, p, "showrootpatcherontab");
  if (x->p_owntab) put_attr(x, p, "showontab");
  jpatcher_savedependencies(x, p);
  static t_symbol *const ps_empty = gensym("");
  if (x->p_globalpatchername && x->p_globalpatchername != ps_empty) put_attr(x, p, "globalpatchername");
  if (x->p_defaultfocusbox && x->p_defaultfocusbox != ps_empty) put_attr(x, p, "defaultfocusbox");
  if (x->p_title && x->p_title != ps_empty) put_attr(x, p, "title");
}

bool box_is_bpatcher(t_object *box) { return box && object_classname(box) == gensym("bpatcher"); }

// A file type as text of up to four characters, trailing blanks dropped.
std::string type_text(t_qor_uint type) {
  // Bytes are taken from the highest down, and a zero byte ends the text. For example 0x74787420
  // reads as "txt " and comes back as "txt", while type 0 gives an empty string.
  std::string t;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = (char)((type >> shift) & 0xff);
    if (!c) break;
    t += c;
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

bool is_external_type(t_qor_uint type) {
  t_qor_uint types[16];
  short n = 0;
  typelist_make(types, 2, &n);
  for (short i = 0; i < n; i++)
    if (types[i] == type) return true;
  return false;
}

// Held objects of external classes, one per class name, in the order found.
struct external_scan {
  std::vector<t_class *> classes;
};

// A class qualifies when it has a file name, a nonzero path and no "yes" for the
// k93factoryexternal property of that file name.
bool is_loaded_external(t_class *c) {
  if (!c || !c->c_filename || class_getpath(c) == 0) return false;
  return classfilename_getproperty(c->c_filename, gensym("k93factoryexternal")) != gensym("yes");
}

// Called once per object by jpatcher_iterate, with the external_scan passed as arg. Classes are
// compared by name symbol, so ten objects of one class add a single element. The result is 0
// whether or not something was added.
t_qor_int collect_external(void *arg, t_object *obj) {
  auto *scan = (external_scan *)arg;
  t_class *c = obj ? object_class(obj) : nullptr;
  if (!is_loaded_external(c)) return 0;
  for (t_class *seen : scan->classes)
    if (seen->c_sym == c->c_sym) return 0;
  scan->classes.push_back(c);
  return 0;
}

// Optional keys are left out rather than written empty: no "bootpath" for a null path, and
// "implicit" appears only with the value 1. A reader must therefore take a missing "implicit" as
// explicit.
t_dictionary *cache_entry(const char *name, const char *bootpath, const std::string &type, bool implicit) {
  t_dictionary *e = dictionary_new();
  if (!e) return nullptr;
  dictionary_appendsym(e, sym("name"), sym(name));
  if (bootpath) dictionary_appendsym(e, sym("bootpath"), sym(bootpath));
  dictionary_appendsym(e, sym("type"), sym(type.c_str()));
  if (implicit) dictionary_appendlong(e, sym("implicit"), 1);
  return e;
}

void append_list_entries(t_jpatcher *x, t_qor_int filter, std::vector<t_atom> &out) {
  auto *list = (t_dependencylist *)jpatcher_getdependencylist(x);
  const t_qor_int n = list ? dependencylist_getsize(list) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    auto *dep = (t_object *)dependencylist_getindex(list, i);
    if (!dep) continue;
    const t_qor_int flags = object_attr_getlong(dep, sym("flags"));
    const t_qor_uint type = (t_qor_uint)object_attr_getlong(dep, sym("type"));
    // Bit 0 of the flags marks an explicit entry. With a nonzero filter, an entry without that bit
    // is dropped if its type is 0 or an external type; an explicit one is kept whatever its type.
    // With filter 0 nothing is dropped here.
    const bool explicit_entry = flags & 1;
    if (!explicit_entry && filter && (type == 0 || is_external_type(type))) continue;
    t_symbol *name = object_attr_getsym(dep, sym("name"));
    const short path = (short)object_attr_getlong(dep, sym("path"));
    // A path of 0, or one that can't be turned into a name, leaves bootpath null. If only the
    // conversion to boot-relative style fails, the unconverted folder name is used. Both buffers
    // belong to this pass of the loop, and cache_entry makes a symbol of the text before they go.
    char folder[QOR_PATH_CHARS] = "", native[QOR_PATH_CHARS] = "";
    const char *bootpath = nullptr;
    if (path && !path_topathname(path, "", folder))
      bootpath = !path_nameconform(folder, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT) ? native : folder;
    t_dictionary *e = cache_entry(name ? name->s_name : "", bootpath, type_text(type), !explicit_entry);
    if (!e) continue;
    t_atom a;
    atom_setobj(&a, e);
    out.push_back(a);
  }
}

}  // namespace

t_qor_err jpatcher_appendfoundattribute(t_dictionary *d, t_symbol *name, t_object *found, bool frozen,
                                        t_object *obj) {
  t_atom field;
  // An attribute that isn't frozen is first read straight from the object's field and stored as a
  // single atom. Frozen attributes, and those for which the field read answers zero, go through
  // the general dictionary call instead.
  if (!frozen && attr_access_readfield(obj, found, &field)) return dictionary_appendatom_flags(d, name, &field, QOR_HOLD_REF);
  return dictionary_appendfoundattribute(d, name, name, found, frozen ? 1 : 0, obj);
}

// A null dictionary or a patcher without dependencies is no error: the call returns success and
// adds no key.
t_qor_err jpatcher_savedependencies(t_jpatcher *x, t_dictionary *d) {
  const t_qor_int n = jpatcher_getnumdependencies(x);
  if (!d || n <= 0) return QOR_ERR_NONE;
  std::vector<t_atom> atoms;
  for (t_qor_int i = 0; i < n; i++) {
    t_symbol *name = nullptr;
    t_qor_int type = 0;
    // An index that can't be read or has no name is skipped, so the array may end up shorter than
    // n; the append below uses the collected size for that reason.
    if (jpatcher_getdependencyat(x, i, &name, &type) || !name) continue;
    t_dictionary *e = dictionary_new();
    if (!e) continue;
    dictionary_appendsym(e, sym("name"), name);
    dictionary_appendsym(e, sym("type"), sym(type_text((t_qor_uint)type).c_str()));
    t_atom a;
    atom_setobj(&a, e);
    atoms.push_back(a);
  }
  dictionary_appendatoms(d, sym("dependencies"), (t_qor_int)atoms.size(), atoms.data());
  return QOR_ERR_NONE;
}

// List entries come first and external classes after them. The second group comes from the objects
// held in the patcher tree, so an external that the filter removed from the list can still be
// recorded if an object uses it. A null argument returns success here.
t_qor_err jpatcher_doappenddependencycachetodictionary(t_jpatcher *x, t_dictionary *d, t_qor_int filter) {
  if (!x || !d) return QOR_ERR_NONE;
  std::vector<t_atom> entries;
  append_list_entries(x, filter, entries);
  external_scan scan;
  jpatcher_iterate(x, collect_external, &scan, JPATCHER_ITERATE_SUBPATCHERS, nullptr);
  for (t_class *c : scan.classes) {
    char name[QOR_FILENAME_CHARS];
    // The file name is built from the class's own file name, so "foo" becomes "foo.qvo"; snprintf
    // cuts a name that would not fit the buffer.
    snprintf(name, sizeof name, "%s.qvo", c->c_filename->s_name);
    if (t_dictionary *e = cache_entry(name, nullptr, "iLaX", false)) {
      t_atom a;
      atom_setobj(&a, e);
      entries.push_back(a);
    }
  }
  dictionary_appendatoms(d, sym("dependency_cache"), (t_qor_int)entries.size(), entries.data());
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_appendtodictionary(t_jpatcher *x, t_dictionary *d) {
  if (!d || !x) return QOR_ERR_GENERIC;
  // The first patcher to enter claims s_outermost, and one written while that call is still
  // running finds it taken. Each return after this point must clear it if x owns it, or later
  // writes would be treated as nested.
  if (!s_outermost) s_outermost = x;
  // Fetched before the dictionary is made, so the one-time p_saveview is cleared even when the
  // write then fails.
  t_object *view = root_view(x);
  const bool visible = view && patcherview_get_visible(view);
  t_dictionary *p = readonly_dictionary();
  if (!p) {
    if (s_outermost == x) s_outermost = nullptr;
    return QOR_ERR_GENERIC;
  }
  // p is handed to d before it is filled; everything below adds to it in place.
  dictionary_appenddictionary(d, sym("patcher"), (t_object *)p);
  write_attributes(x, p);
  // Visibility is recorded only for a nested patcher that sits in a box other than a bpatcher and
  // whose root view is visible. The outermost patcher never gets the key.
  if (visible && x->p_box && s_outermost != x && !box_is_bpatcher(x->p_box)) dictionary_appendlong(p, sym("visible"), 1);
  // Saving defaults keeps to attributes: boxes, cords, parameter data and the dependency cache are
  // all left out, while the attribute definer below still runs.
  if (!x->p_savingdefault) {
    write_boxes(x, p, false);
    write_lines(x, p, false);
    static t_symbol *const ps_appendtodictionary = gensym("appendtodictionary");
    if (t_object *hub = patcherhook_parameter_get_hub_for_patcher(&x->p_ob, 0)) object_method(hub, ps_appendtodictionary, p);
    jpatcher_doappenddependencycachetodictionary(x, p, 1);
  }
  t_object *definer = nullptr;
  if (!object_obex_lookup(&x->p_ob, sym("##attributedefiner##"), &definer) && definer)
    object_method(definer, sym("saveattributes"), x, p);
  if (s_outermost == x) s_outermost = nullptr;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_appendboxestodictionary(t_jpatcher *x, t_dictionary *d, long argc, t_atom *argv) {
  if (!x || !d) return QOR_ERR_GENERIC;
  // The current marks are pushed before being cleared and popped at the end, so the caller's own
  // marks survive. Selection works by mark, so boxes come out in the order write_members gives,
  // not in argv order, and a box named twice is written once. Atoms that hold no object are
  // ignored.
  jpatcher_box_pushtemp(x);
  jpatcher_box_cleartemp(x);
  for (long i = 0; i < argc && argv; i++)
    if (argv[i].a_type == A_OBJ && argv[i].a_w.w_obj) jpatcher_box_settemp(x, argv[i].a_w.w_obj, 1);
  write_boxes(x, d, true);
  jpatcher_box_poptemp(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_appendlinestodictionary(t_jpatcher *x, t_dictionary *d, long argc, t_atom *argv) {
  if (!x || !d) return QOR_ERR_GENERIC;
  // Earlier marks are cleared first, so that only the cords named in this call pass the l_temp
  // test in write_lines.
  jpatcher_patchline_cleartemp(x);
  jpatcher_patchline_marktemp(x, argc, argv);
  write_lines(x, d, true);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_linestodictionaries(t_jpatcher *x, long argc, t_atom *argv, t_atom **out) {
  // Arguments refused here leave *out untouched; past this point it is null until the finished
  // array is stored.
  if (!argv || !out || argc <= 0) return QOR_ERR_GENERIC;
  *out = nullptr;
  t_atom *dicts = (t_atom *)sysmem_newptrclear(argc * (long)sizeof(t_atom));
  if (!dicts) return QOR_ERR_GENERIC;
  static t_symbol *const ps_dictionary = gensym("dictionary");
  for (long i = 0; i < argc; i++) {
    t_object *o = argv[i].a_type == A_OBJ ? argv[i].a_w.w_obj : nullptr;
    // A dictionary atom is taken as a moniker and resolved to its object, which needs the patcher;
    // other objects are used as they are.
    if (o && x && object_classname(o) == ps_dictionary) o = jpatcher_objectformoniker(&x->p_ob, (t_dictionary *)o);
    // Results keep their positions: an atom that names no cord still gets a wrapper with an empty
    // entry, so dicts[i] always answers argv[i].
    atom_setobj(&dicts[i], wrapped_entry(jpatcher_asline(o) ? o : nullptr, gensym("patchline")));
  }
  *out = dicts;
  return QOR_ERR_NONE;
}

t_qor_int jpatcher_saveas_disabled(t_jpatcher *x) {
  if (!x) return 1;
  // Both conditions must hold: a patcher closed to editing can still be saved under another name
  // unless it is also in the old format.
  return jpatcher_getnoedit(x) && x->p_oldformat ? 1 : 0;
}

t_qor_int jpatcher_save_disabled(t_jpatcher *x) {
  if (!x) return 1;
  if (jpatcher_getnoedit(x)) return 1;
  // A patcher with no box around it, or with a path of its own, can be saved. One that sits in a
  // box without a path depends on its savefilepath, and Save is unavailable if that is missing or
  // empty.
  if (!x->p_box || x->p_path) return 0;
  t_symbol *path = object_attr_getsym(&x->p_ob, sym("savefilepath"));
  return !path || !path->s_name[0];
}

t_qor_err jpatcher_saveto(t_jpatcher *x, t_object *, t_symbol *, short, t_qor_int) {
  (void)x;
  return QOR_ERR_GENERIC;
}

namespace {

t_qor_err appendtodictionary_msg(t_jpatcher *x, t_dictionary *d) { return jpatcher_appendtodictionary(x, d); }
void nothing_msg(t_jpatcher *, t_symbol *, long, t_atom *) {}
t_qor_int nothing_handle_msg(t_jpatcher *, void *) { return 0; }

}  // namespace

void jpatcher_write_initclass(void) {
  t_class *c = jpatcher_class();
  // Finding the first message already present means the setup has run, so a repeated call adds
  // nothing twice.
  if (!c || class_mess(c, gensym("appendtodictionary"))) return;
  class_addmethod(c, QOR_METHOD(appendtodictionary_msg), "appendtodictionary", A_CANT, 0);
  // This edition writes no patcher documents.
  class_addmethod(c, QOR_METHOD(nothing_msg), "write", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(nothing_msg), "writeas", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(nothing_handle_msg), "savetohandle", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(nothing_handle_msg), "buildtohandle", A_CANT, 0);
}
