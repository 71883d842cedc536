// The File Preferences window: a patcher made at run time holding one
// fpviewer box whose data view lists an owner's search-path slots. Every read
// and change goes to the owner as a path slot message; without an owner the
// slots are the path service's search-path preferences.
#include "projects/filepreferences.h"
#include "projects/toolviewer.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/jdataview.h"

using qor_method::as_method;

// Shows path slots as table rows that hold no data: a row is just its slot number, and the data
// view asks the viewer box for cell contents by message. An edit runs from a viewer setvalue
// method through set_name, set_path or set_flags to the owner or the preferences, and refresh_rows
// then brings the rows up to date. filepreferences_initclass must run before an object can be
// made. The object outlives its window: prefs_notify drops the window pointers when the window
// closes, and filepreferences_doshow builds a new one next time.
struct t_filepreferences {
  t_object ob;
  t_object *windowpatcher;
  t_object *viewer;
  t_object *owner;
  t_symbol *title;
};

namespace {

using t_fpviewer = t_toolviewer;

t_class *s_prefs_class = nullptr;
t_class *s_viewer_class = nullptr;
// The one instance made by filepreferences_show. prefs_free clears it, so the next show makes a
// fresh object instead of using a freed one.
t_filepreferences *s_app = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }
t_symbol *none_sym() { return gensym("<none>"); }
// Rows are slot numbers cast to pointers and must not be dereferenced: slot 3 is row (void *)3.
// Slots count from 1, which leaves 0, the null row, free to mean "no row".
t_qor_int slot_of(void *row) { return (t_qor_int)(intptr_t)row; }
void *row_of(t_qor_int slot) { return (void *)(intptr_t)slot; }
t_filepreferences *prefs_of(t_fpviewer *v) { return (t_filepreferences *)v->owner; }
// False for a null x as well, so the slot helpers need their own null test before they turn to the
// owner.
bool app_wide(t_filepreferences *x) { return x && !x->owner; }

t_jdataview *dataview_of(t_filepreferences *x) {
  return x && x->viewer ? ((t_fpviewer *)x->viewer)->dv : nullptr;
}

// ---- Slot access: the owner's answers, or the search-path preferences ----------------

t_qor_int slot_count(t_filepreferences *x) {
  if (app_wide(x)) return path_getprefsize(PATH_PREF_SEARCH);
  return x ? pathslot_getprefsize(x->owner) : 0;
}

t_symbol *slot_name(t_filepreferences *x, t_qor_int slot) {
  t_symbol *s = nullptr;
  if (app_wide(x)) path_getpreflabel(PATH_PREF_SEARCH, slot, &s);
  else if (x) pathslot_getname(x->owner, slot, &s);
  return s;
}

t_symbol *slot_path(t_filepreferences *x, t_qor_int slot) {
  t_symbol *s = nullptr;
  if (app_wide(x)) path_getprefstring(PATH_PREF_SEARCH, slot, &s);
  else if (x) pathslot_getpath(x->owner, slot, &s);
  return s;
}

t_qor_int slot_flags(t_filepreferences *x, t_qor_int slot) {
  // Starts at 1 so that a getter that leaves flags untouched gives a slot with subfolders
  // included. Bit 0 is the subfolder flag.
  t_qor_int flags = 1;
  if (app_wide(x)) path_getprefflags(PATH_PREF_SEARCH, slot, &flags);
  else if (x) pathslot_getflags(x->owner, slot, &flags);
  return flags;
}

bool slot_readonly(t_filepreferences *x, t_qor_int slot) {
  return x && !app_wide(x) && pathslot_isreadonly(x->owner, slot);
}

bool is_none(t_symbol *s) { return !s || s == none_sym() || !s->s_name[0]; }

