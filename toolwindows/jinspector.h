// The inspector box, its attribute rows and the two inspector windows: the
// records and the answers they give the data view and the command enablers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/objectlist.h"

QOR_BEGIN_C

struct hashtab;
struct dictionary;
struct linklist;

typedef struct _jinspector {
  t_jbox box;
  t_jrgba brgba;   // even rows
  t_jrgba frgba;   // odd rows
  t_jrgba frgba2;  // selection
  t_jdataview *dv;
  t_objectlist *inspectees;
  t_objectlist *contents;  // objects of the inspected boxes, when they differ from the inspectees
  struct hashtab *rows;    // attribute name to its attreditor
  double name_width, name_minwidth, name_maxwidth;
  double attrname_width, attrname_minwidth, attrname_maxwidth;
  double value_width, value_minwidth, value_maxwidth;
  double rowheight;
  char autosize, boxtarget, attrvisible, cluelookupattr, showsaveable;
  int32_t nextuntitled;
  t_symbol *clueclass;
  char objtype, modal;
  int32_t top_inset, bottom_inset;
  char savelasttab;
  char editing;  // between the start and the end of a value edit
  t_object *controller;
  t_object *owner;
  t_symbol *category;
  struct hashtab *categories;
  t_symbol *searchtext;
  uint32_t lastcategorypopup;
  struct linklist *retired;  // every row made, freed with the inspector
} t_jinspector;

// One category of rows: its data view section, whether a shown row is in it,
// and its item number in the last category menu.
typedef struct _jinspector_category {
  t_jdataview_section *section;
  char marked;
  int32_t item;
} t_jinspector_category;

typedef struct _attreditor {
  t_object ob;
  t_object *attr;  // the first entry's attribute, not owned
  t_jinspector *inspector;
  t_objectlist *list;  // not owned
  t_symbol *name;
  t_symbol *dragrole;
  t_atom *revertatoms;  // owned
  int32_t revertcount;
  char hasdefault, shown, fromcontents, boxattr, basic;
  t_symbol *filetype;  // the editor type of a file chooser's value cell
} t_attreditor;

typedef struct _inspectorcontroller {
  t_object ob;
  t_objectlist *inspected;
  t_object *patcher;
  t_object *view;
  t_jinspector *inspector;
  t_object *app;
  t_object *followed;
  t_object *holder;
  t_object *tabbox, *searchbox;
  char dragging, intransaction, selectionpending, detailsshown;
  int32_t currentview;
  double headerheight;
  struct dictionary *savedwidths;
  int32_t sidebar;
} t_inspectorcontroller;

typedef struct _singleinspector {
  t_object ob;
  t_object *inspectee;
  t_object *inspector_patcher;
  t_object *view;
  t_jinspector *inspector;
  t_object *tabbox, *searchbox;
  t_symbol *category;
  t_objectlist *inspected;
  double headerheight;
  char canshowattrs;
} t_singleinspector;

// Makes the inspector's classes and registers its preference client (once).
QOR_API void jinspector_initclass(void);

// ---- Attribute rows ------------------------------------------------------------
QOR_API void attreditor_initclass(void);
QOR_API t_attreditor *attreditor_new(t_jinspector *inspector, t_objectlist *list, t_symbol *name, char shown,
                                     char fromcontents);
QOR_API void attreditor_free(t_attreditor *x);
QOR_API t_qor_int attreditor_changed(t_attreditor *x);
QOR_API t_symbol *attreditor_category(t_attreditor *x);
// Keeps the single entry's current value as the revert value unless one is kept.
QOR_API void attreditor_capturerevert(t_attreditor *x);
// The row dropped on a target whose "droprole" is "patcher" or "box": a new
// message box "NAME $1" in that patcher (connected to the box); the box or null.
QOR_API t_object *attreditor_dropaction(t_attreditor *x, t_object *target, t_object *view);

// ---- Cell answers of the inspector ------------------------------------------------
QOR_API t_object *jinspector_getrowobject(t_jinspector *x, t_attreditor *row);
QOR_API void jinspector_sortdata(t_jinspector *x, t_symbol *col, t_jdataview_sortrecord *record);
// Tells the inspector's clients "selectedrow" with the selected row.
QOR_API void jinspector_selected(t_jinspector *x, t_symbol *col, void *row);
QOR_API t_qor_int jinspector_getcellcolor(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int odd, t_jrgba *c);
QOR_API t_symbol *jinspector_getcellfilterval(t_jinspector *x, t_symbol *col, t_attreditor *row);
// The label within the 512-byte description buffer of the data view.
QOR_API void jinspector_getcelldescription(t_jinspector *x, t_symbol *col, t_attreditor *row, char *text);
QOR_API t_qor_int jinspector_name_textcolor(t_jinspector *x, t_symbol *col, t_attreditor *row, t_jrgba *c);
QOR_API void jinspector_name_textstyle(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *style);
QOR_API void jinspector_name_rowcomponent(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *kind,
                                          t_qor_int *options);
