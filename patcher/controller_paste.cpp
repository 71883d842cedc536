// Copy, cut, paste, duplicate and pasting patcher files. Copied boxes travel
// as a patcher dictionary through a clipboard object made for each use.
#include "patcher/controller.h"

#include <string.h>

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_classfactory.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_write.h"

namespace {

constexpr t_qor_int k_clipboard_paste = QOR_NEWOBJ_BRINGTOFRONT | QOR_NEWOBJ_SCROLL | QOR_NEWOBJ_SELECT |
                                          QOR_NEWOBJ_CASCADE;  // 83
constexpr t_qor_int k_paste_at = QOR_NEWOBJ_BRINGTOFRONT | QOR_NEWOBJ_SCROLL | QOR_NEWOBJ_TOOFFSET |
                                   QOR_NEWOBJ_SELECT;  // 23
constexpr t_qor_int k_duplicate = QOR_NEWOBJ_BRINGTOFRONT | QOR_NEWOBJ_SELECT;  // 17
constexpr t_qor_int k_paste_replace = QOR_NEWOBJ_SCROLL | QOR_NEWOBJ_SELECT;    // 18

t_object *new_clipboard() { return (t_object *)object_new(gensym("nobox"), gensym("clipboard")); }

// The dictionary built from the boxes is handed to a fresh clipboard object, and the symbol s
// decides only whether the compress argument is 1 or 0. The result is that of building the
// dictionary; the clipboard step does not change it.
t_qor_err copy_imp(t_jpatchercontroller *x, t_symbol *s, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  // A copy restarts the cascade. The next paste_imp adds 15 first, so pastes after one copy use
  // offsets 15, 30, 45 and so on.
  x->c_cascade = {0, 0};
  t_dictionary *d = nullptr;
  const t_qor_err err = jpatchercontroller_copytodictionary(x, argc, argv, &d);
  if (!err && d) {
    const bool compressed = s == gensym("copycompressed");
    if (t_object *clip = new_clipboard()) {
      object_method(clip, gensym("fromdictionary_compress"), d, (void *)(intptr_t)(compressed ? 1 : 0));
      object_free(clip);
    }
  }
  // Freed whatever err says, because jpatchercontroller_copytodictionary can return an error and
  // still leave a dictionary in d.
  if (d) object_free(d);
  return err;
}

// Copy and removal share one transaction. The copy has to come first because it reads the boxes
// that the removal takes out of the patcher.
t_qor_err cut_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym("cut"));
  copy_imp(x, gensym("copy"), argc, argv);
  jpatchercontroller_removeobjects(x, argc, argv);
  return jpatchercontroller_endtransaction(x);
}

// The first atom, if there is one, carries the QOR_NEWOBJ flags; without it they are 0. Each path
// after the transaction opens must close it again, including the one where no clipboard could be
// made. The result stays QOR_ERR_GENERIC when the clipboard offers neither kind of data, and
// otherwise tells how reading the clipboard went.
t_qor_err paste_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_int flags = argc > 0 && argv ? atom_getlong(&argv[0]) : 0;
  jpatchercontroller_begintransaction_command(x, gensym("paste"));
  t_object *clip = new_clipboard();
  if (!clip) {
    jpatchercontroller_endtransaction(x);
    return QOR_ERR_GENERIC;
  }
  // The step is taken before the clipboard is examined, so the cascade also advances when nothing
  // gets pasted. The sum reaches the patcher in the pastefrom functions, and only while
  // c_offsetdisabled is 0.
  x->c_cascade.x += 15;
  x->c_cascade.y += 15;
  t_qor_err result = QOR_ERR_GENERIC;
  // Dictionary data is preferred: the binbuf form is tried only when the clipboard has no
  // dictionary to give.
  if (object_method(clip, gensym("hasdatatype"), (void *)4)) {
    t_dictionary *d = nullptr;
    result = (t_qor_err)(intptr_t)object_method(clip, gensym("todictionary"), &d);
    if (!result && d) jpatchercontroller_pastefromdictionary(x, d, flags);
    if (d) object_free(d);
  } else if (object_method(clip, gensym("hasdatatype"), (void *)2)) {
    t_binbuf *b = binbuf_new();
    short kind = 0;
    result = (t_qor_err)(intptr_t)object_method(clip, gensym("tobinbuf"), b, &kind);
    if (!result) jpatchercontroller_pastefrombinbuf(x, b, kind, flags);
    object_free(b);
  }
  object_free(clip);
  jpatchercontroller_endtransaction(x);
  return result;
}

