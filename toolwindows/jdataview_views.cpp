// The data view's views: making and dropping them, the requests passed on
// to them, and redraws, which any thread may ask for.
#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/schedule.h"
#include "toolwindows/jdataview_private.h"

namespace {

// Keeps the list of view components that show a data view and carries requests to them.
// jdataview_patchervis makes a view through the factory, brings it up to date and then adds it to
// dv->views; jdataview_patcherinvis and jdataview_forgetview take it out again. Requests go to the
// whole list or to one view, with describe turning a row into the section and index the views work
// with. Row and cell redraws are deferred to redraw_handler, while scroll bar settings and a sort
// requested before a view exists wait in the data view.
t_dataview_factory s_factory = nullptr;

// Reaches one view directly, which a new view needs while it is not yet in dv->views and
// jdataview_notify would miss it.
void notify_view(t_jdataview *dv, DataViewInterface *v, const char *msg, void *data = nullptr) {
  v->handleNotification(dv, gensym(msg), data);
}

// Compares pointers without following them, so it can be asked about a view that has already been
// deleted.
bool holds(t_jdataview *dv, DataViewInterface *v) {
  return dv->views && std::find(dv->views->begin(), dv->views->end(), v) != dv->views->end();
}

// Runs later than the jdataview_patchervis call that queued it, and the view may have been dropped
// in between. The holds test skips a view that has left the list.
void deferred_init(t_jdataview *dv, t_symbol *, t_qor_int argc, t_atom *argv) {
  DataViewInterface *v = argc > 0 ? (DataViewInterface *)atom_getobj(argv) : nullptr;
  if (v && holds(dv, v)) v->deferredInitHack();
}

// The section comes out of the same lookup as the row index, so the two belong together. The
// position holds only until the rows are next reordered, so callers build the descriptor right
// before notifying.
t_celldesc describe(t_jdataview *dv, t_qor_int column, void *row, t_qor_int value) {
  t_celldesc d;
  d.row = jdataview_row2id(dv, row, &d.section);
  d.column = column;
  d.value = value;
  return d;
}

// The main-thread end of a row or cell redraw: the row and the column are
// resolved here, so other threads never read the maps.
void redraw_handler(t_jdataview *dv, t_symbol *msg, t_qor_int argc, t_atom *argv) {
  if (argc < 2) return;
  void *row = atom_getobj(argv + 1);
  t_qor_int column = -1;
  bool cell = msg == gensym("1cellchanged");
  // For a row redraw the column stays -1 and the first atom is ignored.
  if (cell) column = jdataview_colname2id(dv, atom_getsym(argv));
  t_celldesc d = describe(dv, column, row, 0);
  // A negative row or column means there is no position to redraw, for instance when the row is
  // gone by the time this runs. The views then get the general message, which needs no descriptor.
  if (d.row < 0 || (cell && d.column < 0)) {
    jdataview_notify(dv, gensym("cellschanged"), nullptr);
    return;
  }
  // The descriptor lives on this stack, which works because jdataview_notify tells the views
  // before it returns.
  jdataview_notify(dv, msg, &d);
}

void editcell_handler(t_jdataview *dv, t_symbol *colname, t_qor_int argc, t_atom *argv) {
  if (argc < 1) return;
  t_celldesc d = describe(dv, jdataview_colname2id(dv, colname), atom_getobj(argv), 0);
  jdataview_notify(dv, gensym("editcell"), &d);
}

void apply_scrollbars(t_jdataview *dv, DataViewInterface *v, bool &hadViewport) {
  hadViewport = v->setScrollBarsShown(dv->vscrollshown != 0, dv->hscrollshown != 0);
}

}  // namespace

void jdataview_setviewfactory(t_dataview_factory factory) { s_factory = factory; }

DataViewInterface *jdataview_firstview(t_jdataview *dv) {
  return dv->views && !dv->views->empty() ? dv->views->front() : nullptr;
}

