// The fcb box: an editable grid of numbers in a data view, one row pointer
// per grid row (the row number from 1) and one column "c N" per grid column.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/sample_boxes.h"

namespace {

// Shows a grid of numbers in a data view and keeps the numbers itself, in a row-major vector with
// a parallel vector of selection flags. The data view names a cell by row pointer and column name;
// cell_of turns these into indexes and checks them, and at gives the vector position. Getter
// methods answer requests for text and colour, while list messages, clicks and edits change the
// vectors. Both vectors must hold rows times columns entries whenever a cell can be asked for.
struct t_fcb {
  t_jbox box;
  void *outlet;
  t_jdataview *dv;
  t_qor_int rows, columns;
  std::vector<double> *values;
  std::vector<char> *selected;
};

t_class *s_class;

// Counts from 1 because row 0 would otherwise be a null pointer, which could not be told from no
// row.
void *row_pointer(t_qor_int r) { return (void *)(intptr_t)(r + 1); }

// The grid position of a cell; false outside the grid.
bool cell_of(t_fcb *x, t_symbol *col, void *row, t_qor_int &r, t_qor_int &c) {
  // r and c are set even when the result is false, so callers may use them only after true.
  r = (t_qor_int)(intptr_t)row - 1;
  c = -1;
  // The name c 3 gives column 3; one without the prefix leaves -1, which fails the range check.
  if (col && !strncmp(col->s_name, "c ", 2)) c = strtol(col->s_name + 2, nullptr, 10);
  return r >= 0 && r < x->rows && c >= 0 && c < x->columns;
}

// In a grid of 10 columns, row 2 column 3 lies at 23. A change of x->columns therefore moves the
// cells of each row after the first.
size_t at(t_fcb *x, t_qor_int r, t_qor_int c) { return (size_t)(r * x->columns + c); }

t_symbol *column_name(t_qor_int c) {
  char name[32];
  snprintf(name, sizeof name, "c %ld", (long)c);
  return gensym(name);
}

void add_column(t_fcb *x, t_qor_int c) {
  t_jcolumn *col = jdataview_addcolumn(x->dv, column_name(c), nullptr);
  if (!col) return;
  jcolumn_setlabel(col, column_name(c));
  jcolumn_setsortable(col, 0);
  jcolumn_sethideable(col, 0);
  jcolumn_setdraggable(col, 0);
  // Names the method that takes edits, so it must match the name fcb_initclass registers for
  // fcb_setcellvalue.
  jcolumn_setvaluemsg(col, gensym("setcellvalue"), nullptr, nullptr);
}

void select_only(t_fcb *x, t_qor_int r, t_qor_int c) {
  std::fill(x->selected->begin(), x->selected->end(), 0);
  (*x->selected)[at(x, r, c)] = 1;
}

void *fcb_getcelltext(t_fcb *x, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_qor_int r, c;
  if (cell_of(x, col, row, r, c)) snprintf(text, (size_t)size, "%.2f", (*x->values)[at(x, r, c)]);
  return nullptr;
}

void *fcb_getcellvalue(t_fcb *, t_symbol *, void *, t_qor_int *count, t_atom *values) {
  if (count && values && *count > 0) {
    atom_setlong(values, 0);
    *count = 1;
  }
  return nullptr;
}

void *fcb_setcellvalue(t_fcb *x, t_symbol *col, void *row, t_qor_int count, t_atom *values) {
  t_qor_int r, c;
  if (count > 0 && cell_of(x, col, row, r, c)) (*x->values)[at(x, r, c)] = atom_getfloat(values);
  return nullptr;
}

void *fcb_getcellcolor(t_fcb *x, t_symbol *col, void *row, t_qor_int, t_jrgba *colour) {
  t_qor_int r, c;
  if (!cell_of(x, col, row, r, c)) return nullptr;
  // The selected cell's grey replaces the stripe colours. For a cell outside the grid, the null
  // result above leaves the caller's colour untouched.
  if ((*x->selected)[at(x, r, c)]) {
    *colour = {0.67, 0.67, 0.67, 1};
    return (void *)1;
  }
  // Rows count from 1 here, so row 0 is odd and lighter. Odd columns get less red: row 0 column 1
  // is 0.9, 1, 1 and row 1 column 1 is 0.7, 0.8, 0.8.
  const bool oddRow = ((r + 1) & 1) != 0;
  const double g = oddRow ? 1.0 : 0.8;
  *colour = {(c & 1) ? (oddRow ? 0.9 : 0.7) : g, g, g, 1};
  return (void *)1;
}

void *fcb_selected(t_fcb *x, t_symbol *col, void *row) {
  t_qor_int r, c;
  if (cell_of(x, col, row, r, c)) {
    select_only(x, r, c);
    jdataview_redrawrow(x->dv, nullptr);
  }
  return nullptr;
}

// Two numbers, counted from 0, ask for a cell, which is sent out and selected; a third stores a
// new value and sends nothing. In a fresh grid, 2 3 sends 2 3 26, as 20 + 2 * 3 is 26. Positions
// outside the grid are ignored.
void fcb_list(t_fcb *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 2) return;
  const t_qor_int r = atom_getlong(av), c = atom_getlong(av + 1);
  if (r < 0 || r >= x->rows || c < 0 || c >= x->columns) return;
  if (ac >= 3) {
    (*x->values)[at(x, r, c)] = atom_getfloat(av + 2);
    jdataview_redrawrow(x->dv, row_pointer(r));
    return;
  }
  t_atom out[3];
  atom_setlong(out, r);
  atom_setlong(out + 1, c);
  atom_setfloat(out + 2, (*x->values)[at(x, r, c)]);
  outlet_list(x->outlet, nullptr, 3, out);
  select_only(x, r, c);
  jdataview_redrawrow(x->dv, row_pointer(r));
}

