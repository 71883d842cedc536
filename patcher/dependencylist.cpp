// The `dependency` and `dependencylist` classes: scanning a patcher for what
// it needs, reusing the results of patcher files unchanged since the last
// scan, and the file-usage messages objects send through "#CX".
#include <stddef.h>
#include "core/objects/dispatch.h"
#include <stdio.h>
#include <string.h>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "core/runtime/bundle_properties.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_traverse.h"
#include "patcher/dependencylist.h"

using qor_method::as_method;

namespace {

// Set by dependencylist_initclass. s_list is set last and also tells that the classes are already
// registered.
t_class *s_dependency = nullptr, *s_list = nullptr;

// Packs four characters with the first in the highest byte, so "JSON" becomes 0x4A534F4E. The
// unsigned char casts keep a byte above 127 from spreading its sign bit over the others.
constexpr t_qor_uint fourcc(const char s[5]) {
  return ((t_qor_uint)(unsigned char)s[0] << 24) | ((t_qor_uint)(unsigned char)s[1] << 16) |
         ((t_qor_uint)(unsigned char)s[2] << 8) | (t_qor_uint)(unsigned char)s[3];
}
// Callers pass the lengths of these tables as the plain numbers 2, 5 and 7, and copy_unchanged
// reads the first table by index. Adding a type means changing those places too.
const t_qor_uint k_external[] = {fourcc("iLaX"), fourcc("iLaF")};
const t_qor_uint k_documents[] = {fourcc("JSON"), fourcc("qorb"), fourcc("TEXT"), fourcc("qPrj"), fourcc("qZip")};
const t_qor_uint k_file_usage[] = {fourcc("iLaX"), fourcc("iLaF"), fourcc("JSON"), fourcc("qorb"),
                                     fourcc("TEXT"), fourcc("qPrj"), fourcc("qZip")};
constexpr t_qor_uint k_folder = fourcc("fold");

t_symbol *empty() { return gensym(""); }

bool matches(t_dependency *d, t_symbol *name, const t_qor_uint *types, t_qor_int count) {
  // Symbols are unique for each string, so comparing pointers compares names.
  if (d->name == name) return true;
  if (!count || d->name->s_name[0] != name->s_name[0]) return false;
  // Otherwise the stored name may be the wanted name plus a suffix of one of the types. With a
  // type whose suffix is ".json", "foo" matches a stored "foo.json" but not "foo.bar.json", since
  // the whole rest must equal the suffix. Without types only the exact name matches.
  const size_t n = strlen(name->s_name);
  if (strncmp(d->name->s_name, name->s_name, n) || d->name->s_name[n] != '.') return false;
  for (t_qor_int i = 0; i < count; i++) {
    t_symbol *suffixes[64];
    // Goes in as the room in the array and comes back as the number of suffixes.
    long k = 64;
    fileformat_typetosuffix(types[i], suffixes, &k);
    for (long s = 0; s < k; s++)
      if (suffixes[s] && !strcmp(d->name->s_name + n, suffixes[s]->s_name)) return true;
  }
  return false;
}

t_dependency *find_in(t_linklist *l, t_symbol *name, const t_qor_uint *types, t_qor_int count) {
  for (t_llelem *e = l ? l->head : nullptr; e && name; e = e->next)
    if (matches((t_dependency *)e->thing, name, types, count)) return (t_dependency *)e->thing;
  return nullptr;
}

bool has_source(t_dependency *d, t_symbol *s) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms(d->sources, &ac, &av);
  for (t_qor_int i = 0; i < ac; i++)
    if (atom_getsym(av + i) == s) return true;
  return false;
}

// Declared early because add and investigate call each other: a new entry is investigated, and
// what is found there is added in turn.
void investigate(t_dependencylist *x, t_dependency *d);

