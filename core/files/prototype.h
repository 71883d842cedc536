// Object prototypes: saved attribute sets for boxes of one class, kept as
// files in the "object-prototypes" folder, one subfolder per class. The
// catalogue maps class names to their prototypes; files are read on request.
#pragma once

#include "core/objects/binbuf.h"
#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// One prototype (class "protorec"): its file, its name (the file name less
// the suffix of its type) and the folder holding the file.
typedef struct _protorec {
  t_object ob;
  t_symbol *file;
  t_symbol *name;
  short path;
} t_protorec;

// Start-up: finds the folder, makes the "#XXX" sink, gathers the catalogue
// and takes the folder and its subfolders off the search list.
QOR_API void prototype_init5(void);

QOR_API t_qor_int prototype_contains(t_symbol *classname, t_symbol *name);
QOR_API t_qor_int prototype_count(t_symbol *classname);
// The class's folder and its prototype names as symbols, in catalogue order;
// the array is made anew when the caller's is too small. -1 when none.
QOR_API t_qor_err prototype_getlist(t_symbol *classname, short *path, t_qor_int *count, t_atom **atoms);
// With a name, that prototype's file (QOR_FILENAME_CHARS) and folder; with a
// null name, the class's folder. -1 when not found.
QOR_API t_qor_err prototype_pathlookup(t_symbol *classname, t_symbol *name, char *file, short *path);
// Reads a ".qorproto" prototype as a new dictionary (null class: any class).
// -1 with a null dictionary for other files or when not found.
QOR_API t_qor_err prototype_getdictionary(t_symbol *classname, t_symbol *name, t_dictionary **d);
// Reads the prototype's file into a new message buffer; -1 when not found.
QOR_API t_qor_err prototype_getbinbuf(t_symbol *classname, t_symbol *name, t_binbuf **b);
// The class's folder, or 0; with create, a missing class gets a subfolder of
// the prototypes folder and a record.
QOR_API short prototype_getpath(t_symbol *classname, t_qor_int create);
// Finds or makes the class's folder and gathers it again.
QOR_API void prototype_updatelist(t_symbol *classname);
// Fills the menu's enumerated entries with the class's prototype names; -1
// when it has none.
QOR_API t_qor_err prototype_enumerate(t_symbol *classname, t_object *menu, t_object *item);

// Kept for callers; they do nothing in this edition.
QOR_API void prototype_init(void);
QOR_API void prototype_setmenu(t_object *menu);
QOR_API t_qor_int prototype_menulookup(t_object *menu, t_qor_int item, t_symbol **classname, t_symbol **name);
QOR_API void patcher_protomenu(t_object *patcher, t_object *menu);
QOR_API void prototype_menuitem(t_object *patcher, t_qor_int item);
QOR_API void prototype_apply(t_object *patcher, t_symbol *classname, t_symbol *name);
QOR_API void patcher_prototype(t_object *patcher, t_symbol *name);

// Tests: forgets the catalogue and the folder.
QOR_API void prototype_reset(void);

QOR_END_C
