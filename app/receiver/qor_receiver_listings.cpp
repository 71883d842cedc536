// Receiver messages for file types, object names, listings of classes and
// externals, recent lists, font maps and the file database.
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "core/objects/atom.h"
#include "core/runtime/bundle_properties.h"
#include "core/objects/class.h"
#include "core/objects/classfinder.h"
#include "core/runtime/console.h"
#include "core/files/fontmap.h"
#include "core/files/recent.h"
#include "core/files/filetype.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/files/path.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/files/qor_startup_least.h"
#include "core/runtime/fontinfo.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/filedatabase_handlers.h"
#include "internals/sysmidi.h"
#include "projects/filekind.h"
#include "patcher/toolwindows_services.h"

namespace {

// Turns listing and registration messages into calls on the file format, object name, font, recent
// file and file database services. Many handlers only forward their arguments. Three paths do work
// of their own: externs posts where loaded external classes come from, report_folder walks a
// folder tree with a shared set of visited folders, and send_list relays a recent list to a named
// object. Arrays obtained by externs and send_list are released here after use.
constexpr t_qor_uint kTypeExternal = 0x694C6158u;  // 'iLaX'
constexpr t_qor_uint kTypeExternalFat = 0x694C6146u;  // 'iLaF'

// A missing or non-symbol argument becomes the empty symbol, so the caller can pass optional
// arguments on without a null test.
t_symbol *sym_or_empty(t_qor_int argc, t_atom *argv, t_qor_int i) {
  return i < argc && atom_gettype(argv + i) == A_SYM ? atom_getsym(argv + i) : gensym("");
}

// "fileformat" type suffix [flags [description [kind]]].
void *qor_fileformat(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM) return nullptr;
  t_qor_int flags = argc > 2 && atom_gettype(argv + 2) == A_INT ? atom_getlong(argv + 2) : 0;
  // The message gives type then suffix, the service takes suffix first. "fileformat TEXT .txt 4"
  // thus passes .txt, TEXT, 4 and two empty symbols.
  fileformat_add(atom_getsym(argv + 1), atom_getsym(argv), flags, sym_or_empty(argc, argv, 3),
                 sym_or_empty(argc, argv, 4));
  return nullptr;
}

void *qor_definesniffer(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  fileformat_definesniffer(x, s, (long)argc, argv);
  return nullptr;
}

void *qor_formats(t_qor *) {
  fileformat_printlist();
  return nullptr;
}

void *qor_objectfile(t_qor *, t_symbol *object, t_symbol *file, t_symbol *help) {
  // An omitted help name arrives as the empty symbol and is turned into null, so that no help name
  // and an empty one are treated alike.
  nametab_add(object, file, help && *help->s_name ? help : nullptr);
  return nullptr;
}

// The third symbol is accepted in the message but not passed on.
void *qor_oblist(t_qor *x, t_symbol *category, t_symbol *classname, t_symbol *) {
  finder_symaddclass(x, category, classname);
  return nullptr;
}

void *qor_findertest(t_qor *) {
  finder_test();
  return nullptr;
}

void *qor_externs(t_qor *) {
  post("%s", str_tr("Installed external objects"));
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  if (class_namespace_getclassnames(gensym("box"), &count, &names) != QOR_ERR_NONE) return nullptr;
  for (t_qor_int i = 0; i < count; ++i) {
    t_class *c = class_findbyname(gensym("box"), names[i]);
    // The namespace also holds built-in classes; only those marked external are posted.
    if (!c || !class_isexternal(c)) continue;
    short path = class_getpath(c);
    // A positive path id is taken as a place inside a collective, so the class is posted without a
    // folder.
    if (path > 0) {
      post(" %s (%s)", names[i]->s_name, str_tr("installed from a collective"));
      continue;
    }
    char folder[QOR_PATH_CHARS];
    // A path that cannot be turned into a folder name drops this class only; the listing goes on.
    if (path_topathname(path, "", folder)) continue;
    size_t n = strlen(folder);
    // A slash is added only where the folder lacks one, so "/a/b" and "/a/b/" both give
    // "/a/b/name". Testing n first keeps an empty folder from reading index -1.
    post(" %s%s%s", folder, n && folder[n - 1] == '/' ? "" : "/", names[i]->s_name);
  }
  if (names) sysmem_freeptr(names);
  return nullptr;
}