QOR_API void jinspector_value_beginchange(t_jinspector *x, t_symbol *col, t_attreditor *row);
QOR_API void jinspector_getcellunits(t_jinspector *x, t_symbol *col, t_attreditor *row, char *text, t_qor_int size);
QOR_API void jinspector_getcellunitsyms(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *count,
                                        t_atom **atoms);
QOR_API void jinspector_setcellunits(t_jinspector *x, t_symbol *col, t_attreditor *row, t_symbol *unit);
// *count holds the room of items on entry and the number copied on return.
QOR_API void jinspector_getcellmenu(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *count, t_atom *items,
                                    char **enabled, t_qor_int *current);
QOR_API void jinspector_clientfontsize(t_jinspector *x, double *size);
QOR_API void jinspector_clientfontname(t_jinspector *x, t_symbol **name);
QOR_API void jinspector_clientfontface(t_jinspector *x, char *face);
// 0 with the first selected row, -1 when none is selected.
QOR_API t_qor_err jinspector_getselected(t_jinspector *x, t_attreditor **row);
QOR_API t_qor_int jinspector_textselected(t_jinspector *x, t_qor_int unused);
QOR_API void jinspector_cut(t_jinspector *x);
// The sort request last handed in by the data view (column name, forward).
QOR_API t_jdataview_sortrecord *jinspector_lastsort(void);

// ---- The box ------------------------------------------------------------------------
QOR_API void jinspector_boxclass_init(void);
QOR_API struct mclass *jinspector_class(void);
// The All tab's name: the translated "All", a blank and a downward triangle.
QOR_API t_symbol *jinspector_alltabname(void);
// Shows the rows of a view: 0 Basic, 1 the common tab, 2 Recent, 3 All, 4 the current category.
QOR_API void jinspector_selectview(t_jinspector *x, t_qor_int view);
QOR_API void jinspector_selectcategory(t_jinspector *x, t_symbol *category);
QOR_API void jinspector_value_setvalue(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int count,
                                       t_atom *atoms);
QOR_API void jinspector_value_endchange(t_jinspector *x, t_symbol *col, t_attreditor *row);
QOR_API void jinspector_editattr(t_jinspector *x, t_symbol *name);
QOR_API void jinspector_attr_deleted(t_jinspector *x, t_symbol *name);
// Keeps a row until the inspector goes (no-op without a retired list).
QOR_API void jinspector_retain(t_jinspector *x, t_attreditor *row);

// ---- Value editors and tools ---------------------------------------------------------
QOR_API void jinspector_value_rowcomponent(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *kind,
                                           t_qor_int *options);
QOR_API void jinspector_getcellfiletypes(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *count,
                                         t_qor_uint **types, char *owned);
// Renames an instance attribute of the inspectees to the first atom's symbol.
QOR_API void jinspector_name_setvalue(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int count,
                                      t_atom *atoms);
