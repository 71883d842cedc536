// Reading a patcher from its document dictionary: attributes, file, boxes
// and cords, in the document's order.
#include "patcher/patcher_read.h"
#include "patcher/patcher_arrange.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/files/locatefile.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_new_private.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/patcher_hooks.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline_private.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_traverse.h"

namespace {

// Builds a patcher's contents from its document dictionary. Defaults and attributes come first,
// because making boxes uses the class namespace and folder they set; then parameter values, boxes
// and finally cords, whose ends are looked up among the boxes just made. Each box is made with
// "#P" and the default path pointing at its patcher, and both are restored afterwards, so a box
// may itself read a nested patcher. A box that cannot be made gives way to a placeholder, and a
// cord that cannot be made is reported and skipped, so one bad entry does not stop the rest.
struct t_readsyms {
  t_symbol *patcher = gensym("patcher"), *box = gensym("box"), *boxes = gensym("boxes"),
           *lines = gensym("lines"), *patchline = gensym("patchline"), *qorclass = gensym("qorclass"),
           *poundP = gensym("#P"), *replaced_args = gensym("replaced_args"),
           *patching_rect = gensym("patching_rect"), *patching_position = gensym("patching_position"),
           *presentation_rect = gensym("presentation_rect"), *realclass = gensym("realclass"),
           *juibogus = gensym("juibogus"), *nobox = gensym("nobox"), *jpatchline = gensym("jpatchline"),
           *fileversion = gensym("fileversion"), *classnamespace = gensym("classnamespace"),
           *arguments = gensym("arguments"), *gridsize = gensym("gridsize"), *name = gensym("name"),
           *title = gensym("title"), *filename = gensym("filename"), *vol = gensym("vol"),
           *default_fontsize = gensym("default_fontsize"), *source = gensym("source"),
           *destination = gensym("destination"), *updatepath = gensym("updatepath"),
           *box_updatepath = gensym("box_updatepath"), *filechanged = gensym("filechanged"),
           *newobject = gensym("newobject"), *newpatchline = gensym("newpatchline"),
           *restorelines = gensym("restorelines"), *question = gensym("?");
};

// Made on first use, not at program start, so that gensym is not called before the symbol table is
// ready to serve. The table is never freed.
const t_readsyms &rs() {
  static const t_readsyms *s = new t_readsyms;
  return *s;
}

// Nesting depth of documents being read on this thread.
thread_local int t_depth = 0;

// The application's path id, found once while contents are being read on
// this thread rather than once per box (it takes several file system calls).
thread_local int t_apppath_readers = 0;
// 0 means not looked up yet.
thread_local short t_apppath = 0;

// Scopes nest when a box reads its own contents. Just the outermost one forgets the id on leaving,
// so the next read looks it up afresh.
struct apppath_scope {
  apppath_scope() { t_apppath_readers++; }
  ~apppath_scope() {
    if (--t_apppath_readers == 0) t_apppath = 0;
  }
};

// Outside a scope the id is not kept, since nothing would clear it.
short apppath_for_boxes() {
  if (t_apppath) return t_apppath;
  const short id = path_getapppath();
  if (t_apppath_readers) t_apppath = id;
  return id;
}

// Transfers a dictionary entry to the patcher attribute of the same name.
void transfer(t_jpatcher *x, t_dictionary *d, const char *key) {
  // A missing or empty entry leaves the attribute at its present value.
  t_symbol *k = gensym(key);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_hasentry(d, k) && !dictionary_getatoms(d, k, &ac, &av) && ac > 0)
    object_attr_setvalueof(&x->p_ob, k, ac, av);
}

void read_arguments_attr(t_jpatcher *x, t_dictionary *d) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!dictionary_hasentry(d, rs().arguments) || dictionary_getatoms(d, rs().arguments, &ac, &av)) return;
  // The arguments become an attribute of this one patcher, marked "invisible" below; if it cannot
  // be added there is nothing to mark.
  if (object_addattr_atoms(&x->p_ob, "arguments", gensym("atom"), 0, ac, av) != QOR_ERR_NONE) return;
  t_atom one;
  atom_setlong(&one, 1);
  object_attr_addattr_atoms(&x->p_ob, "arguments", "invisible", gensym("long"), 0, 1, &one);
}