DataViewInterface *jdataview_viewfor(t_jdataview *dv, t_object *patcherview) {
  if (!patcherview) return jdataview_firstview(dv);
  if (dv->views)
    for (DataViewInterface *v : *dv->views)
      if (v->getPatcherView() == patcherview) return v;
  return nullptr;
}

void jdataview_patchervis(t_jdataview *dv, t_object *patcherview, t_object *box) {
  if (!s_factory) return;  // headless: no view component to show
  DataViewInterface *v = s_factory(dv);
  if (!v) return;
  if (dv->usecharheightfont) notify_view(dv, v, "usecharheight");
  v->patchervis(patcherview);
  if (patcherview) object_method(patcherview, gensym("setcontainedcomponent"), box, v->getComponent());
  for (const char *msg : {"rowheightchanged", "fontnamechanged", "fontsizechanged", "canselectchanged", "update",
                          "keyfocuschanged", "borderchanged"})
    notify_view(dv, v, msg);
  // Joining the list after the set-up above means broadcasts reach the view only once it has its
  // patcher view. It must happen before deferred_init runs, which looks the view up in the list.
  dv->views->push_back(v);
  if (dv->scrollbarsset) {
    bool ignored;
    apply_scrollbars(dv, v, ignored);
  }
  // A sort requested while there were no views goes to the first view made afterwards and is then
  // cleared, so later views do not repeat it.
  if (dv->pendingsort) {
    notify_view(dv, v, "sortcolumn", dv->pendingsort);
    dv->pendingsort = nullptr;
  }
  t_atom a;
  atom_setobj(&a, v);
  defer_low(dv, QOR_METHOD(deferred_init), nullptr, 1, &a);
}

void jdataview_patcherinvis(t_jdataview *dv, t_object *patcherview) {
  if (!dv->views) return;
  for (auto it = dv->views->begin(); it != dv->views->end(); ++it)
    if ((*it)->getPatcherView() == patcherview) {
      DataViewInterface *v = *it;
      // The view leaves the list before it is told, so nothing triggered by patcherinvis can reach
      // it through dv->views. The erase invalidates the iterator, hence the saved pointer and the
      // return straight after.
      dv->views->erase(it);
      v->patcherinvis(patcherview);
      return;
    }
}

void jdataview_forgetview(t_jdataview *dv, DataViewInterface *v) {
  if (!dv->views) return;
  auto it = std::find(dv->views->begin(), dv->views->end(), v);
  if (it != dv->views->end()) dv->views->erase(it);
}

// Requests.

void jdataview_selectcell(t_jdataview *dv, t_symbol *colname, void *row) {
  t_celldesc d = describe(dv, jdataview_colname2id(dv, colname), row, 0);
  jdataview_notify(dv, gensym("selectcell"), &d);
  jdataview_selected(dv, colname, row);
}

void jdataview_selectcellinview(t_jdataview *dv, t_object *patcherview, t_symbol *colname, void *row) {
  // The matching view selects by section and index first; jdataview_selectcell then tells all
  // views and reports the selection, even when no view matched.
  if (DataViewInterface *v = jdataview_viewfor(dv, patcherview)) {
    t_jdataview_section *s = nullptr;
    t_qor_int index = jdataview_row2id(dv, row, &s);
    v->selectRowInSection(s, index, false, true);
  }
  jdataview_selectcell(dv, colname, row);
}

void jdataview_selectnoneforview(t_jdataview *dv, t_object *pv) {
  if (DataViewInterface *v = jdataview_viewfor(dv, pv)) v->deselect();
}

void jdataview_selectallforview(t_jdataview *dv, t_object *pv) {
  if (DataViewInterface *v = jdataview_viewfor(dv, pv)) v->selectAll();
}