QOR_API void jinspector_tool_revert(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API void jinspector_tool_default(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API void jinspector_tool_settonamedvalue(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API void jinspector_tool_settofrozenvalue(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API t_attreditor *jinspector_tool_addinstance(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API void jinspector_tool_removeinstance(t_jinspector *x, t_symbol *tool, t_attreditor *row);
QOR_API void jinspector_tool_freeze(t_jinspector *x, t_attreditor *row, t_qor_int on);

// ---- Hints, font target, copy ------------------------------------------------------
QOR_API void jinspector_columnheaderclue(t_jinspector *x, t_jcolumn *c, t_qor_int kind, const char **classname,
                                         const char **name, char *reference);
QOR_API void jinspector_cell_clue(t_jinspector *x, t_symbol *col, t_attreditor *row, const char **headline,
                                  const char **text, char *reference, char *style);
// The inspected objects as a new atom array the caller frees, and the view
// the owning window names for the font panel.
QOR_API void jinspector_getfonttarget(t_jinspector *x, t_qor_int *count, t_atom **objects, t_object **view);
// The selected row's value to the clipboard as {"attributes": {name: value}},
// or the edited cell's selected text.
QOR_API void jinspector_copy(t_jinspector *x);

// ---- Rows -------------------------------------------------------------------------
// Makes the rows of the inspectees (and of the objects in inspected boxes),
// their categories and the basic set, and attaches to the objects.
QOR_API void jinspector_buildrows(t_jinspector *x);
QOR_API t_qor_int jinspector_basiccount(t_jinspector *x);
QOR_API void jinspector_getcelltext(t_jinspector *x, t_symbol *col, t_attreditor *row, char *text, t_qor_int size);
QOR_API void jinspector_getcelltextlength(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *length);
// *count holds the room of atoms on entry and the number written on return.
QOR_API void jinspector_getcellvalue(t_jinspector *x, t_symbol *col, t_attreditor *row, t_qor_int *count,
                                     t_atom *atoms);
QOR_API t_qor_int jinspector_getcellindentlevel(t_jinspector *x, t_symbol *col, t_attreditor *row);
// Nonzero when row a goes before row b in the last sort's direction.
QOR_API t_qor_int jinspector_name_sort(t_attreditor *a, t_attreditor *b);

// ---- Recently changed attributes ---------------------------------------------------
struct _fifo;
// Records an attribute changed on o (inspectable ones only): box attributes in
// the list of 4, others in o's class list of 10; newest first, each once.
QOR_API void jinspector_recent_record(t_object *o, t_symbol *name, t_qor_int boxattr);
QOR_API t_qor_int jinspector_recent_accepts(t_attreditor *row);
QOR_API struct _fifo *jinspector_recent_boxattrs(void);
QOR_API struct _fifo *jinspector_recent_forclass(t_symbol *cls);
QOR_API void jinspector_recent_clear(void);
// "inspector_recent.qorpref" in the folder: 0, or the file's error.
QOR_API t_qor_err jinspector_recent_write(short path);
QOR_API t_qor_err jinspector_recent_read(short path);
// The preference client: 1 reads after start-up, 2 writes.
QOR_API void jinspector_recent_prefsclient(t_qor_int event, short path);

// ---- Commands of the inspector windows ------------------------------------------------
QOR_API t_qor_int inspectorcontroller_enabler(t_inspectorcontroller *x, t_symbol *command);
QOR_API t_qor_int singleinspector_enabler(t_singleinspector *x, t_symbol *command);
QOR_API void inspectorcontroller_change_view(t_inspectorcontroller *x, t_qor_int view);
QOR_API t_qor_err inspectorcontroller_reveal(t_inspectorcontroller *x, t_symbol *s, t_qor_int argc, t_atom *argv,
                                             t_atom *rv);
QOR_API t_qor_err inspectorcontroller_cut(t_inspectorcontroller *x, t_symbol *s, t_qor_int argc, t_atom *argv,
                                          t_atom *rv);
QOR_API void inspectorcontroller_initclass(void);
// A new controller: dragging and in-transaction set until the followed view
// reports its first "enddrag" and "endtransaction".
QOR_API t_inspectorcontroller *inspectorcontroller_new(void);
// The header of an inspector window of width by height: the tab box, the
// search field (out of sight at 324 and narrower) and the inspector below.
QOR_API void inspectorcontroller_layout(double width, double height, double header, t_rect *tabs, t_rect *search,
                                        t_rect *inspector);
// A notice of the followed view: drags and transactions hold selection
// changes back. 0 nothing re-read; 1 the selection re-read; 2 re-read, forced.
QOR_API t_qor_int inspectorcontroller_viewnotice(t_inspectorcontroller *x, t_symbol *msg, void *data);
// Reads the followed view's "selectedboxes" into the inspected list when it
// differs (or when forced).
QOR_API void inspectorcontroller_checkselection(t_inspectorcontroller *x, t_qor_int force);
// Points the main controller, or with sidebar the one of the view's holder
// (made on first use), at the objects of the atoms; answers the controller.
QOR_API t_inspectorcontroller *inspectorcontroller_setup(t_object *view, t_qor_int count, t_atom *atoms,
                                                         t_qor_int sidebar);
// Shows the controller's window patcher (the floating window, or the
// followed window's sidebar); answers the window view.
QOR_API t_object *inspectorcontroller_vis(t_inspectorcontroller *x, t_qor_int edit);
QOR_API void inspectorcontroller_forcecheckselection(t_inspectorcontroller *x);
// The floating Inspector's controller, made with the classes.
QOR_API t_inspectorcontroller *inspectorcontroller_main(void);
// "inspectorwindow_rect", "inspector_tab", "inspector_showattrs".
QOR_API void inspectorcontroller_definepreferences(void);
QOR_API t_qor_int inspectorcontroller_matchinspectees(t_inspectorcontroller *x, t_qor_int count, t_object **objects);

QOR_END_C