// Rewrites a search-path preference slot; a new folder also moves the search path.
void app_rewrite(t_qor_int slot, t_symbol *name, t_symbol *path, t_qor_int flags) {
  t_symbol *old = nullptr;
  // The old folder has to be read before path_setprefstring overwrites it, because it is needed
  // below to take that folder off the search path.
  path_getprefstring(PATH_PREF_SEARCH, slot, &old);
  t_symbol *folder = path ? path : (old ? old : none_sym());
  // After this step an empty folder has one spelling, so the pointer comparisons below are enough.
  if (is_none(folder)) folder = none_sym();
  path_setprefstring(PATH_PREF_SEARCH, slot, folder, flags, name);
  if (!path || folder == old) return;
  if (!is_none(old)) path_removenamed(PATH_PREF_SEARCH, old->s_name);
  if (folder != none_sym()) path_addnamed(PATH_PREF_SEARCH, folder->s_name, (short)(flags & 1));
}

void set_name(t_filepreferences *x, t_qor_int slot, t_symbol *name) {
  // The preference call writes folder, flags and name together, so each of the three setters
  // passes the current value of what it does not change. A null path makes app_rewrite look up the
  // folder itself.
  if (app_wide(x)) app_rewrite(slot, name, nullptr, slot_flags(x, slot));
  else pathslot_setname(x->owner, slot, name);
}

void set_path(t_filepreferences *x, t_qor_int slot, t_symbol *path) {
  if (app_wide(x)) app_rewrite(slot, slot_name(x, slot), path, slot_flags(x, slot));
  else pathslot_setpath(x->owner, slot, path);
}

void set_flags(t_filepreferences *x, t_qor_int slot, t_qor_int flags) {
  if (app_wide(x)) app_rewrite(slot, slot_name(x, slot), nullptr, flags);
  else pathslot_setflags(x->owner, slot, flags);
}

// ---- Rows ---------------------------------------------------------------------------

void refresh_rows(t_filepreferences *x) {
  t_jdataview *dv = dataview_of(x);
  // dataview_of gives null for a null x, so testing dv first also guards the reads of x that
  // follow.
  if (!dv || (!x->owner && !app_wide(x)) || !x->windowpatcher) return;
  // Rows are expected to be exactly 1 to r, so comparing two counts is enough to find what to add
  // or delete. With 3 rows and 5 slots, rows 4 and 5 are added; with 5 rows and 3 slots, rows 5
  // and 4 go.
  const t_qor_int n = slot_count(x), r = jdataview_getnumrows(dv);
  if (r < n) {
    for (t_qor_int i = r + 1; i <= n; i++) {
      jdataview_addrow(dv, row_of(i));
      jdataview_showrow(dv, row_of(i));
    }
  } else if (r > n) {
    // Deleting from the end keeps the remaining rows numbered 1 to n without a gap.
    for (t_qor_int i = r; i > n; i--) jdataview_deleterow(dv, row_of(i));
  } else {
    // With equal counts only contents can have changed, as after an edit, so every row is redrawn
    // and its cells are asked for again.
    for (t_qor_int i = 1; i <= n; i++) jdataview_redrawrow(dv, row_of(i));
  }
}

t_qor_int first_selected(t_filepreferences *x) {
  t_jdataview *dv = dataview_of(x);
  // 0 means no selection, which cannot clash with a real slot because slots start at 1.
  if (!dv || jdataview_selectedrowcount(dv) < 1) return 0;
  void **rows = jdataview_getselectedrows(dv);
  const t_qor_int slot = rows ? slot_of(rows[0]) : 0;
  // The array of selected rows belongs to this caller. The slot number is copied out first, so
  // freeing the array does not affect the result.
  if (rows) sysmem_freeptr(rows);
  return slot;
}

// ---- fpviewer -------------------------------------------------------------------------

struct ColumnSpec {
  const char *name, *label;
  t_qor_int width, minwidth, maxwidth;
  // A column with component set is sent its own rowcomponent and setvalue messages; without it,
  // the column only displays.
  bool numeric, hideable, component;
};

// The first string of each entry is an identifier, not display text: the cell methods compare
// against it and add_columns builds message names from it. Changing one means changing both those
// comparisons and the names in viewer_initclass.
const ColumnSpec kColumns[] = {
    {"slot", "#", 35, 20, 100, true, false, false},
    {"name", "Name", 120, 35, 250, false, true, true},
    {"path", "Path", 350, 35, 1000, false, false, true},
    {"recursive", "Subfolders", 60, 20, 100, true, false, true},
};

