// JSON patcher files: reading, parsing once per outermost load (the cache),
// and building the patcher from its dictionary.
#include <stdio.h>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/filehandle.h"
#include "core/objects/hashtab.h"
#include "core/runtime/jsonreader.h"
#include "core/objects/loader.h"
#include "core/objects/loader_private.h"
#include "core/objects/object.h"
#include "core/objects/object_pool_private.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

// The count of JSON patcher loads in progress.
t_qor_int g_jpatcher_loaddepth = 0;

// Created and freed by the outermost jpatcher_load_namespace. A load that finds it null becomes
// its owner; a load that finds it set is nested and only looks things up or adds to it.
t_hashtab *qor_loader::s_jsoncache = nullptr;

namespace {

// A null symbol, "?" and the empty name all count as no namespace and give "box".
t_symbol *namespace_or_box(t_symbol *ns) {
  return !ns || ns == gensym("?") || !ns->s_name[0] ? gensym("box") : ns;
}

}  // namespace

// The path id keeps files of one name in two folders apart: "foo" in path 3 gives "foo+3". The 16
// extra bytes hold the plus sign, the longest short ("-32768") and the terminator.
t_symbol *jpatcher_jsonhash_getkey(const char *name, short path) {
  char key[QOR_PATH_CHARS + 16];
  snprintf(key, sizeof key, "%s+%d", name ? name : "", (int)path);
  return gensym(key);
}

// Writes the load's own data into the "patcher" dictionary inside d and builds the object from
// that. d stays the caller's to keep or free. It may come from the cache and carry the entries of
// an earlier load, so each entry is deleted before it is set again.
void *jpatcher_load_fromdictionary_namespace(const char *name, short path, t_dictionary *d, t_qor_int argc,
                                             t_atom *argv, t_symbol *name_space) {
  static t_symbol *const ps_patcher = gensym("patcher"), *const ps_arguments = gensym("arguments"),
                         *const ps_filename = gensym("filename"), *const ps_vol = gensym("vol"),
                         *const ps_classnamespace = gensym("classnamespace");
  t_object *pd = nullptr;
  // A null dictionary, a missing entry and a null entry are reported alike.
  if (!d || dictionary_getdictionary(d, ps_patcher, &pd) != QOR_ERR_NONE || !pd) {
    error("patcher file %s missing patcher!", name ? name : "");
    return nullptr;
  }
  t_dictionary *p = (t_dictionary *)pd;
  // Deleted even when there are no new arguments: if a cached file was first built with 1 2 and is
  // now built with none, the old pair must not reach the second patcher.
  dictionary_deleteentry(p, ps_arguments);
  if (argc > 0 && argv) dictionary_appendatoms(p, ps_arguments, argc, argv);
  dictionary_deleteentry(p, ps_filename);
  dictionary_deleteentry(p, ps_vol);
  // Without both a name and a path id the patcher gets neither entry, as for text that came from
  // memory.
  if (name && path) {
    dictionary_appendsym(p, ps_filename, gensym(name));
    dictionary_appendlong(p, ps_vol, path);
  }
  dictionary_deleteentry(p, ps_classnamespace);
  dictionary_appendsym(p, ps_classnamespace, namespace_or_box(name_space));
  t_atom a;
  atom_setobj(&a, pd);
  return object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
}

void *jpatcher_load_fromdictionary(const char *name, short path, t_dictionary *d, t_qor_int argc,
                                   t_atom *argv) {
  return jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, nullptr);
}

namespace {

// The parsed file dictionary of a patcher text, or null (reported) when the
// text does not parse.
t_object *parse_patcher_text(const char *name, const char *text, t_qor_int length) {
  t_jsonreader *reader = jsonreader_new();
  if (!reader) return nullptr;
  t_atom result;
  // Preset so that a parse that succeeds without storing anything still yields null.
  atom_setobj(&result, nullptr);
  t_object *parsed = nullptr;
  if (jsonreader_parse_len(reader, text, length, &result) != QOR_ERR_NONE) {
    char message[JSONREADER_ERRORSTRING_SIZE];
    message[0] = 0;
    jsonreader_errorstring(reader, text, message);
    char line[2048];
    sprintf_tr(line, sizeof line, "error parsing patcher file %s", name ? name : "");
    // The finished line goes through "%s", so a percent sign in the file name is not read as a
    // format.
    error("%s", line);
    error("%s", message);
  } else {
    parsed = (t_object *)atom_getobj(&result);
  }
  // Freed only now because the error string is asked of the reader; the parsed object outlives it.
  object_free(reader);
  return parsed;
}

// Builds the patcher from a parsed file dictionary, which then goes to the
// cache of the outermost load (when there is one and a name) or is freed.
void *build_parsed(const char *name, short path, t_object *o, t_qor_int argc, t_atom *argv, t_symbol *name_space) {
  // Text can parse and still not be a dictionary at the top level. Such a result is reported and
  // freed, never cached.
  t_dictionary *d = o && object_classname(o) == gensym("dictionary") ? (t_dictionary *)o : nullptr;
  void *made = nullptr;
  if (d) made = jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, name_space);
  else error("patcher file %s missing patcher!", name ? name : "");
  if (d && qor_loader::s_jsoncache && name) {
    // Stored after the build, and from here on no longer freed by this function. If patcher A
    // holds B twice, the first B is parsed and stored, and the second finds it in the table.
    hashtab_store(qor_loader::s_jsoncache, jpatcher_jsonhash_getkey(name, path), o);
  } else if (o) {
    object_free(o);
  }
  return made;
}

}  // namespace

