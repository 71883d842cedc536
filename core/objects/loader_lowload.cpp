// The core load of a patcher file, its bracket of pre- and post-load steps,
// the guard against a patcher that loads itself and the load-bang
// suspension.
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/binfile.h"
#include "core/runtime/console.h"
#include "core/files/filetype.h"
#include "core/objects/lexer.h"
#include "core/objects/loader.h"
#include "core/objects/loader_private.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

// A flag, not a depth: whoever finds it 0 sets it and clears it again, and nested loads leave it
// alone.
char g_loader_inlowload = 0;

namespace {

// Counts suspensions so that they can nest; while it is above 0, finished file loads do not fire
// their load-bangs.
t_qor_int s_suspendcount = 0;
// When nonzero, read_text leaves the lexer's old-style atom reading as it finds it.
t_qor_int s_disablesetoldreadatom = 0;

// The full paths of the files being loaded, outermost first. Two files of
// one name in two folders are different files.
std::vector<t_symbol *> s_recursion;

enum reader { READER_JSON, READER_BINARY, READER_TEXT };

// The native full path name of a file or folder (name null), or false.
bool native_path(short path, const char *name, char *out) {
  char full[QOR_PATH_CHARS];
  if (path_topathname(path, name, full) != 0) return false;
  return path_nameconform(full, out, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH) == 0;
}

// Falls back to the bare name when no full path can be formed. Two files of that name in different
// folders then count as the same one.
t_symbol *full_path_of(const char *name, short path) {
  char full[QOR_PATH_CHARS];
  return gensym(native_path(path, name, full) ? full : name);
}

bool recursion_contains(t_symbol *s) {
  // Comparing pointers is enough because the paths are interned.
  for (t_symbol *x : s_recursion)
    if (x == s) return true;
  return false;
}

void report_self_load(const char *name, short path) {
  char folder[QOR_PATH_CHARS];
  if (!native_path(path, nullptr, folder)) folder[0] = 0;
  size_t n = strlen(folder);
  // Adds the separator between folder and name if it is missing, so "/a/b" becomes "/a/b/". The
  // size test leaves room for both the slash and the terminator. An unresolved folder stays empty
  // and only the name is printed.
  if (n && folder[n - 1] != '/' && n + 1 < sizeof folder) {
    folder[n] = '/';
    folder[n + 1] = 0;
  }
  error("patcher attempting to load itself: %s%s", folder, name);
  error("perhaps you have mistakenly named a patcher file the same name as an object it contains. this is not "
        "permitted.");
}

// Pre-load: answers whether a load was already in progress.
bool preload() {
  const bool nested = g_loader_inlowload != 0;
  if (!nested) {
    // The queue is left alone under suspension, since it may hold load-bangs that loadbang_resume
    // has yet to run.
    if (!s_suspendcount) objhook_loadbang_clearqueue();
    g_loader_inlowload = 1;
  }
  g_qor_hidethisobject = 0;
  return nested;
}

// Only the outermost load gets past the first line, so the load-bangs wait until the whole tree of
// files is built. The flag drops before they run, which makes a load started by a load-bang an
// outermost one. A failed load still empties the queue.
void postload(bool nested, void *patcher) {
  if (nested) return;
  g_loader_inlowload = 0;
  if (s_suspendcount) return;
  if (patcher) objhook_loadbang_patcher((t_object *)patcher);
  objhook_loadbang_clearqueue();
}

// Reads the file into a binbuf and evaluates it if it passes binbuf_chkload. Text that fails this
// check is offered to the text editor when showtext is set, except XML, which lowload_type has
// already passed on. Either way null is returned.
void *read_text(const char *name, short path, bool binary, bool showtext, bool xml, t_qor_int argc,
                t_atom *argv) {
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  const bool lexer = !s_disablesetoldreadatom;
  t_qor_int oldlexer = lexer ? cmdlex_setoldreadatom(1) : 0;
  t_qor_err err = binbuf_read(b, name, path, binary ? 1 : 0);
  // Restored before err is looked at, so a failed read does not leave the lexer in the other mode.
  if (lexer) cmdlex_setoldreadatom(oldlexer);
  void *made = nullptr;
  if (err == QOR_ERR_NONE) {
    if (binbuf_chkload(b)) {
      // Cleared just before evaluation, so that the check in lowload_type tells about this load
      // and not an earlier one.
      __atomic_store_n(&g_qor_memislow, 0, __ATOMIC_RELAXED);
      // The answer of the last message is whatever its method returned; only
      // the object the text built (a patcher's last line pops it) is kept.
      g_qor_newest = nullptr;
      void *answer = binbuf_loadeval(b, argc, argv, nullptr);
      made = answer && answer == g_qor_newest ? answer : nullptr;
    } else if (showtext) {
      if (binary) objhook_texteditor_binbuf(b);
      else if (!xml) objhook_texteditor_openfile(name, path);
    }
  }
  object_free(b);
  return made;
}

}  // namespace

