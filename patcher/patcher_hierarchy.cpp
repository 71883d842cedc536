// Parent and top-level patcher, names and titles, file name and folder,
// file type, help name, global names and the dirty state.
#include "patcher/patcher_hierarchy.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/loader.h"
#include "core/files/locatefile.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/controller.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_attrs_private.h"
#include "patcher/patcher_filewatch.h"
#include "patcher/patcher_traverse.h"
#include "settings/preferences.h"
#include "patcher/ui_services.h"

namespace {

// Works out where a patcher sits in the tree, what it is called, which file it belongs to and
// whether it has unsaved changes. Most answers come from climbing with jpatcher_getparentpatcher,
// one step at a time. jpatcher_filename is where a file is assigned: it sets the names, moves the
// file watch to the new file and sends the notices. Changes are not stored as a flag but found by
// comparing serial numbers on demand. The attribute getters and small message functions wrap these
// calls for the patcher class.
t_symbol *empty() { return gensym(""); }
bool blank(t_symbol *s) { return !s || !s->s_name[0]; }

// The class is checked before the cast, so an object of another kind counts as no patcher.
t_jpatcher *patcher_or_null(t_object *o) { return o && ispatcher(o) ? (t_jpatcher *)o : nullptr; }

bool understands(t_object *o, t_symbol *m) { return o && jpatcher_understands(o, m); }

// Null is accepted, so the open functions can pass on a climb that found nothing.
void send_vis(t_jpatcher *p) {
  if (p) object_method(&p->p_ob, ps_vis);
}

// The table is looked up on each call and can be null, which the callers check.
t_hashtab *globalnames() { return (t_hashtab *)object_findregistered(gensym("nobox"), gensym("__pattr_marker_tab")); }

t_qor_int own_serial_dirty(t_jpatcher *p) {
  // A patcher that can't be saved, or that belongs to a collective, has no unsaved changes by
  // definition.
  if (!p->p_cansave || p->p_collective) return 0;
  t_qor_int serial = jpatchercontroller_topserialnumber((t_jpatchercontroller *)p->p_controller);
  // With a clean serial of 12, a controller at 14 means changed and one at 12 means unchanged.
  return serial != p->p_cleanserial;
}

t_qor_int dirty_visit(t_object *p, void *) { return own_serial_dirty((t_jpatcher *)p); }

// Patcher-file types, whose suffixes an old-format patcher strips.
const t_qor_uint k_patchertypes[] = {LOADER_TYPE_JSON, LOADER_TYPE_TEXT, LOADER_TYPE_BINARY};

// Messages whose arguments the kernel passes as C values.
t_object *getparent_msg(t_jpatcher *) { return nullptr; }
t_object *getvnewobj_msg(t_jpatcher *x) { return x->p_lastnewobject; }
t_object *getvnewobjparent_msg(t_jpatcher *x) { return x->p_box ? jpatcher_asbox(x->p_box)->b_patcher : nullptr; }
t_object *getassoc_msg(t_jpatcher *x) { return x->p_assoc; }
void setassoc_msg(t_jpatcher *x, t_object *assoc) { x->p_assoc = assoc; }
// A patcher has just itself to offer, at index 0.
t_object *subpatcher_msg(t_jpatcher *x, t_qor_int index, void *) { return index == 0 ? &x->p_ob : nullptr; }
t_qor_int getfreed_msg(t_jpatcher *x) { return x->p_freed; }
t_qor_int getcompiledflag_msg(t_jpatcher *x) { return x->p_compiled; }
// Reduced to 0 or 1 before the cast, because a char would turn a flag of 256 into 0.
void setcompiledflag_msg(t_jpatcher *x, t_qor_int flag) { x->p_compiled = (char)(flag != 0); }
t_symbol *getname_msg(t_jpatcher *x) { return x->p_name; }

void setname_msg(t_jpatcher *x, t_symbol *name) {
  // Null is stored as the empty symbol. The title notice follows because the window title falls
  // back on the name.
  x->p_name = name ? name : empty();
  jpatcher_patchernotify(x, ps_title);
}

void settitle_msg(t_jpatcher *x, t_symbol *title) {
  x->p_title = title ? title : empty();
  jpatcher_patchernotify(x, ps_title);
}

void patchername_msg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc > 0 && argv) {
    t_qor_int size = 0;
    char *text = nullptr;
    // The text is a new buffer, freed once the symbol is made. If the conversion fails the old
    // name stays, but the notice is still sent.
    if (!atom_gettext(argc, argv, &size, &text, 0) && text) {
      x->p_name = gensym(text);
      sysmem_freeptr(text);
    }
  }
  jpatcher_patchernotify(x, ps_title);
}