// An external whose bundle declares it one of the maker's own.
t_dependency *add(t_dependencylist *x, t_symbol *name, short path, const t_qor_uint *types, t_qor_int count,
                  t_qor_int explicit_, t_symbol *source, bool investigate_it) {
  // Finds the entry or makes one, then merges the flags and the source into it either way. Only a
  // new entry is looked up on disk and investigated, so naming a file again costs little.
  if (!name) return nullptr;
  t_dependency *d = find_in(x->entries, name, types, count);
  if (!d) {
    char buf[QOR_PATH_CHARS];
    snprintf(buf, QOR_FILENAME_CHARS, "%s", name->s_name);
    t_qor_uint type = 0;
    short found = 0;
    bool folder = false;
    // If one of the types is the folder type and no path is given, the search is skipped and the
    // entry keeps path 0.
    for (t_qor_int i = 0; i < count; i++) folder = folder || types[i] == k_folder;
    if (path) {
      t_fileinfo info = {};
      // If the file can't be read at the given path, the type stays 0 but the entry still keeps
      // that path.
      if (!path_extendedfileinfo(buf, path, &info, types, (short)count, 1)) type = info.type;
      found = path;
    } else if (folder) {
      type = k_folder;
    } else if (!locatefile_extended(buf, &found, &type, types, (short)count)) {
    } else {
      // A file that can't be located is still listed, with path and type 0.
      found = 0;
      type = 0;
    }
    // 0 stands for an unknown date, and the checks for reuse below never take it as unchanged.
    t_qor_uint date = 0;
    t_qor_size size = 0;
    if (found && type != k_folder) {
      path_getfilemoddate(buf, found, &date);
      path_getfilesize(buf, found, &size);
    }
    d = (t_dependency *)object_alloc(s_dependency);
    if (!d) return nullptr;
    // Takes the name from buf because the search can put the name of the file it found there,
    // suffix included.
    d->name = gensym(buf);
    d->type = (t_qor_int)type;
    d->path = found;
    d->diskfilemodtime = (t_qor_int)date;
    d->diskfilesize = (t_qor_int)size;
    d->sources = atomarray_new(0, nullptr);
    d->flags = x->infolder ? DEPENDENCY_FLAG_FROMONLYFOLDER : 0;
    // The entry must be in the list before it is investigated. A patcher that contains itself,
    // directly or through others, then finds its own entry and the recursion stops.
    linklist_append(x->entries, d);
    if (investigate_it) investigate(x, d);
  }
  // Flags only gather here, so a later mention without the explicit flag does not take it away.
  d->flags |= explicit_;
  // One mention from outside a folder listing is enough to clear the flag, and nothing sets it
  // again on an existing entry.
  if (!x->infolder) d->flags &= ~DEPENDENCY_FLAG_FROMONLYFOLDER;
  if (!source) source = empty();
  // Each source is kept once. copy_unchanged later uses these names to find what a file brought
  // in.
  if (!has_source(d, source)) {
    t_atom a;
    atom_setsym(&a, source);
    atomarray_appendatom(d->sources, &a);
  }
  return d;
}

void copy_unchanged(t_dependencylist *x, t_symbol *source) {
  for (t_llelem *e = x->previous ? x->previous->head : nullptr; e; e = e->next) {
    auto *old = (t_dependency *)e->thing;
    // Only entries credited to this source are carried over; the rest come back through their own
    // sources or drop out of the list.
    if (!has_source(old, source)) continue;
    t_qor_uint date = 0;
    path_getfilemoddate(old->name->s_name, (short)old->path, &date);
    const t_qor_uint type = (t_qor_uint)old->type;
    // Must be read before add, which would make it true. It keeps two patchers that name each
    // other from being copied without end.
    const bool was_there = find_in(x->entries, old->name, &type, 1) != nullptr;
    if (old->diskfilemodtime && (t_qor_int)date == old->diskfilemodtime) {
      // The file has the same date as at the last scan, so it is listed without being
      // investigated.
      add(x, old->name, (short)old->path, &type, 1, 0, source, false);
      // An external's own file-usage entries come along with it.
      const bool external = type == k_external[0] || type == k_external[1];
      if ((type == fourcc("JSON") || external) && !was_there) copy_unchanged(x, old->name);
    } else {
      // A changed file, or one without a known date, is investigated afresh, starting from its old
      // name, path and type.
      add(x, old->name, (short)old->path, &type, 1, 0, source, true);
    }
  }
}

