// A patcher's declared dependency entries.
#include "patcher/patcher_dependencies.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/documents_least.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/files/xpcoll.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/traversal.h"
#include "core/runtime/console.h"
#include "core/runtime/translate.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_hooks.h"
#include "patcher/patcher_traverse.h"
#include "patcher/dependencylist.h"
#include "timing/systime.h"

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps the dependencies declared for a patcher and reports on the files it uses. Declared entries
// are name and type pairs in the list p_dependencies, which is created by the first add and can be
// restored from a saved dictionary. Separate from it, p_dependencylist caches a dependency list
// object made from the patcher and refreshed while the patcher is dirty. The "dependency" message
// sends its edits through the patcher's controller, and its dump and build commands read the
// lists. The file listing walks the subpatchers itself and writes its result into a text editor.
struct t_declared_dependency {
  t_symbol *name;
  t_qor_int type;
};

t_linklist *entries(t_jpatcher *x) { return x ? (t_linklist *)x->p_dependencies : nullptr; }

// Negative indexes are refused here, so the -1 of a failed search can be passed straight in and
// gives null.
t_declared_dependency *entry_at(t_jpatcher *x, t_qor_int n) {
  t_linklist *l = entries(x);
  return l && n >= 0 ? (t_declared_dependency *)linklist_getindex(l, n) : nullptr;
}

// Symbols are unique, so comparing pointers compares names. Type 0 in the query matches any type,
// but an entry stored with type 0 does not match a query for another type.
bool matches(const t_declared_dependency *e, t_symbol *name, t_qor_int type) {
  return e->name == name && (type == 0 || e->type == type);
}

// A file type written as up to four characters, padded with blanks; no text
// is no type.
t_qor_int type_from_text(const char *text) {
  if (!text || !text[0]) return 0;
  char c[4] = {' ', ' ', ' ', ' '};
  // Text after the fourth character is ignored.
  for (int i = 0; i < 4 && text && text[i]; i++) c[i] = text[i];
  // The first character goes into the highest byte: "abc" gives 0x61626320, with the blank as the
  // last byte. The unsigned casts keep characters above 127 from spreading their sign into the
  // other bytes.
  return (t_qor_int)(((uint32_t)(unsigned char)c[0] << 24) | ((uint32_t)(unsigned char)c[1] << 16) |
                       ((uint32_t)(unsigned char)c[2] << 8) | (uint32_t)(unsigned char)c[3]);
}

}  // namespace