void extension_msg(t_jpatcher *, char *buffer, t_qor_int size) {
  static const char kSuffix[] = ".qorpat";
  if (!buffer || size <= 0) return;
  // The suffix is written whole or not at all: its 7 characters and the closing zero need a size
  // of 8, and a size of 7 gives an empty string.
  if ((t_qor_int)strlen(kSuffix) < size) snprintf(buffer, (size_t)size, "%s", kSuffix);
  else buffer[0] = 0;
}

void path_msg(t_jpatcher *x) {
  // The outlet is taken from the symbol's s_thing, so the message does nothing unless one has been
  // put there.
  void *outlet = gensym("g_thispatcher_out2")->s_thing;
  if (!outlet || (blank(x->p_filename) && blank(x->p_oldfilename))) return;
  t_symbol *folder = jpatcher_getpathname(x);
  if (blank(folder)) return;
  std::string text = folder->s_name;
  // The folder is known not to be empty here, which back() requires.
  if (text.back() != '/') text += '/';
  outlet_anything(outlet, gensym(text.c_str()), 0, nullptr);
}

t_qor_err openoriginal_msg(t_jpatcher *x) {
  // The current file name comes first; the one kept for an old-format patcher is the fallback.
  t_symbol *name = !blank(x->p_filename) ? x->p_filename : x->p_oldfilename;
  if (blank(name)) return QOR_ERR_GENERIC;
  void *p = fileload(name->s_name, (short)x->p_path);
  if (p) object_method(p, ps_vis);
  return QOR_ERR_NONE;
}

void filename_msg(t_jpatcher *x, t_symbol *filename, t_qor_int path) { jpatcher_filename(x, filename, path); }

void dirty_msg(t_jpatcher *) {}

}  // namespace

// ---- Hierarchy --------------------------------------------------------------

t_jpatcher *jpatcher_getparentpatcher(t_jpatcher *x) {
  static t_symbol *const ps_parentpatcher_msg = gensym("parentpatcher");
  if (!x) return nullptr;
  // A patcher inside a box belongs to the patcher of that box. Only without a box is the
  // associated object asked, and it answers through the pointer; if it sets nothing the parent is
  // null.
  if (x->p_box) return patcher_or_null(jpatcher_asbox(x->p_box)->b_patcher);
  if (understands(x->p_assoc, ps_parentpatcher_msg)) {
    t_object *parent = nullptr;
    object_method(x->p_assoc, ps_parentpatcher_msg, &parent);
    return patcher_or_null(parent);
  }
  return nullptr;
}

t_jpatcher *jpatcher_gettoppatcher(t_jpatcher *x) {
  if (!x) return nullptr;
  // The limit ends the climb if parents should form a loop; a patcher that is its own parent stops
  // it at once.
  for (int guard = 0; guard < 4096; guard++) {
    t_jpatcher *parent = jpatcher_getparentpatcher(x);
    if (!parent || parent == x) break;
    x = parent;
  }
  return x;
}

t_qor_int jpatcher_containedwithin(t_jpatcher *x, t_symbol *classname, t_qor_int immediate) {
  for (int guard = 0; x && guard < 4096; guard++, x = jpatcher_getparentpatcher(x)) {
    // The climb ends at the first patcher that is not in a box. If x is held by a box of class A,
    // in a patcher held by a box of class B, asking for B gives 1, but 0 with immediate set.
    if (!x->p_box) return 0;
    if (object_classname(x->p_box) == classname) return 1;
    if (immediate) return 0;
  }
  return 0;
}

void jpatcher_openparentindex(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  t_qor_int index = argc > 0 && argv ? atom_getlong(argv) : 0;
  if (index < 0) return;
  t_jpatcher *p = x;
  // Index 0 is the parent and 1 the parent's parent, hence index + 1 steps. Past the top p is null
  // and nothing opens.
  for (t_qor_int i = 0; p && i <= index; i++) p = jpatcher_getparentpatcher(p);
  send_vis(p);
}

void jpatcher_openparent(t_jpatcher *x) { send_vis(jpatcher_getparentpatcher(x)); }

void jpatcher_opentoppatcher(t_jpatcher *x) { send_vis(jpatcher_gettoppatcher(x)); }

// ---- Names and titles -------------------------------------------------------

