/*
 * Holds the fixed table that drives the parameters window: each entry gives a column's attribute
 * name, message stem, look and edit kind, and the lookup turns a column symbol back into its
 * entry. The window code walks the table in order to create columns and register methods, so an
 * entry's position is also the index its setvalue method is compiled with. The info entry must
 * stay last, because the loop that creates columns stops one short of the end.
 */
#include "parameter/param_hub_wincolumns.h"

#include "core/objects/symbol.h"
#include "toolwindows/jcolumn.h"

namespace param_wincolumns {

using param_winlabels::MODMODE;
using param_winlabels::TYPE;
using param_winlabels::UNITSTYLE;
using param_winlabels::VISIBILITY;

// Short names that keep the table rows narrow; windata_rowcomponent hands the value on as the
// cell's component kind.
constexpr t_qor_int CHECK = QOR_CELL_CHECKBOX, TEXT = QOR_CELL_TEXT, MENU = QOR_CELL_MENU;

// name, stem, label, component, width, min, max, sortable, hideable, numeric, visible, text colour, edit, menu
const Column kColumns[kColumnCount] = {
    {"tool", "tool", "", MENU, 21, 21, 21, false, false, false, true, false, EDIT_TOOL, TYPE},
    {"parameter_order", "order", "#", TEXT, 30, 0, 0, true, true, true, true, true, EDIT_LONG, TYPE},
    {"parameter_linknames", "linknames", "L", CHECK, 20, 20, 20, true, true, true, true, false, EDIT_LONG, TYPE},
    {"parameter_longname", "longname", "Name", TEXT, 100, 0, 200, true, false, false, true, true, EDIT_ATOMS, TYPE},
    {"parameter_scriptname", "scriptname", "Scripting Name", TEXT, 100, 0, 0, true, true, false, false, true,
     EDIT_ATOMS, TYPE},
    {"parameter_shortname", "shortname", "Short Name", TEXT, 80, 0, 0, true, true, false, true, true, EDIT_ATOMS,
     TYPE},
    {"parameter_type", "type", "Type", MENU, 50, 0, 0, true, true, false, true, true, EDIT_MENU, TYPE},
    {"parameter_range", "range", "Range", TEXT, 60, 0, 0, true, true, false, true, true, EDIT_ATOMS, TYPE},
    {"parameter_modmode", "modmode", "Mod Mode", MENU, 80, 0, 0, true, true, false, true, true, EDIT_MENU, MODMODE},
    {"parameter_modrange", "modrange", "Mod Range", TEXT, 80, 0, 0, true, true, false, true, true, EDIT_ATOMS, TYPE},
    {"parameter_invisible", "invisible", "Visibility", MENU, 70, 0, 0, true, true, false, true, true, EDIT_MENU,
     VISIBILITY},
    {"parameter_unitstyle", "unitstyle", "Unit Style", MENU, 70, 0, 0, true, true, false, true, true, EDIT_MENU,
     UNITSTYLE},
    {"parameter_units", "units", "Custom Units", TEXT, 70, 0, 0, true, true, false, false, true, EDIT_SYMBOL, TYPE},
    {"parameter_exponent", "exponent", "Exponent", TEXT, 60, 0, 0, true, true, false, true, true, EDIT_FLOAT, TYPE},
    {"parameter_steps", "steps", "Steps", TEXT, 0, 0, 0, true, true, true, true, true, EDIT_LONG, TYPE},
    {"parameter_speedlim", "speedlim", "Speedlim", TEXT, 0, 0, 0, true, true, true, true, true, EDIT_FLOAT, TYPE},
    {"parameter_defer", "defer", "D", CHECK, 20, 20, 20, true, true, true, true, false, EDIT_LONG, TYPE},
    {"parameter_initial_enable", "initial_enable", "I", CHECK, 20, 20, 20, true, true, true, true, false, EDIT_LONG,
     TYPE},
    {"parameter_initial", "initial", "Initial Value", TEXT, 80, 0, 0, true, true, true, true, true, EDIT_ATOMS, TYPE},
    {"parameter_lval", "lval", "Lin Value", TEXT, 70, 0, 0, true, true, true, false, true, EDIT_FLOAT, TYPE},
    {"parameter_mval", "mval", "Value", TEXT, 100, 0, 0, true, true, true, true, true, EDIT_ATOMS, TYPE},
    {"parameter_info", "info", "", TEXT, 0, 0, 0, false, false, false, false, false, EDIT_SYMBOL, TYPE},
};

// Compares symbol pointers, not text, which works because gensym returns the same pointer for the
// same string.
const Column *find(t_symbol *name) {
  static t_symbol *names[kColumnCount] = {};
  // The first slot doubles as the "filled" flag: it is null until the first call interns the
  // names.
  if (!names[0])
    for (int i = 0; i < kColumnCount; i++) names[i] = gensym(kColumns[i].name);
  // A null name fails the loop condition at once. The symbol for "parameter_order" matches at i =
  // 1 and yields &kColumns[1].
  for (int i = 0; name && i < kColumnCount; i++)
    if (names[i] == name) return &kColumns[i];
  // Callers must expect null; windata_rowcomponent then falls back to a text cell.
  return nullptr;
}

}  // namespace param_wincolumns
