// Toolbars read from the interface file: items that run a command or pop up
// a menu.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "ui/jmenu.h"

QOR_BEGIN_C

struct dictionary;

typedef struct _jtoolbaritem {
  t_object ob;
  t_symbol *name;
  t_jcommand *command;  // or null
  t_jm *menu;           // or null: a menu of that id
} t_jtoolbaritem;

typedef struct _jtoolbar {
  t_object ob;
  t_symbol *id;
  t_linklist *items;  // of t_jtoolbaritem, owned
  t_qor_int flags;
} t_jtoolbar;

// A toolbar from its dictionary ("id", "commands", "flags"), registered
// under its id (replacing an older one). Names of neither a command nor a
// menu are left out, except the separator and spacer names.
QOR_API t_jtoolbar *jtoolbar_fromdictionary(struct dictionary *d);
// Nonzero for "-" (separator bar), " " (fixed spacer) and "--" (flexible
// spacer): items with neither command nor menu.
t_qor_int jtoolbar_isspecialname(t_symbol *name);
// The toolbar of that id, or null.
QOR_API t_jtoolbar *jtoolbar_lookup(t_symbol *id);
// Calls fn for every item in order.
QOR_API void jtoolbar_funall(t_jtoolbar *toolbar, t_llfn fn, void *arg);
// A click: an item of a menu pops it up with popup nonzero (the item's name
// as the initial item), else runs its command (for a menu, the menu's
// default command) for the window. -1 when there is nothing to run.
QOR_API t_qor_int jtoolbaritem_processclick(t_jtoolbaritem *item, t_object *window, t_qor_int popup,
                                             t_qor_int x, t_qor_int y);
// The command's check state, and whether the target (or its receiver)
// enables it when it answers; an item without a command writes nothing.
QOR_API void jtoolbaritem_getstatus(t_jtoolbaritem *item, t_object *target, t_qor_int *checked,
                                   t_qor_int *enabled);

QOR_END_C