void add_columns(t_fpviewer *x) {
  for (const ColumnSpec &d : kColumns) {
    t_jcolumn *c = jdataview_addcolumn(x->dv, sym(d.name), nullptr);
    if (!c) continue;
    jcolumn_setlabel(c, sym(d.label));
    jcolumn_setwidth(c, d.width);
    jcolumn_setminwidth(c, d.minwidth);
    jcolumn_setmaxwidth(c, d.maxwidth);
    if (d.numeric) jcolumn_setnumeric(c, 1);
    if (d.hideable) jcolumn_sethideable(c, 1);
    jcolumn_setcellcluemsg(c, sym("cellclue"));
    if (!d.component) continue;
    // Message names come from the column name: "path" gives "path_rowcomponent" and
    // "path_setvalue". Both must be registered in viewer_initclass under exactly these names.
    char msg[64];
    snprintf(msg, sizeof msg, "%s_rowcomponent", d.name);
    jcolumn_setrowcomponentmsg(c, sym(msg));
    snprintf(msg, sizeof msg, "%s_setvalue", d.name);
    jcolumn_setvaluemsg(c, sym(msg), nullptr, nullptr);
  }
}

// The tool-window data view with this window's own columns and clues.
void make_dataview(t_fpviewer *x) {
  toolviewer_dataview(x, nullptr, 0);
  // Columns can only be added to an existing data view; without one the box is left empty, and
  // dataview_of then gives null to refresh_rows.
  if (!x->dv) return;
  jdataview_setcolumnheadercluemsg(x->dv, sym("columnclue"));
  add_columns(x);
}

void copy_cut(char *out, t_qor_int size, const char *text) { toolviewer_copy(out, size, text); }

void *viewer_getcelltext(t_fpviewer *x, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_filepreferences *p = prefs_of(x);
  const t_qor_int slot = slot_of(row);
  if (col == sym("slot")) {
    char num[32];
    snprintf(num, sizeof num, "%ld", (long)slot);
    copy_cut(text, size, num);
  } else if (col == sym("name")) {
    t_symbol *s = slot_name(p, slot);
    copy_cut(text, size, s ? s->s_name : "");
  } else if (col == sym("path")) {
    t_symbol *s = slot_path(p, slot);
    copy_cut(text, size, s ? s->s_name : "");
  } else {
    // The "recursive" column has no text; its state is delivered by viewer_getcellvalue.
    copy_cut(text, size, "");
  }
  return nullptr;
}

void *viewer_getcellvalue(t_fpviewer *x, t_symbol *col, void *row, t_qor_int *has, t_atom *value) {
  const t_qor_int slot = slot_of(row);
  // Cleared first, so the text columns "name" and "path" report that they have no value. Only the
  // two numeric columns set it.
  if (has) *has = 0;
  if (!value) return nullptr;
  if (col == sym("slot")) {
    atom_setlong(value, slot);
    if (has) *has = 1;
  } else if (col == sym("recursive")) {
    // Masked to bit 0, so the cell value is 0 or 1 whatever other flag bits the owner returns.
    atom_setlong(value, slot_flags(prefs_of(x), slot) & 1);
    if (has) *has = 1;
  }
  return nullptr;
}

void *viewer_getcellfiletypes(t_fpviewer *, t_symbol *col, void *, t_qor_int *count, t_qor_uint **types,
                              char *allocated) {
  // Both outputs are zeroed before any early return, so a caller never sees a count or an
  // ownership mark without an array behind it.
  if (count) *count = 0;
  if (allocated) *allocated = 0;
  // Only the path column limits its file types, to the single code 'fold', packed with the first
  // letter in the high byte: 0x666F6C64. The array is newly allocated, and allocated is set to 1
  // to pass it to the caller.
  if (col != sym("path") || !types) return nullptr;
  *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
  if (!*types) return nullptr;
  (*types)[0] = ('f' << 24) | ('o' << 16) | ('l' << 8) | 'd';
  if (count) *count = 1;
  if (allocated) *allocated = 1;
  return nullptr;
}