t_symbol *jpatcher_get_windowtitle(t_jpatcher *x, t_qor_int *isexplicit) {
  if (isexplicit) *isexplicit = 0;
  if (!x) return empty();
  // Only a title that was really set is reported as explicit; the name used in its place is not.
  if (!blank(x->p_title)) {
    if (isexplicit) *isexplicit = 1;
    return x->p_title;
  }
  return x->p_name ? x->p_name : empty();
}

t_symbol *jpatcher_getfulltitle(t_jpatcher *x) {
  static t_symbol *const ps_titleassoc = gensym("titleassoc");
  if (!x) return empty();
  if (understands(x->p_assoc, ps_titleassoc)) {
    // The associated object hands over the text: it is freed here, so it must come from sysmem.
    char *text = (char *)object_method(x->p_assoc, ps_titleassoc, x);
    t_symbol *title = gensym(text ? text : "");
    if (text) sysmem_freeptr(text);
    return title;
  }
  if (!blank(x->p_title)) return x->p_title;
  return x->p_name ? x->p_name : empty();
}

void jpatcher_helpname(t_jpatcher *x, char *buf) {
  if (!buf) return;
  // The buffer must hold 512 characters, the size used for the writes below.
  buf[0] = 0;
  if (!x) return;
  char name[512];
  snprintf(name, sizeof name, "%s", x->p_name ? x->p_name->s_name : "");
  fileformat_stripsuffix(name, k_patchertypes, 3);
  if (!name[0]) snprintf(name, sizeof name, "%s", x->p_title ? x->p_title->s_name : "");
  if (!name[0]) snprintf(name, sizeof name, "patcher");
  snprintf(buf, 512, "%s", name);
  // A patcher in no box keeps this name. For one in a box the name counts only if a help file for
  // it can be located.
  if (!x->p_box) return;
  for (const char *suffix : {".qorhelp", ".help"}) {
    char file[QOR_PATH_CHARS];
    snprintf(file, sizeof file, "%s%s", name, suffix);
    short path = 0;
    t_qor_uint type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) == 0) return;
  }
  // No help file was found, so the class of the holding box names the help instead, with "patcher"
  // standing in for "newobj".
  t_symbol *boxclass = object_classname(x->p_box);
  snprintf(buf, 512, "%s", boxclass == gensym("newobj") ? "patcher" : boxclass->s_name);
}

// ---- Files ------------------------------------------------------------------

void jpatcher_filename(t_jpatcher *x, t_symbol *filename, t_qor_int path) {
  if (!x || !filename) return;
  char name[512];
  snprintf(name, sizeof name, "%s", filename->s_name);
  x->p_path = path;
  // An old-format patcher loses any of the three patcher suffixes, since its file may be of any of
  // those types; otherwise only the suffix of the patcher's own type is removed.
  if (x->p_oldformat) {
    fileformat_stripsuffix(name, k_patchertypes, 3);
    x->p_name = gensym(name);
    x->p_oldfilename = filename;
  } else {
    const t_qor_uint type = jpatcher_filetype(x);
    fileformat_stripsuffix(name, &type, 1);
    object_attr_setsym(&x->p_ob, ps_name, gensym(name));
    object_attr_setsym(&x->p_ob, ps_filename, filename);
  }
  t_symbol *key = filewatchermanager_key((short)path, filename->s_name);
  // Keys are symbols, so comparing pointers is enough. Setting the same file again keeps the
  // running client, while another file needs a new one.
  if (x->p_filewatcherclient && filewatcherclient_getkey(x->p_filewatcherclient) != key) {
    object_free(x->p_filewatcherclient);
    x->p_filewatcherclient = nullptr;
  }
  // Only a negative path id stands for a folder here, so other patchers get no watch.
  if (!x->p_filewatcherclient && path < 0)
    x->p_filewatcherclient = filewatcherclient_new(&x->p_ob, (short)path, filename->s_name);
  if (x->p_filewatcherclient) filewatcherclient_start(x->p_filewatcherclient);
  jpatcher_patchernotify(x, ps_filepath);
  jpatcher_patchernotify(x, ps_title);
}

t_symbol *jpatcher_getfilename(t_jpatcher *x) {
  if (!x) return empty();
  if (!blank(x->p_filename)) return x->p_filename;
  return x->p_title ? x->p_title : empty();
}

t_symbol *jpatcher_getpathname(t_jpatcher *x) {
  // The same rule as for watching: an id of 0 or more has no folder.
  if (!x || x->p_path >= 0) return empty();
  char full[QOR_PATH_CHARS];
  if (path_topathname((short)x->p_path, "", full) != 0) return empty();
  return gensym(full);
}

