// The bpatcher box: creation, the inner patcher (set, loaded by name, made
// from a dictionary, embedded) and freeing.
#include "patcher/bpatcher.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/patcher_hooks.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher_module.h"
#include "patcher/bpatcher_private.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_read.h"

namespace {

// Gives a box its inner patcher and keeps the two in step while the patcher is set, replaced,
// reloaded or freed. A name goes to jbpatcher_doreplace, which finds the file and has
// jbpatcher_load make the patcher; a dictionary goes to jbpatcher_fromdictionary. Both end in
// jbpatcher_setpatcher, which swaps the contents and carries the cords over. b_firstin is the
// inner patcher while b_haspatcher is 1 and the box itself otherwise, so the two must change
// together. Loading borrows the shared "#P" binding, and embedded boxes are chained from "#BP".
constexpr const char *kLoadError = "bpatcher: error loading patcher %s";

bool is_patcher(t_object *p) { return p && object_classname(p) == gensym("jpatcher"); }

t_jpatcher *enclosing(t_jbpatcher *x) { return (t_jpatcher *)x->b_box.b_patcher; }

// Each component of the list, told of the new inner patcher.
void update_components(t_jbpatcher *x, t_object *p) {
  t_qor_int n = x->b_components ? linklist_getsize(x->b_components) : 0;
  for (t_qor_int i = 0; i < n; i++)
    jbpatcher_updatecomponentpatcher(x, linklist_getindex(x->b_components, i), p);
}

// Frees the inner patcher; the box's inlet and outlet chains were the
// patcher's and go with it.
void drop_inner(t_jbpatcher *x) {
  // Call this only while b_haspatcher is 1: otherwise b_firstin is the box itself and the box
  // would be freed.
  t_object *old = x->b_box.b_firstin;
  object_free(old);
  x->b_box.b_firstin = &x->b_box.b_ob;
  x->b_box.b_ob.o_inlet = nullptr;
  x->b_box.b_ob.o_outlet = nullptr;
}

// Frees the cords on the box; the caller has bagged them.
void free_lines(t_jpatcher *parent, t_jbpatcher *x) {
  t_atom box;
  atom_setobj(&box, &x->b_box.b_ob);
  long n = 0;
  t_atom *lines = nullptr;
  if (jpatcher_getsemiconnectedlines(parent, 1, &box, &n, &lines) == QOR_ERR_NONE)
    for (long i = 0; i < n; i++) object_free(atom_getobj(lines + i));
  sysmem_freeptr(lines);
}

// Without a patcher the box holds the inlets and outlets its cords asked
// for; they make way for those of the new inner patcher.
void drop_standins(t_jbpatcher *x) {
  t_object *box = &x->b_box.b_ob;
  // The ports are gathered first, because freeing one during the walk would mean reading its next
  // pointer from freed memory.
  std::vector<t_object *> ports;
  for (t_inlet *i = (t_inlet *)box->o_inlet; i; i = i->next) ports.push_back((t_object *)i);
  for (t_outlet *o = (t_outlet *)box->o_outlet; o; o = o->next) ports.push_back((t_object *)o);
  if (ports.empty()) return;
  jbox_dynlet_begin(&x->b_box);
  for (t_object *port : ports) object_free(port);
  box->o_inlet = nullptr;
  box->o_outlet = nullptr;
  jbox_dynlet_end(&x->b_box);
}

void free_inner(t_jbpatcher *x) {
  if (!x->b_haspatcher) return;
  // The panel and the components are dealt with while the old patcher still exists, before
  // drop_inner frees it.
  jbpatcher_module_closepanel(x);
  update_components(x, nullptr);
  drop_inner(x);
  x->b_haspatcher = 0;
  x->b_box.b_bogus = 1;
}

void load_error(const char *name) {
  char text[2300];
  snprintf(text, sizeof text, str_tr(kLoadError), name ? name : "");
  // The finished text goes through "%s" so that a percent sign in a file name is not read as a
  // format.
  error("%s", text);
}

// A single A_NOTHING atom stands for no arguments and counts as 0; any other list keeps its
// length.
t_qor_int argument_count(t_jbpatcher *x) {
  if (x->b_argc == 1 && x->b_args[0].a_type == A_NOTHING) return 0;
  return x->b_argc;
}

}  // namespace