void *viewer_columnclue(t_fpviewer *, t_jcolumn *c, t_qor_int, char **first, char **second, char *reference) {
  // The strings handed out are a literal and symbol text, so nothing is allocated and the caller
  // must not free or write to them.
  if (first) *first = (char *)"filepreferenceswindow";
  if (second) *second = const_cast<char *>(c ? jcolumn_getname(c)->s_name : "");
  if (reference) *reference = 1;
  return nullptr;
}

void *viewer_cellclue(t_fpviewer *, t_symbol *col, void *, char **headline, char **text, char *reference,
                      char *style) {
  if (headline) *headline = (char *)"filepreferenceswindow";
  if (text) *text = const_cast<char *>(col ? col->s_name : "");
  if (reference) *reference = 1;
  if (style) *style = 0;
  return nullptr;
}

void *viewer_name_rowcomponent(t_fpviewer *x, t_symbol *, void *row, t_qor_int *kind, t_qor_int *options) {
  // Read-only slots answer 0 for both numbers. viewer_name_setvalue tests the same state again, so
  // a value that arrives anyway is dropped.
  const bool ro = slot_readonly(prefs_of(x), slot_of(row));
  if (kind) *kind = ro ? 0 : 2;
  if (options) *options = ro ? 0 : 1;
  return nullptr;
}

void *viewer_path_rowcomponent(t_fpviewer *x, t_symbol *, void *row, t_qor_int *kind, t_qor_int *options) {
  const bool ro = slot_readonly(prefs_of(x), slot_of(row));
  if (kind) *kind = ro ? 0 : 2;
  if (options) *options = ro ? 0 : 25;
  return nullptr;
}

void *viewer_recursive_rowcomponent(t_fpviewer *, t_symbol *, void *, t_qor_int *kind, t_qor_int *options) {
  // The answer is the same for every slot, so for this column read-only is enforced solely in
  // viewer_recursive_setvalue.
  if (kind) *kind = 1;
  if (options) *options = 0;
  return nullptr;
}

t_symbol *first_symbol(t_qor_int ac, t_atom *av) {
  // No atoms gives the empty symbol, which set_path in the application-wide window treats as
  // clearing the folder.
  if (ac < 1 || !av) return gensym("");
  if (atom_gettype(av) == A_SYM) return atom_getsym(av);
  char text[64];
  // Typed text that arrives as a number is turned back into a symbol, so a name entered as 2024
  // becomes "2024". %g keeps six significant digits.
  snprintf(text, sizeof text, "%g", atom_getfloat(av));
  return gensym(text);
}

void *viewer_name_setvalue(t_fpviewer *x, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_filepreferences *p = prefs_of(x);
  const t_qor_int slot = slot_of(row);
  if (!p || slot_readonly(p, slot)) return nullptr;
  set_name(p, slot, first_symbol(ac, av));
  // The cell is not updated by hand: refresh_rows makes the view ask again, so it shows what the
  // owner actually stored, even if that differs from what was typed.
  refresh_rows(p);
  return nullptr;
}

void *viewer_path_setvalue(t_fpviewer *x, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_filepreferences *p = prefs_of(x);
  const t_qor_int slot = slot_of(row);
  if (!p || slot_readonly(p, slot)) return nullptr;
  set_path(p, slot, first_symbol(ac, av));
  refresh_rows(p);
  return nullptr;
}

void *viewer_recursive_setvalue(t_fpviewer *x, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_filepreferences *p = prefs_of(x);
  const t_qor_int slot = slot_of(row);
  if (!p || slot_readonly(p, slot)) return nullptr;
  // The stored flags become exactly 1 or 0. A missing atom counts as 0, and any nonzero integer as
  // 1.
  set_flags(p, slot, ac > 0 && av && atom_getlong(av) ? 1 : 0);
  refresh_rows(p);
  return nullptr;
}

void *viewer_doubleclick(t_fpviewer *, t_symbol *, void *) { return nullptr; }

void *viewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_fpviewer *x = toolviewer_new(s_viewer_class, argc, argv);
  if (!x) return nullptr;
  make_dataview(x);
  // Called last, once the data view and its columns are in place.
  jbox_ready(&x->box);
  return x;
}

