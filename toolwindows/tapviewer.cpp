/*
 * Lists the watchpoints in a table box and turns menu choices in its cells into changes. Each
 * watchpoint gets a t_tapdisplay row attached to it, so that its notices redraw the row or, on
 * "free", remove it. The data view calls back into the viewer by message name for cell text,
 * values, menus and painting. Removing a watchpoint or changing its action goes through the
 * patcher controller as an undoable step, while the count and history are changed directly. The
 * classes must be registered by tapviewer_initclass before a viewer or a row is made; s_current is
 * the viewer used when a caller names none.
 */
#include "toolwindows/tapviewer.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/objects/msgstack.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "graphics/patcherview_services.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/toolwindows_services.h"
#include "patcher/wiretap.h"
#include "toolwindows/colour_attr.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/box_dataview.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/texteditor.h"

namespace {

// box comes first, so one pointer serves as viewer, box and object. rows and dv hold the same
// t_tapdisplay pointers, and a row must leave both before it is freed on its own.
struct t_tapviewer {
  t_jbox box;
  t_jrgba brgba;   // even rows
  t_jrgba frgba;   // odd rows
  t_jrgba frgba2;  // selection
  t_jdataview *dv;
  t_linklist *rows;
  double rowheight;
};

t_class *s_viewerclass;
t_class *s_displayclass;
// The viewer made last. Freeing it leaves null, even if an older viewer still exists.
t_tapviewer *s_current;

// Null for no row and for a row whose watchpoint has been freed, so callers test the result before
// using it.
t_wiretap *tap_of(void *row) { return row ? (t_wiretap *)((t_tapdisplay *)row)->d_wiretap : nullptr; }
bool is_col(t_symbol *col, const char *name) { return col == gensym(name); }

// ---- Rows --------------------------------------------------------------------------

void tapdisplay_free(t_tapdisplay *d) {
  // Still set only when the row goes before its watchpoint, as when the viewer closes;
  // tapdisplay_notify clears it in the other case.
  if (d->d_wiretap) object_detach_byptr(d, d->d_wiretap);
}

void tapdisplay_notify(t_tapdisplay *d, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (sender != d->d_wiretap) return;
  t_tapviewer *v = (t_tapviewer *)d->d_viewer;
  if (msg == gensym("free")) {
    // Cleared first, so that object_free below does not detach from a watchpoint already being
    // freed. The row then leaves the data view and the list before its memory goes, as both hold
    // its address.
    d->d_wiretap = nullptr;
    if (v) {
      void *row = d;
      jdataview_deleterows(v->dv, 1, &row);
      linklist_chuckobject(v->rows, d);
    }
    object_free(d);
    return;
  }
  if (msg == gensym("attr_modified") && data && v) {
    t_symbol *name = attr_getname((t_object *)data);  // the watchpoint notices only its attributes
    if (name == gensym("lastmessage") || name == gensym("flags")) jdataview_redrawrow(v->dv, d);
  }
}

// ---- Cells -------------------------------------------------------------------------

void *tapviewer_getcelltext(t_tapviewer *, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_wiretap *w = tap_of(row);
  if (!w || !text || size <= 0) return nullptr;
  *text = 0;
  if (is_col(col, "classname"))
    snprintf(text, (size_t)size, "%s", w->w_classname ? w->w_classname->s_name : "");
  else if (is_col(col, "value"))
    wiretap_valuetext(&w->w_ob, size, text);
  else if (is_col(col, "patchername"))
    snprintf(text, (size_t)size, "%s", ((t_tapdisplay *)row)->d_patchertitle->s_name);
  else if (is_col(col, "count"))
    snprintf(text, (size_t)size, "%ld", (long)wiretap_getcount(&w->w_ob));
  else if (is_col(col, "history"))
    wiretap_historytext(&w->w_ob, size, text);
  return nullptr;
}

// Answers only for "action"; any other column gets answered = 0. On entry count is the room in
// values, on return the number written. The flags double as the index into the action menu: 3
// selects "break/watch".
void *tapviewer_getcellvalue(t_tapviewer *, t_symbol *col, void *row, t_qor_int *count, t_atom *values,
                             t_qor_int *answered) {
  t_wiretap *w = tap_of(row);
  bool action = w && is_col(col, "action") && count && *count > 0 && values;
  if (action) {
    atom_setlong(values, w->w_flags);
    *count = 1;
  }
  if (answered) *answered = action ? 1 : 0;
  return nullptr;
}

t_qor_int history_held(t_wiretap *w) {
  // Stays 0 when there is no history for the callback to visit.
  t_qor_int n = 0;
  wiretap_withhistory(&w->w_ob, [](t_history *h, void *arg) { *(t_qor_int *)arg = history_getcount(h); }, &n);
  return n;
}

// On entry count is the room in items, on return the number written: 7 texts with room for 4 give
// 4 items and 4 enable bytes. Without items the count is 0, but the enable bytes are still made.
// They are a new sysmem block handed to the caller; nothing here keeps or frees it.
void fill_menu(const char *const *texts, const char *enabledflags, t_qor_int n, t_qor_int *count, t_atom *items,
               char **enabled) {
  t_qor_int room = *count;
  if (n > room) n = room;
  // The separator "-" is passed on as it is, outside translation.
  for (t_qor_int i = 0; i < n && items; i++)
    atom_setsym(items + i, strcmp(texts[i], "-") ? gensym_tr(texts[i]) : gensym("-"));
  *count = items ? n : 0;
  if (!enabled) return;
  *enabled = n > 0 ? (char *)sysmem_newptr((t_qor_size)n) : nullptr;
  if (*enabled) memcpy(*enabled, enabledflags, (size_t)n);
}

void tapviewer_getcellmenu(t_tapviewer *, t_symbol *col, void *row, t_qor_int *count, t_atom *items,
                           char **enabled, t_qor_int *) {
  t_wiretap *w = tap_of(row);
  if (!w || !count) return;
  if (is_col(col, "number")) {
    // The positions matter: the chosen index comes back to tapviewer_number_setvalue, whose cases
    // must follow this order and the length of flags. Index 3 is the separator and has no case
    // there.
    const char *texts[] = {"Remove Watchpoint", "Show in Patcher", "Reset Count", "-",
                           w->w_historyon ? "Disable History" : "Enable History", "Clear History",
                           "Open History in Text Window"};
    // Clearing and opening the history are enabled only when it holds something.
    const char held = history_held(w) > 0;
    const char flags[] = {1, 1, 1, 0, 1, held, held};
    fill_menu(texts, flags, 7, count, items, enabled);
  } else if (is_col(col, "action")) {
    const char *texts[] = {"none", "watch", "break", "break/watch"};
    const char flags[] = {1, 1, 1, 1};
    fill_menu(texts, flags, 4, count, items, enabled);
  } else {
    *count = 0;
  }
}

// Sets the cord's "wiretap_info" in one undoable step named key.
void set_cord_info(t_wiretap *w, const char *key, t_qor_int id, t_qor_int flags) {
  t_object *controller = w->w_patcher ? jpatcher_get_controller(w->w_patcher) : nullptr;
  // Without a controller or a cord nothing changes, and no transaction is left open.
  if (!controller || !w->w_cord) return;
  t_jpatchercontroller *c = (t_jpatchercontroller *)controller;
  t_atom cord, info[2];
  atom_setobj(&cord, w->w_cord);
  // The value is the pair id, flags: choosing "break" for watchpoint 5 sets 5 2, and removal sets
  // 0 0.
  atom_setlong(info, id);
  atom_setlong(info + 1, flags);
  jpatchercontroller_begintransaction_localized(c, gensym(key));
  jpatchercontroller_setattr(c, 1, &cord, gensym("wiretap_info"), 2, info);
  jpatchercontroller_endtransaction(c);
}

void remove_later(t_tapdisplay *d, t_symbol *, t_qor_int, t_atom *) {
  // Runs after the menu call has returned, so the watchpoint is looked up again here.
  if (t_wiretap *w = tap_of(d)) set_cord_info(w, "Remove Watchpoint", 0, 0);
}

// Shows the text (then freed) in a text editor window; nothing when empty.
void show_history_text(char *text, t_symbol *name) {
  if (!text) return;
  if (*text) {
    if (t_object *ed = jed_new(nullptr, 0)) {
      object_method(ed, gensym("settext"), text, gensym("utf-8"));
      char title[512];
      snprintf(title, sizeof title, "%s (%s)", gensym_tr("Wiretap History")->s_name, name ? name->s_name : "");
      object_attr_setsym(ed, gensym("title"), gensym(title));
    }
  }
  sysmem_freeptr(text);
}

// values holds the index chosen in the "number" menu. Answers null whatever happens; an index
// without a case changes nothing.
void *tapviewer_number_setvalue(t_tapviewer *x, t_symbol *, void *row, t_qor_int count, t_atom *values) {
  t_wiretap *w = tap_of(row);
  if (!w || count < 1 || !values) return nullptr;
  switch (atom_getlong(values)) {
    // Deferred because removal can free this very row through tapdisplay_notify while the data
    // view is still inside this call.
    case 0: defer_sys_low(row, QOR_METHOD(remove_later), nullptr, 0, nullptr); break;
    case 1: if (w->w_patcher) object_method(w->w_patcher, gensym("vis")); break;
    case 2:
      w->w_count = 0;
      // The count is written straight into the field, which sends no notice, so the cell is
      // redrawn by hand.
      jdataview_redrawcell(x->dv, gensym("count"), row);
      break;
    case 4: w->w_historyon = !w->w_historyon; break;
    case 5: wiretap_withhistory(&w->w_ob, [](t_history *h, void *) { history_clear(h); }, nullptr); break;
    case 6: {
      // The monitor may be recording meanwhile: the text is taken under its lock.
      struct taken {
        t_qor_int length;
        char *text;
      } t{0, nullptr};
      wiretap_withhistory(&w->w_ob, [](t_history *h, void *arg) {
        auto *t = (taken *)arg;
        history_totext(h, 0, 0, &t->length, &t->text);
      }, &t);
      // The editor is opened after the lock is released, so recording does not wait for a window.
      show_history_text(t.text, w->w_classname);
      break;
    }
    default: break;
  }
  return nullptr;
}

void *tapviewer_action_setvalue(t_tapviewer *x, t_symbol *, void *row, t_qor_int count, t_atom *values) {
  t_wiretap *w = tap_of(row);
  if (!w) return nullptr;
  // -1 stands for no value given and fails the range test below.
  t_qor_int chosen = count > 0 && values ? atom_getlong(values) : -1;
  // Choosing the action already set is skipped, which avoids an undo step that changes nothing.
  // The id is passed along unchanged, since both numbers are written together.
  if (chosen >= 0 && chosen <= 3 && chosen != w->w_flags) set_cord_info(w, "Modify Watchpoint", w->w_id, chosen);
  // Redrawn even when nothing was changed, so that the cell shows the watchpoint's actual flags
  // again.
  jdataview_redrawrow(x->dv, row);
  return nullptr;
}

// The numbered badge: its colour by action, a red dot for break/watch (faint
// while tracing is off), the id in white (black for no action).
void *tapviewer_number_paint(t_tapviewer *, t_object *view, t_symbol *, void *row, double width, double height,
                             t_qor_int) {
  t_wiretap *w = tap_of(row);
  t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
  if (!w || !g) return nullptr;
  const t_jrgba red = {221 / 255., 70 / 255., 82 / 255., 1};
  // Watch is tested first, so break/watch gets the orange badge and is told apart by the dot
  // below; the red badge means break alone.
  t_jrgba badge = (w->w_flags & QOR_WIRETAP_WATCH)   ? t_jrgba{235 / 255., 161 / 255., 88 / 255., 1}
                  : (w->w_flags & QOR_WIRETAP_BREAK) ? red
                                                     : t_jrgba{204 / 255., 219 / 255., 204 / 255., 1};
  const double cx = width / 2, cy = height / 2;
  jgraphics_set_source_jrgba(g, &badge);
  // The ellipse is given by its corner, hence the half size taken off: in the 22 wide column cx is
  // 11 and the badge runs from 3 to 19.
  jgraphics_ellipse(g, cx - 8, cy - 8, 16, 16);
  jgraphics_fill(g);
  if (w->w_flags == (QOR_WIRETAP_WATCH | QOR_WIRETAP_BREAK)) {
    jgraphics_set_source_rgba(g, red.red, red.green, red.blue, g_qor_trace ? 1 : 0.68);
    jgraphics_ellipse(g, cx - 5, cy - 5, 9, 9);
    jgraphics_fill(g);
  }
  char text[32];
  snprintf(text, sizeof text, "%ld", (long)w->w_id);
  t_jfont *font = jfont_create("Arial", 0, 1, 11.5);
  t_jtextlayout *layout = jtextlayout_withbgcolor(g, &badge);
  // Either may fail to be made; then the badge stays without its number, and the one that exists
  // is still destroyed below.
  if (font && layout) {
    const t_jrgba ink = w->w_flags ? t_jrgba{1, 1, 1, 1} : t_jrgba{0, 0, 0, 1};
    jtextlayout_set(layout, text, font, cx - 4, cy - 7, 20, 20, 9, 1);
    jtextlayout_settextcolor(layout, &ink);
    jtextlayout_draw(layout, g);
  }
  if (layout) jtextlayout_destroy(layout);
  if (font) jfont_destroy(font);
  return nullptr;
}

// Both menu columns report the same kind of cell and differ only in the options they pass.
void *tapviewer_menucell(t_tapviewer *, t_symbol *, void *, t_qor_int *kind, t_qor_int *options, t_qor_int flags) {
  if (kind) *kind = 5;
  if (options) *options = flags;
  return nullptr;
}
void *tapviewer_number_rowcomponent(t_tapviewer *x, t_symbol *c, void *r, t_qor_int *k, t_qor_int *o) {
  return tapviewer_menucell(x, c, r, k, o, 13);
}
void *tapviewer_action_rowcomponent(t_tapviewer *x, t_symbol *c, void *r, t_qor_int *k, t_qor_int *o) {
  return tapviewer_menucell(x, c, r, k, o, 9);
}

// Hands out pointers to a literal and to a symbol's name, not copies: the caller must neither
// write to them nor free them.
void *tapviewer_columnclue(t_tapviewer *, t_jcolumn *c, void *, char **first, char **second, char *reference) {
  if (!c || !first || !second) return nullptr;
  *first = (char *)"tapwindow";
  *second = (char *)jcolumn_getname(c)->s_name;
  if (reference) *reference = 1;
  return nullptr;
}

t_qor_err tapviewer_notify(t_tapviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

t_object *tapviewer_getrowobject(t_tapviewer *, void *row) { return (t_object *)row; }
void tapviewer_selected(t_tapviewer *) {}
// Paired with tapviewer_freepatcherview: the data view is told of each view that comes and of each
// that goes.
void tapviewer_newpatcherview(t_tapviewer *x, t_object *view) { jdataview_patchervis(x->dv, view, (t_object *)x); }
void tapviewer_freepatcherview(t_tapviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

// ---- The box -----------------------------------------------------------------------

struct column_spec {
  const char *name, *label;
  t_qor_int width, minimum, maximum;
  bool hideable;
};

// Equal width, minimum and maximum keep the badge column at 22. A new column needs a branch in
// tapviewer_getcelltext to show text.
const column_spec kColumns[] = {{"number", "", 22, 22, 22, false},        {"action", "Action", 50, 40, 80, true},
                                {"classname", "Sender", 75, 50, 150, true}, {"patchername", "Patcher", 75, 50, 150, true},
                                {"value", "Value", 75, 50, 250, false},     {"count", "Count", 60, 30, 100, true},
                                {"history", "History", 100, 30, 350, true}};

void add_columns(t_jdataview *dv) {
  for (const column_spec &s : kColumns) {
    t_jcolumn *c = jdataview_addcolumn(dv, gensym(s.name), nullptr);
    if (!c) continue;
    jcolumn_setlabel(c, *s.label ? gensym_tr(s.label) : gensym(""));
    jcolumn_setmaxwidth(c, s.maximum);
    jcolumn_setminwidth(c, s.minimum);
    jcolumn_setwidth(c, s.width);
    jcolumn_sethideable(c, s.hideable ? 1 : 0);
  }
  // These two columns get their own messages. The names must match those registered in
  // tapviewer_initclass, or the data view's calls find no method.
  t_jcolumn *number = jdataview_getnamedcolumn(dv, gensym("number"));
  jcolumn_setcustompaint(number, gensym("number_paint"));
  jcolumn_setrowcomponentmsg(number, gensym("number_rowcomponent"));
  jcolumn_setvaluemsg(number, gensym("number_setvalue"), nullptr, nullptr);
  t_jcolumn *action = jdataview_getnamedcolumn(dv, gensym("action"));
  jcolumn_setrowcomponentmsg(action, gensym("action_rowcomponent"));
  jcolumn_setvaluemsg(action, gensym("action_setvalue"), nullptr, nullptr);
}

void *tapviewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_tapviewer *)object_alloc(s_viewerclass);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 71, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  s_current = x;
  x->rows = linklist_new();
  linklist_flags(x->rows, 0);  // rows are freed by their watchpoints
  // Defaults come before attr_dictionary_process, so attributes given for the box win: the
  // controller's "@rowheight 21." replaces the 18.
  x->brgba = {1, 1, 1, 1};
  x->frgba = {0.95, 0.95, 0.95, 1};
  x->frgba2 = {0.65, 0.67, 0.75, 1};
  x->rowheight = 18;
  attr_dictionary_process(x, d);
  // Made after the attributes are read, as it takes the row height by value. The colours are
  // passed by address from x.
  x->dv = box_dataview_new((t_object *)x, x->rowheight, &x->brgba, &x->frgba, &x->frgba2);
  jdataview_setcolumnheadercluemsg(x->dv, gensym("columnclue"));
  add_columns(x->dv);
  // Watchpoints set before the window opened get their rows here. The list and the data view must
  // both exist by now, since each row goes into both.
  wiretap_foreach([](t_object *w, void *v) { tapviewer_addwiretap(w, (t_object *)v); }, x);
  jbox_ready(&x->box);
  return x;
}

void tapviewer_free(t_tapviewer *x) {
  if (s_current == x) s_current = nullptr;
  // Index 0 is taken again each time because the row before it has left the list. Freeing a row
  // also detaches it from its watchpoint, which lives on.
  while (void *row = linklist_getindex(x->rows, 0)) {
    linklist_chuckobject(x->rows, row);
    object_free(row);
  }
  jbox_free(&x->box);
  if (x->dv) object_free(x->dv);
  if (x->rows) object_free(x->rows);
}

}  // namespace

