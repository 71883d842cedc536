// Creating objects by name: the row "anything" of the built-in object table.
#include "core/objects/loader.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/extload.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/objects/loader_private.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/binbuf.h"
#include "core/objects/objects_hooks.h"

// Turns a typed name into an object by trying sources in a fixed order: registered classes first,
// then loadable classes, built-in rows and files on disk. newload wraps the search, restoring the
// "#P" binding and dropping the preset left by loader_setpath before it reports a failure.
// External files go through extload, which registers the class and comes back to instantiate;
// other files go to intload_type. The last two functions fill ten-atom argument arrays.
char g_qor_hidethisobject = 0;

namespace {

t_qor_uint s_usetype = 0;
short s_usepath = 0;
bool s_usepreset = false;

t_symbol *box_ns() {
  static t_symbol *const s = gensym("box");
  return s;
}

// An instance of the class registered in "box" under the name, letter case
// ignored; found says whether there was one.
void *instantiate(t_symbol *name, t_qor_int argc, t_atom *argv, bool *found) {
  t_class *c = class_getifloaded_casefree(box_ns(), name);
  *found = c != nullptr;
  // Creation uses the class's own symbol, since the lookup ignored case: "Foo" may have matched a
  // class registered as "foo".
  return c ? object_new_typed(box_ns(), c->c_sym, argc, argv) : nullptr;
}

// Restores the patcher under construction on every return.
class poundp_keeper {
 public:
  poundp_keeper() : sym_(gensym("#P")), saved_(sym_->s_thing) {}
  ~poundp_keeper() { sym_->s_thing = saved_; }

 private:
  // Must stay declared before saved_: members are initialised in declaration order, and saved_ is
  // read through sym_.
  t_symbol *sym_;
  t_object *saved_;
};

// The steps of newload; *answered is set when a step made (or tried to make
// and reported on) the object, so that nothing more is said.
void *newload_steps(t_symbol *name, t_qor_int argc, t_atom *argv, bool *answered) {
  *answered = true;
  if (__atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED)) return nullptr;
  bool found = false;
  void *x = instantiate(name, argc, argv, &found);
  // Tests found, not x: a class that exists but whose constructor gave null ends the search here,
  // with answered still true, so newload posts nothing.
  if (found) return x;
  if (class_load(name) == QOR_ERR_NONE) {
    x = instantiate(name, argc, argv, &found);
    if (found) return x;
  }
  *answered = false;

  char filename[QOR_PATH_CHARS];
  const bool named = nametab_filename(filename, name) != 0;
  filename[QOR_PATH_CHARS - 1] = 0;
  if (named && g_qor_qnewobj.o_messlist) {
    t_symbol *row = gensym(filename);
    // Symbols are unique per string, so comparing pointers is enough. A name that maps to itself
    // is not sent back to the table that has just passed it here.
    if (row != name && getml(&g_qor_qnewobj, row)) {
      *answered = true;
      return typedmess(&g_qor_qnewobj, row, argc, argv);
    }
  }

  short path = 0;
  t_qor_uint type = 0;
  bool located;
  if (s_usepreset) {
    path = s_usepath;
    type = s_usetype;
    // Cleared before the load, so that boxes created while this file loads search for their own
    // files.
    s_usepreset = false;
    located = true;
  } else {
    t_qor_uint types[16];
    short ntypes = 0;
    typelist_make(types, 1 | 2, &ntypes);
    located = locatefile_extended(filename, &path, &type, types, ntypes) == 0;
  }
  if (!located) return nullptr;

  if (!named && qor_loader::is_external_type(type)) {
    x = instantiate(gensym(filename), argc, argv, &found);
    if (found) {
      *answered = true;
      return x;
    }
  }
  if (qor_loader::is_external_type(type)) return extload(filename, path, name, argc, argv);
  if (type == LOADER_TYPE_TEXT) {
    t_symbol *kind = nullptr;
    // Returns with answered false, so a reference file ends in the "No such object" message.
    if (objhook_filekind_getname(filename, path, &kind) == 0 && kind == gensym("reffile")) return nullptr;
  }
  x = intload_type(filename, path, type, name, argc, argv, 0);
  if (x) object_method(x, gensym("setclass"));
  return x;
}

}  // namespace

bool qor_loader::is_external_type(t_qor_uint type) {
  return type == LOADER_TYPE_EXTERN || type == LOADER_TYPE_FRAG || type == LOADER_TYPE_BUNDLE;
}

void *newload(t_symbol *name, t_qor_int argc, t_atom *argv) {
  if (!name) return nullptr;
  void *x;
  bool answered = false;
  {
    poundp_keeper keep;
    x = newload_steps(name, argc, argv, &answered);
  }
  // A name resolved before the file step never used the preset; clearing it here keeps it from
  // reaching the next newload.
  s_usepreset = false;
  s_usetype = 0;
  s_usepath = 0;
  if (!x && !answered) {
    static t_symbol *const ps_poundb = gensym("#B");
    object_error(ps_poundb->s_thing, "%s: %s", name->s_name, str_tr("No such object"));
  }
  return x;
}

void loader_setpath(t_qor_uint type, short path) {
  s_usetype = type;
  s_usepath = path;
  s_usepreset = true;
}

void *extload(const char *filename, short path, t_symbol *classname, t_qor_int argc, t_atom *argv) {
  if (__atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED) || !filename || !classname) return nullptr;
  if (external_load(filename, path, classname) != 0) return nullptr;
  bool found = false;
  void *x = instantiate(classname, argc, argv, &found);
  if (x) return x;
  char stripped[QOR_FILENAME_CHARS];
  strncpy(stripped, filename, sizeof stripped - 1);
  stripped[sizeof stripped - 1] = 0;
  // With the file name equal to the class name, a retry would only repeat the lookup above.
  if (!strcmp(stripped, classname->s_name)) return nullptr;
  t_qor_uint types[16];
  short ntypes = 0;
  typelist_make(types, 2, &ntypes);
  fileformat_stripsuffix(stripped, types, ntypes);
  return instantiate(gensym(stripped), argc, argv, &found);
}

void argpad(t_qor_int argc, const t_atom *argv, t_atom *out) {
  if (!out) return;
  atom_setlong(out, binbuf_dollzero_next());
  if (argc < 0 || !argv) argc = 0;
  for (t_qor_int i = 1; i < 10; i++) {
    // Arguments shift up by one behind the unique number: with argc 2, out[1] and out[2] take
    // argv[0] and argv[1], and out[3] to out[9] become 0. Arguments past the ninth are dropped.
    if (i <= argc) out[i] = argv[i - 1];
    else atom_setlong(out + i, 0);
  }
}

void crosshatch(t_atom *out) {
  if (!out) return;
  static const char *const kNames[10] = {"#0", "#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8", "#9"};
  for (int i = 0; i < 10; i++) atom_setsym(out + i, gensym(kNames[i]));
}