t_symbol *jpatcher_getfilepath(t_jpatcher *x) {
  if (!x) return empty();
  t_symbol *name = x->p_filename ? x->p_filename : empty();
  if (x->p_path >= 0 || blank(name)) return name;
  char full[QOR_PATH_CHARS];
  // If the path can't be built, the bare file name is the answer.
  if (path_topathname((short)x->p_path, name->s_name, full) != 0) return name;
  return gensym(full);
}

t_symbol *jpatcher_getsavefilepath(t_jpatcher *x) {
  t_jpatcher *last = x;
  // A patcher without a file of its own is saved with the nearest one above it that has a file, so
  // the first path found on the way up is taken.
  for (t_jpatcher *p = x; p; p = jpatcher_getparentpatcher(p)) {
    t_symbol *path = jpatcher_getfilepath(p);
    if (!blank(path)) return path;
    last = p;
  }
  return last ? jpatcher_getfilepath(last) : empty();
}

t_symbol *jpatcher_getfiletype(t_jpatcher *x) {
  t_symbol *ns = x && x->p_classnamespace ? x->p_classnamespace : gensym("box");
  if (ns == gensym("box")) return gensym("JSON");
  const std::string text = ns->s_name;
  const size_t dot = text.find('.');
  const std::string before = text.substr(0, dot), after = dot == std::string::npos ? "" : text.substr(dot + 1);
  // The first character comes from the part after the dot, the other three from the part before it
  // in upper case: "gen.dsp" gives "dGEN". Without a dot the first character is used for both, so
  // "gen" gives "gGEN". Short names are padded with spaces.
  char type[5] = {' ', ' ', ' ', ' ', 0};
  if (!after.empty()) type[0] = after[0];
  else if (!before.empty()) type[0] = before[0];
  for (size_t i = 0; i < 3 && i < before.size(); i++) type[i + 1] = (char)toupper((unsigned char)before[i]);
  return gensym(type);
}

t_qor_uint jpatcher_filetype(t_jpatcher *x) {
  t_qor_uint type = 0;
  fileformat_symtofiletype(jpatcher_getfiletype(x), &type);
  return type;
}

t_symbol *jwind_nextuntitled(void) {
  // The count runs for the whole session, so a number is not used again after its patcher is
  // closed.
  static t_qor_int untitled = 1;
  char name[32];
  snprintf(name, sizeof name, "Untitled%ld", (long)untitled++);
  return gensym(name);
}

t_jpatcher *jpatcher_newdefault(void) {
  t_jpatcher *x = (t_jpatcher *)object_new_typed(gensym("nobox"), ps_jpatcher, 0, nullptr);
  if (!x) return nullptr;
  setname_msg(x, jwind_nextuntitled());
  object_attr_setlong(&x->p_ob, ps_locked, 0);
  // The patcher is shown before its first view is asked for, as the drawer below needs a view.
  object_method(&x->p_ob, ps_vis);
  if (preferences_getlong("newpatchershowsdrawer"))
    if (t_object *view = jpatcher_getfirstview(x)) {
      t_atom rv;
      object_method_typed(view, gensym("patcherdrawer"), 0, nullptr, &rv);
    }
  return x;
}

t_symbol *jpatcher_getpatcherid(t_jpatcher *x) { return x ? x->p_patcherid : nullptr; }

t_qor_err jpatcher_setglobalpatchername(t_jpatcher *x, t_symbol *name) {
  t_hashtab *table = globalnames();
  if (!x || !table) return QOR_ERR_GENERIC;
  t_object *held = nullptr;
  // The old entry is removed only while it still belongs to this patcher. Since this comes before
  // the search for a free name, setting the same name again does not add a number to it.
  if (!blank(x->p_globalpatchername) && !hashtab_lookup(table, x->p_globalpatchername, &held) && held == &x->p_ob)
    hashtab_chuckkey(table, x->p_globalpatchername);
  x->p_globalpatchername = empty();
  if (blank(name)) return QOR_ERR_NONE;
  t_symbol *unique = name;
  // With "a" and "a[1]" taken, the name becomes "a[2]". The caller must read the field to learn
  // the name really given.
  for (int i = 1; !hashtab_lookup(table, unique, &held); i++) {
    char text[1024];
    snprintf(text, sizeof text, "%s[%d]", name->s_name, i);
    unique = gensym(text);
  }
  hashtab_store(table, unique, &x->p_ob);
  x->p_globalpatchername = unique;
  return QOR_ERR_NONE;
}

t_jpatcher *jpatcher_findglobalpatchername(t_symbol *name) {
  t_hashtab *table = globalnames();
  t_object *held = nullptr;
  if (!table || !name || hashtab_lookup(table, name, &held)) return nullptr;
  return (t_jpatcher *)held;
}