// With no viewer named and none open, nothing is added; a viewer made later collects the
// watchpoint itself. No search is made for an existing row, so a second call for the same
// watchpoint adds a second row.
void tapviewer_addwiretap(t_object *watchpoint, t_object *viewer) {
  t_tapviewer *v = viewer ? (t_tapviewer *)viewer : s_current;
  if (!watchpoint || !v || !s_displayclass) return;
  auto *d = (t_tapdisplay *)object_alloc(s_displayclass);
  if (!d) return;
  t_wiretap *w = (t_wiretap *)watchpoint;
  d->d_wiretap = watchpoint;
  d->d_viewer = (t_object *)v;
  t_symbol *title = w->w_patcher ? jpatcher_get_title(w->w_patcher) : nullptr;
  // Never left null, because tapviewer_getcelltext reads the title's name without a test.
  d->d_patchertitle = title ? title : gensym("");
  object_register(gensym("nobox"), symbol_unique(), d);
  // Attached only once the row's fields are set, as a notice from the watchpoint reads both
  // d_wiretap and d_viewer.
  object_attach_byptr(d, watchpoint);
  linklist_append(v->rows, d);
  jdataview_addrow(v->dv, d);
}

void history_open(t_history *h, t_symbol *name) {
  t_qor_int length = 0;
  char *text = nullptr;
  // With no history the text stays null and no window opens.
  if (h) history_totext(h, 0, 0, &length, &text);
  show_history_text(text, name);
}