// A null result means no view or an empty selection; otherwise the caller owns the null-terminated
// array.
void **jdataview_getselectedrowsforview(t_jdataview *dv, t_object *pv) {
  DataViewInterface *v = jdataview_viewfor(dv, pv);
  if (!v) return nullptr;
  std::vector<void *> rows;
  v->getSelection(rows);
  return jdataview_rowarray(rows, true);
}

t_qor_int jdataview_selectedrowcountforview(t_jdataview *dv, t_object *pv) {
  DataViewInterface *v = jdataview_viewfor(dv, pv);
  return v ? v->selectedRowCount() : 0;
}

void jdataview_selectnone(t_jdataview *dv) { jdataview_selectnoneforview(dv, nullptr); }
void jdataview_selectall(t_jdataview *dv) { jdataview_selectallforview(dv, nullptr); }
void **jdataview_getselectedrows(t_jdataview *dv) { return jdataview_getselectedrowsforview(dv, nullptr); }
t_qor_int jdataview_selectedrowcount(t_jdataview *dv) { return jdataview_selectedrowcountforview(dv, nullptr); }

void jdataview_scrolltosection(t_jdataview *dv, t_jdataview_section *s) {
  // Loops over a copy, so a change to dv->views during the calls does not invalidate the
  // iteration.
  const std::vector<DataViewInterface *> views = *dv->views;
  for (DataViewInterface *v : views) v->scrollToSectionHeader(s);
}

void jdataview_scrolltotop(t_jdataview *dv) { jdataview_scrolltosection(dv, jdataview_getnthsection(dv, 0)); }

void jdataview_forcecellvisible(t_jdataview *dv, t_symbol *colname, void *row) {
  t_jdataview_section *s = nullptr;
  t_qor_int index = jdataview_row2id(dv, row, &s);
  t_qor_int id = jdataview_colname2id(dv, colname);
  const std::vector<DataViewInterface *> views = *dv->views;
  for (DataViewInterface *v : views) {
    v->scrollToEnsureSectionRowIsOnscreen(s, index);
    v->scrollToEnsureColumnIsOnscreen(id);
  }
}

void jdataview_showrow(t_jdataview *dv, void *row) { jdataview_notify(dv, gensym("showrow"), row); }

void jdataview_editcell(t_jdataview *dv, t_symbol *colname, void *row) {
  t_atom a;
  atom_setobj(&a, row);
  // Only the column name and the row pointer are queued. editcell_handler looks up their positions
  // when it runs, so a sort in the meantime does not send the editor to another row.
  schedule_defer(dv, QOR_METHOD(editcell_handler), 300, colname, 1, &a);
}

void jdataview_sortcolumn(t_jdataview *dv, t_symbol *colname, t_qor_int forward) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, colname);
  if (!c) return;
  jcolumn_setsortdirection(c, forward);
  // The direction is already stored in the column, so remembering the column is enough. A second
  // request before a view exists replaces the first: asking for A, then B, leaves only B pending.
  if (dv->views->empty())
    dv->pendingsort = c;
  else
    jdataview_notify(dv, gensym("sortcolumn"), c);
}

void jdataview_resort(t_jdataview *dv) { jdataview_notify(dv, gensym("resort"), nullptr); }

t_qor_int jdataview_getsortcolumn(t_jdataview *dv) {
  DataViewInterface *v = jdataview_firstview(dv);
  return v ? v->getSortColumn() : 0;
}

t_qor_err jdataview_setscrollvisible(t_jdataview *dv, t_qor_int vertical, t_qor_int horizontal) {
  dv->hscrollshown = horizontal ? 1 : 0;
  dv->vscrollshown = vertical ? 1 : 0;
  dv->scrollbarsset = 1;
  // Starts true so that a call with no views returns 0; jdataview_patchervis applies the settings
  // saved above once a view is made.
  bool hadViewport = true;
  for (DataViewInterface *v : *dv->views) apply_scrollbars(dv, v, hadViewport);
  return hadViewport ? 0 : -1;
}

void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size) {
  for (DataViewInterface *v : *dv->views) v->setScrollRange(true, start, size);
}

