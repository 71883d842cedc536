// Opening documents: by name on the search path, by file and path id,
// dropped on the application, from the Open command; and the search for the
// top-level window that already shows a file.
#include <string.h>
#include <strings.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/files/documents_least.h"
#include "core/objects/extload.h"
#include "core/files/locatefile.h"
#include "core/objects/loader.h"
#include "core/objects/loader_private.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "core/objects/objects_hooks.h"


namespace {

// What match_window is given and gives back: filepath is the interned full path to look for, and
// patcher stays null until a window with that path turns up.
struct window_search {
  t_symbol *filepath;
  t_object *patcher;
};

t_qor_int match_window(t_object *window, void *data) {
  window_search *w = static_cast<window_search *>(data);
  // Symbols are interned, so equal paths are the same pointer and no string comparison is needed.
  // A path to the same file that is spelled another way does not match.
  if (!window || object_attr_getsym(window, gensym("filepath")) != w->filepath) return 0;
  w->patcher = (t_object *)object_attr_getobj(window, gensym("patcher"));
  return 1;
}

bool is_patcher_type(t_qor_uint type) {
  return type == LOADER_TYPE_JSON || type == LOADER_TYPE_TEXT || type == LOADER_TYPE_BINARY;
}

bool is_collective_type(t_qor_uint type) { return type == LOADER_TYPE_COLL || type == LOADER_TYPE_XPCOLL; }

// Compares the tail without regard to case. For "demo.qorhelp" n is 12 and h is 8, so the
// comparison starts at index 4; the length test keeps a shorter name from being read before its
// start.
bool has_help_suffix(const char *name) {
  static const char kHelp[] = ".qorhelp";
  const size_t n = strlen(name), h = sizeof kHelp - 1;
  return n >= h && !strcasecmp(name + n - h, kHelp);
}

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand:
// with size 4, "abcdef" becomes "abc". A null source gives an empty string, and size must be at
// least 1.
void copy_name(char *dst, size_t size, const char *src) {
  strncpy(dst, src ? src : "", size - 1);
  dst[size - 1] = 0;
}

// Ignores null, so callers can hand over the result of a load unchecked.
void send_vis(void *p) {
  if (p) object_method(p, gensym("vis"));
}

void open_collective(const char *name, short path, t_qor_uint type) {
  path_setdefault(path, 0);
  t_atom args[10];
  crosshatch(args);
  xpcoll_open(name, path, type, 1, 10, args);
}

}  // namespace

t_object *loader_findtoplevelwindow(const char *name, short path) {
  if (!name) return nullptr;
  char full[QOR_PATH_CHARS];
  // With a path id of 0 the name is taken as a full path already; otherwise it is joined to its
  // folder first.
  if (path) {
    if (path_topathname(path, name, full) != 0) return nullptr;
  } else {
    copy_name(full, sizeof full, name);
  }
  window_search w{gensym(full), nullptr};
  traversal_eachwindow(match_window, &w);
  return w.patcher;
}

void *nameload_unique(const char *name, t_qor_int argc, t_atom *argv, short show, short reuse, short *err) {
  // Failure is the preset answer, so the early returns below need not set it.
  if (err) *err = -1;
  if (!name) return nullptr;
  char file[QOR_PATH_CHARS];
  copy_name(file, sizeof file, name);
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1 | 4, &ntypes);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(file, &path, &type, types, ntypes) != 0) return nullptr;
  if (reuse) {
    if (t_object *p = loader_findtoplevelwindow(file, path)) {
      if (show) object_method(p, gensym("front"));
      if (err) *err = 0;
      return p;
    }
  }
  if (is_collective_type(type)) {
    // A collective has no patcher to return, so null comes back even on success and only err tells
    // the two cases apart.
    const bool opened = xpcoll_open(file, path, type, 1, argc, argv) != nullptr;
    if (err) *err = opened ? 0 : -1;
    return nullptr;
  }
  void *p = nullptr;
  if (is_patcher_type(type)) {
    qor_loader::recursion_reset();
    // The last argument is showtext. With 0, a text file that does not load as a patcher only
    // gives null, whereas fileload_extended passes 1 and lets the text editor hook have it.
    p = intload_type(file, path, type, nullptr, argc, argv, 0);
    if (p && show) {
      // Set before vis is sent, so the attribute is in place by the time the patcher is told to
      // show.
      if (has_help_suffix(file)) object_attr_setlong(p, gensym("ishelpfile"), 1);
      send_vis(p);
    }
  }
  if (err) *err = p ? 0 : -1;
  return p;
}