void qor_loader::recursion_reset() { s_recursion.clear(); }

void loader_selfcheck_reset(void) { qor_loader::recursion_reset(); }

// Picks a reader from the type, refuses a file that is already being loaded, and runs the reader
// between preload and postload. Null stands for an unknown type, a self load, a failed read or
// lack of memory, and also for text that was only shown.
void *lowload_type(const char *name, short path, t_qor_uint type, t_qor_int argc, t_atom *argv,
                   short showtext) {
  if (!name) return nullptr;
  reader r;
  bool xml = false;
  if (type == LOADER_TYPE_BINARY) {
    r = READER_BINARY;
  } else if (type == LOADER_TYPE_JSON) {
    r = READER_JSON;
  } else if (type == LOADER_TYPE_TEXT) {
    char suffix[QOR_FILENAME_CHARS];
    fileformat_suffix(name, suffix);
    // A file typed as text is still read as JSON if its suffix belongs to that type.
    r = suffix[0] && fileformat_suffixtotype(suffix) == LOADER_TYPE_JSON ? READER_JSON : READER_TEXT;
    // Compares four characters without regard to case, so any suffix that begins with .xml counts.
    // The document is announced to the object bound to "qor", and the read then goes on as for
    // other text.
    if (!strncasecmp(suffix, ".xml", 4)) {
      xml = true;
      t_object *qor = gensym("qor")->s_thing;
      if (qor) {
        t_atom a;
        atom_setsym(&a, full_path_of(name, path));
        object_method_typed(qor, gensym("showdoc"), 1, &a, nullptr);
      }
    }
  } else {
    // Leaves before anything is pushed or flagged, so there is nothing to undo.
    return nullptr;
  }

  t_symbol *file = full_path_of(name, path);
  // If a holds b and b holds a, the list is a, b when a comes up again, and the load stops there.
  // Two copies of b side by side are fine, because the first is popped before the second starts.
  if (recursion_contains(file)) {
    report_self_load(name, path);
    return nullptr;
  }
  s_recursion.push_back(file);
  const bool nested = preload();

  void *made = nullptr;
  // Tells the patcher's filename method how it was read: 0 for JSON or text, 1 for a binary file
  // read through a binbuf, 2 for the newer binary format.
  t_qor_int kind = 0;
  switch (r) {
    case READER_JSON:
      made = jpatcher_load_namespace(name, path, argc, argv, gensym("box"));
      kind = 0;
      break;
    case READER_BINARY: {
      short isnew = 0;
      if (bf_newformat(name, path, &isnew) != 0) {
        // This early return has to undo the push and the preload itself.
        s_recursion.pop_back();
        postload(nested, nullptr);
        return nullptr;
      }
      if (isnew) {
        made = bf_fastload(name, path, 1, argc, argv);
        kind = 2;
      } else {
        made = read_text(name, path, true, showtext, xml, argc, argv);
        kind = 1;
      }
      break;
    }
    case READER_TEXT:
      made = read_text(name, path, false, showtext, xml, argc, argv);
      kind = 0;
      break;
  }

  if (made) {
    const char low = __atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED);
    // An object built while memory ran low may be incomplete, so it is freed and the load fails.
    // Only the value 1 is reported here.
    if (low) {
      if (low == 1) error("%s: can't load, out of memory", name);
      object_free(made);
      made = nullptr;
    } else {
      // Asked first, because not every object that a file can build has a filename method.
      if (zgetfn((t_object *)made, gensym("filename")))
        object_method(made, gensym("filename"), gensym(name), (intptr_t)path, (intptr_t)kind);
    }
  }
  // Popped before postload, so a load-bang may open this same file without being taken for a self
  // load.
  s_recursion.pop_back();
  postload(nested, made);
  return made;
}

void *lowload(const char *name, short path, t_qor_int argc, t_atom *argv, short showtext) {
  t_qor_uint type = 0;
  if (path_getqorfiletype(name, path, &type) != 0) return nullptr;
  return lowload_type(name, path, type, argc, argv, showtext);
}

