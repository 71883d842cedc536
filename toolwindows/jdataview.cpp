// The data view's class, its sections and rows, its columns and its look
// attributes with the notifications they send.
#include "toolwindows/jdataview_private.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "settings/preferences.h"

namespace {

// Holds the model behind a table: rows grouped in sections, an ordered column list with an index
// by name, and the look settings. Rows are bare client pointers that this code never looks into.
// Views attach to the model and hear of changes as named messages through jdataview_notify; shown
// order and selection are not stored here but asked of a view. The first section is made with the
// object and lasts as long as it does, and row calls that name no section work on it.
t_class *s_jdataview_class = nullptr;

void notify_null(t_jdataview *dv, const char *msg) { jdataview_notify(dv, gensym(msg), nullptr); }

// Run by the dv->redraw queue element. Setting a queue element again before it has run adds no
// second run, so a burst of requests costs the views one "cellschanged".
void redraw_task(t_jdataview *dv) { notify_null(dv, "cellschanged"); }

void showhidden(t_jdataview *dv) { notify_null(dv, "showallcolumns"); }

void notifycomponents(t_jdataview *dv, t_symbol *msg, void *data) { jdataview_notify(dv, msg, data); }

// The section is returned unattached, and the caller puts it in dv->sections. Fields not set here
// are zero from the cleared allocation.
t_jdataview_section *section_new(const char *name, void *reference, t_jsurface *icon, char open, char header) {
  t_jdataview_section *s = (t_jdataview_section *)sysmem_newptrclear(sizeof(t_jdataview_section));
  if (!s) return nullptr;
  // A null name becomes the empty symbol, so a section's name can be read without a null test.
  s->name = gensym(name ? name : "");
  s->open = open;
  s->headervisible = header;
  s->rows = indexmap_new();
  s->reference = reference;
  s->icon = icon;
  return s;
}

// Leaves the icon and the reference alone; they were only lent to the section.
void section_free(t_jdataview_section *s) {
  object_free(s->rows);
  sysmem_freeptr(s);
}

// Needs a section list that is not empty. The constructor fills slot 0 and jdataview_clear keeps
// it.
t_jdataview_section *first_section(t_jdataview *dv) { return dv->sections->front(); }

// Null entries are skipped, so {a, null, b} appends two rows. The views are told once per batch,
// not once per row, and are told even when nothing was added.
void add_rows(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows) {
  if (s && rows)
    for (t_qor_int i = 0; i < count; i++)
      if (rows[i]) indexmap_append(s->rows, rows[i]);
  notify_null(dv, "numrowschanged");
}

// A deleted row's enabled states go with it: another row may come at its address.
void forget_enabled(t_jdataview *dv, void *row) {
  auto &d = *dv->disabled;
  // Pairs sort by row first and by number second, so the span from the smallest to the largest
  // number covers exactly this row's entries. With (r,1), (r,4) and (q,1) stored, forgetting r
  // erases the first two and leaves q's.
  d.erase(d.lower_bound({row, std::numeric_limits<t_qor_int>::min()}), d.upper_bound({row, std::numeric_limits<t_qor_int>::max()}));
}

// Enabled states are dropped first, then the rows leave the map in one call, and the views hear a
// single message at the end, when both are up to date.
void delete_rows(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows) {
  if (s && rows && count > 0)
    for (t_qor_int i = 0; i < count; i++) forget_enabled(dv, rows[i]);
  if (s && rows && count > 0) indexmap_delete_multi(s->rows, count, rows);
  notify_null(dv, "numrowschanged");
}

t_jcolumn *add_column(t_jdataview *dv, t_symbol *name, t_symbol *before, bool hidden) {
  t_jcolumn *c = jcolumn_new();
  if (!c) return nullptr;
  jcolumn_setdataview(c, (t_object *)dv);
  jcolumn_setname(c, name);
  jcolumn_setinsertbefore(c, before);
  c->hidden = hidden ? 1 : 0;
  auto &order = *dv->columns;
  // Stays at the end when no column is named or the name is not found, so an unknown name appends.
  // With columns a, b, c and b named, the order becomes a, new, b, c.
  auto at = order.end();
  if (before)
    for (auto it = order.begin(); it != order.end(); ++it)
      if ((*it)->name == before) {
        at = it;
        break;
      }
  order.insert(at, c);
  hashtab_store(dv->columns_byname, name, (t_object *)c);
  // The list and the name table already hold the column here, so a view can look it up by name or
  // by id while it handles the message.
  jdataview_notify(dv, gensym(hidden ? "columnadded_hidden" : "columnadded"), c);
  dv->numcolumns++;
  return c;
}

}  // namespace

