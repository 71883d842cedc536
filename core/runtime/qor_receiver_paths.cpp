// Receiver messages for the search paths, path tests, dialog folders and
// the keyword options of "setoption".
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/files/path_settings.h"
#include "core/files/filedialogs.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/runtime/qor_receiver_private.h"
#include "core/runtime/loadbang_option.h"
#include "core/runtime/qor_settings.h"
#include "core/objects/symbol.h"

// Written by "setoption cantclosetoplevelpatchers" below, which stores just 0 or 1.
char g_qor_cantclosetoplevel = 0;

namespace {

// Prints each list under its heading in the console. The start-up paths are looked up by name,
// while the search, help and default lists are fetched as list handles first.
void *qor_paths(t_qor *) {
  post("-- startup paths:");
  path_printnamed("qor-startup");
  post("-- search paths:");
  path_printlist(pathlist_search());
  post("-- help paths:");
  path_printlist(pathlist_help());
  post("-- action paths:");  // no action paths in this edition
  post("-- current default paths:");
  path_printlist(pathlist_default());
  return nullptr;
}

// Serves both "setsearchpath" and "setsearchpath_nonrecursive" in the table below. It does not
// tell them apart itself but hands on the selector s with the arguments, so s must not be dropped
// here.
void *qor_setsearchpath(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  path_setsearchpath(x, s, argc, argv);
  return nullptr;
}

void *qor_sethelppath(t_qor *x, t_symbol *folder) {
  path_sethelppath(x, folder);
  return nullptr;
}

void *qor_setactionpath(t_qor *x, t_symbol *folder) {
  path_setactionpath(x, folder);
  return nullptr;
}

void *qor_pathtest(t_qor *x, t_symbol *name, t_qor_int n) {
  path_test(x, name, n);
  return nullptr;
}

void *qor_sendapppath(t_qor *x, t_symbol *target) {
  path_sendapppath(x, target);
  return nullptr;
}

void *qor_dumppathcache(t_qor *) {
  path_dumppathcache();
  return nullptr;
}

void *qor_useslowbutcompletesearching(t_qor *, t_qor_int on) {
  // Any nonzero number counts as on: 5 is passed on as 1.
  locatefile_setslowsearch(on ? 1 : 0);
  return nullptr;
}

void *qor_getenablepathcache(t_qor *, t_symbol *to) {
  qor_reply_long(to, 1);  // the search-path cache is always on
  return nullptr;
}

void *qor_setdialogpath(t_qor *, t_symbol *kind, t_symbol *folder) {
  fileutils_setdialogpath(kind, folder);
  return nullptr;
}

void *qor_setdlgtofilepath(t_qor *, t_qor_int on) {
  fileutils_setdlgtofilepath(on);
  return nullptr;
}

// The value travels through qor_reply_long to the symbol given in the message; the handler's own
// return value stays null, as with the other handlers here.
void *qor_getsetdlgtofilepath(t_qor *, t_symbol *to) {
  qor_reply_long(to, fileutils_getdlgtofilepath());
  return nullptr;
}

// Takes a keyword and a value, as in "setoption overdrive 1". A message with fewer than two
// arguments, or whose first is not a symbol, is dropped without a word, and so is an unknown
// keyword. Arguments after the second are not read.
void *qor_setoption(t_qor *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM) return nullptr;
  t_symbol *key = atom_getsym(argv);
  t_qor_int value = atom_getlong(argv + 1);
  // Keywords are compared as pointers, which works because gensym gives the same symbol for the
  // same text.
  if (key == gensym("cantclosetoplevelpatchers")) {
    // The flag is a char, so the value is reduced to 0 or 1 first; stored directly, 256 would be
    // cut to 0 and read as off.
    g_qor_cantclosetoplevel = value ? 1 : 0;
  } else if (key == gensym("usesearchpath")) {
    // Works in one direction: a nonzero value adds the application's folder, while 0 does nothing
    // and does not remove a folder added earlier.
    if (value) path_addpath(path_getapppath(), 1, 0);
  } else if (key == gensym("noloadbangdisable")) {
    noloadbangdisable_set(value);
  } else if (key == gensym("searchformissingfiles")) {
    // The sense is turned round, because the setter asks for the opposite: "searchformissingfiles
    // 1" passes 0 (not limited to the collective), and "searchformissingfiles 0" passes 1.
    locatefile_setcollectiveonly(value ? 0 : 1);
  } else if (key == gensym("overdrive")) {
    object_attr_setlong(x, gensym("overdrive"), value);
  } else if (key == gensym("qorwindowvisible")) {
    // The attribute has another name than the keyword. It is set before post_mayshow is called, so
    // that call comes after the new value is in place.
    object_attr_setlong(x, gensym("qoratstartup"), value);
    post_mayshow();
  } else if (key == gensym("allwindowsactive")) {
    object_attr_setlong(x, gensym("allwindowsactive"), value);  // no such attribute: nothing changes
  }
  return nullptr;
}

}  // namespace

// Handlers with different parameter lists share one function type here, so the compiler cannot
// check them against the argument types beside them. When a handler's parameters change, change
// its row too, and keep the null row last, since it marks the end.
const qor_message g_qor_path_messages[] = {
    {"paths", QOR_METHOD(qor_paths), {}},
    {"setsearchpath", QOR_METHOD(qor_setsearchpath), {A_GIMME}},
    {"setsearchpath_nonrecursive", QOR_METHOD(qor_setsearchpath), {A_GIMME}},
    {"sethelppath", QOR_METHOD(qor_sethelppath), {A_DEFSYM}},
    {"setactionpath", QOR_METHOD(qor_setactionpath), {A_DEFSYM}},
    {"pathtest", QOR_METHOD(qor_pathtest), {A_DEFSYM, A_DEFINT}},
    {"sendapppath", QOR_METHOD(qor_sendapppath), {A_SYM}},
    {"dumppathcache", QOR_METHOD(qor_dumppathcache), {}},
    {"useslowbutcompletesearching", QOR_METHOD(qor_useslowbutcompletesearching), {A_INT}},
    {"getenablepathcache", QOR_METHOD(qor_getenablepathcache), {A_SYM}},
    {"setdialogpath", QOR_METHOD(qor_setdialogpath), {A_SYM, A_SYM}},
    {"setdlgtofilepath", QOR_METHOD(qor_setdlgtofilepath), {A_INT}},
    {"getsetdlgtofilepath", QOR_METHOD(qor_getsetdlgtofilepath), {A_SYM}},
    {"setoption", QOR_METHOD(qor_setoption), {A_GIMME}},
    {nullptr, nullptr, {}}};