void *intload_type(const char *name, short path, t_qor_uint type, t_symbol *, t_qor_int argc, t_atom *argv,
                   short showtext) {
  // Refuses to start while memory is low.
  if (__atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED)) return nullptr;
  t_atom args[10];
  // The reader is given ten atoms whatever argc was.
  argpad(argc, argv, args);
  return lowload_type(name, path, type, 10, args, showtext);
}

void *intload(const char *name, short path, t_symbol *classname, t_qor_int argc, t_atom *argv, short showtext) {
  if (__atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED) || !name) return nullptr;
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 1, &ntypes);
  t_fileinfo info;
  if (path_extendedfileinfo(name, path, &info, types, ntypes, 0) != 0) return nullptr;
  return intload_type(name, path, info.type, classname, argc, argv, showtext);
}

void *primload_type(const char *name, short path, t_qor_uint type) {
  if (!name) return nullptr;
  path_setdefault(path, 0);
  // Only an unknown type is looked up; a file whose type cannot be found is not loaded.
  if (!type && path_getqorfiletype(name, path, &type) != 0) return nullptr;
  t_atom args[10];
  crosshatch(args);
  return lowload_type(name, path, type, 10, args, 0);
}

void *primload(const char *name, short path) { return primload_type(name, path, 0); }

short startupfile(const char *name, short path, t_qor_uint type) {
  t_symbol *comment = gensym("//");
  t_object *saved = comment->s_thing;
  // While the file loads, "//" is bound to the same object as "qor". The old binding is put back
  // whether or not the load succeeds.
  comment->s_thing = gensym("qor")->s_thing;
  void *p = primload_type(name, path, type);
  comment->s_thing = saved;
  if (p) object_method(p, gensym("front"));
  return p ? 1 : 0;
}

// Returns the old setting so that a caller can put it back.
t_qor_int loader_setdisablesetoldreadatom(t_qor_int on) {
  t_qor_int previous = s_disablesetoldreadatom;
  s_disablesetoldreadatom = on;
  return previous;
}

// ---- Load-bang suspension ---------------------------------------------------

void loadbang_suspend(void) {
  // Only the first suspension clears the queue; a nested one must keep what has gathered since.
  if (!s_suspendcount) objhook_loadbang_clearqueue();
  s_suspendcount++;
}

void loadbang_resume(void) {
  // A resume without a suspend is ignored, so the count never goes below 0. After two suspends the
  // count runs 2, 1, 0 and the queue is run at 0, unless a load is in progress, whose postload
  // then takes care of it.
  if (s_suspendcount <= 0) return;
  if (--s_suspendcount == 0 && !g_loader_inlowload) objhook_loadbang_dequeue();
}

t_qor_int loadbang_suspended(void) { return s_suspendcount; }

// ---- Memory -----------------------------------------------------------------

void *memload(char **h, t_qor_int size, t_qor_int argc, t_atom *argv) {
  if (!h) return nullptr;
  // Inside another load the queue and the flag belong to that load.
  if (g_loader_inlowload) return bf_singlefast(h, size, argc, argv);
  objhook_loadbang_clearqueue();
  g_loader_inlowload = 1;
  void *made = bf_singlefast(h, size, argc, argv);
  g_loader_inlowload = 0;
  objhook_loadbang_dequeue();
  return made;
}

void *memload_type(char **h, t_qor_int size, const char *name, t_qor_uint type, t_qor_int argc,
                   t_atom *argv) {
  if (!h) return nullptr;
  void *made = nullptr;
  if (type == LOADER_TYPE_TEXT) {
    t_binbuf *b = binbuf_new();
    if (!b) return nullptr;
    if (binbuf_text(b, h, size) != QOR_ERR_NONE) {
      // Freed here because binbuf_binload, which would have taken it over, is not reached.
      object_free(b);
      return nullptr;
    }
    made = binbuf_binload(b, name, argc, argv);  // frees the buffer
  } else if (type == LOADER_TYPE_BINARY) {
    made = bf_singlefast(h, size, argc, argv);
  } else {
    return nullptr;
  }
  // There is no folder for data from memory, so the path id is 0.
  if (made && zgetfn((t_object *)made, gensym("filename")))
    object_method(made, gensym("filename"), gensym(name ? name : ""), (intptr_t)0, (intptr_t)1);
  return made;
}