// Works like copy followed by paste but never touches the clipboard, so what the user copied
// earlier stays there. The dictionary is owned here and lives until the paste is done.
t_qor_err duplicate_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym("dup"));
  t_dictionary *d = nullptr;
  t_qor_err err = jpatchercontroller_copytodictionary(x, argc, argv, &d);
  if (err || !d) {
    jpatchercontroller_endtransaction(x);
    return err ? err : QOR_ERR_GENERIC;
  }
  // With the offset disabled, jpatchercontroller_pastefromdictionary leaves the patcher's offset
  // alone, so the fixed 15, 15 set here is used in place of the cascade. If a caller had already
  // disabled it, that caller's own offset is kept. The earlier setting is put back after the
  // paste.
  const t_qor_int wasdisabled = jpatchercontroller_disableoffset(x, 1);
  if (!wasdisabled) jpatcher_setoffset(controller_patcher(x), 15, 15);
  err = jpatchercontroller_pastefromdictionary(x, d, k_duplicate);
  jpatcher_setoffset(controller_patcher(x), 0, 0);
  jpatchercontroller_disableoffset(x, wasdisabled);
  object_free(d);
  jpatchercontroller_endtransaction(x);
  return err;
}

// Here argc and argv name the boxes to be replaced, not the ones to copy. Only the dictionary form
// of the clipboard is used, and the flags are fixed by k_paste_replace.
t_qor_err pastereplace_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym("pastereplace"));
  t_object *clip = new_clipboard();
  if (!clip) {
    jpatchercontroller_endtransaction(x);
    return QOR_ERR_GENERIC;
  }
  t_dictionary *d = nullptr;
  t_qor_err result = (t_qor_err)(intptr_t)object_method(clip, gensym("todictionary"), &d);
  if (!result && d) result = jpatchercontroller_replaceboxes(x, d, argc, argv, k_paste_replace);
  if (d) object_free(d);
  object_free(clip);
  jpatchercontroller_endtransaction(x);
  return result;
}

// A patcher document on the search path: its type, or 0 when not found (with
// a console error naming it).
t_qor_uint locate_patcher_file(t_symbol *filename, char *name, short *path) {
  // The limit matches the callers' buffer of 2048 chars: a name of 2047 still fits with its
  // terminator, one of 2048 is refused. Any buffer passed as name must be at least that big.
  if (!filename || !filename->s_name[0] || strlen(filename->s_name) > 2047) {
    error("can't find file %s", filename ? filename->s_name : "");
    return 0;
  }
  strncpy(name, filename->s_name, 2047);
  // strncpy writes no terminator when the source fills all 2047 places, so it is added by hand.
  name[2047] = 0;
  t_qor_uint types[16] = {};
  short ntypes = 0;
  typelist_make(types, 1, &ntypes);
  t_qor_uint type = 0;
  if (locatefile_extended(name, path, &type, types, ntypes)) {
    error("can't find file %s", filename->s_name);
    return 0;
  }
  // A file that was found but has no type must not return 0, since 0 tells the caller it was not
  // found; it is treated as text.
  return type ? type : FILETYPE_TEXT;
}


// The file's "patcher" dictionary (JSON), or its message text: one of the two
// is set. -1, with a console error naming the file, when it cannot be read.
struct patcher_file {
  t_dictionary *read = nullptr;  // owns patcher
  t_dictionary *patcher = nullptr;
  t_binbuf *text = nullptr;
  // patcher is not freed on its own, because it lies inside read and goes with it.
  ~patcher_file() {
    if (read) object_free(read);
    if (text) object_free(text);
  }
  // Callers must test the result before looking at text: a failed read leaves an allocated binbuf
  // there until the destructor runs. A failed locate has already printed its error, so that path
  // returns without a second one. Past that point filename is known not to be null.
  t_qor_err load(t_symbol *filename) {
    char name[2048];
    short path = 0;
    const t_qor_uint type = locate_patcher_file(filename, name, &path);
    if (!type) return QOR_ERR_GENERIC;
    if (type == FILETYPE_JSON) {
      t_object *inner = nullptr;
      // The file must parse and also hold a "patcher" dictionary at its top level. If either is
      // lacking, control falls through to the shared error below.
      if (dictionary_read(name, path, &read) == QOR_ERR_NONE && read &&
          dictionary_getdictionary(read, gensym("patcher"), &inner) == QOR_ERR_NONE && inner) {
        patcher = (t_dictionary *)inner;
        return QOR_ERR_NONE;
      }
    } else {
      text = binbuf_new();
      if (text && binbuf_read(text, name, path, type == FILETYPE_BINPATCHER ? 1 : 0) == QOR_ERR_NONE) return QOR_ERR_NONE;
    }
    error("can't read file %s", filename->s_name);
    return QOR_ERR_GENERIC;
  }
};

}  // namespace