void viewer_initclass() {
  t_class *c = toolviewer_class("fpviewer", as_method(viewer_new));
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(viewer_getcelltext), "getcelltext"},
              {as_method(viewer_getcellvalue), "getcellvalue"},
              {as_method(viewer_getcellfiletypes), "getcellfiletypes"},
              {as_method(viewer_columnclue), "columnclue"},
              {as_method(viewer_cellclue), "cellclue"},
              {as_method(viewer_name_rowcomponent), "name_rowcomponent"},
              {as_method(viewer_path_rowcomponent), "path_rowcomponent"},
              {as_method(viewer_recursive_rowcomponent), "recursive_rowcomponent"},
              {as_method(viewer_name_setvalue), "name_setvalue"},
              {as_method(viewer_path_setvalue), "path_setvalue"},
              {as_method(viewer_recursive_setvalue), "recursive_setvalue"},
              {as_method(viewer_doubleclick), "doubleclick"}};
  // A_CANT methods are called from C with untyped arguments, so each function's parameters must
  // match what the data view sends; the compiler cannot check this through as_method.
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  // Registered in the "box" name space because build_window places the viewer in a patcher by its
  // class name, "fpviewer".
  class_register(sym("box"), c);
  s_viewer_class = c;
}

// ---- filepreferences --------------------------------------------------------------------

void build_window(t_filepreferences *x) {
  const char *title = x->title ? x->title->s_name : "";
  char quoted[2048];
  // A title with a space is quoted to stay one word: File Preferences becomes "File Preferences"
  // with the quotes included. A single word is passed as it is.
  if (strchr(title, ' ')) snprintf(quoted, sizeof quoted, "\"%s\"", title);
  else snprintf(quoted, sizeof quoted, "%s", title);
  const double rect[4] = {200, 100, 585, 380};
  // Also fills x->viewer, which dataview_of needs, so window and viewer become available together.
  x->windowpatcher = toolviewer_window((t_object *)x, rect, quoted, "filepreferenceswindow", "fpviewer", &x->viewer);
}

void *prefs_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_filepreferences *)object_alloc(s_prefs_class);
  if (!x) return nullptr;
  x->windowpatcher = x->viewer = nullptr;
  // The owner is borrowed: prefs_free does not release it. Without an object as first argument the
  // owner is null, which makes this the application-wide window.
  x->owner = ac > 0 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  x->title = gensym("File Preferences");
  return x;
}

void forget_window(t_filepreferences *x) {
  // Detaches and clears pointers but frees nothing, so it serves both when the window is already
  // going away and when prefs_free is about to free it.
  if (x->viewer) object_detach_byptr(x, x->viewer);
  if (x->windowpatcher) object_detach_byptr(x, x->windowpatcher);
  x->windowpatcher = x->viewer = nullptr;
}

void prefs_free(t_filepreferences *x) {
  // The pointer is saved because forget_window clears it. Detaching before object_free keeps the
  // window's "free" notification from reaching this object while it is itself being freed.
  t_object *p = x->windowpatcher;
  forget_window(x);
  if (p) object_free(p);
  if (x == s_app) s_app = nullptr;
}

t_qor_err prefs_notify(t_filepreferences *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg != sym("free") || !sender) return QOR_ERR_NONE;
  if (sender == x->windowpatcher) {
    // Sent while the fields are still set, so listeners attached to this object learn of the
    // closing before the window is forgotten. The object itself stays alive and can be shown
    // again.
    object_notify(x, sym("wclose"), nullptr);
    forget_window(x);
  } else if (sender == x->viewer) {
    // The viewer can go before its window. Clearing it alone makes dataview_of return null, so
    // later refreshes do nothing.
    object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
  }
  return QOR_ERR_NONE;
}

t_qor_int enabled_always(void *, t_symbol *) { return 1; }

t_qor_int enabled_removepath(void *p, t_symbol *) {
  auto *x = (t_filepreferences *)p;
  const t_qor_int slot = first_selected(x);
  // In the application-wide window slot_readonly is false, so any selection enables the command;
  // with an owner, the first selected slot must also be writable.
  return slot > 0 && !slot_readonly(x, slot);
}

t_qor_int enabled_selection(void *p, t_symbol *) { return first_selected((t_filepreferences *)p) > 0; }

