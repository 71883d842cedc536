// The jdatatest box: a five-column data view with sections, a check-box
// column, a custom-painted column and per-row cell components, answering
// its own cell questions.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/patcherview_services.h"
#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/sample_boxes.h"

namespace {

// Shows a data view inside a box that is also the view's client. The constructor builds the
// columns and gives some of them message names; the data view later sends those names back, and
// the methods registered in jdatatest_initclass answer. Rows are not allocated records but small
// integers cast to pointers, and 1 to 4 are the ones with cell data. Columns are told apart by
// their name symbols, so a name used in the constructor must match the one tested in the answering
// methods.
struct t_jdatatest {
  t_jbox box;
  void *outlet;
  t_jdataview *dv;
  t_linklist *list;
  t_qor_int counter;
  // Indexed by row_number, so rows 1 to 4 use their own slots and any other row shares slot 0.
  t_qor_int checks[5];
  // First index is the slot from value_slot, and counts5 says how many of that slot's 16 atoms are
  // in use.
  t_atom values5[2][16];
  t_qor_int counts5[2];
  // Flipped by each editability question about row 2, see jdatatest_getcelleditable.
  char editable2;
  t_jdataview_sortrecord *sort;
};

t_class *s_class;

// Folds any row outside 1 to 4 to 0, which keeps the result a valid index into checks: row 3 gives
// 3, row 7 gives 0.
t_qor_int row_number(void *row) {
  const intptr_t n = (intptr_t)row;
  return n >= 1 && n <= 4 ? (t_qor_int)n : 0;
}

// Only the first three columns have a number; "four", "five" and columns added later give 0.
t_qor_int column_number(t_symbol *col) {
  if (col == gensym("one")) return 1;
  if (col == gensym("two")) return 2;
  if (col == gensym("three")) return 3;
  return 0;
}

// Rows 1 and 3 keep values for column "five".
int value_slot(void *row) {
  const intptr_t n = (intptr_t)row;
  return n == 1 ? 0 : n == 3 ? 1 : -1;
}

// Column "two" shows twice the row number, so row 3 reads "6"; the others show column and row, so
// "one" at row 2 reads "1--2" and "four" at row 2 reads "0--2". Text longer than size is cut by
// snprintf.
void *jdatatest_getcelltext(t_jdatatest *, t_symbol *col, void *row, char *text, t_qor_int size) {
  if (col == gensym("two"))
    snprintf(text, (size_t)size, "%d", (int)(row_number(row) * 2));
  else
    snprintf(text, (size_t)size, "%d--%d", (int)column_number(col), (int)row_number(row));
  return nullptr;
}

// On entry count is the room in values; for a column answered here it leaves as the number of
// atoms written.
void *jdatatest_getcellvalue(t_jdatatest *x, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  if (!count || !values || *count < 1) return nullptr;
  if (col == gensym("two")) {
    atom_setlong(values, row_number(row) * 2);
    *count = 1;
  } else if (col == gensym("four")) {
    atom_setlong(values, x->checks[row_number(row)]);
    *count = 1;
  } else if (col == gensym("five")) {
    const int slot = value_slot(row);
    if (slot < 0) return nullptr;
    // Takes the smaller of what is stored and what fits: with 5 atoms stored and room for 3, the
    // first 3 are copied.
    const t_qor_int n = x->counts5[slot] < *count ? x->counts5[slot] : *count;
    for (t_qor_int i = 0; i < n; i++) values[i] = x->values5[slot][i];
    *count = n;
  }
  return nullptr;
}

// A numbered column gets full strength in its own channel, red, green or blue, over a grey that is
// darker on odd rows. Column "two" on an odd row is 0.9, 1.0, 0.9.
void *jdatatest_getcellcolor(t_jdatatest *, t_symbol *col, void *, t_qor_int odd, t_jrgba *c) {
  const double shade = odd ? 0.9 : 0.97;
  const t_qor_int n = column_number(col);
  *c = {n == 1 ? 1.0 : shade, n == 2 ? 1.0 : shade, n == 3 ? 1.0 : shade, 1.0};
  // Columns without a number lose a little blue instead, which gives a faint yellow: 0.9, 0.9,
  // 0.85 on an odd row.
  if (n == 0) *c = {shade, shade, shade - 0.05, 1.0};
  return (void *)1;
}

// Asking has a side effect: for row 2 the answer alternates from one call to the next, whichever
// column is asked about. The other rows are editable each time.
void *jdatatest_getcelleditable(t_jdatatest *x, t_symbol *, void *row) {
  if (row_number(row) != 2) return (void *)1;
  x->editable2 = !x->editable2;
  return (void *)(intptr_t)(x->editable2 ? 1 : 0);
}

// Receives the new state of a cell in column "four" and keeps the first atom, which
// jdatatest_getcellvalue then reports. An empty list leaves the old state.
void *jdatatest_check4(t_jdatatest *x, t_symbol *, void *row, t_qor_int count, t_atom *values) {
  if (count > 0) x->checks[row_number(row)] = atom_getlong(values);
  return nullptr;
}

// The row number doubles as the cell kind from jcolumn.h: row 1 gets a check box, row 2 text, row
// 3 a slider and row 4 a colour. Any other row gives 0, no component.
void *jdatatest_rowcomp5(t_jdatatest *, t_symbol *, void *row, t_qor_int *kind, t_qor_int *options) {
  if (kind) *kind = row_number(row);
  if (options) *options = 0;
  return nullptr;
}

// Stores what a cell in column "five" sends, for jdatatest_getcellvalue to return. Rows without a
// slot are only reported to the console.
void *jdatatest_value5(t_jdatatest *x, t_symbol *, void *row, t_qor_int count, t_atom *values) {
  const int slot = value_slot(row);
  if (slot < 0) {
    post("some other value row %lx", (unsigned long)(uintptr_t)row);
    return nullptr;
  }
  // Values past the sixteenth are dropped, since a slot holds no more: a list of 20 keeps its
  // first 16.
  const t_qor_int n = count < 16 ? count : 16;
  for (t_qor_int i = 0; i < n; i++) x->values5[slot][i] = values[i];
  x->counts5[slot] = n;
  post(slot == 0 ? "row one value5" : "row three value5");
  return nullptr;
}

// Fills a light grey rectangle 5 units inside the cell and crosses it corner to corner. A cell of
// 100 by 40 gets a rectangle of 90 by 30 at 5, 5.
void *jdatatest_paint3(t_jdatatest *, t_object *patcherview, t_symbol *, void *, double width, double height,
                       t_qor_int) {
  t_jgraphics *g = patcherview_get_jgraphics(patcherview);
  if (!g) return nullptr;
  jgraphics_set_source_rgba(g, 0.9, 0.9, 0.9, 1);
  jgraphics_rectangle(g, 5, 5, width - 10, height - 10);
  jgraphics_fill(g);
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_set_line_width(g, 1);
  // Both diagonals are gathered into one path, so a single stroke draws them.
  jgraphics_move_to(g, 5, 5);
  jgraphics_line_to(g, width - 5, height - 5);
  jgraphics_move_to(g, width - 5, 5);
  jgraphics_line_to(g, 5, height - 5);
  jgraphics_stroke(g);
  return nullptr;
}

// The comparison method receives two rows and no box, so the sort direction has to reach it
// through this variable. It is shared by all boxes of this class and holds the record of the
// latest sortdata call.
t_jdataview_sortrecord *s_sort = nullptr;

// Has to run before the comparisons of a sort for its direction to count. The pointer is kept, not
// a copy, so the record must outlive those comparisons.
void *jdatatest_sortdata(t_jdatatest *x, t_symbol *, t_jdataview_sortrecord *record) {
  x->sort = record;
  s_sort = record;
  return nullptr;
}

// Nonzero keeps a before b: rows by number in the sort's direction.
t_qor_int jdatatest_sort3(void *a, void *b) {
  // With no record yet the order is ascending. For rows 2 and 3, forward gives nonzero and
  // backward gives 0; equal rows give nonzero both ways.
  const bool forward = !s_sort || s_sort->forward;
  return forward ? (intptr_t)a <= (intptr_t)b : (intptr_t)a >= (intptr_t)b;
}


t_jcolumn *column(t_jdatatest *x, t_symbol *name) { return name ? jdataview_getnamedcolumn(x->dv, name) : nullptr; }

// Arguments are name, label, width, minimum, maximum and the column to insert before, and each may
// be left off from the end.
void jdatatest_addcolumn(t_jdatatest *x, t_symbol *, t_qor_int ac, t_atom *av) {
  char fallback[32];
  // Numbered one past the present count, so with five columns the fallback is "col 6". It stands
  // in for a name or label that is absent or not a symbol.
  snprintf(fallback, sizeof fallback, "col %d", (int)(jdataview_getnumcolumns(x->dv) + 1));
  t_symbol *name = ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : gensym(fallback);
  t_symbol *label = ac > 1 && atom_gettype(av + 1) == A_SYM ? atom_getsym(av + 1) : gensym(fallback);
  const t_qor_int width = ac > 2 ? atom_getlong(av + 2) : 100;
  const t_qor_int minimum = ac > 3 ? atom_getlong(av + 3) : 50;
  const t_qor_int maximum = ac > 4 ? atom_getlong(av + 4) : 200;
  t_symbol *before = ac > 5 ? atom_getsym(av + 5) : nullptr;
  t_jcolumn *c = jdataview_addcolumn_hidden(x->dv, name, before);
  if (!c) return;
  jcolumn_setlabel(c, label);
  // The limits are set before the width, so whoever hears of the new width can already read the
  // limits that go with it.
  jcolumn_setmaxwidth(c, maximum);
  jcolumn_setminwidth(c, minimum);
  jcolumn_setwidth(c, width);
}

// The counter value itself is the row, so there is no row memory to release.
void jdatatest_addrow(t_jdatatest *x) {
  x->counter++;
  jdataview_addrow(x->dv, (void *)(intptr_t)x->counter);
}

void jdatatest_deletecolumn(t_jdatatest *x, t_symbol *name) {
  if (t_jcolumn *c = column(x, name)) jdataview_deletecolumn(x->dv, c);
}

// Makes one message handler from each column setter. The setter is a template argument rather than
// a run-time one, so each instance is a plain function whose address can be registered. A name
// that finds no column does nothing.
template <void (*Setter)(t_jcolumn *, t_qor_int)>
void column_setter(t_jdatatest *x, t_symbol *name, t_qor_int value) {
  if (t_jcolumn *c = column(x, name)) Setter(c, value);
}

void jdatatest_nothing2(t_jdatatest *, t_symbol *, t_qor_int) {}

void jdatatest_colname(t_jdatatest *x) {
  if (t_jcolumn *c = column(x, gensym("three"))) {
    jcolumn_setlabel(c, gensym("oof!"));
    // On a second call the label is already in place and jcolumn_setlabel sends nothing, while
    // this message still goes out.
    jcolumn_update(c, gensym("three"));
  }
}

void jdatatest_editcell(t_jdatatest *x, t_symbol *col, t_qor_int row) {
  jdataview_editcell(x->dv, col, (void *)(intptr_t)row);
}

void jdatatest_scrollstuff(t_jdatatest *x) {
  // Starting from zero means that values a call does not fill in are printed as 0.00.
  double v[4] = {0, 0, 0, 0}, h[4] = {0, 0, 0, 0};
  jdataview_gethorizscrollvalues(x->dv, h, h + 1, h + 2, h + 3);
  jdataview_getvertscrollvalues(x->dv, v, v + 1, v + 2, v + 3);
  post("horiz %.2f %.2f %.2f %.2f", h[0], h[1], h[2], h[3]);
  post("vert %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
}

// Changes the two positions and passes the fourth value of each direction back as it was read.
// Both reads come before either write, so if one fails neither direction moves.
void jdatatest_setscroll(t_jdatatest *x, double horizontal, double vertical) {
  double h[4], v[4];
  if (jdataview_gethorizscrollvalues(x->dv, h, h + 1, h + 2, h + 3) != 0) return;
  if (jdataview_getvertscrollvalues(x->dv, v, v + 1, v + 2, v + 3) != 0) return;
  jdataview_sethorizscrollvalues(x->dv, horizontal, h[3]);
  jdataview_setvertscrollvalues(x->dv, vertical, v[3]);
}

void jdatatest_bang(t_jdatatest *) { post("test"); }
void jdatatest_key(t_jdatatest *) { post("key!"); }
void jdatatest_boxmouseenter(t_jdatatest *x) { post("boxmouseenter %lx", (unsigned long)(uintptr_t)x); }
void jdatatest_boxmousemove(t_jdatatest *x) { post("boxmousemove %lx", (unsigned long)(uintptr_t)x); }
void jdatatest_boxmouseleave(t_jdatatest *x) { post("boxmouseleave %lx", (unsigned long)(uintptr_t)x); }

// Zero corner size and fully transparent border and fill keep the box's own frame out of sight
// behind the data view.
void jdatatest_getdrawparams(t_jdatatest *, t_object *, t_jboxdrawparams *params) {
  if (!params) return;
  params->d_inletheight = 3;
  params->d_inletvoffset = 0;
  params->d_outletheight = 3;
  params->d_outletvoffset = 0;
  params->d_spare = 0;
  params->d_cornersize = 0;
  params->d_bordercolor.alpha = 0;
  params->d_boxfillcolor.alpha = 0;
}

// Each patcher view that shows the box is announced to the data view, and
// jdatatest_freepatcherview withdraws it again.
void jdatatest_newpatcherview(t_jdatatest *x, t_object *view) { jdataview_patchervis(x->dv, view, (t_object *)x); }
void jdatatest_freepatcherview(t_jdatatest *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

void *jdatatest_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  auto *x = (t_jdatatest *)object_alloc(s_class);
  if (!x) return nullptr;
  // On failure the data view and list do not exist yet, which is why jdatatest_free tests both
  // before freeing them.
  if (jbox_new(&x->box, 0, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  x->outlet = outlet_new(x, nullptr);
  x->list = linklist_new();
  x->counter = 3;
  x->dv = jdataview_new();
  // From here on the data view puts its cell questions to this box.
  jdataview_setclient(x->dv, (t_object *)x);
  jdataview_setcolumnheaderheight(x->dv, 40);
  jdataview_setoverridefocus(x->dv, 1);
  jdataview_addcolumn(x->dv, gensym("one"), nullptr);
  jcolumn_setlabel(column(x, gensym("one")), gensym("one"));
  t_jcolumn *two = jdataview_addcolumn(x->dv, gensym("two"), nullptr);
  jcolumn_setlabel(two, gensym("two"));
  jcolumn_setnumeric(two, 1);
  jcolumn_setinitiallysorted(two, 1);
  t_jcolumn *three = jdataview_addcolumn(x->dv, gensym("three"), nullptr);
  jcolumn_setlabel(three, gensym("three"));
  // The string has to match a name in the table of jdatatest_initclass, as do "check4", "rowcomp5"
  // and "value5" below.
  jcolumn_setcustompaint(three, gensym("paint3"));
  jcolumn_setsortable(three, 0);
  jcolumn_sethideable(three, 1);
  t_jcolumn *four = jdataview_addcolumn(x->dv, gensym("four"), nullptr);
  jcolumn_setlabel(four, gensym("checked?"));
  jcolumn_setcheckbox(four, gensym("check4"));
  t_jcolumn *five = jdataview_addcolumn(x->dv, gensym("five"), nullptr);
  jcolumn_setlabel(five, gensym("five"));
  jcolumn_setrowcomponentmsg(five, gensym("rowcomp5"));
  jcolumn_setvaluemsg(five, gensym("value5"), nullptr, nullptr);
  jcolumn_setdraggable(five, 0);
  t_jdataview_section *one = jdataview_newsection(x->dv, "section one", nullptr, nullptr, 1, 1);
  t_jdataview_section *second = jdataview_newsection(x->dv, "section two", nullptr, nullptr, 1, 1);
  // The row numbers themselves become the row pointers, two to each section.
  void *rows1[] = {(void *)1, (void *)2}, *rows2[] = {(void *)3, (void *)4};
  jdataview_addrowstosection(x->dv, one, 2, rows1);
  jdataview_addrowstosection(x->dv, second, 2, rows2);
  // Saved attributes are applied once the data view is complete, and the box is declared ready
  // only after that.
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void jdatatest_free(t_jdatatest *x) {
  // The box goes first, so a method called while it is being taken down still finds the data view
  // alive.
  jbox_free(&x->box);
  if (x->dv) object_free(x->dv);
  if (x->list) object_free(x->list);
}

}  // namespace

void jdatatest_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("jdatatest", QOR_METHOD(jdatatest_new), QOR_METHOD(jdatatest_free), sizeof(t_jdatatest),
                         nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  // These methods take pointers and other arguments that a typed message cannot describe, hence
  // A_CANT for the whole table. The names are what the data view and the columns use to reach
  // them.
  struct {
    method fn;
    const char *name;
  } cant[] = {{QOR_METHOD(jdatatest_getcelltext), "getcelltext"},
              {QOR_METHOD(jdatatest_getcellvalue), "getcellvalue"},
              {QOR_METHOD(jdatatest_getcellcolor), "getcellcolor"},
              {QOR_METHOD(jdatatest_getcelleditable), "getcelleditable"},
              {QOR_METHOD(jdatatest_check4), "check4"},
              {QOR_METHOD(jdatatest_rowcomp5), "rowcomp5"},
              {QOR_METHOD(jdatatest_value5), "value5"},
              {QOR_METHOD(jdatatest_paint3), "paint3"},
              {QOR_METHOD(jdatatest_sortdata), "sortdata"},
              {QOR_METHOD(jdatatest_sort3), "sort3"},
              {QOR_METHOD(jdatatest_getdrawparams), "getdrawparams"},
              {QOR_METHOD(jdatatest_newpatcherview), "newpatcherview"},
              {QOR_METHOD(jdatatest_freepatcherview), "freepatcherview"}};
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_addcolumn), "addcolumn", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_addrow), "addrow", 0);
  class_addmethod(c, QOR_METHOD(jdatatest_deletecolumn), "deletecolumn", A_SYM, 0);
  // The listed types have to agree with column_setter's parameters after the box: a symbol for the
  // column, then an integer.
  class_addmethod(c, QOR_METHOD(column_setter<jcolumn_setvisible>), "setcolumnvisible", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(column_setter<jcolumn_setdraggable>), "setcolumndraggable", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(column_setter<jcolumn_setsortable>), "setcolumnsortable", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(column_setter<jcolumn_sethideable>), "setcolumnhideable", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(column_setter<jcolumn_setwidth>), "setcolumnwidth", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_nothing2), "setcolumnresizable", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_colname), "colname", 0);
  class_addmethod(c, QOR_METHOD(jdatatest_editcell), "editcell", A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_scrollstuff), "scrollstuff", 0);
  class_addmethod(c, QOR_METHOD(jdatatest_setscroll), "setscroll", A_FLOAT, A_FLOAT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_bang), "bang", 0);
  class_addmethod(c, QOR_METHOD(jdatatest_key), "key", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_boxmouseenter), "boxmouseenter", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_boxmousemove), "boxmousemove", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatest_boxmouseleave), "boxmouseleave", A_CANT, 0);
  class_register(gensym("box"), c);
  // Set last, so the guard at the top takes effect only once the class is fully registered.
  s_class = c;
}
