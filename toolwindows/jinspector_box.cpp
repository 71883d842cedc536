// The inspector box: a data view of the attributes of the objects it
// inspects, one row per attribute, grouped in sections by category.
#include <ctype.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "toolwindows/answers.h"
#include "toolwindows/colour_attr.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/cached_symbol.h"
#include "toolwindows/inspectorwindow.h"
#include "toolwindows/jinspector.h"

namespace {

// Registers the inspector box class and runs each box from construction to release. The
// constructor reads its dictionary into the fields, then builds the data view and the attribute
// rows from them, so that order matters. The rows sit in a table keyed by attribute name, and
// choosing a tab or category filters that table and refills the view in sections. Edits in a cell
// come back as named messages and are passed to the inspected objects, whose own notices then
// redraw, add or remove single rows. The data view finds its callbacks by the names registered at
// the end, so those strings must match the ones given to the columns.
t_class *s_class = nullptr;

// View 4 has no fixed name and falls to the empty symbol. The names are translated and interned,
// which lets jinspector_selectcategory compare them by pointer.
t_symbol *tab_name(t_qor_int view) {
  switch (view) {
    case 0: return gensym_tr("Basic");
    case 1: return gensym_tr("Common");
    case 2: return gensym_tr("Recent");
    case 3: return jinspector_alltabname();
    default: return QOR_CACHED_SYM("");
  }
}

// Case-sensitive; search_matches does the case folding itself.
bool contains(const char *hay, const char *needle) { return strstr(hay, needle) != nullptr; }

// Works on a copy, byte by byte. The cast to unsigned char is needed because toupper is undefined
// for negative values, which bytes above 127 become where char is signed.
std::string upper(const char *s) {
  std::string u(s);
  for (char &c : u) c = (char)toupper((unsigned char)c);
  return u;
}

// An empty or null search lets the row through. Otherwise the attribute's name and its label are
// tried, first as typed and then with both sides in upper case: "font" finds "fontsize" at once,
// "FONT" finds it only in the second pass. The label is the one given by the first object of the
// row's list.
bool search_matches(t_jinspector *x, t_attreditor *row) {
  if (!x->searchtext || x->searchtext == QOR_CACHED_SYM("")) return true;
  const char *text = x->searchtext->s_name;
  const char *label = object_attr_getlabel(objectlist_getfirst(row->list), row->name)->s_name;
  if (contains(row->name->s_name, text) || contains(label, text)) return true;
  std::string t = upper(text);
  return upper(row->name->s_name).find(t) != std::string::npos || upper(label).find(t) != std::string::npos;
}

// Decides whether a row belongs to a view, leaving the search text to search_matches. Views 3 and
// 4 drop attributes reported as purgeable, while Basic and Recent rely on their own test alone. An
// unknown view number accepts nothing.
bool accepts(t_jinspector *x, t_qor_int view, t_attreditor *row) {
  t_object *first = objectlist_getfirst(row->list);
  switch (view) {
    case 0: return row->basic;
    // The controller decides what the common tab holds: it is asked to store a function pointer in
    // filter, which is then called for the row. Without a controller, or if filter stays null, the
    // tab is empty.
    case 1: {
      method filter = nullptr;
      if (x->controller) object_method(x->controller, QOR_CACHED_SYM("getcommontabfiltermethod"), &filter);
      return filter && ((t_qor_int(*)(t_object *, t_attreditor *))(void *)filter)(x->controller, row);
    }
    case 2: return jinspector_recent_accepts(row);
    case 3: return !object_attr_params_purgeable(first, row->name);
    case 4: {
      if (object_attr_params_purgeable(first, row->name)) return false;
      // Color is matched by the kind of value editor and not by category, so an rgba attribute
      // filed under another category still appears here.
      if (x->category == gensym_tr("Color"))
        return object_attr_geteditortype(first, row->name) == QOR_CACHED_SYM("rgba");
      if (x->category == jinspector_alltabname()) return true;
      // The chosen name may be an attribute category or the class name of the row's objects;
      // either match is enough.
      return attreditor_category(row) == x->category || objectlist_classname(row->list) == x->category;
    }
    default: return false;
  }
}

// Copies the table's rows into a vector, so a caller can loop over them without depending on the
// table's own order. They are sorted by attribute name with strcmp, that is by byte value, which
// puts "Zoom" before "align". The key array is allocated by the lookup and has to be freed here.
std::vector<t_attreditor *> rows_of(t_jinspector *x) {
  std::vector<t_attreditor *> rows;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(x->rows, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *r = nullptr;
    hashtab_lookup(x->rows, keys[i], &r);
    if (r) rows.push_back((t_attreditor *)r);
  }
  if (keys) sysmem_freeptr(keys);
  std::sort(rows.begin(), rows.end(),
            [](t_attreditor *a, t_attreditor *b) { return strcmp(a->name->s_name, b->name->s_name) < 0; });
  return rows;
}

// Null when there is no category table, no name or no entry; jinspector_selectview then places the
// row outside any section. The table stores t_object pointers, hence the cast of a plain record.
t_jinspector_category *category_of(t_jinspector *x, t_symbol *name) {
  t_object *c = nullptr;
  if (!x->categories || !name) return nullptr;
  hashtab_lookup(x->categories, name, &c);
  return (t_jinspector_category *)c;
}

// Adds the column hidden; show_columns makes it visible once the rows exist. The label is
// translated but the name is not, since later lookups use the name. Widths are kept as doubles and
// lose their fraction here.
t_jcolumn *add_column(t_jinspector *x, const char *name, const char *label, double width, double minw, double maxw) {
  t_jcolumn *c = jdataview_addcolumn_hidden(x->dv, gensym(name), nullptr);
  jcolumn_setlabel(c, gensym_tr(label));
  jcolumn_setwidth(c, (t_qor_int)width);
  jcolumn_setminwidth(c, (t_qor_int)minw);
  jcolumn_setmaxwidth(c, (t_qor_int)maxw);
  return c;
}

// Shared by the attribute name and the setting columns, so both behave alike when renamed,
// coloured or sorted. Each symbol must be a method name registered in jinspector_boxclass_init.
// Only a set-value message is given: a rename has no begin or end step, unlike an edit in the
// value column.
void name_column_messages(t_jcolumn *c) {
  jcolumn_setrowcomponentmsg(c, QOR_CACHED_SYM("name_rowcomponent"));
  jcolumn_setvaluemsg(c, QOR_CACHED_SYM("name_setvalue"), nullptr, nullptr);
  jcolumn_setcellcluemsg(c, QOR_CACHED_SYM("cell_clue"));
  jcolumn_setcelltextcolormsg(c, QOR_CACHED_SYM("name_textcolor"));
  jcolumn_setcelltextstylemsg(c, QOR_CACHED_SYM("name_textstyle"));
  jcolumn_setindentspacing(c, 10.0);
  jcolumn_setcustomsort(c, QOR_CACHED_SYM("name_sort"));
}

// Must run after the dictionary has been processed, because the row height, colours, inset and
// column widths are read from the fields once, at this point. Callbacks go to the inspector
// itself, as the view's client.
void make_dataview(t_jinspector *x) {
  x->dv = jdataview_new();
  jdataview_setclient(x->dv, (t_object *)x);
  jdataview_setautosizeright(x->dv, 1);
  jdataview_setheight(x->dv, (t_qor_int)x->rowheight);
  jdataview_setfontname(x->dv, jbox_get_fontname((t_object *)x));
  jdataview_setfontsize(x->dv, jbox_get_fontsize((t_object *)x));
  jdataview_setrowcolor1(x->dv, &x->brgba);
  jdataview_setrowcolor2(x->dv, &x->frgba);
  jdataview_setselectcolor(x->dv, &x->frgba2);
  jdataview_setdragenabled(x->dv, 1);
  jdataview_setcolumnheadercluemsg(x->dv, QOR_CACHED_SYM("columnheaderclue"));
  // A top inset given in the dictionary reached inspector_settopinset before there was a view, so
  // it is handed over here.
  jdataview_setrowinset(x->dv, x->top_inset);
  jdataview_setpaintcellseparator(x->dv, 1);
  t_jcolumn *attrname =
      add_column(x, "attrname", "Attribute", x->attrname_width, x->attrname_minwidth, x->attrname_maxwidth);
  jcolumn_sethideable(attrname, 1);
  name_column_messages(attrname);
  t_jcolumn *name = add_column(x, "name", "Setting", x->name_width, x->name_minwidth, x->name_maxwidth);
  name_column_messages(name);
  jdataview_setsearchcolumn(x->dv, name);
  t_jcolumn *value = add_column(x, "value", "Value", x->value_width, x->value_minwidth, x->value_maxwidth);
  jcolumn_setrowcomponentmsg(value, QOR_CACHED_SYM("value_rowcomponent"));
  // The begin and end messages bracket an edit, so that jinspector_value_endchange can close the
  // patcher's transaction after the values have been set.
  jcolumn_setvaluemsg(value, QOR_CACHED_SYM("value_setvalue"), QOR_CACHED_SYM("value_beginchange"),
                      QOR_CACHED_SYM("value_endchange"));
  jcolumn_setcellcluemsg(value, QOR_CACHED_SYM("cell_clue"));
  jdataview_setreturnkeycolumn(x->dv, value);
  jdataview_setautosizerightcolumn(x->dv, 1);
}

// Applies the stored visibility and widths to the columns that add_column left hidden. The
// attribute name column follows attrvisible, the other two are shown regardless.
void show_columns(t_jinspector *x) {
  t_jcolumn *attrname = jdataview_getnamedcolumn(x->dv, QOR_CACHED_SYM("attrname"));
  jcolumn_setvisible(attrname, x->attrvisible);
  if (x->attrvisible) jcolumn_setwidth(attrname, (t_qor_int)x->attrname_width);
  jcolumn_setvisible(jdataview_getnamedcolumn(x->dv, QOR_CACHED_SYM("name")), 1);
  jcolumn_setwidth(jdataview_getnamedcolumn(x->dv, QOR_CACHED_SYM("name")), (t_qor_int)x->name_width);
  jcolumn_setvisible(jdataview_getnamedcolumn(x->dv, QOR_CACHED_SYM("value")), 1);
  jcolumn_setwidth(jdataview_getnamedcolumn(x->dv, QOR_CACHED_SYM("value")), (t_qor_int)x->value_width);
}

// Rows taken out stay alive with the inspector: a data view or a drag may
// still point at them.
void retire(t_jinspector *x, t_attreditor *row) {
  // Callers pass on the result of a table lookup, which is null when the attribute has no row.
  if (!row) return;
  if (x->dv) jdataview_deleterow(x->dv, row);
  // With the key gone a later lookup misses, so the same attribute can get a new row if it comes
  // back.
  hashtab_chuckkey(x->rows, row->name);
  row->shown = 0;
}

// Setter of the "inspectees" attribute, reached through attr_dictionary_process while the box is
// being made. Atoms that are not objects, or hold null, are skipped; with none left the list is
// empty but still exists. The rows are made from it afterwards, by jinspector_buildrows.
t_qor_err inspector_setinspectees(t_jinspector *x, void *, t_qor_int ac, t_atom *av) {
  if (x->inspectees) object_free(x->inspectees);
  std::vector<t_object *> objs;
  for (t_qor_int i = 0; i < ac; i++)
    if (atom_gettype(av + i) == A_OBJ && atom_getobj(av + i)) objs.push_back((t_object *)atom_getobj(av + i));
  x->inspectees = objectlist_new((t_qor_int)objs.size(), objs.data());
  return 0;
}

// The view is tested because the dictionary can set this attribute before make_dataview has run.
// Called without atoms, it passes the stored inset on again.
t_qor_err inspector_settopinset(t_jinspector *x, void *, t_qor_int ac, t_atom *av) {
  if (ac && av) x->top_inset = atom_getlong(av);
  if (x->dv) jdataview_setrowinset(x->dv, x->top_inset);
  return 0;
}

// Only stores the value; unlike the top inset, nothing is passed to the data view.
t_qor_err inspector_setbottominset(t_jinspector *x, void *, t_qor_int ac, t_atom *av) {
  if (ac && av) x->bottom_inset = atom_getlong(av);
  return 0;
}

// Has to come before the dictionary is processed, so that values given there replace these. A new
// field that needs a nonzero start value belongs here.
void set_defaults(t_jinspector *x) {
  x->brgba = {1, 1, 1, 1};
  x->frgba = {0.95, 0.95, 0.95, 1};
  x->frgba2 = {0.65, 0.67, 0.75, 1};
  x->name_minwidth = 100, x->name_maxwidth = 550, x->name_width = 160;
  x->attrname_minwidth = 60, x->attrname_maxwidth = 450, x->attrname_width = 120;
  x->value_minwidth = 100, x->value_maxwidth = 450, x->value_width = 180;
  x->rowheight = 18;
  x->clueclass = QOR_CACHED_SYM("inspector");
  x->nextuntitled = 1;
  x->searchtext = QOR_CACHED_SYM("");
  x->category = QOR_CACHED_SYM("");
}

// Needs a dictionary with an "inspectees" entry and answers null without one. The steps depend on
// each other: defaults, box, row containers, dictionary, customisation by the inspected object,
// data view, rows, columns, first sort.
void *inspector_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d || !dictionary_hasentry(d, QOR_CACHED_SYM("inspectees"))) return nullptr;
  auto *x = (t_jinspector *)object_alloc(s_class);
  if (!x) return nullptr;
  set_defaults(x);
  if (jbox_new(&x->box, 327, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = (t_object *)x;
  x->rows = hashtab_new(0);
  hashtab_flags(x->rows, QOR_HOLD_REF);
  // Must exist before jinspector_buildrows, since jinspector_retain does nothing without it and a
  // row would then have no owner.
  x->retired = linklist_new();
  attr_dictionary_process(x, d);
  // The first inspected object may adjust the inspector here, after the dictionary and before the
  // view is built, so that changes to widths, colours or row height still take effect.
  if (t_object *first = objectlist_getfirst(x->inspectees))
    if (object_answers(first, QOR_CACHED_SYM("inspector_customize")))
      object_method(first, QOR_CACHED_SYM("inspector_customize"), x);
  make_dataview(x);
  jinspector_buildrows(x);
  show_columns(x);
  jdataview_sortcolumn(x->dv, QOR_CACHED_SYM("name"), 1);
  jbox_ready(&x->box);
  // The box attaches to itself to hear of changes to its own attributes; inspector_notify
  // recognises them by sender and passes a new font to the data view.
  object_attach_byptr(x, x);
  return x;
}

// Takes things down in reverse dependence: notices from itself first, then the box, then the data
// view, and the rows last, because the view points at them. The inspected objects are only
// detached from, not freed; the lists that name them are.
void inspector_free(t_jinspector *x) {
  object_detach_byptr(x, x);
  jbox_free(&x->box);
  if (x->dv) object_free(x->dv);
  x->dv = nullptr;
  if (x->inspectees) {
    t_atom off;
    atom_setlong(&off, 0);
    // Switches "editactive" off on the inspected objects while the list can still reach them, so
    // none is left marked as being edited once the inspector has gone.
    objectlist_attr_setvalueof(x->inspectees, QOR_CACHED_SYM("editactive"), 1, &off);
    objectlist_detach(x->inspectees, (t_object *)x);
    object_free(x->inspectees);
  }
  if (x->contents) {
    objectlist_detach(x->contents, (t_object *)x);
    object_free(x->contents);
  }
  if (x->rows) object_free(x->rows);
  if (x->categories) object_free(x->categories);
  if (x->retired) object_free(x->retired);  // every row made, now that no data view holds one
}

// The data view is shown and hidden together with the patcher view that holds the box; the two
// calls must stay paired for each view.
void inspector_newpatcherview(t_jinspector *x, t_object *view) { jdataview_patchervis(x->dv, view, (t_object *)x); }
void inspector_freepatcherview(t_jinspector *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

// Serves two kinds of sender: the box itself, and the objects whose attributes are shown. For
// "attr_modified" the data is an attribute object that is asked for its name; for
// "attr_setdisabled" and "attr_setinvisible" it is the name symbol itself.
t_qor_err inspector_notify(t_jinspector *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (sender == x) {
    t_qor_err r = jbox_notify(&x->box, s, msg, sender, data);
    if (msg == QOR_CACHED_SYM("attr_modified") && data && x->dv) {
      auto *name = (t_symbol *)object_method(data, QOR_CACHED_SYM("getname"));
      if (name == QOR_CACHED_SYM("fontname")) jdataview_setfontname(x->dv, jbox_get_fontname((t_object *)x));
      if (name == QOR_CACHED_SYM("fontsize")) jdataview_setfontsize(x->dv, jbox_get_fontsize((t_object *)x));
    }
    return r;
  }
  auto *o = (t_object *)sender;
  if (msg == QOR_CACHED_SYM("attr_modified") && data) {
    auto *name = (t_symbol *)object_method(data, QOR_CACHED_SYM("getname"));
    // Without a name there is no row to look up and nothing to record as recent.
    if (!name || name == QOR_CACHED_SYM("")) return 0;
    t_object *r = nullptr;
    hashtab_lookup(x->rows, name, &r);
    // Only the value cell is redrawn, and only if the current view shows the row; a hidden row
    // reads the new value when it is next shown.
    if (r && ((t_attreditor *)r)->shown) jdataview_redrawcell(x->dv, QOR_CACHED_SYM("value"), r);
    // The font panel shows the inspected objects' new font.
    if (x->dv && (name == QOR_CACHED_SYM("fontsize") || name == QOR_CACHED_SYM("fontname")))
      jdataview_updatefontpanelforclient(x->dv, 0);
    // Which parameter attributes exist changes with it: the controller looks again, later.
    if (x->controller && name == QOR_CACHED_SYM("parameter_enable"))
      defer_low(x->controller, QOR_METHOD(inspectorcontroller_forcecheckselection), nullptr, 0, nullptr);
    // Only an inspector with a controller feeds the Recent tab; one opened without it leaves that
    // list alone.
    if (x->controller) jinspector_recent_record(o, name, object_attr_jboxattr(o, name));
  } else if (msg == QOR_CACHED_SYM("free")) {
    // The view is emptied before the object leaves the lists, so that no cell is left on show that
    // would read from it.
    if (x->dv) jdataview_clear(x->dv);
    object_detach_byptr(x, o);
    if (objectlist_contains(x->inspectees, o)) objectlist_remove(x->inspectees, o);
    if (objectlist_contains(x->contents, o)) objectlist_remove(x->contents, o);
    for (t_attreditor *r : rows_of(x)) r->attr = objectlist_attr_get(r->list, r->name);  // not the freed one's
  } else if (msg == QOR_CACHED_SYM("attr_setdisabled") && data) {
    t_object *r = nullptr;
    hashtab_lookup(x->rows, (t_symbol *)data, &r);
    // The view wants "enabled" and the attribute holds "disabled", so the value is inverted:
    // disabled 1 enables the row with 0.
    if (r && ((t_attreditor *)r)->shown)
      jdataview_enablerow(x->dv, r, object_attr_attr_getlong(o, (t_symbol *)data, QOR_CACHED_SYM("disabled")) ? 0 : 1);
  } else if (msg == QOR_CACHED_SYM("attr_setinvisible") && data) {
    auto *name = (t_symbol *)data;
    t_object *r = nullptr;
    hashtab_lookup(x->rows, name, &r);
    // Compares what should be shown with what the table has. Inspectable without a row makes one,
    // a row no longer inspectable is retired, and the other two cases need nothing.
    bool inspectable = object_attr_inspectable(o, name);
    if (!r && inspectable) {
      bool inspectee = objectlist_contains(x->inspectees, o);
      // If the sender is not an inspectee, it is one of the objects inside the inspected boxes, so
      // the row gets the contents list and is flagged as coming from there.
      t_attreditor *made = attreditor_new(x, inspectee ? x->inspectees : x->contents, name, 1, inspectee ? 0 : 1);
      if (made) jdataview_addrow(x->dv, made);
    } else if (r && !inspectable) {
      retire(x, (t_attreditor *)r);
    }
  }
  return 0;
}

// Does nothing if the name already has a row, which keeps names unique in the table, or if nothing
// is inspected. The new row goes straight into the view without the tab or search test; the next
// jinspector_selectview sorts it into its section.
void inspector_attr_added(t_jinspector *x, t_symbol *name) {
  t_object *r = nullptr;
  hashtab_lookup(x->rows, name, &r);
  if (r || !objectlist_count(x->inspectees)) return;
  if (t_attreditor *made = attreditor_new(x, x->inspectees, name, 1, 0)) jdataview_addrow(x->dv, made);
}

t_qor_err inspector_getselected_msg(t_jinspector *x, t_attreditor **row) { return jinspector_getselected(x, row); }

void inspector_editattr(t_jinspector *x, t_symbol *name) { jinspector_editattr(x, name); }

// Bound to the "copy" message: copying goes to the data view's cell, not to jinspector_copy.
void inspector_cellcopy(t_jinspector *x) {
  if (x->dv) jdataview_cellcopy(x->dv);
}

void inspector_cellpaste(t_jinspector *x) {
  if (x->dv) jdataview_cellpaste(x->dv);
}

}  // namespace

// The text is built anew on each call, but gensym returns the same symbol for the same text, so
// accepts and tab_name can be compared with it by pointer.
t_symbol *jinspector_alltabname(void) {
  std::string all = std::string(str_tr("All")) + " \xE2\x96\xBC";
  return gensym(all.c_str());
}

// Empties the data view and fills it again for one view, in four steps: forget the old sections,
// choose the rows, make a section for each category in use, add the rows. It also sets each row's
// shown flag, which inspector_notify relies on, so filtering must go through here.
void jinspector_selectview(t_jinspector *x, t_qor_int view) {
  if (!x->dv) return;
  jdataview_clear(x->dv);
  if (x->categories) {
    t_qor_int n = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(x->categories, &n, &keys);
    // The sections belonged to the contents just cleared, so their pointers must be dropped before
    // any row is added.
    for (t_qor_int i = 0; i < n; i++)
      if (t_jinspector_category *c = category_of(x, keys[i])) c->marked = 0, c->section = nullptr;
    if (keys) sysmem_freeptr(keys);
  }
  std::vector<t_attreditor *> rows = rows_of(x);
  std::vector<std::pair<t_attreditor *, t_jinspector_category *>> shown;
  std::vector<std::string> marked;
  for (t_attreditor *r : rows) {
    // The tab test and the search test must both pass, so a search narrows the current tab and
    // does not look beyond it.
    r->shown = view <= 4 && accepts(x, view, r) && search_matches(x, r);
    if (!r->shown) continue;
    t_symbol *category = attreditor_category(r);
    t_jinspector_category *c = category_of(x, category);
    shown.push_back({r, c});
    // The mark lets each category in once, however many rows it has: five rows in two categories
    // give two sections.
    if (c && !c->marked) {
      c->marked = 1;
      marked.push_back(category->s_name);
    }
  }
  // The names were gathered in order of attribute name; sorting puts the sections in alphabetical
  // order.
  std::sort(marked.begin(), marked.end());
  for (const std::string &name : marked) {
    std::string shownname = name;
    // A category named after an icon file is shown without its ending, with the icon beside it:
    // "knob.svg" has 8 characters, and the first 4, "knob", become the title. The full name
    // remains the key for the category and the cached icon.
    if (name.find(".svg") != std::string::npos && name.size() >= 4) shownname = name.substr(0, name.size() - 4);
    t_symbol *key = gensym(name.c_str());
    auto *icon = shownname.size() < name.size() ? (t_jsurface *)jinspector_svgicon_getcached(key) : nullptr;
    category_of(x, key)->section = jdataview_newsection(x->dv, shownname.c_str(), nullptr, icon, 1, 1);
  }
  // A row whose category has no record is added directly to the view, outside the sections.
  for (auto &[r, c] : shown) {
    if (c && c->section)
      jdataview_addrowtosection(x->dv, c->section, r);
    else
      jdataview_addrow(x->dv, r);
  }
  jdataview_resort(x->dv);
  jdataview_scrolltotop(x->dv);
  // Remembers the chosen tab for the inspected objects. View 4 is left out because
  // jinspector_selectcategory saves the category's name itself. The controller may put its own
  // name for the common tab in place of "Common".
  if (view != 4) {
    t_symbol *tab = tab_name(view);
    if (view == 1 && x->controller) object_method(x->controller, QOR_CACHED_SYM("getcommontabname"), &tab);
    objectlist_savetabpreference(x->inspectees, tab ? tab : QOR_CACHED_SYM(""));
  }
}

// The names of the four fixed tabs lead to views 0 to 3, and that call saves the preference. For
// another name the category must be stored before view 4 is selected, because accepts reads it
// from the inspector.
void jinspector_selectcategory(t_jinspector *x, t_symbol *category) {
  for (t_qor_int v = 0; v < 4; v++)
    if (category == tab_name(v)) return jinspector_selectview(x, v);
  x->category = category;
  jinspector_selectview(x, 4);
  objectlist_savetabpreference(x->inspectees, category);
}

// With boxtarget the change goes through the controller of the patcher that holds the first
// inspectee, or with a null controller if there is no patcher. Otherwise the values are set
// directly on the row's objects and the owner, if there is one, is told which attribute changed.
void jinspector_value_setvalue(t_jinspector *x, t_symbol *, t_attreditor *row, t_qor_int count, t_atom *atoms) {
  if (!row) return;
  t_object *first = objectlist_getfirst(x->inspectees);
  if (x->boxtarget) {
    t_object *patcher = first ? jbox_get_patcher(first) : nullptr;
    objectlist_setattr(row->list, row->name, patcher ? jpatcher_get_controller(patcher) : nullptr, count, atoms);
  } else {
    objectlist_attr_setvalueof(row->list, row->name, count, atoms);
    if (x->owner) object_notify(x->owner, QOR_CACHED_SYM("inspectorchange"), row->name);
  }
}

// Closes what the start of an edit opened. The editing flag makes an end without a start, or a
// second end, harmless to transactions opened elsewhere.
void jinspector_value_endchange(t_jinspector *x, t_symbol *, t_attreditor *) {
  if (!x->editing) return;
  t_object *first = objectlist_getfirst(x->inspectees);
  if (x->boxtarget) {
    t_object *patcher = first ? jbox_get_patcher(first) : nullptr;
    auto *c = patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
    // The count has to be read before the transaction ends, since it describes the one still open.
    // It decides below whether the objects need a redraw: an edit that recorded no command skips
    // it.
    t_qor_int commands = c ? jpatchercontroller_toptransactioncount(c) : 0;
    if (c) jpatchercontroller_endtransaction(c);
    t_atom off;
    atom_setlong(&off, 0);
    objectlist_attr_setvalueof(x->inspectees, QOR_CACHED_SYM("editactive"), 1, &off);
    // When a patcher itself is inspected, its own controller holds the transaction, so the first
    // inspectee is asked directly and not for its parent patcher.
    if (commands) objectlist_redraw(x->inspectees);
  } else if (first && object_classname(first) == QOR_CACHED_SYM("jpatcher")) {
    if (auto *c = (t_jpatchercontroller *)jpatcher_get_controller(first)) jpatchercontroller_endtransaction(c);
  }
  x->editing = 0;
}

// Opens the value cell of the named attribute for editing; without a row of that name nothing
// happens.
void jinspector_editattr(t_jinspector *x, t_symbol *name) {
  t_object *r = nullptr;
  hashtab_lookup(x->rows, name, &r);
  if (r && x->dv) jdataview_editcell(x->dv, QOR_CACHED_SYM("value"), r);
}

// Counterpart of inspector_attr_added. An unknown name is fine, because retire accepts null.
void jinspector_attr_deleted(t_jinspector *x, t_symbol *name) {
  t_object *r = nullptr;
  hashtab_lookup(x->rows, name, &r);
  retire(x, (t_attreditor *)r);
}

// Puts the row in the list that inspector_free releases last, which is what keeps a row valid
// after retire has taken it out of the table and the view.
void jinspector_retain(t_jinspector *x, t_attreditor *row) {
  if (x && x->retired && row) linklist_append(x->retired, row);
}

// Null until jinspector_boxclass_init has run.
struct mclass *jinspector_class(void) {
  return s_class;
}

// Safe to call repeatedly: once s_class is set, it returns at once. Every callback the data view
// or a column names must have an entry here.
void jinspector_boxclass_init(void) {
  if (s_class) return;
  t_class *c = class_new("inspector", QOR_METHOD(inspector_new), QOR_METHOD(inspector_free), sizeof(t_jinspector),
                         nullptr, A_GIMME, 0);
  // inspector_new takes its settings from a dictionary argument, which this flag announces.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0x142000);
  // These attributes have neither getter nor setter, so writing one changes only the field. One
  // that must act on the data view at once needs a setter, as "top_inset" has.
  auto addchar = [c](const char *name, size_t offset) {
    class_addattr(c, attr_offset_new(name, QOR_CACHED_SYM("char"), 0, nullptr, nullptr, (t_qor_int)offset));
  };
  auto addfloat = [c](const char *name, size_t offset) {
    class_addattr(c, attr_offset_new(name, QOR_CACHED_SYM("float64"), 0, nullptr, nullptr, (t_qor_int)offset));
  };
  class_addattr(c,
                attr_offset_new("dv", QOR_CACHED_SYM("object"), 0x202, nullptr, nullptr, offsetof(t_jinspector, dv)));
  addchar("autosize", offsetof(t_jinspector, autosize));
  addchar("boxtarget", offsetof(t_jinspector, boxtarget));
  addchar("attrvisible", offsetof(t_jinspector, attrvisible));
  // Has no field offset, since the list of atoms must be turned into an object list by its setter.
  class_addattr(
      c, attribute_new("inspectees", QOR_CACHED_SYM("atom"), 0x200, nullptr, QOR_METHOD(inspector_setinspectees)));
  class_addcolourattr(c, "brgba", offsetof(t_jinspector, brgba));
  class_addcolourattr(c, "frgba", offsetof(t_jinspector, frgba));
  class_addcolourattr(c, "frgba2", offsetof(t_jinspector, frgba2));
  addfloat("name_minwidth", offsetof(t_jinspector, name_minwidth));
  addfloat("name_maxwidth", offsetof(t_jinspector, name_maxwidth));
  addfloat("name_width", offsetof(t_jinspector, name_width));
  addfloat("attrname_minwidth", offsetof(t_jinspector, attrname_minwidth));
  addfloat("attrname_maxwidth", offsetof(t_jinspector, attrname_maxwidth));
  addfloat("attrname_width", offsetof(t_jinspector, attrname_width));
  addfloat("value_minwidth", offsetof(t_jinspector, value_minwidth));
  addfloat("value_maxwidth", offsetof(t_jinspector, value_maxwidth));
  addfloat("value_width", offsetof(t_jinspector, value_width));
  addfloat("rowheight", offsetof(t_jinspector, rowheight));
  class_addattr(c, attr_offset_new("clueclass", QOR_CACHED_SYM("symbol"), 0, nullptr, nullptr,
                                   offsetof(t_jinspector, clueclass)));
  addchar("cluelookupattr", offsetof(t_jinspector, cluelookupattr));
  addchar("showsaveable", offsetof(t_jinspector, showsaveable));
  addchar("objtype", offsetof(t_jinspector, objtype));
  class_addattr(c, attr_offset_new("top_inset", QOR_CACHED_SYM("long"), 0, nullptr, QOR_METHOD(inspector_settopinset),
                                   offsetof(t_jinspector, top_inset)));
  class_addattr(c, attr_offset_new("bottom_inset", QOR_CACHED_SYM("long"), 0, nullptr,
                                   QOR_METHOD(inspector_setbottominset), offsetof(t_jinspector, bottom_inset)));
  addchar("savelasttab", offsetof(t_jinspector, savelasttab));
  class_addattr(c, attr_offset_new("controller", QOR_CACHED_SYM("object"), 0, nullptr, nullptr,
                                   offsetof(t_jinspector, controller)));
  addchar("modal", offsetof(t_jinspector, modal));

  struct Entry {
    method m;
    const char *name;
  } entries[] = {
      {QOR_METHOD(inspector_notify), "notify"},
      {QOR_METHOD(inspector_newpatcherview), "newpatcherview"},
      {QOR_METHOD(inspector_freepatcherview), "freepatcherview"},
      {QOR_METHOD(jinspector_selectview), "selectview"},
      {QOR_METHOD(jinspector_selectcategory), "selectcategory"},
      {QOR_METHOD(jinspector_getcelltextlength), "getcelltextlength"},
      {QOR_METHOD(jinspector_getcelltext), "getcelltext"},
      {QOR_METHOD(jinspector_getcellunits), "getcellunits"},
      {QOR_METHOD(jinspector_setcellunits), "setcellunits"},
      {QOR_METHOD(jinspector_getcellunitsyms), "getcellunitsyms"},
      {QOR_METHOD(jinspector_getcellvalue), "getcellvalue"},
      {QOR_METHOD(jinspector_getcellmenu), "getcellmenu"},
      {QOR_METHOD(jinspector_getrowobject), "getrowobject"},
      {QOR_METHOD(jinspector_selected), "selected"},
      {QOR_METHOD(jinspector_getcelldescription), "getcelldescription"},
      {QOR_METHOD(jinspector_getcellcolor), "getcellcolor"},
      {QOR_METHOD(jinspector_getcellfilterval), "getcellfilterval"},
      {QOR_METHOD(jinspector_getcellindentlevel), "getcellindentlevel"},
      {QOR_METHOD(jinspector_name_rowcomponent), "name_rowcomponent"},
      {QOR_METHOD(jinspector_name_textcolor), "name_textcolor"},
      {QOR_METHOD(jinspector_name_textstyle), "name_textstyle"},
      {QOR_METHOD(jinspector_value_setvalue), "value_setvalue"},
      {QOR_METHOD(jinspector_value_rowcomponent), "value_rowcomponent"},
      {QOR_METHOD(jinspector_name_setvalue), "name_setvalue"},
      {QOR_METHOD(jinspector_getcellfiletypes), "getcellfiletypes"},
      {QOR_METHOD(jinspector_value_beginchange), "value_beginchange"},
      {QOR_METHOD(jinspector_value_endchange), "value_endchange"},
      {QOR_METHOD(jinspector_sortdata), "sortdata"},
      {QOR_METHOD(jinspector_name_sort), "name_sort"},
      {QOR_METHOD(jinspector_clientfontsize), "clientfontsize"},
      {QOR_METHOD(jinspector_clientfontname), "clientfontname"},
      {QOR_METHOD(jinspector_clientfontface), "clientfontface"},
      {QOR_METHOD(jinspector_attr_deleted), "attr_deleted"},
      {QOR_METHOD(inspector_attr_added), "attr_added"},
      {QOR_METHOD(inspector_getselected_msg), "getselected"},
      {QOR_METHOD(jinspector_cut), "cut"},
      {QOR_METHOD(inspector_cellcopy), "copy"},
      {QOR_METHOD(inspector_cellpaste), "paste"},
      {QOR_METHOD(jinspector_columnheaderclue), "columnheaderclue"},
      {QOR_METHOD(jinspector_cell_clue), "cell_clue"},
      {QOR_METHOD(jinspector_getfonttarget), "getfonttarget"},
      {QOR_METHOD(jinspector_textselected), "textselected"},
      {QOR_METHOD(jdataview_containersizechange), "containersizechange"},
  };
  // A_CANT marks methods called from C with raw arguments, such as row pointers and output
  // buffers, so each function's signature must agree with its caller's; nothing checks the types.
  for (const Entry &e : entries) class_addmethod(c, e.m, e.name, A_CANT, 0);
  // Registered apart from the table because it takes one typed symbol, the attribute's name.
  class_addmethod(c, QOR_METHOD(inspector_editattr), "editattr", A_SYM, 0);
  class_attr_addattr_parse(c, "patching_rect", "default", QOR_CACHED_SYM("float64"), 0, "0. 0. 200. 200.");
  class_register(QOR_CACHED_SYM("box"), c);
  s_class = c;
}