t_qor_err cmd_addpath(t_filepreferences *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  const t_qor_int n = slot_count(x);
  if (app_wide(x)) path_setprefstring(PATH_PREF_SEARCH, n + 1, none_sym(), 1, nullptr);
  else pathslot_addslot(x->owner, n + 1, nullptr, 1, nullptr, 0);
  refresh_rows(x);
  return QOR_ERR_NONE;
}

t_qor_err cmd_removepath(t_filepreferences *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  // Only the first of several selected rows is acted on.
  const t_qor_int slot = first_selected(x);
  if (slot < 1) return QOR_ERR_NONE;
  // A search-path preference slot is emptied: no name, no folder on the path.
  if (app_wide(x)) app_rewrite(slot, none_sym(), none_sym(), slot_flags(x, slot));
  else pathslot_removeslot(x->owner, slot);
  refresh_rows(x);
  return QOR_ERR_NONE;
}

t_qor_err cmd_listpaths(t_filepreferences *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_handle text = app_wide(x) ? nullptr : pathslot_listpaths(x->owner);
  t_object *ed = (t_object *)object_new(sym("nobox"), sym("jed"));
  if (ed) {
    // Locked while *text is in use, so the handle's memory stays in place during settext.
    sysmem_lockhandle(text, 1);
    object_method(ed, sym("settext"), text ? *text : "", sym("utf-8"));
    sysmem_lockhandle(text, 0);
    object_attr_setsym(ed, sym("title"), gensym(str_tr("Path List")));
  }
  // Freed here whether or not the editor could be made, since pathslot_listpaths passes the handle
  // to its caller.
  if (text) sysmem_freehandle(text);
  return QOR_ERR_NONE;
}

t_qor_err cmd_revealinfinder(t_filepreferences *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  const t_qor_int slot = x->viewer ? first_selected(x) : 0;
  if (slot < 1) {
    // -1 is returned only when nothing is selected; a selected but empty slot leaves rv untouched.
    if (rv) atom_setlong(rv, -1);
    return QOR_ERR_NONE;
  }
  t_symbol *path = slot_path(x, slot);
  if (is_none(path)) return QOR_ERR_NONE;
  short id = 0;
  char name[QOR_FILENAME_CHARS];
  // path_frompathname returns 0 on success, so a path that cannot be resolved reveals nothing.
  if (!path_frompathname(path->s_name, &id, name, sizeof name)) toolviewer_reveal(id, nullptr);
  return QOR_ERR_NONE;
}

void *prefs_updatecommand(t_filepreferences *x, t_symbol *command, t_qor_int *handled) {
  // Every command is reported as handled, even a null one, which is answered as disabled.
  if (handled) *handled = 1;
  return (void *)(intptr_t)(command ? object_commandenabled((t_object *)x, command) : 0);
}

void prefs_initclass() {
  t_class *c = class_new("filepreferences", as_method(prefs_new), as_method(prefs_free),
                         sizeof(t_filepreferences), nullptr, A_GIMME, 0);
  class_addcommand(c, as_method(cmd_addpath), as_method(enabled_always), nullptr, "addpath");
  class_addcommand(c, as_method(cmd_removepath), as_method(enabled_removepath), nullptr, "removepath");
  class_addcommand(c, as_method(cmd_listpaths), as_method(enabled_always), nullptr, "listpaths");
  class_addcommand(c, as_method(cmd_revealinfinder), as_method(enabled_selection), nullptr, "revealinfinder");
  class_addmethod(c, as_method(prefs_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(prefs_updatecommand), "updatecommand", A_CANT, 0);
  // Both attributes reach their fields by offset, so the declared types "object" and "symbol" must
  // keep matching the struct. NOUSERSET keeps users from setting the owner.
  class_addattr(c, attr_offset_new("owner", sym("object"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_filepreferences, owner)));
  class_addattr(c, attr_offset_new("title", sym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_filepreferences, title)));
  class_register(sym("nobox"), c);
  s_prefs_class = c;
}

}  // namespace

// ---- Forwarding to the owner ----------------------------------------------------------