void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size) {
  for (DataViewInterface *v : *dv->views) v->setScrollRange(false, start, size);
}

t_qor_err jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size) {
  DataViewInterface *v = jdataview_firstview(dv);
  // Only the first view is asked; -1 covers both having no view and a view that cannot give the
  // values.
  return v && v->getScrollValues(true, min, max, start, size) ? 0 : -1;
}

t_qor_err jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size) {
  DataViewInterface *v = jdataview_firstview(dv);
  return v && v->getScrollValues(false, min, max, start, size) ? 0 : -1;
}

void jdataview_cellcut(t_jdataview *dv) {
  if (DataViewInterface *v = jdataview_firstview(dv)) v->cellCut();
}
void jdataview_cellcopy(t_jdataview *dv) {
  if (DataViewInterface *v = jdataview_firstview(dv)) v->cellCopy();
}
void jdataview_cellpaste(t_jdataview *dv) {
  if (DataViewInterface *v = jdataview_firstview(dv)) v->cellPaste();
}
void jdataview_cellclear(t_jdataview *dv) {
  if (DataViewInterface *v = jdataview_firstview(dv)) v->cellClear();
}

t_qor_int jdataview_iscelltextselected(t_jdataview *dv, char flag) {
  DataViewInterface *v = jdataview_firstview(dv);
  return v ? v->enableCellTextMenu(flag != 0) : 0;
}

// Redraws.

void jdataview_redrawrow(t_jdataview *dv, void *row) {
  if (!row) {
    qelem_set(dv->redraw);
    return;
  }
  t_atom av[2];
  // Fills the slot that carries the column name in a cell redraw, so redraw_handler finds the row
  // at index 1 for both messages.
  atom_setsym(av, gensym(""));
  atom_setobj(av + 1, row);
  defer(dv, QOR_METHOD(redraw_handler), gensym("rowchanged"), 2, av);
}

void jdataview_redrawcell(t_jdataview *dv, t_symbol *colname, void *row) {
  if (!colname || colname == gensym("") || !row) {
    qelem_set(dv->redraw);
    return;
  }
  t_atom av[2];
  atom_setsym(av, colname);
  atom_setobj(av + 1, row);
  defer(dv, QOR_METHOD(redraw_handler), gensym("1cellchanged"), 2, av);
}

void jdataview_enablerow(t_jdataview *dv, void *row, t_qor_int enabled) {
  // Column -1 stands for the whole row and is separate from the entries of single cells. With
  // {row, -1} and {row, 2} stored, enabling the row removes the first; jdataview_getcellenabled
  // then returns 1 for column 0 but still 0 for column 2.
  if (enabled) dv->disabled->erase({row, -1});
  else dv->disabled->insert({row, -1});
  t_celldesc d = describe(dv, -1, row, enabled);
  jdataview_notify(dv, gensym("rowenabled"), &d);
  jdataview_notify(dv, gensym("rowchanged"), &d);
}

void jdataview_enablecell(t_jdataview *dv, t_symbol *colname, void *row, t_qor_int enabled) {
  t_qor_int id = jdataview_colname2id(dv, colname);
  // An unknown column must stop here: stored under -1, it would disable the entire row.
  if (id < 0) return;
  if (enabled) dv->disabled->erase({row, id});
  else dv->disabled->insert({row, id});
  t_celldesc d = describe(dv, id, row, enabled);
  jdataview_notify(dv, gensym("cellenabled"), &d);
  jdataview_notify(dv, gensym("1cellchanged"), &d);
}

t_qor_int jdataview_getcellenabled(t_jdataview *dv, t_qor_int column, void *row) {
  if (!dv || !row) return 1;
  // Either entry is enough to disable the cell, so enabling a cell has no effect here while its
  // row is disabled.
  return dv->disabled->count({row, -1}) || dv->disabled->count({row, column}) ? 0 : 1;
}