// A file name the patcher may take: a plain name of a file that exists in
// a known folder. Anything else never decides where the patcher lives.
bool plausible_file(t_symbol *name, t_qor_int vol) {
  // The folder id is narrowed to a short below, so the range is checked first: 65537 would
  // otherwise turn into 1, a different folder. 0 stands for no folder.
  if (!name || !name->s_name[0] || vol == 0 || vol < -32768 || vol > 32767) return false;
  // Separators and ".." could lead out of the folder.
  if (strchr(name->s_name, '/') || strchr(name->s_name, ':') || !strcmp(name->s_name, "..")) return false;
  t_qor_uint date = 0;
  // Used as a test that the file exists; the date itself is dropped.
  return path_getfilemoddate(name->s_name, (short)vol, &date) == 0;
}

void read_file(t_jpatcher *x, t_dictionary *d) {
  const t_readsyms &s = rs();
  t_symbol *name = nullptr;
  t_qor_int vol = 0;
  // The document's own entry is tried first, then a value stored on the patcher object under the
  // same name. The folder id below is found the same way, stored there as a number in a pointer.
  if (dictionary_getsym(d, s.filename, &name) || !name) {
    t_object *o = nullptr;
    if (!object_obex_lookup(&x->p_ob, s.filename, &o) && o) name = (t_symbol *)o;
  }
  if (dictionary_getlong(d, s.vol, &vol)) {
    t_object *o = nullptr;
    if (!object_obex_lookup(&x->p_ob, s.vol, &o)) vol = (t_qor_int)(intptr_t)o;
  }
  if (name && vol && plausible_file(name, vol)) {
    x->p_filename = name;
    x->p_path = vol;
  } else {
    // Without a believable file the patcher has no folder, and jpatcher_newobject picks another
    // default path. p_filename is left as it was.
    x->p_path = 0;
  }
}

// The attributes of the patcher dictionary, in the document's order.
void read_attributes(t_jpatcher *x, t_dictionary *d) {
  const t_readsyms &s = rs();
  read_arguments_attr(x, d);
  t_qor_int v = 0;
  // 0 when the document gives no version, which selects the older reading of the font size below.
  x->p_fileversion = 0;
  if (!dictionary_getlong(d, s.fileversion, &v)) x->p_fileversion = v;
  t_symbol *ns = nullptr;
  // A missing or empty namespace falls back to "box".
  x->p_classnamespace = !dictionary_getsym(d, s.classnamespace, &ns) && ns && ns->s_name[0] ? ns : s.box;
  // default_fontname has to be set before the font size, whose conversion depends on it.
  for (const char *key : {"rect", "defrect", "openrect", "bgcolor", "default_fontname", "default_fontface"})
    transfer(x, d, key);
  if (x->p_fileversion > 0) {
    transfer(x, d, "default_fontsize");
  } else {
    // Older documents give the size in points: it becomes the character
    // height of the default font.
    t_atom a;
    if (!dictionary_getatom(d, s.default_fontsize, &a) && (a.a_type == A_INT || a.a_type == A_FLOAT))
      x->p_default_fontsize = jbox_oldfontsize(x->p_default_fontname, atom_getfloat(&a));
  }
  for (const char *key : {"bglocked", "boxanimatetime", "openinpresentation", "globalpatchername", "toolbarid",
                          "gridonopen", "gridsnaponopen", "statusbarvisible", "toolbarvisible", "enablehscroll",
                          "enablevscroll", "defaultfocusbox", "imprint", "devicewidth", "showrootpatcherontab",
                          "showontab", "description", "digest", "tags"})
    transfer(x, d, key);
  jpatcher_restoredependencies(x, d);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A grid size of any other length is ignored.
  if (!dictionary_getatoms(d, s.gridsize, &ac, &av) && ac == 2) {
    x->p_gridsize[0] = atom_getfloat(&av[0]);
    x->p_gridsize[1] = atom_getfloat(&av[1]);
  }
  t_symbol *name = nullptr;
  if (!dictionary_getsym(d, s.name, &name) && name) x->p_name = name;
  transfer(x, d, "title");
  // The opening rect overrides the default one by pairs, and a pair counts only if both its
  // numbers are nonzero. With openrect 100 0 600 400 and defrect 50 50 300 200, the position stays
  // 50 50 and the size becomes 600 by 400.
  if (x->p_openrect.x != 0 && x->p_openrect.y != 0) {
    x->p_defrect.x = x->p_openrect.x;
    x->p_defrect.y = x->p_openrect.y;
  }
  if (x->p_openrect.width != 0 && x->p_openrect.height != 0) {
    x->p_defrect.width = x->p_openrect.width;
    x->p_defrect.height = x->p_openrect.height;
  }
  // A view that is already open has to be moved to the final rect.
  if (t_object *view = jpatcher_getfirstview(x)) patcherview_set_rect(view, &x->p_defrect);
  read_file(x, d);
}