// Each folder is entered once, by its device and inode, so links that lead
// back to a folder already walked end the walk there.
void report_folder(short path, std::set<std::pair<dev_t, ino_t>> &visited) {
  t_pathref ref;
  struct stat st;
  // stat follows links, so a link and its target give the same device and inode. A folder that
  // cannot be resolved is skipped silently.
  if (path_tofsref(path, "", &ref) || stat(ref.p_native, &st)) return;
  // The folder is recorded before its contents are read; a link back to a folder still being
  // walked is then already in the set.
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;
  t_pathfolder *f = path_openfolder(path);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    if (type == QOR_PATH_TYPE_FOLDER) {
      short sub = 0;
      // Zero means the subfolder was resolved. This folder stays open during the recursion, so
      // each level of depth holds one more open folder.
      if (!path_getpath(path, name, &sub) && sub) report_folder(sub, visited);
      continue;
    }
    t_qor_uint filetype = 0;
    // A file whose type cannot be read is passed over like one of another type.
    if (getfiletype(name, path, &filetype) || (filetype != kTypeExternal && filetype != kTypeExternalFat)) continue;
    char classname[QOR_FILENAME_CHARS];
    // The suffix is stripped from a copy, since the bundle property is looked up by class name
    // while the post shows the full file name.
    strcpy(classname, name);
    const t_qor_uint types[] = {kTypeExternal, kTypeExternalFat};
    fileformat_stripsuffix(classname, types, 2);
    t_symbol *value = classfilename_getproperty(gensym(classname), gensym("k93factoryexternal"));
    // Only the exact symbol "yes" counts, so a bundle without the property is reported as well.
    if (value != gensym("yes")) post("%s: non-factory external\n", name);
  }
  path_closefolder(f);
}

void *qor_reportnonfactoryexternals(t_qor *) {
  // A support path of 0 means there is no folder to walk, and nothing is posted.
  if (short support = path_getsupportpath()) qor_report_nonfactory(support);
  return nullptr;
}

void *qor_dumpxpcolls(t_qor *, t_qor_int on) {
  xpcoll_setdebug(on);
  return nullptr;
}

void *qor_definekind(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  filekind_define((t_object *)x, s, argc, argv);
  return nullptr;
}

void *qor_dumpkinds(t_qor *) {
  filekind_dump();
  return nullptr;
}

void *qor_midilist(t_qor *) {
  sysmidi_listinfo();
  return nullptr;
}

// The flag is optional in the message and is 0 when left out.
void *qor_recentfile(t_qor *x, t_symbol *type, t_symbol *path, t_qor_int flag) {
  recent_recentfile(x, type, path, flag);
  return nullptr;
}

void *qor_recentproject(t_qor *x, t_symbol *type, t_symbol *path, t_qor_int flag) {
  recent_recentproject(x, type, path, flag);
  return nullptr;
}

// Each entry as a selector to the live object bound to the name, checked
// again before each send since a receiver may unbind or free itself.
void send_list(t_symbol *to, void (*getlist)(t_qor_int *, t_atom **)) {
  // With nobody bound to the name the list is not even built.
  if (!qor_bound_object(to)) return;
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  // The list is fetched once, before any send, so messages that change the recent list meanwhile
  // do not disturb the loop. Each entry goes out as a selector without arguments.
  getlist(&count, &atoms);
  for (t_qor_int i = 0; i < count; ++i)
    if (t_object *target = qor_bound_object(to)) typedmess(target, atom_getsym(atoms + i), 0, nullptr);
  if (atoms) sysmem_freeptr(atoms);
}

void *qor_sendrecentlist(t_qor *, t_symbol *to) {
  send_list(to, recent_getlist);
  return nullptr;
}

void *qor_sendrecentprojectlist(t_qor *, t_symbol *to) {
  send_list(to, recent_project_getlist);
  return nullptr;
}

void *qor_fontmap(t_qor *x, t_symbol *from, t_symbol *to) {
  fontmap_add(x, from, to);
  return nullptr;
}

void *qor_genericfontmap(t_qor *x, t_symbol *from, t_symbol *to) {
  fontmap_addgeneric(x, from, to);
  return nullptr;
}

void *qor_savefontmap(t_qor *x, t_symbol *from, t_symbol *to) {
  fontmap_addsave(x, from, to);
  return nullptr;
}

void *qor_genericsavefontmap(t_qor *x, t_symbol *from, t_symbol *to) {
  fontmap_addsavegeneric(x, from, to);
  return nullptr;
}

void *qor_fontinfo(t_qor *x, t_qor_int number, t_symbol *name) {
  fontinfo_add(x, number, name);
  return nullptr;
}

