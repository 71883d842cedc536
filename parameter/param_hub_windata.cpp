// The parameters window's table box: its data view and columns, the edits
// and tool actions on records, sorting, clues and the hub's notices.
#include "parameter/param_hub_windata.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <utility>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "graphics/patcherview_services.h"
#include "parameter/param_hub_private.h"
#include "parameter/param_hub_windata_private.h"
#include "parameter/parameter.h"
#include "patcher/jbox.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/jdataview.h"

using qor_method::as_method;
using namespace param_windata;
using namespace param_wincolumns;

namespace {

// The box has to stay the first member, since the same pointer is used as a t_windata, a t_object
// and a jbox.
struct t_windata {
  t_jbox box;
  t_jdataview *dv;
  t_jrgba rowcolor1;
  t_jrgba rowcolor2;
  // Kept as a double for the attribute, but cut to a whole number whenever it goes to the data
  // view.
  double rowheight;
  // Built by the first tool cell that paints, reused by later paints and destroyed in
  // windata_free.
  t_jtextlayout *layout;
  // Written by "sortdata" and read by windata_order_sort: nonzero sorts forward.
  char sort_forward;
};

// Null until the class is registered, which makes it both the guard against a second registration
// and the class windata_new allocates from.
t_class *s_class = nullptr;

// The data view's row ids are the record pointers themselves, as add_row hands them over, so a
// cast is all the lookup needed.
t_param_object *rec(void *row) { return (t_param_object *)row; }
t_symbol *sym(const char *s) { return gensym(s); }

// ---- Data view ------------------------------------------------------------------------

void add_columns(t_windata *x) {
  // Stops at kShownColumns, 21 of the 22 entries, so the info entry gets its methods in the class
  // but no column here.
  for (int i = 0; i < kShownColumns; i++) {
    const Column &d = kColumns[i];
    t_jcolumn *c = jdataview_addcolumn_hidden(x->dv, sym(d.name), nullptr);
    if (!c) continue;
    jcolumn_setlabel(c, sym(d.label));
    // Zero in the table means the setter is not called, which leaves the data view's own default
    // in place.
    if (d.width) jcolumn_setwidth(c, d.width);
    if (d.minwidth) jcolumn_setminwidth(c, d.minwidth);
    if (d.maxwidth) jcolumn_setmaxwidth(c, d.maxwidth);
    jcolumn_setsortable(c, d.sortable);
    if (d.hideable) jcolumn_sethideable(c, 1);
    if (d.numeric) jcolumn_setnumeric(c, 1);
    // The longest stem, "initial_enable", makes "initial_enable_rowcomponent", 27 characters and
    // the terminator, so 64 bytes leave ample room. A much longer stem would be cut off and no
    // longer match its method.
    char msg[64];
    // The names built here must match those registered in param_hub_windata_initclass, which uses
    // the same stem and suffixes.
    snprintf(msg, sizeof msg, "%s_rowcomponent", d.stem);
    jcolumn_setrowcomponentmsg(c, sym(msg));
    snprintf(msg, sizeof msg, "%s_setvalue", d.stem);
    jcolumn_setvaluemsg(c, sym(msg), nullptr, nullptr);
    jcolumn_setcellcluemsg(c, sym("cellclue"));
    if (d.textcolor) jcolumn_setcelltextcolormsg(c, sym("getcelltextcolor"));
    if (d.edit == EDIT_TOOL) jcolumn_setcustompaint(c, sym("tool_paint"));
    // The order column is the one that compares whole records through windata_order_sort; the
    // others keep the data view's own sorting.
    if (!strcmp(d.name, "parameter_order")) jcolumn_setcustomsort(c, sym("order_sort"));
    jcolumn_setvisible(c, d.visible);
  }
}

// Must run before the attributes are read from the dictionary, so that their setters find a data
// view to update. If creation fails, dv stays null and the functions that use it test for that.
void make_dataview(t_windata *x) {
  x->dv = jdataview_new();
  if (!x->dv) return;
  jdataview_setclient(x->dv, (t_object *)x);
  // The views pass their notices on through the data view ("visibilitychanged").
  object_attach_byptr_register(x, x->dv, sym("nobox"));
  jdataview_setautosizeright(x->dv, 1);
  jdataview_setautosizebottom(x->dv, 1);
  jdataview_setrowcolor1(x->dv, &x->rowcolor1);
  jdataview_setrowcolor2(x->dv, &x->rowcolor2);
  jdataview_setheight(x->dv, (t_qor_int)x->rowheight);
  jdataview_setcolumnheadercluemsg(x->dv, sym("columnclue"));
  t_jrgba select = {0.8, 0.8, 0, 0.5};
  jdataview_setcustomselectcolor(x->dv, 1);
  jdataview_setselectcolor(x->dv, &select);
  jdataview_setautosizerightcolumn(x->dv, 1);
  add_columns(x);
}

void resort(t_windata *x) {
  if (x->dv) jdataview_resort(x->dv);
}

// Returns null when there is no data view or the sort column id is negative, so a caller can
// compare the result with an attribute name directly.
t_symbol *sort_column_name(t_windata *x) {
  const t_qor_int id = x->dv ? jdataview_getsortcolumn(x->dv) : -1;
  return id >= 0 ? jdataview_id2colname(x->dv, id) : nullptr;
}

// A new row: enabled unless a placeholder or inactive, its cells by the rule.
void enable_row(t_windata *x, t_param_object *r, t_qor_int flag) {
  if (!x->dv || !r) return;
  // A row that is not active is disabled as a whole and its cell rule is skipped. The flag matters
  // only for active records, where it is passed on to the rule.
  if (r->bogus != PARAM_STATE_ACTIVE) jdataview_enablerow(x->dv, r, 0);
  else cell_rule(x->dv, r, flag, true);
}

void add_row(t_windata *x, t_param_object *r, t_qor_int flag) {
  if (!x->dv || !r) return;
  // The row has to be in the data view before enable_row can set its state.
  jdataview_addrow(x->dv, r);
  enable_row(x, r, flag);
}

// ---- Cell questions -------------------------------------------------------------------

void *windata_getcelltext(t_windata *, t_symbol *col, void *row, char *text, t_qor_int size) {
  cell_text(rec(row), col, text, size);
  return nullptr;
}

void *windata_getcellvalue(t_windata *, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  cell_value(rec(row), col, count, values);
  return nullptr;
}

void *windata_getcelleditable(t_windata *, t_symbol *col, void *row) {
  // The answer travels in the pointer-sized return value, so the 0 or 1 is widened through
  // intptr_t first.
  return (void *)(intptr_t)(cell_editable(rec(row), col) ? 1 : 0);
}

void *windata_getcelltextcolor(t_windata *, t_symbol *col, void *row, t_jrgba *c) {
  cell_textcolor(rec(row), col, c);
  return nullptr;
}

void *windata_getcellmenu(t_windata *, t_symbol *col, void *row, t_qor_int *count, t_atom *items, char **enabled,
                          t_qor_int *current) {
  cell_menu(rec(row), col, count, items, enabled, current);
  return nullptr;
}

void *windata_getrowobject(t_windata *, void *row) { return row; }

// Each column's component; the tool menu passes indexes, is client-painted
// and tells of clicks.
void *windata_rowcomponent(t_windata *, t_symbol *col, void *, t_qor_int *kind, t_qor_int *options) {
  // An unknown column finds no entry and becomes a text cell with no options.
  const Column *c = find(col);
  if (kind) *kind = c ? c->component : QOR_CELL_TEXT;
  if (options) *options = c && c->edit == EDIT_TOOL ? 13 : 0;
  return nullptr;
}

// ---- Edits ----------------------------------------------------------------------------

void set_attr(t_param_object *r, const Column &c, t_qor_int ac, t_atom *av) {
  // Only EDIT_ATOMS passes the whole list on. The other kinds reduce the edit to one atom, so an
  // empty edit stores 0 or the empty symbol, and extra atoms are dropped.
  t_symbol *attr = sym(c.name);
  t_atom a;
  switch (c.edit) {
    case EDIT_ATOMS: object_attr_setvalueof(r, attr, ac, av); return;
    case EDIT_LONG: atom_setlong(&a, ac > 0 ? atom_getlong(av) : 0); break;
    case EDIT_FLOAT: atom_setfloat(&a, ac > 0 ? atom_getfloat(av) : 0); break;
    case EDIT_SYMBOL: atom_setsym(&a, ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : sym("")); break;
    case EDIT_MENU:
      // The menu delivers the chosen label as a symbol, which is translated to its numeric code
      // within the column's own label set. Anything but a symbol is looked up as null.
      atom_setlong(&a, param_winlabels::code(c.menu, ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr));
      break;
    case EDIT_TOOL: return;
  }
  object_attr_setvalueof(r, attr, 1, &a);
}

// Finds the box through the owner's "#B" entry. The lookup returns nonzero on failure, so a record
// without owner or box gives null and callers simply do nothing.
t_object *owner_box(t_param_object *r) {
  t_object *box = nullptr;
  if (!r || !r->owner || object_obex_lookup(r->owner, sym("#B"), &box)) return nullptr;
  return box;
}

// The item is the index of the chosen menu entry. Indexes without a case, including the -1 sent
// for an edit without atoms, do nothing.
void tool_action(t_param_object *r, t_qor_int item) {
  switch (item) {
    case 0:
      if (t_object *box = owner_box(r)) object_show(1, &box, nullptr);
      break;
    case 2: {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      // The initial value is sent to the owner only if it is enabled, exists and holds at least
      // one atom; the chain tests each before the next step relies on it.
      if (r->initial_enable && r->initial_value && r->owner && !atomarray_getatoms(r->initial_value, &ac, &av) &&
          ac > 0)
        object_attr_setvalueof(r->owner, sym("valueof"), ac, av);
      break;
    }
    case 3:
      // Works in two stages: the first use just switches the initial value on, and choosing the
      // item again stores the owner's current value as the initial one.
      if (!r->initial_enable) object_attr_setlong(r, sym("parameter_initial_enable"), 1);
      else if (r->owner) object_parameter_current_to_initial(r->owner);
      break;
    case 5: post("reinherit: not yet implemented"); break;
    default: break;
  }
}

// One instance exists per table entry. The column is fixed by the template index, so the column
// symbol passed in is ignored.
template <int I>
void *windata_setvalue(t_windata *, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_param_object *r = rec(row);
  if (!r) return nullptr;
  const Column &c = kColumns[I];
  if (c.edit == EDIT_TOOL) tool_action(r, ac > 0 ? atom_getlong(av) : -1);
  else set_attr(r, c, ac, av);
  return nullptr;
}

template <int... I>
void add_setvalue_methods(t_class *c, std::integer_sequence<int, I...>) {
  // One buffer serves all the names. The fold uses comma operators, which run left to right, so
  // each name is written and registered before the next overwrites it; index 1 registers
  // "order_setvalue".
  char name[64];
  ((snprintf(name, sizeof name, "%s_setvalue", kColumns[I].stem),
    class_addmethod(c, as_method(windata_setvalue<I>), name, A_CANT, 0)),
   ...);
}

// ---- Selection, sorting and clues -----------------------------------------------------

void *windata_selectedrow(t_windata *, void *row) {
  // Selecting a row points the user to the owner's box; a record without one is passed over.
  if (t_object *box = owner_box(rec(row))) object_show_ifvisible(1, &box, nullptr);
  return nullptr;
}

// The comparison gets only two rows and no client, so the window being sorted has to be reached
// through this variable.
t_windata *s_sorting = nullptr;

void *windata_sortdata(t_windata *x, t_symbol *, t_jdataview_sortrecord *record) {
  // Without a record the previous direction stays in force, but this window still becomes the
  // sorting one.
  if (record) x->sort_forward = record->forward;
  s_sorting = x;
  return nullptr;
}

// The sort's client, set by "sortdata" just before its comparisons.
t_qor_int windata_order_sort(void *a, void *b) {
  // For a backward sort the result is inverted: if the records compare as 1, the method returns 0.
  // With no sorting window noted, the order is forward.
  const t_qor_int before = param_hub_private::record_compare(a, b);
  return !s_sorting || s_sorting->sort_forward ? before : !before;
}

void *windata_columnclue(t_windata *, t_jcolumn *c, t_qor_int, char **first, char **second, char *reference) {
  // The clue is looked up by two keys: the fixed "paramswindow" and the column's attribute name,
  // or an empty string without a column.
  if (first) *first = (char *)"paramswindow";
  if (second) *second = const_cast<char *>(c ? jcolumn_getname(c)->s_name : "");
  if (reference) *reference = 1;
  return nullptr;
}

void *windata_cellclue(t_windata *, t_symbol *col, void *, char **headline, char **text, char *reference,
                       char *style) {
  if (headline) *headline = (char *)"paramswindow";
  if (text) *text = const_cast<char *>(col ? col->s_name : "");
  if (reference) *reference = 1;
  if (style) *style = 0;
  return nullptr;
}

// ---- Tool disc ------------------------------------------------------------------------

void *windata_tool_paint(t_windata *x, t_object *view, t_symbol *, void *row, double, double height, t_qor_int) {
  t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
  t_param_object *r = rec(row);
  if (!g || !r) return nullptr;
  // The disc is placed from the row height alone. At the default height of 18 its 13 by 13 square
  // starts at 18 / 2 - 8 = 1 on both axes.
  const double s = height;
  // The colour shows the record's state: blue-green when active, grey otherwise.
  if (r->bogus == PARAM_STATE_ACTIVE) jgraphics_set_source_rgba(g, 61 / 255.0, 164 / 255.0, 181 / 255.0, 1);
  else jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1);
  jgraphics_set_line_width(g, 3);
  jgraphics_ellipse(g, s / 2 - 8, s / 2 - 8, 13, 13);
  jgraphics_fill(g);
  if (!x->layout) {
    x->layout = jtextlayout_create();
    // The disc is already drawn at this point, so a failed layout costs only the letter, and the
    // next paint tries again.
    if (!x->layout) return nullptr;
    t_jfont *font = jfont_create("Arial", 1, 1, 10);
    jtextlayout_set(x->layout, "p", font, s / 2 - 5, s / 2 - 10, 20, 20, 9, 0);
    if (font) jfont_destroy(font);
    const t_jrgba white = {1, 1, 1, 1};
    jtextlayout_settextcolor(x->layout, &white);
  }
  jtextlayout_draw(x->layout, g);
  return nullptr;
}