// Also sets up the classes of columns and index maps, which a data view creates instances of.
// Calling it again does nothing.
void jdataview_initclass(void) {
  if (s_jdataview_class) return;
  jcolumn_initclass();
  indexmap_initclass();
  s_jdataview_class = class_new("jdataview", QOR_METHOD(jdataview_new), QOR_METHOD(jdataview_free),
                                sizeof(t_jdataview), nullptr, 0);
  class_addmethod(s_jdataview_class, QOR_METHOD(showhidden), "showhidden", 0);
  class_addmethod(s_jdataview_class, QOR_METHOD(notifycomponents), "notifycomponents", A_CANT, 0);
  class_register(gensym("nobox"), s_jdataview_class);
}

t_jdataview *jdataview_new(void) {
  // Lets a caller create a data view without having set up the class first.
  if (!s_jdataview_class) jdataview_initclass();
  t_jdataview *dv = (t_jdataview *)object_alloc(s_jdataview_class);
  if (!dv) return nullptr;
  dv->views = new std::vector<DataViewInterface *>();
  dv->columns_byname = hashtab_new(0);
  hashtab_flags(dv->columns_byname, 1);
  dv->columns = new std::vector<t_jcolumn *>();
  dv->numcolumns = 0;
  dv->rowheight = 18;
  dv->rowcolor1 = {1, 1, 1, 1};
  dv->rowcolor2 = {0.95, 0.95, 0.95, 1};
  dv->selectcolor = {0, 0, 0, 0};
  dv->bordercolor = {0, 0, 0, 0};
  t_symbol *font = preferences_getsym("system_fontname");
  // Without the preference the font is the empty symbol rather than null.
  dv->fontname = font ? font : gensym("");
  dv->fontsize = 14;
  dv->redraw = qelem_new(dv, QOR_METHOD(redraw_task));
  dv->columnheaderheight = 22;
  dv->drawgrid = 1;
  dv->keyfocusable = 1;
  dv->hscrollshown = dv->vscrollshown = 1;
  dv->usesystemfont = 1;
  dv->sections = new std::vector<t_jdataview_section *>();
  // Open and without a header, so a client that never makes a section gets a plain list.
  dv->sections->push_back(section_new("default", nullptr, nullptr, 1, 0));
  dv->disabled = new std::set<std::pair<void *, t_qor_int>>();
  return dv;
}

// The order matters: views are told while columns and sections still exist, and only then is the
// data they may point into freed.
void jdataview_free(t_jdataview *dv) {
  // hashtab_chuck drops the table without freeing the objects in it; the columns are freed once,
  // from the ordered list below.
  hashtab_chuck(dv->columns_byname);
  if (dv->views) {
    if (dv->inchange) notify_null(dv, "wantfree");
    // This walks the live list, not a copy, so dataviewFreed must not add or remove entries in
    // dv->views.
    for (DataViewInterface *v : *dv->views) v->dataviewFreed();
    delete dv->views;
    // From here on jdataview_notify returns at once, so a message sent while the rest is taken
    // down reaches no view.
    dv->views = nullptr;
  }
  for (t_jcolumn *c : *dv->columns) object_free(c);
  delete dv->columns;
  // Once freed, the queue element can no longer call redraw_task with this object.
  qelem_free(dv->redraw);
  jdataview_sections_free(dv);
  jdataview_freenavcache(dv);
  delete dv->disabled;
}

// Meant for the end of the object's life: the list itself goes too, and the row and section calls
// need it.
void jdataview_sections_free(t_jdataview *dv) {
  for (t_jdataview_section *s : *dv->sections) section_free(s);
  delete dv->sections;
  dv->sections = nullptr;
}

void jdataview_notify(t_jdataview *dv, t_symbol *msg, void *data) {
  if (!dv || !dv->views || dv->views->empty()) return;
  // Handlers may attach or detach views, which would invalidate iterators into the live list, so
  // the loop runs over a copy.
  const std::vector<DataViewInterface *> views = *dv->views;
  for (DataViewInterface *v : views) v->handleNotification(dv, msg, data);
}

void jdataview_setclient(t_jdataview *dv, t_object *client) { dv->client = client; }
t_object *jdataview_getclient(t_jdataview *dv) { return dv->client; }

// Sections.