void *qor_favoritefont(t_qor *, t_symbol *name) {
  fontpanel_addfavorite(name);
  return nullptr;
}

// The name is optional in the message; without one the empty symbol is passed on.
void *qor_settranslation(t_qor *, t_symbol *name) {
  translation_set(name);
  return nullptr;
}

}  // namespace

// Starts each report with an empty set, so a second report walks the folders again; within one
// report the set is shared by the whole recursion.
void qor_report_nonfactory(short folder) {
  std::set<std::pair<dev_t, ino_t>> visited;
  report_folder(folder, visited);
}

// The db. rows bind functions from the file database directly, without a wrapper here, so the
// argument types listed must match those functions' own signatures.
const qor_message g_qor_listing_messages[] = {
    {"fileformat", QOR_METHOD(qor_fileformat), {A_GIMME}},
    {"definesniffer", QOR_METHOD(qor_definesniffer), {A_GIMME}},
    {"formats", QOR_METHOD(qor_formats), {}},
    {"objectfile", QOR_METHOD(qor_objectfile), {A_SYM, A_SYM, A_DEFSYM}},
    {"oblist", QOR_METHOD(qor_oblist), {A_SYM, A_SYM, A_DEFSYM}},
    {"findertest", QOR_METHOD(qor_findertest), {}},
    {"externs", QOR_METHOD(qor_externs), {}},
    {"reportnonfactoryexternals", QOR_METHOD(qor_reportnonfactoryexternals), {}},
    {"dumpxpcolls", QOR_METHOD(qor_dumpxpcolls), {A_INT}},
    {"definekind", QOR_METHOD(qor_definekind), {A_GIMME}},
    {"dumpkinds", QOR_METHOD(qor_dumpkinds), {}},
    {"midilist", QOR_METHOD(qor_midilist), {}},
    {"recentfile", QOR_METHOD(qor_recentfile), {A_SYM, A_SYM, A_DEFINT}},
    {"recentproject", QOR_METHOD(qor_recentproject), {A_SYM, A_SYM, A_DEFINT}},
    {"sendrecentlist", QOR_METHOD(qor_sendrecentlist), {A_SYM}},
    {"sendrecentprojectlist", QOR_METHOD(qor_sendrecentprojectlist), {A_SYM}},
    {"fontmap", QOR_METHOD(qor_fontmap), {A_SYM, A_SYM}},
    {"genericfontmap", QOR_METHOD(qor_genericfontmap), {A_SYM, A_SYM}},
    {"savefontmap", QOR_METHOD(qor_savefontmap), {A_SYM, A_SYM}},
    {"genericsavefontmap", QOR_METHOD(qor_genericsavefontmap), {A_SYM, A_SYM}},
    {"fontinfo", QOR_METHOD(qor_fontinfo), {A_INT, A_SYM}},
    {"favoritefont", QOR_METHOD(qor_favoritefont), {A_SYM}},
    {"settranslation", QOR_METHOD(qor_settranslation), {A_DEFSYM}},
    {"db.filter", QOR_METHOD(pathcache_db_filter), {A_GIMME}},
    {"db.flushorphans", QOR_METHOD(pathcache_flushorphans), {A_GIMME}},
    {"db.reset", QOR_METHOD(pathcache_reset), {A_GIMME}},
    {"db.object_addinternal", QOR_METHOD(pathcache_object_addinternal), {A_GIMME}},
    {"db.addvirtual", QOR_METHOD(pathcache_addvirtual), {A_GIMME}},
    {"db.object_typed", QOR_METHOD(pathcache_object_typed), {A_SYM}},
    {"db.addobjectmetadata", QOR_METHOD(pathcache_addobjectmetadata), {A_GIMME}},
    {"db.addmetadata", QOR_METHOD(pathcache_addmetadata), {A_GIMME}},
    {"db.updatemetadata", QOR_METHOD(pathcache_update_metadata_summary), {A_INT}},
    {"db.exportmetadata", QOR_METHOD(pathcache_exportmetadata), {A_GIMME}},
    {"db.importmetadata", QOR_METHOD(pathcache_importmetadata), {A_GIMME}},
    {"db.log", QOR_METHOD(pathcache_db_log), {A_GIMME}},
    {"db.dump", QOR_METHOD(pathcache_dump), {A_GIMME}},
    {"db.search", QOR_METHOD(pathcache_db_search), {A_GIMME}},
    {"db.simpledocsearch", QOR_METHOD(pathcache_db_simpledocsearch), {A_GIMME}},
    {nullptr, nullptr, {}}};