// ---- Hub notices ----------------------------------------------------------------------

void modified(t_windata *x, t_param_object *r, t_symbol *name) {
  // Decides how much to refresh for one changed attribute. Its caller has already made sure that
  // the data view and the record exist.
  if (name == sym("parameter_bogus")) {
    jdataview_enablerow(x->dv, r, r->bogus == PARAM_STATE_ACTIVE);
  } else if (name == sym("parameter_linknames")) {
    // A change of the link flag repaints the long name cell, not the cell of the flag itself.
    jdataview_redrawcell(x->dv, sym("parameter_longname"), r);
  } else if (name == sym("parameter_type") || name == sym("parameter_modmode") ||
             name == sym("parameter_initial_enable") || name == sym("parameter_unitstyle")) {
    // These four attributes can affect other cells of the row, so the rule runs for the whole
    // record instead of redrawing one cell.
    cell_rule(x->dv, r, r->type < PARAM_TYPE_ENUM);
  } else if (name) {
    jdataview_redrawcell(x->dv, name, r);
  }
  // Only a change to the column being sorted by can move the row. Both names are symbols, so
  // comparing pointers is enough.
  if (name && name == sort_column_name(x)) resort(x);
}

// Visits every row of every section, turning each position into its record, and applies the rule
// again with the flag worked out from the type as in modified. Needs a data view.
void rerun_cell_rule(t_windata *x) {
  for (t_qor_int n = 0, sections = jdataview_numsections(x->dv); n < sections; n++) {
    t_jdataview_section *s = jdataview_getnthsection(x->dv, n);
    for (t_qor_int i = 0, rows = jdataview_section_getnumrows(x->dv, s); i < rows; i++)
      if (auto *r = (t_param_object *)jdataview_id2row(x->dv, s, i)) cell_rule(x->dv, r, r->type < PARAM_TYPE_ENUM);
  }
}

