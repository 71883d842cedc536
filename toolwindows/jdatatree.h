// The data tree: a jdatatree holds a root jdatatreeitem; each item has a
// name, a client data pointer and its own toolkit tree item. The tree's
// view is a TreeView placed as the content of the client's box in a patcher
// view; the client decides what items show and hears clicks through
// callbacks (each called with the tree and the item first).
#pragma once

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

class DataTreeComponent;
class DataTreeItemComponent;

typedef struct _jdatatreeitem t_jdatatreeitem;
typedef struct _jdatatree t_jdatatree;

typedef long DATATREEITEM_STYLE;  // toolkit font style flags
typedef long DATATREEITEM_ALIGN;  // toolkit justification flags

typedef void (*t_jdatatree_openclose_fn)(t_jdatatree *, t_jdatatreeitem *, unsigned char open);
typedef void (*t_jdatatree_click_fn)(t_jdatatree *, t_jdatatreeitem *, int x, int y);
typedef void (*t_jdatatree_select_fn)(t_jdatatree *, t_jdatatreeitem *, unsigned char selected);
// A new text (sysmem_newptr, freed by the tree) or null for the item's name.
typedef void (*t_jdatatree_gettext_fn)(t_jdatatree *, t_jdatatreeitem *, char **text, long *length);
typedef void (*t_jdatatree_gettextstyle_fn)(t_jdatatree *, t_jdatatreeitem *, DATATREEITEM_STYLE *,
                                            DATATREEITEM_ALIGN *);
typedef void (*t_jdatatree_gettextcolor_fn)(t_jdatatree *, t_jdatatreeitem *, t_jrgba *);
typedef void (*t_jdatatree_paint_fn)(t_jdatatree *, t_jdatatreeitem *);
typedef void (*t_jdatatree_subitems_fn)(t_jdatatree *, t_jdatatreeitem *, unsigned char *has);

struct t_jdatatree_callbacks {
  t_jdatatree_openclose_fn openclose;
  t_jdatatree_click_fn click;
  t_jdatatree_click_fn dblclick;
  t_jdatatree_select_fn select;
  t_jdatatree_gettext_fn gettext;
  t_jdatatree_gettextstyle_fn gettextstyle;
  t_jdatatree_gettextcolor_fn gettextcolor;
  t_jdatatree_paint_fn paint;
  t_jdatatree_subitems_fn subitems;
};

struct _jdatatree {
  t_object ob;
  t_object *client;
  t_jdatatreeitem *root;
  DataTreeComponent *view;
  t_jdatatree_callbacks callbacks;
};

struct _jdatatreeitem {
  t_object ob;
  t_symbol *name;
  void *data;
  DataTreeItemComponent *treeitem;
};

void jdatatree_initclass(void);
t_jdatatree *jdatatree_new(void);
void jdatatree_setclient(t_jdatatree *x, t_object *client);
t_object *jdatatree_getclient(t_jdatatree *x);
t_jdatatreeitem *jdatatree_getrootitem(t_jdatatree *x);
// Without a view nothing happens and the result is 0.
t_qor_err jdatatree_setrootitem(t_jdatatree *x, t_jdatatreeitem *item);
void jdatatree_setrootitemvisible(t_jdatatree *x, t_qor_int visible);
// Shows the tree in the patcher view, filled from the default folder
// (jdatatreetest_populate).
void jdatatree_patchervis(t_jdatatree *x, t_object *patcherview);
void jdatatree_patcherinvis(t_jdatatree *x, t_object *patcherview);
// The view, or null while no patcher view shows the tree.
DataTreeComponent *jdatatree_getview(t_jdatatree *x);

void jdatatree_set_openclose_method(t_jdatatree *x, t_jdatatree_openclose_fn fn);
void jdatatree_set_click_method(t_jdatatree *x, t_jdatatree_click_fn fn);
void jdatatree_set_dblclick_method(t_jdatatree *x, t_jdatatree_click_fn fn);
void jdatatree_set_select_method(t_jdatatree *x, t_jdatatree_select_fn fn);
void jdatatree_set_gettext_method(t_jdatatree *x, t_jdatatree_gettext_fn fn);
void jdatatree_set_gettextstyle_method(t_jdatatree *x, t_jdatatree_gettextstyle_fn fn);
void jdatatree_set_gettextcolor_method(t_jdatatree *x, t_jdatatree_gettextcolor_fn fn);
void jdatatree_set_paint_method(t_jdatatree *x, t_jdatatree_paint_fn fn);
void jdatatree_set_subitems_method(t_jdatatree *x, t_jdatatree_subitems_fn fn);

t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data);
void jdatatreeitem_addchild(t_jdatatreeitem *parent, t_jdatatreeitem *child);
void jdatatreeitem_addchild_atindex(t_jdatatreeitem *parent, t_jdatatreeitem *child, t_qor_int index);
// Removes and deletes the sub-item, which frees its item object.
void jdatatreeitem_removechild_atindex(t_jdatatreeitem *item, t_qor_int index);
// Among the parent's sub-items; -1 without a parent.
t_qor_int jdatatreeitem_getindex(t_jdatatreeitem *item);