t_object *jbpatcher_getpatcher(t_jbpatcher *x) {
  // b_firstin cannot be handed out unchecked, since without a patcher it points at the box.
  return x && x->b_haspatcher ? x->b_box.b_firstin : nullptr;
}

void jbpatcher_setpatcher(t_jbpatcher *x, t_object *p) {
  // Setting the current patcher again must stop here: the steps below would free it and then store
  // the freed pointer.
  if (!x || p == x->b_box.b_firstin) return;
  // Null and an object of another class both empty the box, but only the latter reports an error.
  if (!is_patcher(p)) {
    free_inner(x);
    if (p) object_error(x, "%s", str_tr("what was loaded is not a patcher!"));
    return;
  }
  // The cords on this box go with its old inlets and outlets (the old inner
  // patcher's, or those made on the box itself while it had none): bag them.
  long bagged = 0;
  t_atom *bag = nullptr;
  t_jpatcher *parent = enclosing(x);
  if (parent) {
    // Bagging comes before freeing, as the bag is what jpatcher_restorelines rebuilds the cords
    // from once the new patcher is in place.
    jpatcher_baglines(parent, &x->b_box.b_ob, &bagged, &bag);
    free_lines(parent, x);
  }
  if (x->b_haspatcher) {
    jbpatcher_module_closepanel(x);
    update_components(x, nullptr);
    drop_inner(x);
  } else {
    drop_standins(x);
  }
  t_jpatcher *inner = (t_jpatcher *)p;
  x->b_box.b_firstin = p;
  // Kept because jbpatcher_updatebgcolor writes over the inner patcher's own background; the
  // patcher mode takes the colour back from here.
  x->b_patchercolor = inner->p_bgcolor;
  x->b_box.b_bogus = 0;
  x->b_haspatcher = 1;
  if (zgetfn(p, gensym("imbed"))) jpatcher_imbed(inner, &x->b_box.b_ob);
  if (!x->b_embed) {
    x->b_fromfile = 1;
    object_method(p, gensym("setclass"));
  } else {
    x->b_fromfile = 0;
  }
  // The two placeholder names stand for no file and are not passed on. An embedded patcher gets
  // its name with path 0 instead of a folder.
  if (x->b_name && x->b_name != gensym("<none>") && x->b_name != gensym("?"))
    object_method(p, gensym("filename"), x->b_name, (t_qor_int)(x->b_embed ? 0 : x->b_path));
  if (bagged && bag) {
    if (parent) jpatcher_restorelines(parent, bagged, bag);
    // The objects in the bag are freed whether or not there was a parent to restore them in.
    for (long i = 0; i < bagged; i++)
      if (atom_gettype(bag + i) == A_OBJ) object_free(atom_getobj(bag + i));
    sysmem_freeptr(bag);
  }
  update_components(x, p);
  jbpatcher_module_findpanel(x);
  // Comes last because it reads b_firstin, b_haspatcher and b_patchercolor as set above.
  jbpatcher_updatebgcolor(x);
}

void jbpatcher_fromdictionary(t_jbpatcher *x, t_dictionary *d) {
  if (!x || !d) return;
  t_object *inner = nullptr;
  // The dictionary may hold the patcher under "patcher" or be the patcher's own; without the entry
  // d itself is used.
  t_dictionary *pd = d;
  if (dictionary_getdictionary(d, gensym("patcher"), &inner) == QOR_ERR_NONE && inner) pd = (t_dictionary *)inner;
  t_atom padded[10];
  // At most nine arguments are taken, yet ten atoms are passed on in every case, so with two
  // arguments the rest are what argpad fills in.
  argpad(x->b_argc < 9 ? x->b_argc : 9, x->b_args, padded);
  // An entry that came with the dictionary is dropped first, so that the box's present arguments
  // take its place.
  dictionary_deleteentry(pd, gensym("arguments"));
  dictionary_appendatoms(pd, gensym("arguments"), 10, padded);
  t_atom a;
  atom_setobj(&a, pd);
  t_object *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  jbpatcher_setpatcher(x, p);
}

