// A bundle whose box "dvext" keeps a data view of its own rows and, on
// "bang", runs the data view and column calls outside code reaches: columns
// placed and looked up, rows added, found, sorted by text and by value and
// deleted, attributes set and read, column widths saved and restored, the
// box sized to its container. dvext_report gives what it saw as text.
#include <cstdio>
#include <cstring>
#include <string>

#include "QorAPI.h"

#define EXPORT QOR_EXTERN_C __attribute__((visibility("default")))

namespace {

// The view is handed the address of a row, so the pointer is what identifies it in later calls.
struct t_row {
  const char *name;
  float value;
};

struct t_dvext {
  t_object ob;
  t_jdataview *dv;
};

t_class *s_class = nullptr;
std::string s_report;
// Static, so the addresses stay good between bangs. The order here, the order by name (Apple, fig,
// pear) and the order by value (fig, pear, Apple) all differ, so a sort that did nothing would
// show in the report.
t_row s_rows[] = {{"pear", 2}, {"Apple", 3}, {"fig", 1}};

// Ignores the column, so a cell's text is the row's name whichever column asks; a name longer than
// size is cut.
void *dvext_getcelltext(t_dvext *, t_symbol *, t_row *row, char *text, t_qor_int size) {
  snprintf(text, (size_t)size, "%s", row->name);
  return nullptr;
}

void *dvext_getcellvalue(t_dvext *, t_symbol *, t_row *row, t_qor_int *count, t_atom *values) {
  *count = 1;
  atom_setfloat(values, row->value);
  return nullptr;
}

void *dvext_new(t_symbol *, long, t_atom *) {
  t_dvext *x = (t_dvext *)object_alloc(s_class);
  // Null tells dvext_bang to create the view and dvext_free that there is nothing to free.
  if (x) x->dv = nullptr;
  return x;
}

void dvext_free(t_dvext *x) {
  if (x->dv) object_free(x->dv);
}

// fmt must hold one long conversion. A space goes before each word but the first; code that
// appends to s_report directly brings its own.
void add(const char *fmt, long value) {
  char word[64];
  snprintf(word, sizeof word, fmt, value);
  s_report += (s_report.empty() ? "" : " ") + std::string(word);
}

// Walks the positions from 0 and maps each to its row, giving the current order as text such as
// "Apple,fig,pear".
std::string names(t_jdataview *dv, t_jdataview_section *section) {
  std::string out;
  for (t_qor_int i = 0; i < jdataview_getnumrows(dv); i++) {
    t_row *r = (t_row *)jdataview_id2row(dv, section, i);
    out += (i ? "," : "") + std::string(r->name);
  }
  return out;
}

void dvext_bang(t_dvext *x) {
  if (!x->dv) {
    x->dv = jdataview_new();
    // The box is the client because its class holds the getcelltext and getcellvalue methods.
    jdataview_setclient(x->dv, &x->ob);
  }
  t_jdataview *dv = x->dv;
  s_report.clear();
  t_jcolumn *value = jdataview_addcolumn(dv, gensym("value"), nullptr);
  t_jcolumn *name = jdataview_addcolumn(dv, gensym("name"), gensym("value"));
  jdataview_addcolumn_hidden(dv, gensym("note"), nullptr);
  jcolumn_setnumeric(value, 1);
  jcolumn_setwidth(name, 120);
  add("columns=%ld", jdataview_getnumcolumns(dv));
  s_report += std::string(" first=") + jcolumn_getname(jdataview_getnthcolumn(dv, 0))->s_name;
  add("nameindex=%ld", jdataview_colname2index(dv, gensym("name")));
  // Compares pointers: 1 means that the lookup by id gave back the very same column.
  add("found=%ld", jdataview_id2column(dv, jcolumn_getid(name)) == name);
  add("notevisible=%ld", jcolumn_getvisible(jdataview_getnamedcolumn(dv, gensym("note"))));
  // Two rows go in as a batch and the third alone, so both ways of adding are run.
  void *rows[] = {&s_rows[0], &s_rows[1]};
  jdataview_addrows(dv, 2, rows);
  jdataview_addrow(dv, &s_rows[2]);
  add("rows=%ld", jdataview_getnumrows(dv));
  t_jdataview_section *section = nullptr;
  // Also passes the address of section, which names uses below, so this comes before the sorts are
  // listed.
  add("fig=%ld", jdataview_row2id(dv, &s_rows[2], &section));
  jdataview_sort(dv, gensym("name"), 1);
  s_report += " byname=" + names(dv, section);
  jdataview_sort(dv, gensym("value"), 0);
  s_report += " byvalue=" + names(dv, section);
  jdataview_redrawrow(dv, &s_rows[0]);
  jdataview_redrawcell(dv, gensym("name"), &s_rows[0]);
  jdataview_selectcell(dv, gensym("name"), &s_rows[0]);
  add("selected=%ld", jdataview_getselectedrows(dv) != nullptr);
  t_dictionary *widths = nullptr;
  jdataview_savecolumnwidths(dv, &widths);
  // Replaces the saved width of "name", set to 120 above, with 0 before restoring; namevisible
  // then shows what a zero width does to the column.
  dictionary_appendlong(widths, gensym("name"), 0);
  jdataview_restorecolumnwidths(dv, widths);
  object_free(widths);
  add("namevisible=%ld", jcolumn_getvisible(name));
  jdataview_setheight(dv, 24);
  jdataview_setfontname(dv, gensym("Courier"));
  s_report += std::string(" font=") + jdataview_getfontname(dv)->s_name;
  // Takes "Apple" out of the view only; s_rows still holds it for the next bang.
  jdataview_deleterow(dv, &s_rows[1]);
  add("afterdelete=%ld", jdataview_getnumrows(dv));
  double w = 0, h = 0;
  t_object *box = nullptr;
  object_obex_lookup(&x->ob, gensym("#B"), &box);
  // Without a "#B" object box stays null, and the report reads sized=-1 width=0.
  add("sized=%ld", box ? jdataview_containersizechange(box, 300, 200, &w, &h, 1, 0) : -1);
  add("width=%ld", (long)w);
  jdataview_clear(dv);
  add("cleared=%ld", jdataview_getnumrows(dv));
  jdataview_deletecolumn(dv, value);
  add("columnsleft=%ld", jdataview_getnumcolumns(dv));
}

}  // namespace

// Must run before a "dvext" is made, since dvext_new allocates from s_class.
EXPORT void dvext_setup(void) {
  s_class = class_new("dvext", QOR_METHOD(dvext_new), QOR_METHOD(dvext_free), sizeof(t_dvext), nullptr, A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(dvext_bang), "bang", 0);
  class_addmethod(s_class, QOR_METHOD(dvext_getcelltext), "getcelltext", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(dvext_getcellvalue), "getcellvalue", A_CANT, 0);
  class_register(gensym("box"), s_class);
}

// The pointer is into s_report, so the caller must not free it and should copy the text before the
// next bang rewrites it.
EXPORT const char *dvext_report(void) { return s_report.c_str(); }