t_jdataview_section *jdataview_newsection(t_jdataview *dv, const char *name, void *reference, t_jsurface *icon,
                                          char open, char headervisible) {
  t_jdataview_section *s = section_new(name, reference, icon, open, headervisible);
  // The views are not told of an empty section; adding rows to it later sends them
  // "numrowschanged".
  if (s) dv->sections->push_back(s);
  return s;
}

t_qor_int jdataview_numsections(t_jdataview *dv) { return (t_qor_int)dv->sections->size(); }

t_jdataview_section *jdataview_getnthsection(t_jdataview *dv, t_qor_int n) {
  return n >= 0 && (size_t)n < dv->sections->size() ? (*dv->sections)[(size_t)n] : nullptr;
}

t_symbol *jdataview_section_getname(t_jdataview *, t_jdataview_section *s) { return s->name; }
t_jsurface *jdataview_section_geticon(t_jdataview *, t_jdataview_section *s) { return s->icon; }
void *jdataview_section_getreference(t_jdataview *, t_jdataview_section *s) { return s->reference; }
char jdataview_section_isopen(t_jdataview *, t_jdataview_section *s) { return s->open; }
char jdataview_section_headervisible(t_jdataview *, t_jdataview_section *s) { return s->headervisible; }
void jdataview_section_setheadervisible(t_jdataview *, t_jdataview_section *s, char v) { s->headervisible = v; }
t_qor_int jdataview_section_getnumrows(t_jdataview *, t_jdataview_section *s) { return indexmap_getsize(s->rows); }

// Opening or closing leaves the section's rows in place but changes how many are shown, hence the
// row message. Setting the present state again sends nothing.
void jdataview_section_setopen(t_jdataview *dv, t_jdataview_section *s, char open) {
  if (!s || s->open == open) return;
  s->open = open;
  notify_null(dv, "numrowschanged");
}

// Rows.

void jdataview_addrow(t_jdataview *dv, void *row) { add_rows(dv, first_section(dv), 1, &row); }
void jdataview_addrows(t_jdataview *dv, t_qor_int count, void **rows) {
  add_rows(dv, first_section(dv), count, rows);
}
void jdataview_addrowtosection(t_jdataview *dv, t_jdataview_section *s, void *row) { add_rows(dv, s, 1, &row); }
void jdataview_addrowstosection(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows) {
  add_rows(dv, s, count, rows);
}
void jdataview_deleterow(t_jdataview *dv, void *row) { delete_rows(dv, first_section(dv), 1, &row); }
void jdataview_deleterows(t_jdataview *dv, t_qor_int count, void **rows) {
  delete_rows(dv, first_section(dv), count, rows);
}
void jdataview_deleterowfromsection(t_jdataview *dv, t_jdataview_section *s, void *row) {
  delete_rows(dv, s, 1, &row);
}
void jdataview_deleterowsfromsection(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows) {
  delete_rows(dv, s, count, rows);
}

void jdataview_deleteselectedrowsforview(t_jdataview *dv, t_object *patcherview) {
  DataViewInterface *v = jdataview_viewfor(dv, patcherview);
  if (!v) return;
  std::vector<void *> rows;
  // The selection is copied out first, because delete_rows notifies the views and they may change
  // their selection in response.
  v->getSelection(rows);
  delete_rows(dv, first_section(dv), (t_qor_int)rows.size(), rows.data());
  // A view that went away while it heard the change has nothing to clear.
  if (std::find(dv->views->begin(), dv->views->end(), v) != dv->views->end()) v->deselect();
}

void jdataview_deleteselectedrows(t_jdataview *dv) { jdataview_deleteselectedrowsforview(dv, nullptr); }

// Brings the model back to one empty section; columns and look settings stay.
void jdataview_clear(t_jdataview *dv) {
  dv->disabled->clear();
  for (t_jdataview_section *s : *dv->sections) indexmap_clear(s->rows);
  // Starts at 1 because the first section must survive for later jdataview_addrow calls. With
  // three sections, 1 and 2 are freed and the resize below drops their dangling pointers.
  for (size_t i = 1; i < dv->sections->size(); i++) section_free((*dv->sections)[i]);
  dv->sections->resize(1);
  notify_null(dv, "numrowschanged");
}

t_qor_int jdataview_getnumrows(t_jdataview *dv) {
  t_qor_int n = 0;
  // Rows of closed sections count too.
  for (t_jdataview_section *s : *dv->sections) n += indexmap_getsize(s->rows);
  return n;
}

