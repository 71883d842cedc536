// The data view record and the helpers its parts share.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/runtime/qelem.h"
#include "toolwindows/dataview_interface.h"
#include "toolwindows/indexmap.h"
#include "toolwindows/jcolumn_private.h"
#include "toolwindows/jdataview.h"

struct _jdataview_section {
  t_symbol *name;
  char open;
  char headervisible;
  t_indexmap *rows;
  void *reference;
  t_jsurface *icon;
};

// One entry of the type-ahead cache: the upper-cased start of a row's text.
struct t_jdataview_naventry {
  char text[32];
  void *row;
};

struct _jdataview {
  t_object ob;
  std::vector<DataViewInterface *> *views;
  t_object *client;
  t_hashtab *columns_byname;
  std::vector<t_jcolumn *> *columns;  // in order; owns the columns
  t_qor_int numcolumns;               // counts a new column once its views know it
  double rowheight;
  t_jrgba rowcolor1, rowcolor2, selectcolor, bordercolor;
  char hasbordercolor;
  char canselectmultiple;
  t_qor_int inset;
  char autosizeright, autosizebottom;
  char dragenabled;
  t_symbol *fontname;
  double fontsize;
  t_symbol *columnheadercluemsg;
  char autosizerightcolumn;
  char customselectcolor;
  t_qelem *redraw;
  double columnheaderheight;
  char drawgrid;
  t_qor_int rowinsettop, rowinsetbottom;
  t_qor_int borderthickness;
  char keyfocusable;
  char enabledeletekey;
  char usegradient;
  char inchange;
  char hscrollshown, vscrollshown, scrollbarsset;
  char overridefocus;
  char usesystemfont;
  t_jcolumn *searchcolumn;
  t_jcolumn *returnkeycolumn;
  std::vector<t_jdataview_naventry> *navcache;
  char usecharheightfont;
  std::vector<t_jdataview_section *> *sections;
  char paintcellseparator;
  t_jcolumn *pendingsort;
  // Rows (column -1) and cells told to be disabled, so that a cell component
  // made later for the row, scrolled into view or after a sort, shows it.
  std::set<std::pair<void *, t_qor_int>> *disabled;
};

// Tells every view, in order, before returning.
void jdataview_notify(t_jdataview *dv, t_symbol *msg, void *data);
// The first view (null without one); the view of a patcher view (the first
// for a null patcher view, null when it has none).
DataViewInterface *jdataview_firstview(t_jdataview *dv);
DataViewInterface *jdataview_viewfor(t_jdataview *dv, t_object *patcherview);
// Drops a view going away from the list without telling it (nothing when
// the data view does not hold it).
void jdataview_forgetview(t_jdataview *dv, DataViewInterface *v);
// A new null-terminated copy of the rows (null when there are none and
// nullWhenEmpty), owned by the caller.
void **jdataview_rowarray(const std::vector<void *> &rows, bool nullWhenEmpty);
void jdataview_freenavcache(t_jdataview *dv);
void jdataview_sections_free(t_jdataview *dv);
// The destructor: the views hear "wantfree" during a cell change and are
// told the data view is gone.
void jdataview_free(t_jdataview *dv);
// Ends a text within size bytes at a character boundary.
void jdataview_endtext(char *text, t_qor_int size);
