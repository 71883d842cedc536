// What the menubar files share.
#pragma once

#include "toolwindows/menubar.h"

struct menubar_symbols {
  t_symbol *poundX, *menubar, *itemchosen, *customabout, *customnew, *customopen, *customclose, *customsaveas,
      *customsave, *backtoqor, *windowmenuindex, *customfilemenu, *customeditmenu, *windowmenu, *customhelpmenu,
      *qorwindow, *about, *close, *qor, *newjpatcher, *jopen, *windsaveas, *windsave;
};
const menubar_symbols &menubar_sym();

// A new item from a script text: "(" disables, "/c" at the end gives the
// shortcut c.
t_mbitem *menubar_item_new(t_qor_int slot, t_qor_int item, const char *text, char appended);
// The item's text as the script writes it.
void menubar_item_scripttext(const t_mbitem *i, char *text, size_t size);
// Frees the menus, lists and item table and sets the slots up again.
void menubar_slots_free(t_menubar *x);
void menubar_slots_init(t_menubar *x);
// Adds an item's command to its built menu and the item table.
// Adds the item to the built menu, with the command it keeps (made once).
void menubar_item_build(t_menubar *x, t_mbitem *item, t_jm *menu);

void menubar_install(t_menubar *x);
void menubar_restore(t_menubar *x);
void *menubar_notify(t_menubar *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void *menubar_save(t_menubar *x, struct binbuf *b);
void *menubar_dblclick(t_menubar *x);
void menubar_receiver_initclass(void);