void *jdataview_id2row(t_jdataview *, t_jdataview_section *s, t_qor_int index) {
  return s ? indexmap_datafromindex(s->rows, index) : nullptr;
}

// The index counts within the row's own section, so the third row of the second section gives 2,
// with that section in out. Both values are needed to get back to the row through
// jdataview_id2row.
t_qor_int jdataview_row2id(t_jdataview *dv, void *row, t_jdataview_section **out) {
  for (t_jdataview_section *s : *dv->sections) {
    t_qor_int index;
    if (indexmap_indexfromdata(s->rows, row, &index) == 0) {
      if (out) *out = s;
      return index;
    }
  }
  // A row that is not found still yields a usable section, so callers must test the result for -1
  // and not the section for null.
  if (out) *out = first_section(dv);
  return -1;
}

// Copies the rows into a new block ended by a null pointer, which the caller releases with
// sysmem_freeptr. Three rows take four slots. An empty list gives either null or a block holding
// just the end mark, as nullWhenEmpty says; null also means that the allocation failed.
void **jdataview_rowarray(const std::vector<void *> &rows, bool nullWhenEmpty) {
  if (rows.empty() && nullWhenEmpty) return nullptr;
  void **a = (void **)sysmem_newptr(sizeof(void *) * (rows.size() + 1));
  if (!a) return nullptr;
  if (!rows.empty()) memcpy(a, rows.data(), sizeof(void *) * rows.size());
  a[rows.size()] = nullptr;
  return a;
}

// Every section's rows in shown order, section after section.
void **jdataview_getallrows(t_jdataview *dv) {
  DataViewInterface *v = jdataview_firstview(dv);
  // Shown order is known only to a view, so without one there is no answer, which differs from the
  // empty array of a view without rows.
  if (!v) return nullptr;
  std::vector<void *> all, some;
  for (t_jdataview_section *s : *dv->sections) {
    // The same vector serves each section, so getRowsForSection has to replace its contents; if it
    // appended, earlier sections' rows would be repeated.
    v->getRowsForSection(s, some);
    all.insert(all.end(), some.begin(), some.end());
  }
  return jdataview_rowarray(all, false);
}

void **jdataview_section_getallrows(t_jdataview *dv, t_jdataview_section *s, t_qor_int *count) {
  DataViewInterface *v = jdataview_firstview(dv);
  // The count is not written on this path, so callers should set it beforehand or test the result
  // first.
  if (!v || !s) return nullptr;
  std::vector<void *> rows;
  v->getRowsForSection(s, rows);
  if (count) *count = (t_qor_int)rows.size();
  return jdataview_rowarray(rows, false);
}

// Columns.

t_jcolumn *jdataview_addcolumn(t_jdataview *dv, t_symbol *name, t_symbol *before) {
  return add_column(dv, name, before, false);
}

t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, t_symbol *name, t_symbol *before) {
  return add_column(dv, name, before, true);
}

void jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *c) {
  auto &order = *dv->columns;
  auto it = std::find(order.begin(), order.end(), c);
  // A column not in this view's list is left alone, neither announced nor freed.
  if (it == order.end()) return;
  // Sent while the column is still listed and alive, so views can read its id and name to drop
  // their side of it.
  jdataview_notify(dv, gensym("columndeleted"), c);
  order.erase(it);
  dv->numcolumns--;
  hashtab_chuckkey(dv->columns_byname, c->name);
  // These fields hold plain pointers to a column and must be cleared before it is freed. A new
  // field of this kind needs the same treatment here.
  if (dv->searchcolumn == c) dv->searchcolumn = nullptr;
  if (dv->returnkeycolumn == c) dv->returnkeycolumn = nullptr;
  if (dv->pendingsort == c) dv->pendingsort = nullptr;
  object_free(c);
}

void jdataview_colname_delete(t_jdataview *dv, t_symbol *name) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, name);
  if (c)
    jdataview_deletecolumn(dv, c);
  else
    error("jdataview: no column %s to delete", name ? name->s_name : "");
}

t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, t_symbol *name) {
  t_object *c = nullptr;
  // hashtab_lookup returns nonzero when the name is missing.
  if (!name || hashtab_lookup(dv->columns_byname, name, &c)) return nullptr;
  return (t_jcolumn *)c;
}

t_jcolumn *jdataview_id2column(t_jdataview *dv, t_qor_int id) {
  for (t_jcolumn *c : *dv->columns)
    if (c->id == id) return c;
  return nullptr;
}