void investigate(t_dependencylist *x, t_dependency *d) {
  const t_qor_uint type = (t_qor_uint)d->type;
  if (type == fourcc("JSON") || type == fourcc("TEXT") || type == fourcc("qorb")) {
    t_symbol *kind = nullptr;
    objhook_filekind_getname(d->name->s_name, (short)d->path, &kind);
    // The type alone does not settle it, since files of these types can hold other things than a
    // patcher.
    if (kind != gensym("patcher")) return;
    if (t_dependency *old = find_in(x->previous, d->name, &type, 1)) {
      // With an equal, known date the patcher is not loaded at all; its entries come from the
      // previous list. On a first scan there is no previous list and the look-up gives null.
      if (old->diskfilemodtime && old->diskfilemodtime == d->diskfilemodtime) {
        copy_unchanged(x, d->name);
        return;
      }
    }
    auto *patcher = (t_object *)primload(d->name->s_name, (short)d->path);
    if (!patcher) return;
    // The patcher is loaded only to be walked, and what it needs is credited to its file name. It
    // is freed straight after.
    dependencylist_appendpatcher(x, patcher, d->name);
    object_free(patcher);
  } else if (type == k_folder) {
    short folder = 0;
    if (nameinpath(d->name->s_name, &folder) || !folder) return;
    t_pathfolder *f = path_openfolder(folder);
    if (!f) return;
    char name[QOR_FILENAME_CHARS];
    t_qor_uint t = 0;
    while (path_foldernextfile(f, &t, name, 0)) {
      // Subfolders are passed over, so a folder is listed one level deep. Applications and names
      // starting with a dot are left out too.
      if (t == fourcc("APPL") || t == k_folder || name[0] == '.') continue;
      // Saved and put back because add can investigate a patcher that leads to another folder.
      // While it is set, whatever these files bring in also counts as found through a folder.
      const t_qor_int saved = x->infolder;
      x->infolder = 1;
      add(x, gensym(name), folder, &t, 1, 0, d->name, true);
      x->infolder = saved;
    }
    path_closefolder(f);
  }
}

// ---- the box step ----

struct t_scan {
  t_dependencylist *list;
};