// For changes that no watchpoint reports: the dot in the badge depends on g_qor_trace, while
// tapdisplay_notify hears only of the watchpoint's own attributes.
void tapviewer_redraw(void) {
  t_tapviewer *v = s_current;
  if (!v || !v->dv) return;
  for (t_qor_int i = 0; void *row = linklist_getindex(v->rows, i); i++) jdataview_redrawrow(v->dv, row);
}

t_object *tapviewer_current(void) { return (t_object *)s_current; }
// Accepts null, so a controller whose viewer is gone can ask without a test of its own.
t_jdataview *tapviewer_dataview(t_object *viewer) { return viewer ? ((t_tapviewer *)viewer)->dv : nullptr; }

void tapviewer_initclass(void) {
  // s_viewerclass is set on the last line, so later calls return here and neither class is
  // registered twice.
  if (s_viewerclass) return;
  t_class *k = class_new("tapdisplay", nullptr, QOR_METHOD(tapdisplay_free), sizeof(t_tapdisplay), nullptr, 0);
  class_addmethod(k, QOR_METHOD(tapdisplay_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), k);
  s_displayclass = k;
  t_class *c = class_new("tapviewer", QOR_METHOD(tapviewer_new), QOR_METHOD(tapviewer_free), sizeof(t_tapviewer),
                         nullptr, A_GIMME, 0);
  // tapviewer_new gives up without a dictionary among its arguments, so the class has to ask for
  // one.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, QOR_BOX_FONTATTRS);  // the window gives the box its font, and the data view takes it
  class_addcolourattr(c, "brgba", offsetof(t_tapviewer, brgba), "1. 1. 1. 1.");
  class_addcolourattr(c, "frgba", offsetof(t_tapviewer, frgba), "0.95 0.95 0.95 1.");
  class_addcolourattr(c, "frgba2", offsetof(t_tapviewer, frgba2), "0.65 0.67 0.75 1.");
  class_addattr(c, attr_offset_new("dv", gensym("object"), 0x202, nullptr, nullptr, offsetof(t_tapviewer, dv)));
  class_addattr(c, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr, offsetof(t_tapviewer, rowheight)));
  class_attr_addattr_parse(c, "rowheight", "default", gensym("float64"), 0, "18");
  class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
  // The names are the messages by which the data view reaches the viewer; those with "number_" and
  // "action_" are the ones add_columns assigns to its columns.
  struct {
    method fn;
    const char *name;
  } cant[] = {{QOR_METHOD(tapviewer_getcelltext), "getcelltext"},
              {QOR_METHOD(tapviewer_getcellvalue), "getcellvalue"},
              {QOR_METHOD(tapviewer_getcellmenu), "getcellmenu"},
              {QOR_METHOD(tapviewer_getrowobject), "getrowobject"},
              {QOR_METHOD(tapviewer_selected), "selected"},
              {QOR_METHOD(tapviewer_number_rowcomponent), "number_rowcomponent"},
              {QOR_METHOD(tapviewer_number_setvalue), "number_setvalue"},
              {QOR_METHOD(tapviewer_action_rowcomponent), "action_rowcomponent"},
              {QOR_METHOD(tapviewer_action_setvalue), "action_setvalue"},
              {QOR_METHOD(tapviewer_newpatcherview), "newpatcherview"},
              {QOR_METHOD(tapviewer_freepatcherview), "freepatcherview"},
              {QOR_METHOD(tapviewer_columnclue), "columnclue"},
              {QOR_METHOD(tapviewer_number_paint), "number_paint"},
              {QOR_METHOD(tapviewer_notify), "notify"},
              {QOR_METHOD(jdataview_containersizechange), "containersizechange"}};
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_register(gensym("box"), c);
  s_viewerclass = c;
}