// Puts back the entries that the box replaced "#n" arguments in.
void restore_replaced_args(t_dictionary *e) {
  // Making the box may have put argument values into the document's entry. The entries kept under
  // "replaced_args" are written back over them, so the dictionary again holds its "#n" forms.
  const t_readsyms &s = rs();
  t_object *o = nullptr;
  if (dictionary_getdictionary(e, s.replaced_args, &o) || !o) return;
  t_dictionary *r = (t_dictionary *)o;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!dictionary_getkeys_ordered(r, &n, &keys)) {
    for (t_qor_int i = 0; i < n; i++) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      dictionary_deleteentry(e, keys[i]);
      if (!dictionary_getatoms(r, keys[i], &ac, &av)) dictionary_appendatoms(e, keys[i], ac, av);
    }
    // Freed before the entry below is deleted, because r belongs to that entry.
    dictionary_freekeys(r, n, keys);
  }
  dictionary_deleteentry(e, s.replaced_args);
}

// Hands the document's parameter values, with the patcher's "#n"
// arguments replaced, to the parameter hub of the top-level patcher, so that
// they are known before the boxes that own them exist.
void restore_parameters(t_jpatcher *x, t_dictionary *p) {
  static t_symbol *const ps_parameters = gensym("parameters");
  static t_symbol *const ps_restore = gensym("restorefromdictionary");
  t_object *o = nullptr;
  if (dictionary_getdictionary(p, ps_parameters, &o) || !o) return;
  // Arguments are replaced in a copy, so the document keeps its "#n" text.
  t_dictionary *copy = dictionary_clone((t_dictionary *)o);
  if (!copy) return;
  t_qor_int ac = 0;
  t_atom *av = jbox_patcher_arguments(&x->p_ob, &ac);
  if (av) {
    t_qor_int n = 0;
    t_symbol **keys = nullptr;
    if (!dictionary_getkeys_ordered(copy, &n, &keys) && keys) {
      for (t_qor_int i = 0; i < n; i++) dictionary_replaceargs(copy, keys[i], ac, av, '#', 0, nullptr, nullptr);
      dictionary_freekeys(copy, n, keys);
    }
    sysmem_freeptr(av);
  }
  // Nested patchers share the hub of the top-level one; without a top, x stands for itself. The 1
  // asks for a hub to be made if there is none.
  t_object *top = jpatcher_get_toppatcher(&x->p_ob);
  if (t_object *hub = patcherhook_parameter_get_hub_for_patcher(top ? top : &x->p_ob, 1)) object_method(hub, ps_restore, copy);
  object_free(copy);
}

}  // namespace