void fcb_setcell(t_fcb *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (ac >= 3) fcb_list(x, s, ac, av);
}

void fcb_addrow(t_fcb *x) {
  // A new row goes at the end of a row-major vector, so no cell moves. The storage grows before
  // jdataview_addrow, so the row's cells exist when the data view learns of it.
  x->values->resize((size_t)((x->rows + 1) * x->columns), 0);
  x->selected->resize(x->values->size(), 0);
  x->rows++;
  jdataview_addrow(x->dv, row_pointer(x->rows - 1));
}

void fcb_addcolumn(t_fcb *x) {
  // With 10 columns, one more moves row 1 column 0 from position 10 to 11, so the cells are copied
  // into new vectors. x->columns must keep the old count until then, because at reads with it.
  std::vector<double> values((size_t)(x->rows * (x->columns + 1)), 0);
  std::vector<char> selected(values.size(), 0);
  for (t_qor_int r = 0; r < x->rows; r++)
    for (t_qor_int c = 0; c < x->columns; c++) {
      values[(size_t)(r * (x->columns + 1) + c)] = (*x->values)[at(x, r, c)];
      selected[(size_t)(r * (x->columns + 1) + c)] = (*x->selected)[at(x, r, c)];
    }
  *x->values = std::move(values);
  *x->selected = std::move(selected);
  x->columns++;
  add_column(x, x->columns - 1);
}

void fcb_nothing(t_fcb *) {}

void fcb_setscroll(t_fcb *x, t_qor_int vertical, t_qor_int horizontal) {
  post(jdataview_setscrollvisible(x->dv, vertical, horizontal) == 0 ? "scroller call succeeded"
                                                                     : "scroller call problematic");
}

void fcb_newpatcherview(t_fcb *x, t_object *view) { jdataview_patchervis(x->dv, view, (t_object *)x); }
void fcb_freepatcherview(t_fcb *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

void *fcb_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  auto *x = (t_fcb *)object_alloc(s_class);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 0, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  if (d) attr_dictionary_process(x, d);
  x->outlet = outlet_new(x, nullptr);
  x->rows = x->columns = 10;
  x->values = new std::vector<double>((size_t)(x->rows * x->columns));
  x->selected = new std::vector<char>(x->values->size(), 0);
  for (t_qor_int r = 0; r < x->rows; r++)
    for (t_qor_int c = 0; c < x->columns; c++) (*x->values)[at(x, r, c)] = 20.0 + (double)(r * c);
  // The vectors are filled by now, so the handlers have cells to read once this box is the client
  // and rows are added.
  x->dv = jdataview_new();
  jdataview_setclient(x->dv, (t_object *)x);
  // Keeps the row background from painting its own selection, as fcb_getcellcolor marks the single
  // selected cell.
  jdataview_setcustomselectcolor(x->dv, 1);
  jdataview_setborderthickness(x->dv, 1);
  for (t_qor_int c = 0; c < x->columns; c++) add_column(x, c);
  for (t_qor_int r = 0; r < x->rows; r++) jdataview_addrow(x->dv, row_pointer(r));
  jbox_ready(&x->box);
  return x;
}

void fcb_free(t_fcb *x) {
  jbox_free(&x->box);
  // Freed before the vectors, which the handlers serving this data view read.
  if (x->dv) object_free(x->dv);
  delete x->values;
  delete x->selected;
}

}  // namespace

void fcb_initclass(void) {
  // The class is built once; s_class is set at the end and is what fcb_new allocates from.
  if (s_class) return;
  t_class *c = class_new("fcb", QOR_METHOD(fcb_new), QOR_METHOD(fcb_free), sizeof(t_fcb), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, QOR_METHOD(fcb_getcelltext), "getcelltext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_getcellvalue), "getcellvalue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_setcellvalue), "setcellvalue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_getcellcolor), "getcellcolor", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_selected), "selected", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fcb_list), "list", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(fcb_setcell), "setcell", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(fcb_addrow), "addrow", 0);
  class_addmethod(c, QOR_METHOD(fcb_addcolumn), "addcolumn", 0);
  for (const char *name : {"deleterow", "deletecolumn", "bang"}) class_addmethod(c, QOR_METHOD(fcb_nothing), name, 0);
  class_addmethod(c, QOR_METHOD(fcb_setscroll), "setscroll", A_INT, A_INT, 0);
  class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
  class_register(gensym("box"), c);
  s_class = c;
}