// Collects what one box needs: the file of its external, what the object itself reports, and the
// contents of its subpatchers. It returns 0 in each case.
t_qor_int box_step(void *arg, t_object *box) {
  auto *x = (t_dependencylist *)arg;
  t_object *o = jbox_get_object(box);
  if (!o) return 0;
  static t_symbol *const ps_makecollective = gensym("makecollective");
  static t_symbol *const ps_fileusage = gensym("fileusage");
  static t_symbol *const ps_cx = gensym("#CX");
  t_symbol *cls = object_classname(o);
  char file[QOR_PATH_CHARS];
  file[0] = 0;
  if (classname_isexternal(cls)) {
    // The recorded file name, else the class name.
    if (!nametab_filename(file, cls) || !file[0]) snprintf(file, sizeof file, "%s", cls->s_name);
    // Path 0 makes add search for the file.
    add(x, gensym(file), 0, k_external, 2, 0, x->source, true);
  }
  // A class without the method answers method_false, which does nothing:
  // no list is made for it to fill.
  const method none = QOR_METHOD(method_false);
  if (method m = object_getmethod(o, ps_makecollective); m && m != none) dispatch_call(m, (void *)o);
  if (method m = object_getmethod(o, ps_fileusage); m && m != none) {
    // The object fills the binbuf with messages, and evaluating it below sends those addressed to
    // "#CX" to this list, where they reach methods such as addfile_msg.
    t_binbuf *b = binbuf_new();
    dispatch_call(m, (void *)o, b);
    // A class of no external file credits the patcher being scanned, so that
    // reusing that patcher's results keeps these files.
    t_symbol *src = file[0] ? gensym(file) : x->source;
    // The stored name may carry a suffix that the class name lacks. Sources are compared as exact
    // symbols, so the stored form is needed for copy_unchanged to match it.
    if (t_dependency *ext = file[0] ? find_in(x->entries, src, k_external, 2) : nullptr) src = ext->name;
    t_symbol *cx = ps_cx;
    t_symbol *saved_source = x->source;
    t_object *saved_thing = cx->s_thing;  // an outer scan's binding, restored after
    // Must be in place before the evaluation, because the message methods take the source from
    // x->source. Evaluating can scan further patchers, so the old value is restored afterwards.
    x->source = src;
    cx->s_thing = &x->ob;
    binbuf_eval(b, 0, nullptr, nullptr);
    cx->s_thing = saved_thing;
    x->source = saved_source;
    binbuf_free(b);
  }
  // object_subpatcher moves the index on, so an object with several subpatchers gives them one
  // after another until null.
  t_qor_int index = 0;
  while (t_object *sub = (t_object *)object_subpatcher(o, &index, nullptr)) {
    t_symbol *fname = jpatcher_get_filename(sub);
    t_symbol *src = x->source;
    // A subpatcher without a file name is part of the patcher around it, so its contents keep that
    // patcher's source.
    if (fname && fname->s_name[0]) {
      t_symbol *dir = jpatcher_get_filepath(sub);
      char full[QOR_PATH_CHARS], name[QOR_FILENAME_CHARS];
      short path = 0;
      snprintf(full, sizeof full, "%s/%s", dir ? dir->s_name : "", fname->s_name);
      // If the full path can't be resolved, the bare name goes on with path 0 and add searches for
      // it.
      if (path_frompathname(full, &path, name, sizeof name)) {
        path = 0;
        snprintf(name, sizeof name, "%s", fname->s_name);
      }
      // Not investigated, because the subpatcher is already in memory and is walked below;
      // investigating would load the same file again.
      add(x, gensym(name), path, k_documents, 5, 0, x->source, false);
      src = fname;
    }
    dependencylist_appendpatcher(x, sub, src);
  }
  return 0;
}

// ---- messages ----

void addfile_msg(t_dependencylist *x, t_qor_int flags, t_symbol *name, t_qor_int path) {
  // Bit 0 of the flags makes the message do nothing.
  if (flags & 1) return;
  add(x, name, (short)path, k_file_usage, 7, 0, x->source ? x->source : empty(), true);
}

void addfilename_msg(t_dependencylist *x, t_qor_int flags, t_symbol *name) { addfile_msg(x, flags, name, 0); }

void addfiletype_msg(t_dependencylist *x, t_qor_int flags, t_symbol *name, t_qor_int path, t_symbol *type) {
  if ((flags & 1) || !type) return;
  t_qor_uint t = 0;
  const char *s = type->s_name;
  for (int i = 0; i < 4; i++) t = (t << 8) | (unsigned char)(s[i] ? s[i] : ' ');
  // Only the type named in the message is accepted, in place of the whole file-usage table.
  add(x, name, (short)path, &t, 1, 0, x->source ? x->source : empty(), true);
}

// Lets an object send these messages to the list without effect.
void ignored_msg(t_dependencylist *, t_symbol *, t_qor_int, t_atom *) {}

void dependency_free(t_dependency *d) {
  if (d->sources) object_free(d->sources);
}

t_qor_err sources_get(t_dependency *d, void *, t_qor_int *ac, t_atom **av) {
  if (!d || !ac || !av) return -1;
  t_qor_int n = 0;
  t_atom *src = nullptr;
  atomarray_getatoms(d->sources, &n, &src);
  // A count of 0 asks for a new array, which the caller must free. Otherwise the caller's own
  // array is used and must be large enough: three sources with room for two give -1. With no
  // sources the allocated form answers a null array and count 0.
  if (*ac == 0) {
    *av = n ? (t_atom *)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_atom))) : nullptr;
    if (n && !*av) return -4;
  } else if (*ac < n) {
    return -1;
  }
  *ac = n;
  for (t_qor_int i = 0; i < n; i++) (*av)[i] = src[i];
  return 0;
}