namespace {

// One box from its entry (the element, or the element's "box").
t_object *box_from_entry(t_jpatcher *x, t_dictionary *element) {
  const t_readsyms &s = rs();
  t_dictionary *e = element;
  t_object *inner = nullptr;
  // Accepts the entry bare or wrapped in "box".
  if (!dictionary_getdictionary(element, s.box, &inner) && inner) e = (t_dictionary *)inner;
  t_symbol *cls = nullptr;
  if (dictionary_getsym(e, s.qorclass, &cls) || !cls || !cls->s_name[0]) {
    error("%s", str_tr("patcher: box entry without \"qorclass\" skipped"));
    return nullptr;
  }
  t_symbol *ns = x->p_classnamespace ? x->p_classnamespace : s.box;
  t_class *c = class_findbyname_casefree(ns, cls);
  t_object *made = nullptr;
  // Classes come in two kinds. One takes just the dictionary and finds its patcher in the "#P"
  // entry; the other takes the patcher and the dictionary as two arguments.
  if (c && (c->c_flags & QOR_CLASS_TAKESDICT)) {
    dictionary_appendobject_flags(e, s.poundP, &x->p_ob, QOR_HOLD_REF);
    t_atom a;
    atom_setobj(&a, e);
    made = (t_object *)object_new_typed_ofclass(c, 1, &a, 0);
    // Taken out without being freed: the entry merely pointed at the patcher, and the document
    // must not keep that pointer.
    dictionary_chuckentry(e, s.poundP);
    restore_replaced_args(e);
  } else if (c) {
    t_atom a[2];
    atom_setobj(&a[0], &x->p_ob);
    atom_setobj(&a[1], e);
    made = (t_object *)object_new_typed_ofclass(c, 2, a, 0);
  }
  // Reached for an unknown class as well as for a constructor that failed.
  if (!made) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // An entry with just a position gets a full rect for the placeholder: 30 40 becomes 30 40 100
    // 20.
    if (!dictionary_hasentry(e, s.patching_rect) && !dictionary_getatoms(e, s.patching_position, &ac, &av) &&
        ac >= 2) {
      t_atom r[4];
      atom_setfloat(&r[0], atom_getfloat(&av[0]));
      atom_setfloat(&r[1], atom_getfloat(&av[1]));
      atom_setfloat(&r[2], 100.0);
      atom_setfloat(&r[3], 20.0);
      dictionary_appendatoms(e, s.patching_rect, 4, r);
    }
    made = jpatcher_makejuibogus(x, cls, e);
  }
  if (made) jpatcher_offsetobject(x, made);
  return made;
}

// The box and number at one end of a cord entry ("source" or "destination").
bool cord_end(t_jpatcher *x, t_dictionary *entry, t_symbol *key, t_object **box, t_symbol **id,
              t_qor_int *index) {
  // Returns false for a malformed end. A well-formed end whose box does not exist gives true and a
  // null box, so the caller can report that id.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  *box = nullptr;
  *id = rs().question;
  *index = 0;
  if (dictionary_getatoms(entry, key, &ac, &av) || ac < 2 || av[0].a_type != A_SYM ||
      (av[1].a_type != A_INT && av[1].a_type != A_FLOAT))
    return false;
  *id = av[0].a_w.w_sym;
  *index = atom_getlong(&av[1]);
  // A box may have received a new id while being pasted, but the cord still names the old one, so
  // the log of changes is asked first. The id handed back stays the document's, for the reports.
  t_symbol *name = *id;
  if (t_symbol *changed = jpatcher_getnamechange(&x->p_ob, name)) name = changed;
  *box = jpatcher_getboxfromid(&x->p_ob, name);
  // An end may also give a box's name in place of its id.
  if (!*box) *box = jpatcher_getnamedbox(&x->p_ob, name);
  return true;
}

