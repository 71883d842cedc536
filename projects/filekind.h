// File kinds: named categories of documents ("patcher", "helpfile",
// "collective", ...), each a set of (suffix, file type) pairs with an optional
// parent kind, a suffix display flag, a folder name that marks a sub-kind and
// an icon. Kinds are objects of class `filekind` (nobox), never freed.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_surface.h"

QOR_BEGIN_C

typedef struct _filekind {
  t_object ob;
  t_symbol *name;
  struct _filekind *parent;      // or null
  char showextension;            // names of this kind are shown with their suffix
  t_symbol *definedfoldername;   // the folder that marks this kind among its parent's files; "" for none
  t_linklist *children;          // child kinds, in the order they were attached
  t_linklist *suffixtypes;       // t_filekind_pair, in registration order
  t_symbol *iconfile;            // "%s_icon.png" when made
  t_jsurface *icon;              // loaded on first request
} t_filekind;

typedef struct _filekind_pair {
  t_symbol *suffix;
  t_symbol *type;
} t_filekind_pair;

// Registers the (suffix, type) pair under the kind, made when new; a pair
// already mapped keeps its first kind.
QOR_API void filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description);
// The qor receiver's "definekind": name, then "@parent" kind, "@showextension"
// 0/1, "@folder" name. 0.
QOR_API t_qor_err filekind_define(t_object *x, t_symbol *s, t_qor_int argc, t_atom *argv);
// The qor receiver's "dumpkinds": "current kind mappings:" and " %s -> %s" per pair.
QOR_API void filekind_dump(void);
// The kind of an existing file: 0 with its name; -1 with "folder" or "file".
QOR_API short filekind_getname(const char *name, short path, t_symbol **kind);
// The kind of a pair from the mapping table alone, or the empty symbol.
QOR_API void filekind_suffixtokindname(t_symbol *suffix, t_symbol *type, t_symbol **kind);
// The types of the kind's pairs in a new array of *count codes that the caller
// frees (*allocated 1); -1 with count 0 for an unknown kind, else 0.
QOR_API short filekind_getfiletypes(t_symbol *kind, short *count, t_qor_uint **types, char *allocated);
// The icon of a kind, or null.
QOR_API t_jsurface *filekind_nametoicon(t_symbol *kind);
// Sets a registered kind's icon file; nothing for an unknown kind.
QOR_API void filekind_iconfileforname(t_symbol *kind, const char *iconfile);
// The kind of that name, or null.
QOR_API t_filekind *filekind_findbyname(t_symbol *kind);

QOR_END_C