namespace {

// Files loaded into a bpatcher are tagged "bpatcher" in the file database.
void record_bpatcher_metadata(const char *filename, t_qor_uint type) {
  char stripped[512];
  // The suffix is stripped in place, so this works on a copy; names beyond 511 characters are cut.
  snprintf(stripped, sizeof stripped, "%s", filename ? filename : "");
  fileformat_stripsuffix(stripped, &type, 1);
  t_atom meta[4];
  atom_setsym(meta, gensym(stripped));
  atom_setsym(meta + 1, gensym("patcher"));
  atom_setsym(meta + 2, gensym("tag"));
  atom_setsym(meta + 3, gensym("bpatcher"));
  patcherhook_database_addmetadata(nullptr, nullptr, 4, meta);
}

}  // namespace

t_object *jbpatcher_load(t_jbpatcher *x, const char *filename, short path, t_qor_uint type, long argc,
                         t_atom *argv) {
  record_bpatcher_metadata(filename, type);
  t_atom padded[10];
  argpad(argc < 9 ? argc : 9, argv, padded);
  t_object *owner = x ? x->b_box.b_patcher : nullptr;
  t_symbol *poundp = gensym("#P");
  // The binding of "#P" and the hidden flag are shared, and loads can nest when the file holds
  // bpatchers itself. Each load therefore saves both and puts them back, also when nothing was
  // made.
  t_object *oldp = poundp->s_thing;
  char hidden = jpatcher_setsubpatchershidden(1);
  if (owner) poundp->s_thing = owner;
  t_object *made = (t_object *)lowload_type(filename, path, type, 10, padded, 1);
  poundp->s_thing = oldp;
  jpatcher_setsubpatchershidden(hidden);
  return made;
}