// A duplicate is refused with an error. Because type 0 matches any type, adding a name with type 0
// also fails if that name is present with another type.
t_qor_err jpatcher_adddependency(t_jpatcher *x, t_symbol *name, t_qor_int type) {
  if (!x || !name || jpatcher_getdependencyindex(x, name, type) >= 0) return QOR_ERR_GENERIC;
  if (!x->p_dependencies) {
    t_linklist *l = linklist_new();
    if (!l) return QOR_ERR_GENERIC;
    // The list owns its entries as plain memory blocks, so they must come from sysmem_newptr;
    // deleting an index or freeing the list releases them.
    linklist_flags(l, QOR_HOLD_MEMORY);
    x->p_dependencies = (t_object *)l;
  }
  auto *e = (t_declared_dependency *)sysmem_newptr(sizeof(t_declared_dependency));
  if (!e) return QOR_ERR_GENERIC;
  e->name = name;
  e->type = type;
  if (linklist_append(entries(x), e) < 0) {
    // After a failed append the list does not own the entry, so it is freed here.
    sysmem_freeptr(e);
    return QOR_ERR_GENERIC;
  }
  jpatcher_updatedependencies(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_removedependencyat(t_jpatcher *x, t_qor_int n) {
  if (!entry_at(x, n)) return QOR_ERR_GENERIC;
  linklist_deleteindex(entries(x), n);
  jpatcher_updatedependencies(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_removedependency(t_jpatcher *x, t_symbol *name, t_qor_int type) {
  // An unknown name gives index -1, which the callee turns into an error. With type 0 the first
  // entry of that name goes, whatever its type.
  return jpatcher_removedependencyat(x, jpatcher_getdependencyindex(x, name, type));
}

t_qor_int jpatcher_getdependencyindex(t_jpatcher *x, t_symbol *name, t_qor_int type) {
  const t_qor_int n = jpatcher_getnumdependencies(x);
  for (t_qor_int i = 0; i < n; i++)
    if (matches(entry_at(x, i), name, type)) return i;
  return -1;
}

t_qor_err jpatcher_getdependencyat(t_jpatcher *x, t_qor_int n, t_symbol **name, t_qor_int *type) {
  // The outputs are cleared first, so they hold defined values even when the index is out of
  // range.
  if (name) *name = nullptr;
  if (type) *type = 0;
  t_declared_dependency *e = entry_at(x, n);
  if (!e) return QOR_ERR_GENERIC;
  if (name) *name = e->name;
  if (type) *type = e->type;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_setdependencyat(t_jpatcher *x, t_qor_int n, t_symbol *name, t_qor_int type) {
  t_declared_dependency *e = entry_at(x, n);
  if (!e) return QOR_ERR_GENERIC;
  // Changed in place, so the entry keeps its index.
  e->name = name;
  e->type = type;
  return QOR_ERR_NONE;
}

t_qor_int jpatcher_getnumdependencies(t_jpatcher *x) {
  t_linklist *l = entries(x);
  return l ? linklist_getsize(l) : 0;
}

void jpatcher_cleardependencies(t_jpatcher *x) {
  if (!x || !x->p_dependencies) return;
  object_free(x->p_dependencies);
  // Set to null so that the next add creates a new list.
  x->p_dependencies = nullptr;
}

void jpatcher_updatedependencies(t_jpatcher *x) {
  static t_symbol *const ps_editor = gensym("dependencies_editor");
  static t_symbol *const ps_update = gensym("updatedependencies");
  t_object *editor = nullptr;
  // The look-up answers 0 on success. Without an open editor attached to the patcher nothing is
  // sent.
  if (x && !object_obex_lookup(&x->p_ob, ps_editor, &editor) && editor) object_method(editor, ps_update);
}

void jpatcher_restoredependencies(t_jpatcher *x, t_dictionary *d) {
  static t_symbol *const ps_dependencies = gensym("dependencies");
  static t_symbol *const ps_name = gensym("name");
  static t_symbol *const ps_type = gensym("type");
  if (!x) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // A nonzero answer means the key is missing, and the patcher then ends up with no declared
  // entries.
  if (!d || dictionary_getatoms(d, ps_dependencies, &n, &av)) {
    jpatcher_cleardependencies(x);
    return;
  }
  for (t_qor_int i = 0; i < n; i++) {
    t_object *o = (t_object *)atom_getobj(&av[i]);
    // Items that are not dictionaries are skipped, and so are entries without a name below; the
    // rest are still restored.
    if (av[i].a_type != A_OBJ || !o || !object_classname_compare(o, gensym("dictionary"))) continue;
    t_dictionary *e = (t_dictionary *)o;
    t_symbol *name = nullptr;
    const char *type = nullptr;
    if (dictionary_getsym(e, ps_name, &name) || !name) continue;
    t_symbol *typesym = nullptr;
    if (!dictionary_getsym(e, ps_type, &typesym) && typesym) type = typesym->s_name;
    // A missing type is passed as null and becomes 0. Repeated entries are refused by the add and
    // do no harm.
    jpatcher_adddependency(x, name, type_from_text(type));
  }
}

// ---- Dependency list, "dependency", "listfiles", description ------------------------

namespace {

t_jpatchercontroller *controller(t_jpatcher *x) { return (t_jpatchercontroller *)x->p_controller; }

std::string type_as_text(t_qor_uint type) {
  t_symbol *s = nullptr;
  fileformat_filetypetosym(type, &s);
  return s ? s->s_name : "";
}

void dump(t_jpatcher *x) {
  post("patcher dependencies:");
  for (t_qor_int i = 0; i < jpatcher_getnumdependencies(x); i++) {
    t_declared_dependency *e = entry_at(x, i);
    post("  %s (%s)", e->name->s_name, type_as_text((t_qor_uint)e->type).c_str());
  }
}

void dumpall(t_jpatcher *x) {
  // Fetched through the accessor, which creates or refreshes the cached list as needed. The list
  // stays with the patcher and is not freed here.
  auto *list = (t_dependencylist *)jpatcher_getdependencylist(x);
  const t_qor_int n = dependencylist_getsize(list);
  post("dependencies: %d total\n", (int)n);
  for (t_qor_int i = 0; i < n; i++) {
    auto *d = (t_object *)dependencylist_getindex(list, i);
    if (!d) continue;
    t_symbol *name = object_attr_getsym(d, gensym("name"));
    const t_qor_int flags = object_attr_getlong(d, gensym("flags"));
    post("  name=%s\n", name ? name->s_name : "");
    post("    type=%d\n", (int)object_attr_getlong(d, gensym("type")));
    std::string line = "    flags=";
    if (flags & DEPENDENCY_FLAG_EXPLICIT) line += "DEPENDENCY_FLAG_EXPLICIT";
    if (flags & DEPENDENCY_FLAG_FROMONLYFOLDER) line += ", DEPENDENCY_FLAG_FROMONLYFOLDER";
    post("%s\n", line.c_str());
    t_datetime date = {};
    systime_secondstodate((t_qor_uint)object_attr_getlong(d, gensym("diskfilemodtime")), &date);
    post("    diskfilemodtime=%.4d-%.2d-%.2d %.2d:%.2d:%.2d\n", (int)date.datetime_year, (int)date.datetime_month,
         (int)date.datetime_day, (int)date.datetime_hour, (int)date.datetime_minute, (int)date.datetime_second);
    post("    diskfilesize=%d\n", (int)object_attr_getlong(d, gensym("diskfilesize")));
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    std::string sources = "    sources=[";
    // Starting from a null pointer makes the attribute call allocate the array, so this function
    // has to free it below.
    if (!object_attr_getvalueof(d, gensym("sources"), &ac, &av) && av) {
      for (t_qor_int k = 0; k < ac; k++) {
        t_symbol *s = atom_getsym(&av[k]);
        sources += s ? s->s_name : "";
        if (k + 1 < ac) sources += ", ";
      }
    }
    if (av) sysmem_freeptr(av);
    post("%s]\n", sources.c_str());
  }
}

void build(t_jpatcher *x) {
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint types[2] = {LOADER_TYPE_XPCOLL, 0x4150504Cu};  // 'qv@c', 'APPL'
  t_qor_uint type = LOADER_TYPE_XPCOLL;
  dialog_setkey(0x63626C64u);  // 'cbld'
  // A nonzero answer, as when the dialog is cancelled, builds nothing.
  if (!saveasdialog_extended(name, &path, &type, types, 2)) jpatcher_dependency_buildcollective(x, name, path);
}

}  // namespace

// Returns 0 on success. The order is fixed: open the collective, let the dependency list write
// into it, end the writing, then free both; the result of ending the write is the result of the
// call.
short jpatcher_dependency_buildcollective(t_jpatcher *x, const char *name, short path) {
  if (!x || !name || !*name) return -1;
  t_dependencylist *list = dependencylist_new(&x->p_ob);  // fresh, not the cached list
  if (!list) return -1;
  t_xpcoll *coll = nullptr;
  short err = xpcoll_beginwrite(name, path, &coll);
  if (!err && coll) {
    dependencylist_buildcollective(list, &coll->c_ob, 0);
    err = xpcoll_endwrite(coll);
    freeobject(&coll->c_ob);
  } else if (!err) {
    // An open that reports success but yields no object still counts as a failure.
    err = -1;
  }
  object_free((t_object *)list);
  return err;
}

// Built on first use and refreshed on later calls while the patcher is dirty; an unchanged patcher
// gets the cached list as it is. The patcher owns it, so callers must not free it.
t_object *jpatcher_getdependencylist(t_jpatcher *x) {
  if (!x) return nullptr;
  if (!x->p_dependencylist) {
    x->p_dependencylist = (t_object *)dependencylist_new(&x->p_ob);
  } else if (jpatcher_getdirty(x)) {
    dependencylist_refresh((t_dependencylist *)x->p_dependencylist);
  }
  return x->p_dependencylist;
}

void jpatcher_dependency(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) return;
  const std::string cmd = argv[0].a_w.w_sym->s_name;
  const bool has_arg = argc >= 2;
  // A name must be a nonempty symbol, an index a number.
  t_symbol *arg = has_arg && argv[1].a_type == A_SYM && argv[1].a_w.w_sym->s_name[0] ? argv[1].a_w.w_sym : nullptr;
  const bool has_index = has_arg && (argv[1].a_type == A_INT || argv[1].a_type == A_FLOAT);
  if (cmd == "add" && has_arg && arg) {
    t_qor_uint type = 0;
    // The type comes from the file name; it stays 0 if none is filled in.
    fileformat_type(arg->s_name, &type);
    jpatchercontroller_adddependency(controller(x), arg, (t_qor_int)type);
  } else if (cmd == "addfolder" && has_arg && arg) {
    jpatchercontroller_adddependency(controller(x), arg, (t_qor_int)QOR_PATH_TYPE_FOLDER);
  } else if (cmd == "remove" && has_arg && arg) {
    // Type 0 makes the search go by name alone, so the first entry with that name is meant.
    jpatchercontroller_removedependencyat(controller(x), jpatcher_getdependencyindex(x, arg, 0));
  } else if (cmd == "removeat" && has_index) {
    jpatchercontroller_removedependencyat(controller(x), atom_getlong(&argv[1]));
  } else if (cmd == "clear") {
    jpatchercontroller_cleardependencies(controller(x));
  } else if (cmd == "dump") {
    dump(x);
  } else if (cmd == "dumpall") {
    dumpall(x);
  } else if (cmd == "cleardependencylist") {
    // Drops the cache; the next request builds a new list.
    if (x->p_dependencylist) object_free(x->p_dependencylist);
    x->p_dependencylist = nullptr;
  } else if (cmd == "build") {
    build(x);
  }
}

namespace {

// Results of one walk, with file names and class names unique. The pointers are borrowed and are
// used just while the listing is written.
struct listed {
  std::vector<t_jpatcher *> patchers;
  std::vector<t_class *> externals;
};

void collect_patcher(listed *l, t_jpatcher *p) {
  // A patcher without its own file, such as an embedded subpatcher, is not listed.
  if (!p || !p->p_path || !p->p_filename || !p->p_filename->s_name[0]) return;
  for (t_jpatcher *seen : l->patchers)
    if (seen->p_filename == p->p_filename) return;
  l->patchers.push_back(p);
}

t_qor_int collect_files(void *arg, t_object *obj) {
  auto *l = (listed *)arg;
  if (!obj) return 0;
  if (ispatcher(obj)) {
    collect_patcher(l, (t_jpatcher *)obj);
  } else {
    t_class *c = object_class(obj);
    // A class without a path has no file to show and is left out.
    if (c && class_getpath(c)) {
      bool seen = false;
      for (t_class *k : l->externals) seen = seen || k->c_sym == c->c_sym;
      if (!seen) l->externals.push_back(c);
    }
  }
  t_qor_int index = 0;
  // The callee advances the index to reach the next subpatcher. An object that leaves it unchanged
  // ends the loop, and the fixed limit stops one that never runs out.
  for (int guard = 0; guard < 4096; guard++) {
    const t_qor_int before = index;
    t_object *sub = (t_object *)object_subpatcher(obj, &index, nullptr);
    if (!sub || index == before) break;
    if (ispatcher(sub)) collect_patcher(l, (t_jpatcher *)sub);
  }
  return 0;
}

// Takes the first nonempty name in the order file name, title, old file name.
std::string patcher_entry_name(t_jpatcher *p) {
  if (p->p_filename && p->p_filename->s_name[0]) return p->p_filename->s_name;
  if (p->p_title && p->p_title->s_name[0]) return p->p_title->s_name;
  return p->p_oldfilename ? p->p_oldfilename->s_name : "";
}

std::string external_name(t_class *c) {
  // The class's file name is preferred and its symbol is the fallback: a class file foo is shown
  // as foo.qvo.
  return std::string(c->c_filename ? c->c_filename->s_name : c->c_sym->s_name) + ".qvo";
}

void insert(t_object *jed, const char *text) { object_method(jed, gensym("inserttext"), text, gensym("utf-8")); }

// A list line: the label padded with blanks to the column, then the rest.
std::string padded_line(const char *label, int column, const char *rest) {
  std::string line = label;
  // A label that already reaches the column gets no blanks. Lengths are in bytes, so characters
  // that take several bytes count as several columns.
  if ((int)line.size() < column) line.append(column - line.size(), ' ');
  return line + rest + "\n";
}

}  // namespace

void jpatcher_listfiles(t_jpatcher *x) {
  if (!x) return;
  // The editor class must be registered before an object of it can be made.
  patcherhook_editor_initclass();
  t_object *jed = (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr);
  if (!jed) return;
  const char *pname = x->p_name ? x->p_name->s_name : "";
  char line[2048];
  sprintf_tr(line, sizeof line, "File List (%s)", pname);
  object_attr_setsym(jed, gensym("title"), gensym(line));
  sprintf_tr(line, sizeof line, "Externals and subpatcher files for %s:\n", pname);
  insert(jed, line);
  listed l;
  jpatcher_iterate(x, collect_files, &l, JPATCHER_ITERATE_SUBPATCHERS, nullptr);
  // Sorted by p_name, with a missing name treated as empty text; the name printed below may come
  // from another field.
  std::sort(l.patchers.begin(), l.patchers.end(), [](t_jpatcher *a, t_jpatcher *b) {
    return strcmp(a->p_name ? a->p_name->s_name : "", b->p_name ? b->p_name->s_name : "") < 0;
  });
  std::sort(l.externals.begin(), l.externals.end(),
            [](t_class *a, t_class *b) { return strcmp(a->c_sym->s_name, b->c_sym->s_name) < 0; });
  size_t longest = 0;
  for (t_jpatcher *p : l.patchers) longest = std::max(longest, patcher_entry_name(p).size());
  for (t_class *c : l.externals) longest = std::max(longest, external_name(c).size());
  // The untranslated labels are 15 characters long, which leaves 4 blanks after the longest name:
  // with a longest name of 12 the column is 31, and that line's left part fills 27.
  const int width = (int)longest + 19;
  for (t_jpatcher *p : l.patchers) {
    const std::string name = patcher_entry_name(p);
    char left[2048];
    snprintf(left, sizeof left, "%s%s", str_tr("Abstraction    "), name.c_str());
    insert(jed, padded_line(left, width, name.c_str()).c_str());
  }
  for (t_class *c : l.externals) {
    // The 64-bit method is tested first, so a class with both methods gets the first label.
    const char *label = class_mess(c, gensym("dsp64"))  ? "ZUB64 Object   "
                        : class_mess(c, gensym("dsp")) ? "ZUB32 Object   "
                                                       : "Qor Object     ";
    char left[2048], folder[QOR_PATH_CHARS] = "";
    snprintf(left, sizeof left, "%s%s", str_tr(label), external_name(c).c_str());
    path_topathname(class_getpath(c), "", folder);
    insert(jed, padded_line(left, width, folder).c_str());
  }
  // Reset after the last insert, so that the generated text does not count as an unsaved edit.
  object_attr_setlong(jed, gensym("dirty"), 0);
}

void jpatcher_getdescription(t_jpatcher *x, char *text, long size) {
  if (!text || size <= 0) return;
  // Terminated at once, so that a patcher without a box leaves an empty string.
  text[0] = 0;
  if (!x || !x->p_box) return;
  t_symbol *cls = object_classname(x->p_box);
  const char *file = x->p_filename ? x->p_filename->s_name : "";
  std::string out;
  if (cls == gensym("newobj")) {
    if (file[0]) {
      out = std::string("abstraction ") + file;
    } else {
      // With no file, the name is taken from the box's text after the first blank: "p filter"
      // gives "subpatcher filter". Text without a blank adds nothing.
      out = "subpatcher ";
      t_jbox *b = (t_jbox *)x->p_box;
      t_handle h = sysmem_newhandle(0);
      t_qor_int n = 0;
      if (h && b->b_binbuf && !atombuf_totext(b->b_binbuf, h, &n) && n > 0) {
        // The search for the blank needs terminated text, so this has to come before it.
        sysmem_nullterminatehandle(h);
        const char *blank = strchr(*h, ' ');
        if (blank) out += blank + 1;
      }
      if (h) sysmem_freehandle(h);
    }
  } else {
    out = std::string(cls->s_name) + " " + file;
  }
  // A description longer than the buffer is cut and still terminated.
  snprintf(text, (size_t)size, "%s", out.c_str());
}

namespace {

void updatedependencies_msg(t_jpatcher *x) { jpatcher_updatedependencies(x); }
t_object *getdependencylist_msg(t_jpatcher *x) { return jpatcher_getdependencylist(x); }

}  // namespace

void jpatcher_dependencies_initclass(void) {
  t_class *c = jpatcher_class();
  // The presence of "dependency" marks the messages as added, so a second call changes nothing.
  if (!c || class_mess(c, gensym("dependency"))) return;
  dependencylist_initclass();
  class_addmethod(c, QOR_METHOD(jpatcher_dependency), "dependency", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_listfiles), "listfiles", 0);
  class_addmethod(c, QOR_METHOD(getdependencylist_msg), "getdependencylist", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(updatedependencies_msg), "updatedependencies", 0);
}