t_qor_err windata_notify(t_windata *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (!x->dv) return QOR_ERR_NONE;
  // Notices from the data view are dealt with first and end here, so none of them reaches the hub
  // cases or the jbox handler below.
  if (sender && sender == x->dv) {
    if (msg == sym("visibilitychanged")) rerun_cell_rule(x);
    return QOR_ERR_NONE;
  }
  if (msg == sym("param_add")) {
    auto *r = (t_param_object *)data;
    // A null record gets flag 0 only to avoid reading its type; add_row then ignores it.
    add_row(x, r, r ? r->type < PARAM_TYPE_BLOB : 0);
    resort(x);
  } else if (msg == sym("param_remove")) {
    // The data pointer is the record, which is also the row id, so it is not read here.
    if (data) jdataview_deleterow(x->dv, data);
  } else if (msg == sym("param_modify")) {
    // The data is an array of two pointers: the record, then the symbol of the changed attribute.
    void **words = (void **)data;
    if (words && words[0]) modified(x, (t_param_object *)words[0], (t_symbol *)words[1]);
  } else if (msg == sym("free") && sender) {
    object_detach_byptr(x, sender);
  } else {
    jbox_notify(&x->box, s, msg, sender, data);
  }
  return QOR_ERR_NONE;
}

// ---- Box ------------------------------------------------------------------------------