// Checks an inlet or outlet number against the box; reports and answers
// false when the cord cannot be made there.
bool cord_index_ok(t_object *box, t_symbol *id, t_qor_int index, bool outlet) {
  const char *kind = outlet ? "outlet" : "inlet";
  if (index < 0) {
    error("patcher: cord skipped: %s number %ld of box %s is negative", kind, (long)index, id->s_name);
    return false;
  }
  t_jbox *b = (t_jbox *)box;
  // The real inlet and outlet counts of a placeholder's class are unknown, so any number below a
  // fixed limit is taken. This keeps the cords of a missing object.
  if (jbox_get_bogus(b)) {
    if (index >= JPATCHER_MAXPLACEHOLDERIOLETS) {
      error("patcher: cord skipped: %s number %ld of placeholder box %s is above the limit of %d", kind,
            (long)index, id->s_name, JPATCHER_MAXPLACEHOLDERIOLETS);
      return false;
    }
    return true;
  }
  // Numbers count from 0: a box with two outlets takes 0 and 1 and refuses 2.
  t_qor_int n = outlet ? jbox_numoutlets(b) : jbox_numinlets(b);
  if (index >= n) {
    error("patcher: cord skipped: box %s has no %s number %ld", id->s_name, kind, (long)index);
    return false;
  }
  return true;
}

// One cord from its entry, its ends found through the patcher's box index;
// null (reported) when it cannot be made.
t_object *line_from_entry(t_jpatcher *x, t_dictionary *entry) {
  const t_readsyms &s = rs();
  t_object *box1 = nullptr, *box2 = nullptr;
  t_symbol *id1 = nullptr, *id2 = nullptr;
  t_qor_int outlet = 0, inlet = 0;
  const bool has1 = cord_end(x, entry, s.source, &box1, &id1, &outlet);
  const bool has2 = cord_end(x, entry, s.destination, &box2, &id2, &inlet);
  // Three failures are told apart in turn: an entry with a malformed end, a box that is not there,
  // and a number the box does not have. Where both boxes are missing, the source is the one named.
  if (!has1 || !has2) {
    error("%s", str_tr("patcher: cord skipped: it needs a \"source\" and a \"destination\" (box id, number)"));
    return nullptr;
  }
  if (!box1 || !box2) {
    error("patcher: cord skipped: no box %s", (!box1 ? id1 : id2)->s_name);
    return nullptr;
  }
  if (!cord_index_ok(box1, id1, outlet, true) || !cord_index_ok(box2, id2, inlet, false)) return nullptr;
  // The cord takes its ends as found here, made as the class's constructor
  // makes it (and so the newest object, as a made object is).
  t_object *line = (t_object *)jpatchline_new_joined(&x->p_ob, {entry, box1, box2, outlet, inlet});
  g_qor_newest = line;
  if (!line)
    error("patcher: cord from %s outlet %ld to %s inlet %ld could not be made", id1->s_name, (long)outlet,
          id2->s_name, (long)inlet);
  return line;
}

// The "patchline" entry of an element, or null.
t_dictionary *patchline_of(t_atom *a) {
  if (!atomisdictionary(a)) return nullptr;
  t_object *inner = nullptr;
  if (dictionary_getdictionary((t_dictionary *)a->a_w.w_obj, rs().patchline, &inner) || !inner) return nullptr;
  return (t_dictionary *)inner;
}

// Drops the selector, which jpatcher_restorelines does not take.
t_qor_err restorelines_msg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  return jpatcher_restorelines(x, argc, argv);
}

}  // namespace

