// The columns of the parameters window and how each edit reaches its record.
#pragma once

#include "core/objects/qor_types.h"
#include "parameter/param_hub_winlabels.h"

namespace param_wincolumns {

// How a column's edited atoms become the attribute's value.
enum Edit { EDIT_ATOMS, EDIT_LONG, EDIT_FLOAT, EDIT_SYMBOL, EDIT_MENU, EDIT_TOOL };

struct Column {
  const char *name;  // the record attribute, "tool" for the tool column
  const char *stem;  // of the "_rowcomponent" and "_setvalue" messages
  const char *label;
  t_qor_int component;
  t_qor_int width, minwidth, maxwidth;  // 0: the data view's default
  bool sortable, hideable, numeric, visible, textcolor;
  Edit edit;
  param_winlabels::Kind menu;  // for EDIT_MENU
};

// The window's columns in order, then the info entry, which has no column.
constexpr int kColumnCount = 22;  // with the info entry
constexpr int kShownColumns = kColumnCount - 1;
extern const Column kColumns[kColumnCount];

// The entry of a column name, null for none.
const Column *find(t_symbol *name);

}  // namespace param_wincolumns
