// The column record, for the data view that owns its columns.
#pragma once

#include "core/objects/qor_types.h"
#include "toolwindows/jcolumn.h"

// Keeps one column's state in plain fields behind the accessors, with the object header first so
// that a column pointer also serves as an object pointer.
struct _jcolumn {
  t_object ob;
  t_symbol *name;
  t_object *dataview;
  t_qor_int id;
  t_qor_int width, maxwidth, minwidth;
  char autosize;
  t_symbol *label;
  t_symbol *customsort;
  char overridesort;
  t_symbol *custompaint;
  t_symbol *valuemsg, *beginchangemsg, *endchangemsg;
  t_symbol *rowcomponentmsg;
  t_symbol *custommenu_set, *custommenu_result;
  char sortable;
  t_qor_int initiallysorted;
  t_qor_int sortdirection;
  t_qor_int component;
  // The hidden flag is the inverse of what jcolumn_setvisible takes and jcolumn_getvisible
  // returns.
  char hideable, hidden, numeric, draggable, casesensitive;
  void *reference;
  double indentspacing;
  t_symbol *insertbefore;
  t_symbol *cellcluemsg, *celltextcolormsg, *celltextstylemsg;
};

void jcolumn_initclass(void);