t_qor_err jbpatcher_checkpath(t_jbpatcher *x, const char *, const char *filename, short path,
                              const t_qor_uint *types, short ntypes) {
  t_jpatcher *parent = x ? enclosing(x) : nullptr;
  // The folder of the enclosing patcher passes without a search. A p_path of 0 does not count as a
  // folder and goes on to the look-up.
  if (parent && parent->p_path && parent->p_path == path) return QOR_ERR_NONE;
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", filename ? filename : "");
  short found = 0;
  t_qor_uint type = 0;
  return locatefile_extended(name, &found, &type, types, ntypes) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

void jbpatcher_doreplace(t_jbpatcher *x, t_symbol *name, t_qor_int undo) {
  if (!x) return;
  t_jpatcher *parent = enclosing(x);
  t_jpatchercontroller *ctl =
      parent ? (t_jpatchercontroller *)jpatcher_get_controller(&parent->p_ob) : nullptr;
  // An open transaction's group is taken off, given the box's present contents if undo is wanted,
  // and put back. This must happen before jbpatcher_setpatcher frees those contents.
  if (x->b_haspatcher && ctl && jpatchercontroller_toptransactioncount(ctl) > 0) {
    t_jundo_commandgroup *group = jpatchercontroller_poptransaction(ctl);
    if (undo) {
      t_atom box;
      atom_setobj(&box, &x->b_box.b_ob);
      jpatchercontroller_saveattr(ctl, group, 1, &box, gensym("patcherdictionary"));
    }
    jpatchercontroller_pushtransaction(ctl, group);
  }
  t_symbol *none = gensym("<none>");
  if (!name || name == gensym("?") || name == none) {
    if (name != none) object_attr_setsym(x, gensym("name"), none);
    jbpatcher_setpatcher(x, nullptr);
    return;
  }
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1, &ntypes);
  char found[QOR_PATH_CHARS];
  snprintf(found, sizeof found, "%s", name->s_name);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(found, &path, &type, types, ntypes)) {
    // The second try starts from a fresh copy of the name, as the first look-up works on the
    // buffer itself, and drops a known suffix before searching again.
    snprintf(found, sizeof found, "%s", name->s_name);
    fileformat_stripsuffix(found, types, ntypes < 3 ? ntypes : 3);
    if (locatefile_extended(found, &path, &type, types, ntypes)) {
      load_error(name->s_name);
      // A file that is not found empties the box, whereas a failed reload in jbpatcher_pupdate
      // keeps the old contents.
      jbpatcher_setpatcher(x, nullptr);
      return;
    }
  } else if (type != FILETYPE_JSON) {
    // A document of another kind beside a patcher file of the same name:
    // the patcher file wins.
    char sibling[QOR_PATH_CHARS];
    snprintf(sibling, sizeof sibling, "%s", found);
    fileformat_stripsuffix(sibling, types, ntypes);
    // The suffix has 7 characters and the closing null makes 8; a longer name skips the sibling
    // check and keeps the file found.
    if (strlen(sibling) + 8 < sizeof sibling) {
      strcat(sibling, ".qorpat");
      t_fileinfo info;
      if (path_fileinfo(sibling, path, &info) == 0) {
        snprintf(found, sizeof found, "%s", sibling);
        type = FILETYPE_JSON;
      }
    }
  }
  t_object *made = jbpatcher_load(x, found, path, type, (long)argument_count(x), x->b_args);
  if (!made) load_error(name->s_name);
  // Stored before jbpatcher_setpatcher, which sends name and path on to the new patcher. They are
  // kept even if the load failed, so jbpatcher_pupdate can try the same file later.
  x->b_name = gensym(found);
  x->b_path = path;
  x->b_filetype = type;
  jbpatcher_setpatcher(x, made);
  // This only warns; the patcher that was loaded stays in the box.
  if (jbpatcher_checkpath(x, name->s_name, found, path, types, ntypes)) {
    char text[QOR_PATH_CHARS + 64];
    snprintf(text, sizeof text, str_tr("%s: patcher is not in the search path"), found);
    warn("%s", text);
  }
}

// A reload after the file changed. A failure keeps the old contents and the
// cords on the box, so a passing file error loses nothing of the document.
void jbpatcher_pupdate(t_jbpatcher *x, t_object *, t_object *) {
  // Embedded contents belong to the document, so a change of a file does not touch them.
  if (!x || x->b_embed) return;
  const char *name = x->b_name ? x->b_name->s_name : "";
  t_object *made = jbpatcher_load(x, name, x->b_path, x->b_filetype, (long)x->b_argc, x->b_args);
  if (!made) {
    load_error(name);
    return;
  }
  jbpatcher_setpatcher(x, made);
}

void jbpatcher_updatebgcolor(t_jbpatcher *x) {
  if (!x) return;
  if (x->b_haspatcher) {
    // Override uses the box's colour as it is, the patcher mode takes the stored one, and
    // transparent keeps the box's colour with alpha 0.
    t_jrgba c = x->b_bgcolor;
    if (x->b_bgmode == JBPATCHER_BG_PATCHER)
      c = x->b_patchercolor;
    else if (x->b_bgmode != JBPATCHER_BG_OVERRIDE)
      c.alpha = 0;
    jpatcher_set_bgcolor(x->b_box.b_firstin, &c);
  }
  object_attr_setdisabled(&x->b_box.b_ob, gensym("bgcolor"), x->b_bgmode != JBPATCHER_BG_OVERRIDE);
}