t_qor_err jpatcher_fromdictionary(t_jpatcher *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_object *inner = nullptr;
  // The dictionary may be the whole document or its "patcher" entry.
  if (!dictionary_getdictionary(d, rs().patcher, &inner) && inner) d = (t_dictionary *)inner;
  // Boxes that hold patchers come back here for their own contents, so the depth is bounded to
  // keep a deeply nested document from using up the stack. A refused patcher is left untouched.
  if (t_depth >= JPATCHER_MAXDOCUMENTDEPTH) {
    error("patcher: documents nested more than %d deep: the inner ones are not read", JPATCHER_MAXDOCUMENTDEPTH);
    return QOR_ERR_GENERIC;
  }
  t_depth++;
  jpatcher_initdefaults(x);
  read_attributes(x, d);
  jpatcher_pastefromdictionary(x, d);
  // While the boxes were made this held the document's own version; from here on the contents
  // count as the newer form, whatever was read.
  x->p_fileversion = 1;
  t_depth--;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_pastefromdictionary(t_jpatcher *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  const t_readsyms &s = rs();
  const apppath_scope reading;
  // A caller that has already begun a name-change log keeps it, and just the call that began the
  // log ends it. It must last until the cords are made, since cord_end reads it.
  const bool madelog = !x->p_namechangelog;
  if (madelog) jpatcher_beginlognamechanges(&x->p_ob);
  t_dictionary *p = d;
  t_object *inner = nullptr;
  if (!dictionary_getdictionary(d, s.patcher, &inner) && inner) p = (t_dictionary *)inner;
  restore_parameters(x, p);

  t_qor_int n = 0, ncords = 0;
  t_atom *av = nullptr, *cords = nullptr;
  const bool hasboxes = !dictionary_getatoms(p, s.boxes, &n, &av);
  // Makes room in the box index for the expected numbers before they arrive. The look-up of the
  // cords comes first in the test so that it runs even when there are boxes.
  if (!dictionary_getatoms_ext(p, s.lines, 0, &ncords, &cords) || hasboxes)
    jpatcher_boxindex_reserve(x, hasboxes ? (size_t)n : 0, cords ? (size_t)ncords : 0);
  if (hasboxes) {
    for (t_qor_int i = 0; i < n; i++) {
      // Elements that are not dictionaries are skipped without a report.
      if (!atomisdictionary(&av[i])) continue;
      t_atom rv;
      atom_setobj(&rv, nullptr);
      jpatcher_newobject(x, s.newobject, 1, &av[i], &rv);
    }
  }
  // The cords are fetched again because box constructors have run since the first look-up and were
  // handed parts of this dictionary. They come after all the boxes, as a cord may join any two of
  // them.
  n = 0;
  av = nullptr;
  if (!dictionary_getatoms(p, s.lines, &n, &av)) {
    for (t_qor_int i = 0; i < n; i++) {
      if (t_dictionary *entry = patchline_of(&av[i])) line_from_entry(x, entry);
    }
  }
  if (madelog) jpatcher_endlognamechanges(&x->p_ob);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_newobject(t_jpatcher *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (!x || argc < 1 || !argv) {
    if (rv) atom_setobj(rv, nullptr);
    return QOR_ERR_GENERIC;
  }
  const t_readsyms &s = rs();
  // Making a box can come back here for a nested patcher, so the receiver and the path are saved
  // for each call.
  t_object *savedP = s.poundP->s_thing;
  const short savedpath = path_getdefault();
  s.poundP->s_thing = &x->p_ob;
  // The patcher's own folder if it has one; otherwise 0 for a nested patcher and the application's
  // folder for a top-level one.
  path_setdefault(x->p_path ? (short)x->p_path : x->p_parentpatcher ? 0 : apppath_for_boxes(), 0);

  t_object *made = nullptr;
  t_qor_err result = QOR_ERR_GENERIC;
  if (argc == 1 && atomisdictionary(&argv[0])) {
    made = box_from_entry(x, (t_dictionary *)argv[0].a_w.w_obj);
    if (made) result = QOR_ERR_NONE;
  } else if (argv[0].a_type == A_SYM) {
    // Old message form: the patcher is sent the message named by the first atom, with that atom
    // still leading the arguments, and what it returns is taken as the box.
    made = (t_object *)typedmess(&x->p_ob, argv[0].a_w.w_sym, argc, argv);
    if (made) result = QOR_ERR_NONE;
  }

  // Without a result atom the box is made but not recorded, nor hidden by p_hidenextbox. With one,
  // a failure resets p_lastnewobject to null.
  if (rv) {
    atom_setobj(rv, made);
    x->p_lastnewobject = made;
    if (made) jpatcher_appendnewobject(&x->p_ob, made);
    if (made && x->p_hidenextbox) jbox_set_hidden(made, 1);
  }
  s.poundP->s_thing = savedP;
  path_setdefault(savedpath, 0);
  return result;
}

t_object *jpatcher_makejuibogus(t_jpatcher *x, t_symbol *classname, t_dictionary *entry) {
  const t_readsyms &s = rs();
  t_symbol *name = classname ? classname : gensym("");
  // Works on a copy, so the additions below stay out of the document's entry.
  t_dictionary *copy = entry ? dictionary_clone(entry) : dictionary_new();
  t_object *box = nullptr;
  if (copy) {
    dictionary_readonly(copy, 1);
    dictionary_appendobject_flags(copy, s.poundP, &x->p_ob, QOR_HOLD_REF);
    // The wanted class name stays with the placeholder.
    dictionary_appendsym(copy, s.realclass, name);
    t_atom a;
    atom_setobj(&a, copy);
    if (class_findbyname(s.box, s.juibogus)) box = (t_object *)object_new_typed(s.box, s.juibogus, 1, &a);
    // The patcher is taken out before the copy is freed, as the copy does not own it.
    dictionary_chuckentry(copy, s.poundP);
    object_free(copy);
  }
  char text[1024];
  sprintf_tr(text, sizeof text, "%s: no such object", name->s_name);
  // The mark makes cord_index_ok treat the box as a placeholder. If none could be made, the error
  // is posted without a box and null is returned.
  if (box) {
    ((t_jbox *)box)->b_bogus = 1;
    object_error(box, "%s", text);
  } else {
    error("%s", text);
  }
  return box;
}

// Returns no error even when no cord was made; a null object in rv tells the caller.
t_qor_err jpatcher_newpatchline(t_jpatcher *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_object *line = nullptr;
  if (x && argc >= 1 && argv)
    if (t_dictionary *entry = patchline_of(&argv[0])) line = line_from_entry(x, entry);
  if (rv) atom_setobj(rv, line);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_restorelines(t_jpatcher *x, long argc, t_atom *argv) {
  if (!x || argc <= 0 || !argv) return QOR_ERR_GENERIC;
  // Each entry stands alone: one that fails does not stop those after it.
  for (long i = 0; i < argc; i++) {
    t_atom rv;
    jpatcher_newpatchline(x, rs().newpatchline, 1, &argv[i], &rv);
  }
  return QOR_ERR_NONE;
}

void jpatcher_resolvepath(t_jpatcher *x, short oldpath) {
  if (!x || !x->p_filename || !x->p_filename->s_name[0]) return;
  char name[QOR_PATH_CHARS];
  // Searched through a copy, because the search may write the name it found into the buffer, and
  // symbol text must not be changed.
  snprintf(name, sizeof name, "%s", x->p_filename->s_name);
  short path = 0;
  t_qor_uint type = 0;
  // Nothing found: the old name and folder stay.
  if (locatefile_extended(name, &path, &type, nullptr, 0)) return;
  x->p_filename = gensym(name);
  x->p_path = path;
  // Sent in a later turn, and just when the patcher had a folder before, so a first resolve does
  // not count as a change.
  if (oldpath > 0 && jpatcher_understands(&x->p_ob, rs().filechanged))
    defer_low(x, QOR_METHOD(typedmess), rs().filechanged, 0, nullptr);
}

// Objects without the method are passed over; 0 is returned either way.
t_qor_int jpatcher_obj_updatepath_iterfun(void *, t_object *obj) {
  if (obj && jpatcher_understands(obj, rs().updatepath)) object_method(obj, rs().updatepath);
  return 0;
}

t_qor_int jpatcher_box_updatepath_iterfun(void *, t_object *box) {
  if (box && jpatcher_understands(box, rs().box_updatepath)) object_method(box, rs().box_updatepath);
  return 0;
}

void jpatcher_read_initclass(void) {
  t_class *c = jpatcher_class();
  // "newobject" serves as the mark that this has run. The two calls at the end are skipped with
  // the rest on a second run.
  if (!c || class_mess(c, rs().newobject)) return;
  class_addmethod(c, QOR_METHOD(jpatcher_newobject), "newobject", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_newpatchline), "newpatchline", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(restorelines_msg), "restorelines", A_GIMME, 0);
  jpatcher_connect_initclass();
  jpatcher_traverse_initclass();
}