t_qor_int pathslot_getprefsize(t_object *owner) {
  // The owner's method returns its integer in a pointer-sized result, hence the cast through
  // intptr_t. No owner counts as no slots.
  return owner ? (t_qor_int)(intptr_t)object_method(owner, sym("pathslot_getprefsize")) : 0;
}
void pathslot_getname(t_object *owner, t_qor_int slot, t_symbol **name) {
  // Without an owner the output is left untouched here and in the other getters, so callers set a
  // default first, as slot_name does with null and slot_flags with 1.
  if (owner) object_method(owner, sym("pathslot_getname"), slot, name);
}
void pathslot_setname(t_object *owner, t_qor_int slot, t_symbol *name) {
  if (owner) object_method(owner, sym("pathslot_setname"), slot, name);
}
void pathslot_getpath(t_object *owner, t_qor_int slot, t_symbol **path) {
  if (owner) object_method(owner, sym("pathslot_getpath"), slot, path);
}
void pathslot_setpath(t_object *owner, t_qor_int slot, t_symbol *path) {
  if (owner) object_method(owner, sym("pathslot_setpath"), slot, path);
}
void pathslot_getflags(t_object *owner, t_qor_int slot, t_qor_int *flags) {
  if (owner) object_method(owner, sym("pathslot_getflags"), slot, flags);
}
void pathslot_setflags(t_object *owner, t_qor_int slot, t_qor_int flags) {
  if (owner) object_method(owner, sym("pathslot_setflags"), slot, flags);
}
t_qor_int pathslot_isreadonly(t_object *owner, t_qor_int slot) {
  return owner ? (t_qor_int)(intptr_t)object_method(owner, sym("pathslot_isreadonly"), slot) : 0;
}
void pathslot_addslot(t_object *owner, t_qor_int slot, t_symbol *path, t_qor_int flags, t_symbol *name,
                      t_qor_int extra) {
  if (owner) object_method(owner, sym("pathslot_addslot"), slot, path, flags, name, extra);
}
void pathslot_removeslot(t_object *owner, t_qor_int slot) {
  if (owner) object_method(owner, sym("pathslot_removeslot"), slot);
}
t_handle pathslot_listpaths(t_object *owner) {
  return owner ? (t_handle)object_method(owner, sym("pathslot_listpaths")) : nullptr;
}

// ---- Entry points ---------------------------------------------------------------------

void filepreferences_initclass(void) {
  // prefs_initclass sets s_prefs_class at the very end, so a non-null value means both classes are
  // registered and a second call does nothing.
  if (s_prefs_class) return;
  for (const char *s : {"path", "name", "slot", "<none>", "recursive"}) gensym(s);
  viewer_initclass();
  prefs_initclass();
}

void filepreferences_doshow(t_object *object) {
  auto *x = (t_filepreferences *)object;
  if (!x) return;
  // An open window is reused; a new one is built only on first show or after prefs_notify has
  // cleared the pointer.
  if (!x->windowpatcher) build_window(x);
  if (x->windowpatcher) {
    object_method(x->windowpatcher, sym("vis"));
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->windowpatcher))
      object_attr_setobj(view, sym("owner"), (t_object *)x);
  }
  // Must follow build_window, because refresh_rows returns at once without a window and viewer. On
  // a new window this call adds all the rows.
  refresh_rows(x);
}

void filepreferences_show(void) {
  // If the classes are not registered yet, s_app stays null and filepreferences_doshow returns
  // without doing anything.
  if (!s_app && s_prefs_class) s_app = (t_filepreferences *)object_new(sym("nobox"), sym("filepreferences"));
  if (s_app) s_app->title = gensym("File Preferences");
  filepreferences_doshow((t_object *)s_app);
}

t_qor_err filepreferences_update(void) {
  // Refreshes only the application-wide window and never opens it; windows with an owner are not
  // reached from here.
  if (s_app && s_app->windowpatcher) refresh_rows(s_app);
  return QOR_ERR_NONE;
}

// Null before the first show and again after the window closes, so the result should not be kept.
t_object *filepreferences_viewer(t_object *object) { return object ? ((t_filepreferences *)object)->viewer : nullptr; }