void *jpatcher_load_frombuffer_namespace(const char *name, short path, const char *text, t_qor_int length,
                                         t_qor_int argc, t_atom *argv, t_symbol *name_space) {
  // No text means a new empty patcher rather than an error; the arguments and the namespace are
  // not used in this case.
  if (!text || length <= 0) return object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  t_object *parsed = parse_patcher_text(name, text, length);
  return parsed ? build_parsed(name, path, parsed, argc, argv, name_space) : nullptr;
}

void *jpatcher_load_frombuffer(const char *name, short path, const char *text, t_qor_int length,
                               t_qor_int argc, t_atom *argv) {
  return jpatcher_load_frombuffer_namespace(name, path, text, length, argc, argv, nullptr);
}

void *jpatcher_load_namespace(const char *name, short path, t_qor_int argc, t_atom *argv, t_symbol *name_space) {
  if (!name) return nullptr;
  g_jpatcher_loaddepth++;
  // Must be read before the table is made, since afterwards an outermost load and a nested one
  // look the same.
  const bool owner = !qor_loader::s_jsoncache;
  void *made = nullptr;
  t_object *cached = nullptr;
  if (owner) qor_loader::s_jsoncache = hashtab_new(0);
  else hashtab_lookup(qor_loader::s_jsoncache, jpatcher_jsonhash_getkey(name, path), &cached);

  // A hit skips the file altogether and builds another patcher from the same dictionary.
  if (cached) {
    made = jpatcher_load_fromdictionary_namespace(name, path, (t_dictionary *)cached, argc, argv, name_space);
  } else {
    t_filehandle fh = nullptr;
    short err = path_opensysfile(name, path, &fh, QOR_PERM_READ);
    if (err || !fh) {
      char line[2048];
      sprintf_tr(line, sizeof line, "can't load patcher: error %d opening %s", (int)err, name);
      error("%s", line);
    } else {
      char **h = sysmem_newhandle(0);
      t_object *parsed = nullptr;
      // Kept apart from a failed read: an empty file opens as an empty patcher, while a read or
      // parse failure gives null.
      bool empty = false;
      if (h && sysfile_readtextfile(fh, h, 0, TEXT_NULL_TERMINATE) == QOR_ERR_NONE) {
        t_qor_size size = sysmem_handlesize(h);
        // Afterwards size counts the text alone and the handle has one more byte, a 0. A handle of
        // 11 bytes ending in 0 gives size 10; one of 10 bytes without it is grown to 11 and size
        // stays 10.
        if (!size || (*h)[size - 1] != 0) {
          if (sysmem_resizehandle(h, size + 1) == QOR_ERR_NONE) (*h)[size] = 0;
        } else {
          size--;
        }
        // False only when the handle could not be grown. The text then has no terminator and is
        // not parsed.
        if (sysmem_handlesize(h) > size) {
          empty = size == 0;
          if (!empty) parsed = parse_patcher_text(name, *h, (t_qor_int)size);
        }
      }
      // The text goes before the boxes are made.
      if (h) sysmem_freehandle(h);
      sysfile_close(fh);
      if (empty) made = jpatcher_load_frombuffer_namespace(name, path, nullptr, 0, argc, argv, name_space);
      else if (parsed) made = build_parsed(name, path, parsed, argc, argv, name_space);
    }
  }
  // Only the owner takes the table down, once its whole tree of nested loads is built. Setting the
  // pointer back to null lets the next load become an owner.
  if (owner && qor_loader::s_jsoncache) {
    object_free(qor_loader::s_jsoncache);
    qor_loader::s_jsoncache = nullptr;
    // The parsed documents' memory goes back to the system once a file is
    // open; loads from a text (pastes, documents held in memory) keep theirs
    // for the next one.
    qor_pool::release_free_memory();
  }
  g_jpatcher_loaddepth--;
  return made;
}

void *jpatcher_load(const char *name, short path, t_qor_int argc, t_atom *argv) {
  return jpatcher_load_namespace(name, path, argc, argv, nullptr);
}

// Brackets the load as preload and postload do for files: the outermost call raises the flag and
// runs the load-bangs, a nested one leaves both to the load around it. With no name, the
// dictionary is not cached.
void *lowload_jpatcher_frombuffer(const char *text, t_qor_int length) {
  const bool nested = g_loader_inlowload != 0;
  if (!nested) {
    if (!loadbang_suspended()) objhook_loadbang_clearqueue();
    g_loader_inlowload = 1;
  }
  g_qor_hidethisobject = 0;
  void *made = jpatcher_load_frombuffer_namespace(nullptr, 0, text, length, 0, nullptr, nullptr);
  if (!nested) {
    // Lowered before the load-bangs run, so a load started by one of them counts as outermost.
    g_loader_inlowload = 0;
    if (!loadbang_suspended()) {
      if (made) objhook_loadbang_patcher((t_object *)made);
      objhook_loadbang_clearqueue();
    }
  }
  return made;
}

void *lowload_jpatcher_frombuffer_withobexprototype(const char *text, t_qor_int length, t_hashtab *prototype) {
  // Set first so that it is in place while the boxes are being built.
  objhook_patcher_setobexprototype(prototype);
  return lowload_jpatcher_frombuffer(text, length);
}