void *jbpatcher_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  t_object *parent = nullptr;
  if (dictionary_getobject(d, gensym("#P"), &parent) != QOR_ERR_NONE || !parent) return nullptr;
  t_jbpatcher *x = (t_jbpatcher *)object_alloc(jbpatcher_class());
  if (!x) return nullptr;
  x->b_components = linklist_new();
  linklist_flags(x->b_components, QOR_HOLD_REF);
  x->b_argc = 0;
  x->b_path = (short)((t_jpatcher *)parent)->p_path;
  x->b_nextembedded = nullptr;
  x->b_fromfile = 0;
  x->b_dragpoint = t_pt{0, 0};
  x->b_dragscrolling = 0;
  // The second word of the box text names the file.
  t_symbol *candidate = nullptr;
  const char *text = nullptr;
  if (dictionary_getstring(d, gensym("boxtext"), &text) == QOR_ERR_NONE && text) {
    // For "bpatcher voice 3" the candidate is "voice"; a text without a blank gives none.
    const char *blank = strchr(text, ' ');
    if (blank) {
      while (*blank == ' ') blank++;
      const char *end = strchr(blank, ' ');
      std::string word = end ? std::string(blank, end) : std::string(blank);
      if (!word.empty()) candidate = gensym(word.c_str());
    }
  }
  x->b_box.b_firstin = &x->b_box.b_ob;
  x->b_haspatcher = 0;
  x->b_box.b_bogus = 1;
  jbox_new(&x->b_box, QOR_BOX_NOBORDER | QOR_BOX_INLETSLAST | QOR_BOX_GROWBOTH | QOR_BOX_INSPECTBOX, argc, argv);
  // jbox_new works on this same struct, so the state without a patcher is set before it and again
  // after it.
  x->b_box.b_firstin = &x->b_box.b_ob;
  x->b_box.b_bogus = 1;
  x->b_box.b_useimagebuffer = 0;
  // Defaults go in before attr_dictionary_process, so that attributes in the dictionary win over
  // them.
  x->b_name = gensym("<none>");
  x->b_bgcolor = {1, 1, 1, 1};
  x->b_ready = 0;
  attr_dictionary_process(x, d);
  // The word from the box text counts only if the attributes gave no name.
  if (candidate && (!x->b_name || x->b_name == gensym("<none>"))) x->b_name = candidate;
  x->b_patchercolor = x->b_bgcolor;
  x->b_ready = 1;
  t_object *inner = nullptr;
  // Contents held in the dictionary win over the name, and no file is looked for.
  if (dictionary_getdictionary(d, gensym("patcher"), &inner) == QOR_ERR_NONE && inner)
    jbpatcher_fromdictionary(x, d);
  else if (x->b_name)
    jbpatcher_doreplace(x, x->b_name, 0);
  jbpatcher_module_init(x);
  jbox_ready(&x->b_box);
  if (x->b_embed) {
    t_symbol *stack = gensym("#BP");
    // Pushed at the head: the former top is kept in b_nextembedded, and the box becomes the new
    // top.
    x->b_nextembedded = stack->s_thing;
    stack->s_thing = &x->b_box.b_ob;
    x->b_fromfile = 0;
  }
  return x;
}

void jbpatcher_free(t_jbpatcher *x) {
  jbpatcher_module_resetdestination(x);
  jbpatcher_module_free(x);
  // Frees the inner patcher while the box and its parent link are still whole, ahead of jbox_free.
  jbpatcher_setpatcher(x, nullptr);
  // An embedded box made from a document is never popped: unlink it from
  // the stack so that no entry is left pointing at it.
  t_object **link = &gensym("#BP")->s_thing;
  while (*link && *link != &x->b_box.b_ob) link = &((t_jbpatcher *)*link)->b_nextembedded;
  // link is the address of the pointer that leads to this box, be it the head or another box's
  // b_nextembedded, so one assignment unlinks either. For a box not on the stack the walk ends at
  // null and nothing changes.
  if (*link) *link = x->b_nextembedded;
  x->b_nextembedded = nullptr;
  object_notify(x, gensym("free"), nullptr);
  jbox_free(&x->b_box);
  for (char **states : {&x->b_inletstates, &x->b_outletstates}) {
    if (*states) sysmem_freeptr(*states);
    *states = nullptr;
  }
  if (x->b_components) {
    // The list holds references, so the list goes without its components being freed.
    linklist_chuck(x->b_components);
    x->b_components = nullptr;
  }
}