void list_free(t_dependencylist *x) {
  if (x->entries) object_free(x->entries);
  if (x->previous) object_free(x->previous);
  x->entries = x->previous = nullptr;
}

}  // namespace

void dependencylist_initclass(void) {
  if (s_list) return;
  t_class *c = class_new("dependency", nullptr, as_method(dependency_free), sizeof(t_dependency), nullptr, A_CANT, 0);
  t_symbol *lng = gensym("long");
  class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_dependency, name)));
  class_addattr(c, attr_offset_new("type", lng, 0, nullptr, nullptr, offsetof(t_dependency, type)));
  class_addattr(c, attr_offset_new("flags", lng, 0, nullptr, nullptr, offsetof(t_dependency, flags)));
  class_addattr(c, attr_offset_new("path", lng, 0, nullptr, nullptr, offsetof(t_dependency, path)));
  class_addattr(c, attr_offset_new("diskfilemodtime", lng, 0, nullptr, nullptr,
                                   offsetof(t_dependency, diskfilemodtime)));
  class_addattr(c, attr_offset_new("diskfilesize", lng, 0, nullptr, nullptr, offsetof(t_dependency, diskfilesize)));
  // The sources live in an atomarray rather than in a plain field, so this attribute is read
  // through sources_get instead of an offset.
  class_addattr(c, attribute_new("sources", gensym("symbol"), 514, as_method(sources_get), nullptr));
  class_register(gensym("nobox"), c);
  s_dependency = c;
  c = class_new("dependencylist", as_method(dependencylist_new), as_method(list_free), sizeof(t_dependencylist),
                nullptr, A_CANT, 0);
  // The A_CANT methods are meant for calls from C. The add messages below declare typed arguments,
  // because they arrive as atoms from an evaluated binbuf.
  class_addmethod(c, as_method(dependencylist_refresh), "refresh", A_CANT, 0);
  class_addmethod(c, as_method(dependencylist_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, as_method(dependencylist_getfilteredsize), "getfilteredsize", A_CANT, 0);
  class_addmethod(c, as_method(dependencylist_getindex), "getindex", A_CANT, 0);
  class_addmethod(c, as_method(dependencylist_getnamed), "getnamed", A_CANT, 0);
  class_addmethod(c, as_method(dependencylist_funall), "funall", A_CANT, 0);
  class_addmethod(c, as_method(addfile_msg), "addfile", A_INT, A_SYM, A_INT, 0);
  class_addmethod(c, as_method(addfilename_msg), "addfilename", A_INT, A_SYM, 0);
  class_addmethod(c, as_method(addfilename_msg), "addpathname", A_INT, A_SYM, 0);
  class_addmethod(c, as_method(addfiletype_msg), "addfiletype", A_INT, A_SYM, A_INT, A_SYM, 0);
  class_addmethod(c, as_method(ignored_msg), "copyfolder", A_GIMME, 0);
  class_addmethod(c, as_method(ignored_msg), "makefolder", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_list = c;
  gensym("makecollective");
  gensym("fileusage");
  gensym("k93factoryexternal");
  gensym("yes");
}

t_dependencylist *dependencylist_new(t_object *patcher) {
  dependencylist_initclass();
  auto *x = (t_dependencylist *)object_alloc(s_list);
  if (!x) return nullptr;
  x->patcher = patcher;
  // The first scan runs here, so the list is filled when the caller gets it. With a null patcher
  // it stays empty.
  dependencylist_refresh(x);
  return x;
}

void dependencylist_refresh(t_dependencylist *x) {
  if (!x->patcher) return;
  // The old entries must outlive the whole scan, since investigate and copy_unchanged read dates
  // and sources from them. They are freed only when the new list is complete.
  x->previous = x->entries;
  x->entries = linklist_new();
  dependencylist_appendpatcher(x, x->patcher, empty());
  if (x->previous) object_free(x->previous);
  x->previous = nullptr;
}

void dependencylist_appendpatcher(t_dependencylist *x, t_object *patcher, t_symbol *source) {
  // Needed when the call does not come through refresh, which makes the list itself.
  if (!x->entries) x->entries = linklist_new();
  const short saved_default = path_getdefault();
  const short ppath = (short)((t_jpatcher *)patcher)->p_path;
  if (ppath) {
    t_symbol *fname = jpatcher_get_filename(patcher);
    // A patcher with a path and a file name is credited under that name, whatever source was
    // passed. Without either name it falls back on the source of the scan around it.
    if (fname && fname->s_name[0]) source = fname;
    if (!source || !source->s_name[0]) source = x->source;
    // Makes the patcher's own folder the default while its names are searched for. The old default
    // is put back at the end, so nested patchers don't disturb the outer one.
    path_setdefault(ppath, 0);
  }
  t_symbol *saved_source = x->source;
  // box_step and the message methods read this, so it must be set before the boxes are walked.
  x->source = source;
  const t_qor_int n = jpatcher_getnumdependencies((t_jpatcher *)patcher);
  for (t_qor_int i = 0; i < n; i++) {
    t_symbol *name = nullptr;
    t_qor_int type = 0;
    if (jpatcher_getdependencyat((t_jpatcher *)patcher, i, &name, &type) || !name) continue;
    t_qor_uint t = (t_qor_uint)type;
    // Without a recorded type, one is derived from the file name. If that fails too, add gets a
    // count of 0 and no type limits the search.
    if (!t) fileformat_type(name->s_name, &t);
    // Only the dependencies listed by the root patcher itself are marked explicit, not those of
    // patchers inside it.
    add(x, name, 0, &t, t ? 1 : 0, patcher == x->patcher ? DEPENDENCY_FLAG_EXPLICIT : 0, x->source, true);
  }
  jpatcher_iterate((t_jpatcher *)patcher, box_step, x, JPATCHER_ITERATE_BOXES, nullptr);
  x->source = saved_source;
  if (ppath) path_setdefault(saved_default, 0);
}

void dependencylist_addfile(t_dependencylist *x, t_qor_int flags, t_symbol *name, t_qor_int path) {
  if (!x->entries) x->entries = linklist_new();
  addfile_msg(x, flags, name, path);
}

t_qor_int dependencylist_getsize(t_dependencylist *x) { return x && x->entries ? linklist_getsize(x->entries) : 0; }

t_qor_int dependencylist_getfilteredsize(t_dependencylist *x, t_qor_int flags) {
  t_qor_int n = 0;
  for (t_llelem *e = x && x->entries ? x->entries->head : nullptr; e; e = e->next) {
    auto *d = (t_dependency *)e->thing;
    // A folder with a path is not counted, while one recorded with path 0 is. The result can
    // therefore be smaller than what getsize answers, and it is no bound for getindex.
    if ((t_qor_uint)d->type == k_folder && d->path) continue;
    if ((flags & 1) && dependency_ismakersexternal(d)) continue;
    n++;
  }
  return n;
}

t_dependency *dependencylist_getindex(t_dependencylist *x, t_qor_int index) {
  return x && x->entries ? (t_dependency *)linklist_getindex(x->entries, index) : nullptr;
}

// With types given, a name without a suffix also finds the entry stored with one.
t_dependency *dependencylist_getnamed(t_dependencylist *x, t_symbol *name, const t_qor_uint *types,
                                      t_qor_int count) {
  return x ? find_in(x->entries, name, types, count) : nullptr;
}

void dependencylist_funall(t_dependencylist *x, method fn, void *arg) {
  // The next link is read after fn returns, so fn must not remove or free the entry it is given.
  for (t_llelem *e = x && x->entries ? x->entries->head : nullptr; e && fn; e = e->next) fn(e->thing, arg);
}