// On return the caller owns *d and must free it, even after an error, since the dictionary is made
// before the cords are collected. It is null only when the arguments were refused, for example
// with n of 0. Boxes without cords between them are no error.
t_qor_err jpatchercontroller_copytodictionary(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                              t_dictionary **d) {
  if (d) *d = nullptr;
  if (!x || !d || n <= 0 || !boxes) return QOR_ERR_GENERIC;
  t_jpatcher *p = controller_patcher(x);
  *d = dictionary_new();
  jpatcher_appendboxestodictionary(p, *d, (long)n, boxes);
  long count = 0;
  t_atom *cords = nullptr;
  t_qor_err err = jpatcher_getfullyconnectedlines(p, (long)n, boxes, &count, &cords);
  if (!err && count > 0) {
    // The patcher marks the cords to write by their monikers.
    std::vector<t_atom> monikers;
    for (long i = 0; i < count; i++) monikers.push_back(controller_moniker(x, (t_object *)atom_getobj(&cords[i])));
    err = jpatcher_appendlinestodictionary(p, *d, count, monikers.data());
    // controller_moniker makes a new object for each cord, and these served only to name the cords
    // during the call above.
    for (t_atom &m : monikers) object_free(atom_getobj(&m));
  }
  if (cords) sysmem_freeptr(cords);
  return err;
}

t_qor_err jpatchercontroller_copyboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes, t_qor_int compressed) {
  std::vector<t_atom> a = controller_atoms(n, boxes);
  return copy_imp(x, gensym(compressed ? "copycompressed" : "copy"), (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_cutboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  return controller_callworker(x, cut_imp, n, boxes);
}

t_qor_err jpatchercontroller_paste(t_jpatchercontroller *x) {
  t_atom a;
  atom_setlong(&a, k_clipboard_paste);
  return paste_imp(x, nullptr, 1, &a);
}

// Sets the patcher's offset itself and disables the cascade meanwhile. With px 100 and py 40, the
// nested paste skips its own jpatcher_setoffset, so 100, 40 is still in force when the boxes are
// made.
t_qor_err jpatchercontroller_pasteat(t_jpatchercontroller *x, double px, double py) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_int wasdisabled = x->c_offsetdisabled;
  jpatcher_setoffset(controller_patcher(x), px, py);
  x->c_offsetdisabled = 1;
  t_atom a;
  atom_setlong(&a, k_paste_at);
  const t_qor_err err = paste_imp(x, nullptr, 1, &a);
  // The saved value is restored rather than 0, so a paste made inside another one with the offset
  // disabled does not enable it too early.
  x->c_offsetdisabled = wasdisabled;
  jpatcher_setoffset(controller_patcher(x), 0, 0);
  return err;
}

// Opens its own transaction, which nests inside the one a worker such as paste_imp already holds.
// The dictionary remains the caller's to free.
t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, t_dictionary *d, t_qor_int flags) {
  t_jpatcher *p = controller_patcher(x);
  if (!p || !d) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction(x, "pastefromdictionary");
  if (!x->c_offsetdisabled) jpatcher_setoffset(p, x->c_cascade.x, x->c_cascade.y);
  jpatcher_beginlognewobjects(x->c_patcher);
  const t_qor_err err = jpatcher_pastefromdictionary(p, d);
  // Must run before the log of new objects is closed and before the transaction ends, because
  // controller_top has to give the transaction opened above.
  jpatchercontroller_processnewobjects(x, controller_top(x), x->c_view, flags);
  jpatcher_endlognewobjects(x->c_patcher);
  jpatchercontroller_endtransaction(x);
  // The offset is cleared only if it was set here; a caller that disabled the cascade clears its
  // own.
  if (!x->c_offsetdisabled) jpatcher_setoffset(p, 0, 0);
  return err;
}