void *nameload(const char *name, t_qor_int argc, t_atom *argv, short show, short *err) {
  return nameload_unique(name, argc, argv, show, 0, err);
}

void *fileload_extended(const char *name, short path, t_qor_uint type, t_qor_int argc, t_atom *argv,
                        short *err) {
  if (err) *err = 0;
  if (!name) return nullptr;
  char file[QOR_FILENAME_CHARS];
  copy_name(file, sizeof file, name);
  path_setdefault(path, 0);
  // A type of 0 means the caller does not know it, and it is then looked up from the file itself.
  if (!type) path_getqorfiletype(file, path, &type);
  qor_loader::recursion_reset();
  return lowload_type(file, path, type, argc, argv, 1);
}

void *fileload_unique(const char *name, short path, t_qor_uint type, short reuse) {
  if (reuse) {
    // An open patcher is returned as it stands: nothing is read again and no message is sent to
    // it.
    if (t_object *p = loader_findtoplevelwindow(name, path)) return p;
  }
  t_atom args[10];
  crosshatch(args);
  short err = 0;
  return fileload_extended(name, path, type, 10, args, &err);
}

void *fileload_type(const char *name, short path, t_qor_uint type) { return fileload_unique(name, path, type, 0); }

void *fileload(const char *name, short path) { return fileload_type(name, path, 0); }

void *stringload_unique(const char *name, short reuse) {
  if (!name) return nullptr;
  char file[QOR_PATH_CHARS];
  copy_name(file, sizeof file, name);
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1, &ntypes);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(file, &path, &type, types, ntypes) != 0) return nullptr;
  void *p = fileload_unique(file, path, type, reuse);
  // Sent to a reused patcher as well as to a newly loaded one.
  send_vis(p);
  return p;
}

void *stringload(const char *name) { return stringload_unique(name, 0); }

// Answers 1 when the type is one handled here, even if the load itself gave nothing, and 0 for a
// null name or a type left to the opened-file hook.
short dropload(const char *name, short path) {
  if (!name) return 0;
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1 | 2 | 4, &ntypes);
  t_fileinfo info;
  // info starts uninitialised, so a failed lookup must give it a type before the dispatch below
  // reads one.
  if (path_extendedfileinfo(name, path, &info, types, ntypes, 1) != 0) info.type = 0;
  const t_qor_uint type = info.type;
  if (qor_loader::is_external_type(type)) {
    t_symbol *objectname = nullptr;
    nametab_objectname(name, &objectname);
    if (objectname) external_load(name, path, objectname);
    return 1;
  }
  if (is_patcher_type(type)) {
    void *p = fileload_unique(name, path, type, 0);
    // Only a patcher that really loaded is shown and listed as recent; otherwise the hook is
    // offered the file.
    if (p) {
      send_vis(p);
      recent_add(name, path);
    } else {
      objhook_opened_load(name, path, type);
    }
    return 1;
  }
  switch (type) {
    case LOADER_TYPE_PROJECT:
      objhook_project_load(name, path);
      recent_add(name, path);
      return 1;
    case LOADER_TYPE_ARCHIVE:
      objhook_project_unpack(name, path);
      return 1;
    case LOADER_TYPE_COLL:
    case LOADER_TYPE_XPCOLL:
      open_collective(name, path, type);
      recent_add(name, path);
      return 1;
    default:
      objhook_opened_load(name, path, type);
      return 0;
  }
}

void menuload(void) {
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1 | 4, &ntypes);
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  dialog_setkey(0x6D6F706E);  // 'mopn'
  // Any nonzero answer ends the command before name, path and type are used.
  if (open_dialog(name, &path, &type, types, ntypes) != 0) return;
  if (type == LOADER_TYPE_PROJECT) objhook_project_load(name, path);
  else if (type == LOADER_TYPE_ARCHIVE) objhook_project_unpack(name, path);
  else if (is_collective_type(type)) xpcoll_open(name, path, type, 0, 0, nullptr);
  else send_vis(fileload_unique(name, path, type, 0));
  recent_add(name, path);
}