// ---- Dirty state ------------------------------------------------------------

t_qor_int jpatcher_getdirty(t_jpatcher *x) {
  if (!x || !x->p_cansave || x->p_collective) return 0;
  // The patcher's own state is tested first, which spares the walk through its subpatchers when it
  // has changed.
  if (own_serial_dirty(x)) return 1;
  t_qor_int found = 0;
  jpatcher_traverse_flags(x, dirty_visit, nullptr, &found, JPATCHER_TRAVERSE_NOABSTRACTIONS);
  return found != 0;
}

void jpatcher_updatedirty(t_jpatcher *x) {
  static t_symbol *const ps_dirty_notice = gensym("dirty");
  for (int guard = 0; x && guard < 4096; guard++) {
    jpatcher_patchernotify(x, ps_dirty_notice);
    // The notice goes to each patcher on the way up and ends with the first that has a path, which
    // is notified too.
    if (x->p_path != 0) break;
    x = jpatcher_getparentpatcher(x);
  }
}

// ---- Attributes -------------------------------------------------------------

JPATCHER_ATTR_GET(parentpatcher) { return jpatcher_answer_obj(ac, av, jpatcher_getparentpatcher(x)); }
JPATCHER_ATTR_GET(toppatcher) { return jpatcher_answer_obj(ac, av, jpatcher_gettoppatcher(x)); }
JPATCHER_ATTR_GET(parentclass) {
  t_jpatcher *parent = jpatcher_getparentpatcher(x);
  // Without a parent the answer is a null object, not an empty symbol.
  return parent ? jpatcher_answer_sym(ac, av, object_classname(parent)) : jpatcher_answer_obj(ac, av, nullptr);
}
JPATCHER_ATTR_GET(fulltitle) { return jpatcher_answer_sym(ac, av, jpatcher_getfulltitle(x)); }
JPATCHER_ATTR_GET(filename) { return jpatcher_answer_sym(ac, av, jpatcher_getfilename(x)); }
JPATCHER_ATTR_GET(filepath) { return jpatcher_answer_sym(ac, av, jpatcher_getfilepath(x)); }
JPATCHER_ATTR_GET(savefilepath) { return jpatcher_answer_sym(ac, av, jpatcher_getsavefilepath(x)); }
JPATCHER_ATTR_GET(pathname) { return jpatcher_answer_sym(ac, av, jpatcher_getpathname(x)); }
JPATCHER_ATTR_GET(filetype) { return jpatcher_answer_sym(ac, av, jpatcher_getfiletype(x)); }
JPATCHER_ATTR_GET(dirty) { return jpatcher_answer_long(ac, av, jpatcher_getdirty(x)); }
JPATCHER_ATTR_SET(globalpatchername) {
  // Setting the attribute with no value takes the global name away.
  return jpatcher_setglobalpatchername(x, ac > 0 && av ? atom_getsym(av) : nullptr);
}

void jpatcher_hierarchy_initclass(void) {
  t_class *c = jpatcher_class();
  // "openparent" is added below, so finding it means the messages are already there and a second
  // call changes nothing.
  if (!c || class_mess(c, gensym("openparent"))) return;
  class_addmethod(c, QOR_METHOD(patchername_msg), "patcher", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(patchername_msg), "p", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(setname_msg), "setname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(settitle_msg), "settitle", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getname_msg), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(filename_msg), "filename", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(path_msg), "path", 0);
  class_addmethod(c, QOR_METHOD(extension_msg), "extension", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(openoriginal_msg), "openoriginal", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_openparent), "openparent", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_opentoppatcher), "opentoppatcher", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getparent_msg), "getparent", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getvnewobj_msg), "getvnewobj", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getvnewobjparent_msg), "getvnewobjparent", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getassoc_msg), "getassoc", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(setassoc_msg), "setassoc", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(subpatcher_msg), "subpatcher", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_pupdate), "pupdate", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_filechanged), "filechanged", A_CANT, 0);
  // The dirty state follows the controller; these change nothing.
  class_addmethod(c, QOR_METHOD(dirty_msg), "dirty", 0);
  class_addmethod(c, QOR_METHOD(dirty_msg), "clean", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_helpname), "helpname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getfreed_msg), "getfreed", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getcompiledflag_msg), "getcompiledflag", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(setcompiledflag_msg), "setcompiledflag", A_CANT, 0);
  // Registered along with the patcher class, so the watch classes exist before the first file name
  // is set.
  filewatcher_classes_init();
}