t_symbol *jdataview_id2colname(t_jdataview *dv, t_qor_int id) {
  t_jcolumn *c = jdataview_id2column(dv, id);
  return c ? c->name : nullptr;
}

t_qor_int jdataview_colname2id(t_jdataview *dv, t_symbol *name) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, name);
  // -1 stands for an unknown name.
  return c ? c->id : -1;
}

t_qor_int jdataview_colname2index(t_jdataview *dv, t_symbol *name) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, name);
  if (!c) return -1;
  auto &order = *dv->columns;
  // This is the position in the model's own order, which can differ from the order that
  // jdataview_getnthcolumn takes from a view.
  return (t_qor_int)(std::find(order.begin(), order.end(), c) - order.begin());
}

t_qor_int jdataview_getnumcolumns(t_jdataview *dv) { return dv->numcolumns; }

// Prefers the order of the first view. If that view shows c, a, b while the model lists a, b, c,
// then 0 gives c; without a view it gives a.
t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, t_qor_int n) {
  if (DataViewInterface *v = jdataview_firstview(dv)) {
    int id = v->getColumnIdOfIndex(n, false);
    // An id of 0 means the view has no column at that index; the model's order then decides, with
    // null when n is out of range.
    if (id)
      if (t_jcolumn *c = jdataview_id2column(dv, id)) return c;
  }
  return n >= 0 && (size_t)n < dv->columns->size() ? (*dv->columns)[(size_t)n] : nullptr;
}

// Reads column names as keys and widths as values, with 0 standing for a hidden column: a = 0 and
// b = 120 hides a, then shows b at 120.
void jdataview_restorecolumnwidths(t_jdataview *dv, t_dictionary *d) {
  if (!d) return;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys(d, &n, &keys) || !keys) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_jcolumn *c = jdataview_getnamedcolumn(dv, keys[i]);
    t_qor_int width = 0;
    // Keys without a column or without an integer value are passed over, so a saved layout may
    // name columns that are gone.
    if (!c || dictionary_getlong(d, keys[i], &width)) continue;
    if (width == 0) {
      jcolumn_setvisible(c, 0);
    } else {
      jcolumn_setvisible(c, 1);
      jcolumn_setwidth(c, width);
    }
  }
  // Only the key array is released; the symbols in it are shared.
  sysmem_freeptr(keys);
}

void jdataview_savecolumnwidths(t_jdataview *dv, t_dictionary **d) {
  if (!d) return;
  *d = dictionary_new();
  // The caller gets a new dictionary to own in either case; without a view it stays empty.
  if (DataViewInterface *v = jdataview_firstview(dv)) v->appendColumnInfo(*d);
}

// Look attributes.

namespace {

// Stores the value before notifying, so a view that reads the setting back in its handler gets the
// new one. The value is cast to the field's own type, and the message goes out even when nothing
// changed.
template <class T, class V>
void set_and_tell(t_jdataview *dv, T &field, V value, const char *msg) {
  field = (T)value;
  if (msg) notify_null(dv, msg);
}

}  // namespace

void jdataview_setheight(t_jdataview *dv, t_qor_int h) { set_and_tell(dv, dv->rowheight, h, "rowheightchanged"); }
t_qor_int jdataview_getheight(t_jdataview *dv) { return (t_qor_int)dv->rowheight; }
// The colour is copied out of the pointer, which must not be null; the same holds for the other
// colour setters.
void jdataview_setrowcolor1(t_jdataview *dv, t_jrgba *c) { set_and_tell(dv, dv->rowcolor1, *c, "rowcolorchanged"); }
void jdataview_setrowcolor2(t_jdataview *dv, t_jrgba *c) { set_and_tell(dv, dv->rowcolor2, *c, "rowcolorchanged"); }
void jdataview_setselectcolor(t_jdataview *dv, t_jrgba *c) {
  set_and_tell(dv, dv->selectcolor, *c, "rowcolorchanged");
}
void jdataview_getrowcolor1(t_jdataview *dv, t_jrgba *c) { *c = dv->rowcolor1; }
void jdataview_getrowcolor2(t_jdataview *dv, t_jrgba *c) { *c = dv->rowcolor2; }
void jdataview_getselectcolor(t_jdataview *dv, t_jrgba *c) { *c = dv->selectcolor; }

void jdataview_setbordercolor(t_jdataview *dv, t_jrgba *c) {
  // Set before the message, because a view that asks for the border colour in its handler is
  // refused while this is 0.
  dv->hasbordercolor = 1;
  set_and_tell(dv, dv->bordercolor, *c, "borderchanged");
}