// Follows the same steps as jpatchercontroller_pastefromdictionary, passing kind on to the
// patcher. An error is returned only for a missing patcher or binbuf.
t_qor_err jpatchercontroller_pastefrombinbuf(t_jpatchercontroller *x, t_binbuf *b, t_qor_int kind,
                                             t_qor_int flags) {
  t_jpatcher *p = controller_patcher(x);
  if (!p || !b) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction(x, "pastefrombinbuf");
  if (!x->c_offsetdisabled) jpatcher_setoffset(p, x->c_cascade.x, x->c_cascade.y);
  jpatcher_beginlognewobjects(x->c_patcher);
  jpatcher_pastefrombinbuf(p, b, kind);
  jpatchercontroller_processnewobjects(x, controller_top(x), x->c_view, flags);
  jpatcher_endlognewobjects(x->c_patcher);
  jpatchercontroller_endtransaction(x);
  if (!x->c_offsetdisabled) jpatcher_setoffset(p, 0, 0);
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_duplicateboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  return controller_callworker(x, duplicate_imp, n, boxes);
}

t_qor_err jpatchercontroller_pastereplaceboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  return controller_callworker(x, pastereplace_imp, n, boxes);
}

t_qor_err jpatchercontroller_pastefileat(t_jpatchercontroller *x, t_symbol *filename, double px, double py) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_int wasdisabled = x->c_offsetdisabled;
  jpatcher_setoffset(controller_patcher(x), px, py);
  x->c_offsetdisabled = 1;
  patcher_file file;
  t_qor_err err = file.load(filename);
  // After a successful load just one of these two pastes runs. The file object still owns the data
  // and frees it when the function returns.
  if (!err && file.patcher) jpatchercontroller_pastefromdictionary(x, file.patcher, k_paste_at);
  if (!err && file.text) jpatchercontroller_pastefrombinbuf(x, file.text, 1, k_paste_at);
  x->c_offsetdisabled = wasdisabled;
  jpatcher_setoffset(controller_patcher(x), 0, 0);
  return err;
}

// Pastes the file at 0, 0 into each subpatcher of the object that has a controller.
// object_subpatcher moves index on at each call and ends the loop with null; a null object gives
// no passes. The return value is null in all cases.
t_object *jpatchercontroller_pastefileintoobject(t_jpatchercontroller *, t_object *object, t_symbol *filename) {
  t_qor_int index = 0;
  while (t_object *sub = object ? (t_object *)object_subpatcher(object, &index, nullptr) : nullptr) {
    if (t_jpatchercontroller *c = (t_jpatchercontroller *)jpatcher_get_controller(sub))
      jpatchercontroller_pastefileat(c, filename, 0, 0);
  }
  return nullptr;
}

t_qor_err jpatchercontroller_replaceboxeswithfile(t_jpatchercontroller *x, t_symbol *filename, t_qor_int n,
                                                  t_atom *boxes, t_qor_int flags) {
  if (!x) return QOR_ERR_GENERIC;
  patcher_file file;
  const t_qor_err err = file.load(filename);
  if (err) return err;
  if (file.patcher) return jpatchercontroller_replaceboxes(x, file.patcher, n, boxes, flags);
  // A message text has no dictionary for jpatchercontroller_replaceboxes, so it is pasted and the
  // old boxes are then removed, with an outer transaction joining both into one step.
  jpatchercontroller_begintransaction(x, "replaceboxeswithfile");
  jpatchercontroller_pastefrombinbuf(x, file.text, 1, flags);
  jpatchercontroller_removeobjects(x, n, boxes);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Puts the controller's undo data on the clipboard as a dictionary, uncompressed. Without undo
// data the clipboard is left as it was.
void jpatchercontroller_copyjundo(t_jpatchercontroller *x) {
  if (!x || !x->c_undo) return;
  t_dictionary *d = dictionary_new();
  jundo_appendtodictionary(x->c_undo, d);
  if (t_object *clip = new_clipboard()) {
    object_method(clip, gensym("fromdictionary"), d);
    object_free(clip);
  }
  object_free(d);
}

void controller_add_paste_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {copy_imp, "copy"},   {cut_imp, "cut"}, 
      {paste_imp, "paste"},         {duplicate_imp, "duplicate"}, {pastereplace_imp, "pastereplace"},
  };
  // The template overload takes the count from the array, so a new row in the table is enough to
  // register another worker.
  controller_addworkers(c, workers);
}