void windata_newpatcherview(t_windata *x, t_object *view) {
  // Each patcher view that opens is paired with the data view here and released again in
  // windata_freepatcherview.
  if (x->dv) jdataview_patchervis(x->dv, view, (t_object *)x);
}
void windata_freepatcherview(t_windata *x, t_object *view) {
  if (x->dv) jdataview_patcherinvis(x->dv, view);
}

t_qor_int windata_containersizechange(t_windata *x, double width, double height, double *newwidth,
                                      double *newheight, t_qor_int right, t_qor_int bottom) {
  return jdataview_containersizechange((t_object *)x, width, height, newwidth, newheight, right, bottom);
}

// Serves both colour attributes and tells them apart by name: "brgba" sets the first row colour,
// otherwise the second is set. Fewer than four atoms are refused and leave the colour unchanged.
t_qor_err set_color(t_windata *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  const t_jrgba c = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
  const bool first = attr_getname(attr) == sym("brgba");
  (first ? x->rowcolor1 : x->rowcolor2) = c;
  if (x->dv) {
    t_jrgba copy = c;
    if (first) jdataview_setrowcolor1(x->dv, &copy);
    else jdataview_setrowcolor2(x->dv, &copy);
  }
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

t_qor_err set_rowheight(t_windata *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  // The full value is stored, but the cast cuts the fraction for the data view: 18.7 is kept as
  // 18.7 and applied as 18.
  x->rowheight = atom_getfloat(av);
  if (x->dv) jdataview_setheight(x->dv, (t_qor_int)x->rowheight);
  return QOR_ERR_NONE;
}

void *windata_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  auto *x = (t_windata *)object_alloc(s_class);
  if (!x) return nullptr;
  // The fields are set before jbox_new because object_free on its failure runs windata_free, which
  // reads dv and layout.
  x->dv = nullptr;
  x->layout = nullptr;
  x->rowcolor1 = {1, 1, 1, 1};
  x->rowcolor2 = {0.95, 0.95, 0.95, 1};
  x->rowheight = 18;
  x->sort_forward = 1;
  if (jbox_new(&x->box, 0x47, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  make_dataview(x);
  // Saved attributes come after the data view is made, so the colour and height setters reach it,
  // and before jbox_ready declares the box complete.
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void windata_free(t_windata *x) {
  jbox_free(&x->box);
  if (x->dv) {
    // Detaching comes before freeing, so the data view's end sends no notice to an object that is
    // itself being torn down.
    object_detach_byptr(x, x->dv);
    object_free(x->dv);
  }
  if (x->layout) jtextlayout_destroy(x->layout);
}

// Describes a t_jrgba field as four float64 values starting at the given offset, so the field's
// members must remain four doubles in a row. The default is given as text and parsed.
void add_color_attr(t_class *c, const char *name, size_t offset, const char *value) {
  class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, as_method(set_color), 0,
                                         (t_qor_int)offset));
  class_attr_addattr_parse(c, name, "default", sym("float64"), 0, value);
}

}  // namespace