t_qor_int jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c) {
  // Until a border colour has been set, the result is 0 and the caller's colour is left unwritten,
  // so a caller can fall back on its own.
  if (!dv->hasbordercolor) return 0;
  *c = dv->bordercolor;
  return 1;
}

void jdataview_setborderthickness(t_jdataview *dv, t_qor_int t) {
  set_and_tell(dv, dv->borderthickness, t, "borderchanged");
}
t_qor_int jdataview_getborderthickness(t_jdataview *dv) { return dv->borderthickness; }
void jdataview_setfontname(t_jdataview *dv, t_symbol *s) { set_and_tell(dv, dv->fontname, s, "fontnamechanged"); }
t_symbol *jdataview_getfontname(t_jdataview *dv) { return dv->fontname; }
void jdataview_setfontsize(t_jdataview *dv, double s) { set_and_tell(dv, dv->fontsize, s, "fontsizechanged"); }
double jdataview_getfontsize(t_jdataview *dv) { return dv->fontsize; }
void jdataview_setcanselectmultiple(t_jdataview *dv, t_qor_int on) {
  set_and_tell(dv, dv->canselectmultiple, on, "canselectchanged");
}
t_qor_int jdataview_getcanselectmultiple(t_jdataview *dv) { return dv->canselectmultiple; }
void jdataview_setkeyfocusable(t_jdataview *dv, t_qor_int on) {
  set_and_tell(dv, dv->keyfocusable, on, "keyfocuschanged");
}
t_qor_int jdataview_getkeyfocusable(t_jdataview *dv) { return dv->keyfocusable; }

// Defines a setter and getter pair for settings that send no message: views notice a new value
// only when they next read it.
#define QOR_DV_SILENT(name, field, type)                                      \
  void jdataview_set##name(t_jdataview *dv, type v) { dv->field = v; }        \
  type jdataview_get##name(t_jdataview *dv) { return (type)dv->field; }

QOR_DV_SILENT(columnheaderheight, columnheaderheight, double)
QOR_DV_SILENT(inset, inset, t_qor_int)
QOR_DV_SILENT(columnheadercluemsg, columnheadercluemsg, t_symbol *)
QOR_DV_SILENT(searchcolumn, searchcolumn, t_jcolumn *)
QOR_DV_SILENT(returnkeycolumn, returnkeycolumn, t_jcolumn *)
#undef QOR_DV_SILENT

#define QOR_DV_FLAG(name, field)                                                          \
  void jdataview_set##name(t_jdataview *dv, t_qor_int on) { dv->field = (char)on; }       \
  t_qor_int jdataview_get##name(t_jdataview *dv) { return dv->field; }
#define QOR_DV_BOOL(name, field)                                                          \
  void jdataview_set##name(t_jdataview *dv, t_qor_int on) { dv->field = on ? 1 : 0; }    \
  t_qor_int jdataview_get##name(t_jdataview *dv) { return dv->field; }

QOR_DV_FLAG(autosizeright, autosizeright)
QOR_DV_FLAG(autosizebottom, autosizebottom)
QOR_DV_BOOL(autosizerightcolumn, autosizerightcolumn)
QOR_DV_FLAG(dragenabled, dragenabled)
QOR_DV_FLAG(customselectcolor, customselectcolor)
QOR_DV_FLAG(drawgrid, drawgrid)
QOR_DV_FLAG(usegradient, usegradient)
QOR_DV_BOOL(enabledeletekey, enabledeletekey)
QOR_DV_FLAG(usesystemfont, usesystemfont)
QOR_DV_FLAG(paintcellseparator, paintcellseparator)
QOR_DV_FLAG(overridefocus, overridefocus)
#undef QOR_DV_FLAG
#undef QOR_DV_BOOL

void jdataview_setrowinset(t_jdataview *dv, t_qor_int inset) { dv->rowinsettop = dv->rowinsetbottom = inset; }
void jdataview_getrowinset(t_jdataview *dv, t_qor_int *top, t_qor_int *bottom) {
  // Either pointer may be null when only one inset is wanted.
  if (top) *top = dv->rowinsettop;
  if (bottom) *bottom = dv->rowinsetbottom;
}
// While this is on, jdataview_free sends the views "wantfree" before it tells them that the data
// view is gone.
void jdataview_setinchange(t_jdataview *dv, t_qor_int on) { dv->inchange = (char)on; }
void jdataview_setusecharheightfont(t_jdataview *dv, t_qor_int on) { dv->usecharheightfont = (char)on; }