// The client arrives as a plain object, so its class name is checked before the cast; null or any
// other class is ignored.
void param_hub_windata_addrow(t_object *client, t_param_object *r, t_qor_int flag) {
  if (client && object_classname(client) == sym("param_hub_windata")) add_row((t_windata *)client, r, flag);
}

// Adds the rows in one call without setting their enabled state or cell rule;
// param_hub_windata_enable does that record by record.
void param_hub_windata_addrows(t_object *client, t_qor_int count, t_param_object **records) {
  if (!client || object_classname(client) != sym("param_hub_windata") || count < 1) return;
  auto *x = (t_windata *)client;
  if (x->dv) jdataview_addrows(x->dv, count, (void **)records);
}

void param_hub_windata_enable(t_object *client, t_param_object *r, t_qor_int flag) {
  if (client && object_classname(client) == sym("param_hub_windata")) enable_row((t_windata *)client, r, flag);
}

// Null means either a client of another class or a window whose data view could not be made.
t_object *param_hub_windata_dataview(t_object *client) {
  return client && object_classname(client) == sym("param_hub_windata") ? (t_object *)((t_windata *)client)->dv
                                                                          : nullptr;
}

void param_hub_windata_initclass(void) {
  // Makes repeated calls harmless, since s_class is set only at the very end.
  if (s_class) return;
  param_winlabels::init();
  t_class *c = class_new("param_hub_windata", as_method(windata_new), as_method(windata_free), sizeof(t_windata),
                         nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(windata_getcelltext), "getcelltext"},
              {as_method(windata_getcellvalue), "getcellvalue"},
              {as_method(windata_getcelleditable), "getcelleditable"},
              {as_method(windata_getcelltextcolor), "getcelltextcolor"},
              {as_method(windata_getcellmenu), "getcellmenu"},
              {as_method(windata_getrowobject), "getrowobject"},
              {as_method(windata_selectedrow), "selectedrow"},
              {as_method(windata_sortdata), "sortdata"},
              {as_method(windata_order_sort), "order_sort"},
              {as_method(windata_columnclue), "columnclue"},
              {as_method(windata_cellclue), "cellclue"},
              {as_method(windata_tool_paint), "tool_paint"},
              {as_method(windata_notify), "notify"},
              {as_method(windata_newpatcherview), "newpatcherview"},
              {as_method(windata_freepatcherview), "freepatcherview"},
              {as_method(windata_containersizechange), "containersizechange"}};
  // Several of these names are also handed to the columns or the data view as text, such as
  // "order_sort", "tool_paint" and "cellclue", so a rename has to be made in both places.
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  // All the rowcomponent messages share one function, which finds its entry from the column
  // symbol, unlike the setvalue methods with one instance each.
  for (int i = 0; i < kColumnCount; i++) {
    char name[64];
    snprintf(name, sizeof name, "%s_rowcomponent", kColumns[i].stem);
    class_addmethod(c, as_method(windata_rowcomponent), name, A_CANT, 0);
  }
  add_setvalue_methods(c, std::make_integer_sequence<int, kColumnCount>{});
  // Readable but not settable, because the box owns the data view and frees it.
  class_addattr(c, attr_offset_new("dv", sym("object"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_windata, dv)));
  add_color_attr(c, "brgba", offsetof(t_windata, rowcolor1), "1. 1. 1. 1.");
  add_color_attr(c, "frgba", offsetof(t_windata, rowcolor2), "0.95 0.95 0.95 1.");
  class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, as_method(set_rowheight),
                                   (t_qor_int)offsetof(t_windata, rowheight)));
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
  class_register(sym("box"), c);
  s_class = c;
}
