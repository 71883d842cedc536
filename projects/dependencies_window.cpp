// The Dependencies window of a patcher: its dependency list in a table of
// Name, Type and Sources; declarations added, renamed and removed through the
// patcher's undoable controller; two filters; a frame record left with the
// patcher when the window closes.
#include "projects/dependencies_window.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/files/documents_least.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/dependencylist.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_traverse.h"
#include "projects/filekind.h"
#include "projects/toolviewer.h"
#include "settings/preferences.h"
#include "toolwindows/jcolumn.h"
#include "ui/jmenu.h"

using qor_method::as_method;

namespace {

// Shows what a patcher depends on in a table and lets the user edit the declared entries. A
// t_dependencies controller holds the filtered rows; update rebuilds them from the patcher's list
// and then tells the table how many there are. The table asks back through the viewer_ methods
// with a 1-based row id, which record_at turns into a record. Edits go to the patcher's own
// controller, so they can be undone, and are followed by update. The classes must exist before a
// window is made, so dependencies_show runs initclasses first.
constexpr t_qor_int k_fold = 0x666F6C64, k_ilaf = 0x694C6146, k_ilax = 0x694C6158, k_json = 0x4A534F4E;
// Used by build when the patcher holds no frame record yet.
const double k_default_rect[4] = {200, 100, 585, 380};

// One visible row. The index is the position in the unfiltered list: if entry 1 of entries 0 to 2
// is hidden, the two rows hold indexes 0 and 2.
struct t_row {
  t_dependency *dep;
  t_qor_int index;
};

// The controller is cast to t_toolviewer_controller for the shared toolviewer_controller_ calls,
// so its leading fields must keep the order and types of that struct.
struct t_dependencies {
  t_object ob;
  t_object *window;
  t_object *viewer;
  t_object *subject;
  // Owned by the controller: allocated with sysmem in update, and released there and in
  // controller_free.
  t_row *rows;
  t_object *list;
  // Number of rows in use, which can be smaller than the block behind rows, since that is sized
  // before filtering.
  int32_t rowcount;
  char showobjects;
  char showfoldercontents;
};

// s_class doubles as the "already set up" mark of initclasses.
t_class *s_class = nullptr, *s_viewer = nullptr, *s_prefs = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }
t_symbol *editor_key() { return gensym("dependencies_editor"); }
// The key under which the patcher keeps the frame record; prefs_of reads it and the hiding and
// notify handlers pass it on.
t_symbol *prefs_key() { return gensym("dependencies_editor_prefs"); }

t_dependencies *controller_of(t_toolviewer *v) { return (t_dependencies *)v->owner; }
// Null until build has made the viewer.
t_jdataview *dataview(t_dependencies *x) { return x->viewer ? ((t_toolviewer *)x->viewer)->dv : nullptr; }

// Row ids start at 1, so id 1 is rows[0]. With a rowcount of 3, ids 1 to 3 give a record, while 0
// (no selection) and 4 give null.
t_dependency *record_at(t_dependencies *x, t_qor_int id) {
  return x && id >= 1 && id <= x->rowcount ? x->rows[id - 1].dep : nullptr;
}

bool explicit_record(t_dependency *d) { return d && (d->flags & DEPENDENCY_FLAG_EXPLICIT); }

// Declared records are tested first and so stay visible whatever the filters say. Otherwise either
// filter alone is enough to hide a record: an external that also came only from a folder needs
// both switches on to show.
bool hidden(t_dependencies *x, t_dependency *d) {
  if (explicit_record(d)) return false;
  if (!x->showobjects && (d->type == k_ilaf || d->type == k_ilax)) return true;
  return !x->showfoldercontents && (d->flags & DEPENDENCY_FLAG_FROMONLYFOLDER);
}

// Rebuilds the rows from the patcher's current list. It must run after each change to the
// declarations or to a filter, because the table draws from x->rows and not from the list. Without
// a subject it leaves everything as it is.
void update(t_dependencies *x) {
  if (!x->subject) return;
  x->list = jpatcher_getdependencylist((t_jpatcher *)x->subject);
  auto *list = (t_dependencylist *)x->list;
  const t_qor_int n = list ? dependencylist_getsize(list) : 0;
  if (x->rows) sysmem_freeptr(x->rows);
  // Room for the whole list, as the number of hidden entries is not known yet. If the allocation
  // fails, the loop is skipped and the table gets zero rows.
  x->rows = n > 0 ? (t_row *)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_row))) : nullptr;
  x->rowcount = 0;
  for (t_qor_int i = 0; x->rows && i < n; i++) {
    t_dependency *d = dependencylist_getindex(list, i);
    // rowcount is also the write position, so visible rows are packed: five entries with two
    // hidden fill rows[0] to rows[2].
    if (d && !hidden(x, d)) x->rows[x->rowcount++] = {d, i};
  }
  // Comes last because the table looks its cells up through rows and rowcount, which must be
  // complete by then.
  toolviewer_setrows(dataview(x), x->rowcount);
}

// The subject's undoable editor. Callers test for null, which they get at least when there is no
// subject.
t_jpatchercontroller *editor_of(t_dependencies *x) {
  return x->subject ? (t_jpatchercontroller *)jpatcher_get_controller(x->subject) : nullptr;
}

// ---- Cells ----------------------------------------------------------------------------

std::string sources_text(t_dependency *d, bool cut) {
  std::string out;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (d->sources) atomarray_getatoms(d->sources, &ac, &av);
  for (t_qor_int i = 0; i < ac; i++) {
    t_symbol *s = atom_getsym(av + i);
    std::string name = s ? s->s_name : "";
    const size_t at = cut ? name.find(".qorpat") : std::string::npos;
    // 7 is the length of ".qorpat". Only the first occurrence goes, so "synth.qorpat" shows as
    // "synth".
    if (at != std::string::npos) name.erase(at, 7);
    // The separator depends on the text so far and not on i, so an empty first name leaves no
    // leading comma.
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A path of 0 means the file was not found, and then only a folder has a type to show; the rest
// read "missing". With a path, the name and folder decide the kind, and a failed lookup gives
// "unknown".
std::string type_text(t_dependency *d) {
  if (!d->path) return d->type == k_fold ? "folder" : "missing";
  t_symbol *kind = nullptr;
  if (filekind_getname(d->name->s_name, (short)d->path, &kind) || !kind) return "unknown";
  // The object kind is split in two, so the user can tell third-party externals from the maker's
  // own.
  if (kind == sym("object")) return dependency_ismakersexternal(d) ? "object" : "object (third-party)";
  return kind->s_name;
}

// The table passes the row id in the pointer argument. For an unknown row or column the text
// buffer is left untouched.
void *viewer_getcelltext(t_toolviewer *v, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_dependency *d = record_at(controller_of(v), (t_qor_int)(intptr_t)row);
  if (!d) return nullptr;
  if (col == sym("name")) toolviewer_copy(text, size, d->name ? d->name->s_name : "");
  else if (col == sym("type")) toolviewer_copy(text, size, type_text(d).c_str());
  else if (col == sym("sources")) toolviewer_copy(text, size, sources_text(d, true).c_str());
  return nullptr;
}

// Gives a file type only for a declared folder, so that its cell accepts folders. For other rows
// the count stays 0.
void *viewer_getcellfiletypes(t_toolviewer *v, t_symbol *, void *row, t_qor_int *count, t_qor_uint **types,
                              char *allocated) {
  // Cleared before the tests, so the early returns below report no types.
  if (count) *count = 0;
  t_dependency *d = record_at(controller_of(v), (t_qor_int)(intptr_t)row);
  if (!explicit_record(d) || d->type != k_fold || !types) return nullptr;
  *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
  if (!*types) return nullptr;
  (*types)[0] = (t_qor_uint)k_fold;
  if (count) *count = 1;
  // Tells the caller that the array was allocated for this call.
  if (allocated) *allocated = 1;
  return nullptr;
}

// Only declared records can be renamed in place. Records found by the scan get 0 for both the
// component kind and the options.
void *viewer_name_rowcomponent(t_toolviewer *v, t_symbol *, void *row, t_qor_int *kind, t_qor_int *options) {
  const bool editable = explicit_record(record_at(controller_of(v), (t_qor_int)(intptr_t)row));
  if (kind) *kind = editable ? 2 : 0;
  if (options) *options = editable ? (1 | 8 | 16) : 0;
  return nullptr;
}

// The last path component when a file or folder of that name can be found, else the text.
t_symbol *found_name(const char *text, t_qor_int type) {
  const char *last = text;
  for (const char *p = text; *p; p++)
    if (*p == '/' || *p == ':' || *p == '\\') last = p + 1;
  // Text without a separator, or ending in one, is kept whole and no search is made.
  // "media/kick.wav" goes on as "kick.wav".
  if (last == text || !*last) return gensym(text);
  char name[QOR_PATH_CHARS];
  // The lookup takes a writable buffer, so it works on a copy; the name returned below is read
  // from that copy after the search.
  snprintf(name, sizeof name, "%s", last);
  short path = 0;
  t_qor_uint outtype = 0;
  // A type of 0 means "any file": the search then gets a null type list and a count of 0.
  const t_qor_uint wanted = (t_qor_uint)type;
  const short err = type == k_fold ? locatefile_extended(name, &path, &outtype, &wanted, 1)
                                   : locatefile_extended(name, &path, &outtype, type ? &wanted : nullptr, type ? 1 : 0);
  // The short name is used only if the search finds it; otherwise the full text is kept, so the
  // location typed by the user is not lost.
  return err ? gensym(text) : gensym(name);
}

// Takes the edited name cell and renames the declaration through the patcher's controller. Rows
// that are not declared, and values that are not symbols, are ignored.
void *viewer_name_setvalue(t_toolviewer *v, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_dependencies *x = controller_of(v);
  t_dependency *d = record_at(x, (t_qor_int)(intptr_t)row);
  if (!explicit_record(d) || ac < 1 || atom_gettype(av) != A_SYM) return nullptr;
  t_symbol *text = atom_getsym(av);
  t_qor_int type = d->type;
  // A folder stays a folder. For other entries the type follows the new suffix, and a name without
  // one gets type 0.
  if (type != k_fold) {
    char suffix[QOR_FILENAME_CHARS] = "";
    fileformat_suffix(text->s_name, suffix);
    type = suffix[0] ? (t_qor_int)fileformat_suffixtotype(suffix) : 0;
  }
  t_symbol *name = found_name(text->s_name, type);
  // The declaration is found by its old name and type, so this must come before the record is
  // changed. The result is an index into the patcher's declarations, not a table row.
  const t_qor_int index = jpatcher_getdependencyindex((t_jpatcher *)x->subject, d->name, d->type);
  if (index >= 0 && editor_of(x)) jpatchercontroller_setdependencyat(editor_of(x), index, name, type);
  d->name = text;
  update(x);
  return nullptr;
}

// ---- Double-click ----------------------------------------------------------------------

t_object *source_target(t_dependencies *x, t_dependency *d, t_symbol *source) {
  // An empty source is what chosen_source returns for a record without sources, and it stands for
  // the patcher itself.
  if (source == gensym("")) return x->subject;
  // Sources are file names: the subject's own file is the subject too.
  if (source == object_attr_getsym(x->subject, sym("name")) || source == jpatcher_get_filename(x->subject))
    return x->subject;
  // A patcher that is already open is reused before the disk is tried.
  if (t_jpatcher *open = jpatcher_windowalreadyopen(source, 0)) return &open->p_ob;
  // Declared and folder-only records skip the search for a named subpatcher and go straight to the
  // file.
  if (!explicit_record(d) && !(d->flags & DEPENDENCY_FLAG_FROMONLYFOLDER))
    if (t_object *sub = jpatcher_findnamedsubpatcher((t_jpatcher *)x->subject, source)) return sub;
  auto *loaded = (t_object *)stringload_unique(source->s_name, 1);
  if (loaded) {
    t_symbol *file = jpatcher_get_filename(loaded);
    const short folder = (short)((t_jpatcher *)loaded)->p_path;
    // Only a patcher with both a file name and a folder can be listed among the recent files.
    if (file && file->s_name[0] && folder) recent_add(file->s_name, folder);
  }
  return loaded;
}

// Returns the source to open. The empty symbol means "no sources, use the subject", while null
// means that the menu could not be made or nothing was picked; viewer_doubleclick stops on null
// only.
t_symbol *chosen_source(t_dependencies *x, t_dependency *d) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (d->sources) atomarray_getatoms(d->sources, &ac, &av);
  if (ac < 1) return gensym("");
  if (ac == 1) return atom_getsym(av);
  // A pop-up in the system font at 11.5 points, its items numbered from 1.
  t_jpopupmenu *menu = jpopupmenu_create();
  if (!menu) return nullptr;
  t_symbol *fontname = preferences_getsym("system_fontname");
  t_jfont *font = jfont_create(fontname ? fontname->s_name : "", 0, 0, 11.5);
  jpopupmenu_setfont(menu, font);
  jfont_destroy(font);
  for (t_qor_int i = 0; i < ac; i++) {
    std::string s = atom_getsym(av + i)->s_name;
    const size_t at = s.find(".qorpat");
    if (at != std::string::npos) s.erase(at, 7);
    jpopupmenu_additem(menu, i + 1, s.c_str(), nullptr, 0, 0, nullptr);
  }
  const juce::Point<int> at = juce::Desktop::getMousePosition();
  const t_qor_int choice = jpopupmenu_popup(menu, at.x, at.y, 0);
  jpopupmenu_destroy(menu);
  // Maps the 1-based item back to the atoms: choice 2 gives av[1]. A choice outside 1 to ac gives
  // null.
  return choice >= 1 && choice <= ac ? atom_getsym(av + choice - 1) : nullptr;
}

// The sources column opens the patcher that uses the file and searches for it there. In the other
// columns a found JSON file is opened directly, and any other type is looked up by name in the
// file browser.
void *viewer_doubleclick(t_toolviewer *v, t_symbol *col, void *row) {
  t_dependencies *x = controller_of(v);
  t_dependency *d = record_at(x, (t_qor_int)(intptr_t)row);
  if (!d || !x->subject) return nullptr;
  if (col == sym("sources")) {
    t_symbol *source = chosen_source(x, d);
    t_object *target = source ? source_target(x, d, source) : nullptr;
    if (!target) return nullptr;
    object_method(target, sym("vis"));
    // A patcher that can't be edited is shown, but no search is run in it.
    if (object_attr_getlong(target, sym("noedit"))) return nullptr;
    char name[QOR_PATH_CHARS];
    snprintf(name, sizeof name, "%s", d->name->s_name);
    // Cuts at the last dot only: "my.filter.js" is searched for as "my.filter".
    if (char *dot = strrchr(name, '.')) *dot = 0;
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)target)) object_method(view, sym("executefind"), name);
  } else if (d->type == k_json) {
    if (!d->path) return nullptr;
    if (auto *p = (t_object *)fileload_unique(d->name->s_name, (short)d->path, (t_qor_uint)d->type, 1)) {
      object_method(p, sym("vis"));
      recent_add(d->name->s_name, (short)d->path);
    }
  } else {
    // The extra 32 bytes hold the 16 characters of "ezquery name is " and the terminator, so even
    // the longest name fits uncut.
    char name[QOR_PATH_CHARS], query[QOR_PATH_CHARS + 32];
    snprintf(name, sizeof name, "%s", d->name->s_name);
    // Only externals lose their extension here; other files are queried by full name.
    if (d->type == k_ilax || d->type == k_ilaf)
      if (char *dot = strrchr(name, '.')) *dot = 0;
    snprintf(query, sizeof query, "ezquery name is %s", name);
    t_atom a[2];
    atom_setsym(a, sym("@default_query"));
    atom_setsym(a + 1, gensym(query));
    if (t_object *qor = gensym("qor")->s_thing) typedmess(qor, sym("newfilebrowser"), 2, a);
  }
  return nullptr;
}

// Counts the patcher's declarations, not the visible rows, which also contain scanned files.
t_qor_int declaration_count(t_dependencies *x) {
  return x->subject ? jpatcher_getnumdependencies((t_jpatcher *)x->subject) : 0;
}

void *viewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_toolviewer *x = toolviewer_new(s_viewer, argc, argv);
  if (!x) return nullptr;
  static const t_toolviewer_column columns[] = {
      {"name", "Name", 250, 450}, {"type", "Type", 120, 250}, {"sources", "Sources", 120, 250}};
  toolviewer_dataview(x, columns, 3);
  // Only the name column gets the editing messages. Their names must match those added to the
  // viewer class in initclasses.
  if (t_jcolumn *name = x->dv ? jdataview_getnamedcolumn(x->dv, sym("name")) : nullptr) {
    jcolumn_setrowcomponentmsg(name, sym("name_rowcomponent"));
    jcolumn_setvaluemsg(name, sym("name_setvalue"), nullptr, nullptr);
  }
  jbox_ready(&x->box);
  return x;
}

// ---- The controller --------------------------------------------------------------------

t_qor_int enabled_always(void *, t_symbol *) { return 1; }
// Row ids start at 1, so a value above 0 means that a row is selected.
t_qor_int enabled_selection(void *p, t_symbol *) {
  return toolviewer_first_selected(dataview((t_dependencies *)p)) > 0;
}
// Scanned records would only come back with the next scan, so just declared ones can be removed.
t_qor_int enabled_remove(void *p, t_symbol *) {
  auto *x = (t_dependencies *)p;
  return explicit_record(record_at(x, toolviewer_first_selected(dataview(x)))) ? 1 : 0;
}
// Besides enabling the command, this sets its check mark from the current switch, so the menu is
// right whenever it asks.
t_qor_int enabled_showobjects(void *p, t_symbol *) {
  jmenu_command_checkitems(sym("showobjects"), ((t_dependencies *)p)->showobjects);
  return 1;
}
t_qor_int enabled_showfoldercontents(void *p, t_symbol *) {
  jmenu_command_checkitems(sym("showfoldercontents"), ((t_dependencies *)p)->showfoldercontents);
  return 1;
}
// Asks the same target that undo_or_redo will use: the subject's first view if there is one, else
// its controller. With neither, the command is disabled.
t_qor_int enabled_undo(void *p, t_symbol *command) {
  auto *x = (t_dependencies *)p;
  t_object *view = x->subject ? jpatcher_getfirstview((t_jpatcher *)x->subject) : nullptr;
  if (view) return object_commandenabled(view, command);
  t_jpatchercontroller *c = editor_of(x);
  return c && (command == sym("undo") ? jpatchercontroller_canundo(c) : jpatchercontroller_canredo(c));
}

// Adds a placeholder declaration for the user to rename. The number is the declaration count plus
// one, so with two declarations the next file is "Dependency_3".
void declare(t_dependencies *x, const char *format, t_qor_int type) {
  t_jpatchercontroller *c = editor_of(x);
  if (!c) return;
  char name[64];
  snprintf(name, sizeof name, format, (long)(declaration_count(x) + 1));
  jpatchercontroller_adddependency(c, gensym(name), type);
  update(x);
}

// Type 0 leaves the type open until a rename supplies a suffix.
t_qor_err cmd_addfile(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  declare(x, "Dependency_%ld", 0);
  return QOR_ERR_NONE;
}
t_qor_err cmd_addfolder(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  declare(x, "Folder_%ld", k_fold);
  return QOR_ERR_NONE;
}
// Looks the declaration up by name and type, because a row id counts visible rows and says nothing
// about the place among the declarations.
t_qor_err cmd_remove(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_dependency *d = record_at(x, toolviewer_first_selected(dataview(x)));
  if (!explicit_record(d) || !x->subject) return QOR_ERR_NONE;
  const t_qor_int index = jpatcher_getdependencyindex((t_jpatcher *)x->subject, d->name, d->type);
  if (index >= 0 && editor_of(x)) jpatchercontroller_removedependencyat(editor_of(x), index);
  update(x);
  return QOR_ERR_NONE;
}
t_qor_err cmd_update(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  update(x);
  return QOR_ERR_NONE;
}
t_qor_err cmd_reveal(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_dependency *d = record_at(x, toolviewer_first_selected(dataview(x)));
  // A record that was not found has path 0 and nothing to reveal.
  if (d && d->path) toolviewer_reveal((short)d->path, d->name->s_name);
  return QOR_ERR_NONE;
}
// update applies the new filter at once; the switch itself reaches the frame record when the
// window hides.
t_qor_err cmd_showobjects(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  x->showobjects = x->showobjects ? 0 : 1;
  update(x);
  return QOR_ERR_NONE;
}
t_qor_err cmd_showfoldercontents(t_dependencies *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  x->showfoldercontents = x->showfoldercontents ? 0 : 1;
  update(x);
  return QOR_ERR_NONE;
}
// Undo and redo are the subject's: its first view's command, else its controller.
t_qor_err undo_or_redo(t_dependencies *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  // Besides null, a subject that is no longer a live object is refused before any call is made on
  // it.
  if (!x->subject || !qor_object::is_object(x->subject)) return -1;
  if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->subject)) {
    object_handlecommand(view, s, ac, av, rv);
  } else if (t_jpatchercontroller *c = editor_of(x)) {
    if (s == sym("undo")) jpatchercontroller_undo(c);
    else jpatchercontroller_redo(c);
  }
  // Undo can add, rename or remove declarations, so the rows are rebuilt whichever route was
  // taken.
  update(x);
  return QOR_ERR_NONE;
}

// Reports each command as handled and returns its enabled state in the pointer result; a null
// command counts as disabled.
void *updatecommand(t_dependencies *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  return (void *)(intptr_t)(command ? object_commandenabled((t_object *)x, command) : 0);
}

void controller_free(t_dependencies *x) {
  toolviewer_controller_free((t_toolviewer_controller *)x, editor_key());
  if (x->rows) sysmem_freeptr(x->rows);
  x->rows = nullptr;
}

// When the shared handler reports that the controller is done, it frees itself. Nothing may touch
// x after that call.
t_qor_err controller_notify(t_dependencies *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (toolviewer_controller_gone((t_toolviewer_controller *)x, msg, sender, s_prefs, prefs_key(), x->showobjects,
                                 x->showfoldercontents))
    object_free(x);
  return QOR_ERR_NONE;
}

// Hands the two switches over with the frame, in the order in which build reads them back as
// switch1 and switch2.
void controller_hiding(t_dependencies *x, t_object *) {
  toolviewer_controller_hiding((t_toolviewer_controller *)x, s_prefs, prefs_key(), x->showobjects,
                               x->showfoldercontents);
}

// The lookup returns 0 on success, hence the negation.
t_toolviewer_prefs *prefs_of(t_object *patcher) {
  t_object *p = nullptr;
  return !object_obex_lookup(patcher, prefs_key(), &p) && p ? (t_toolviewer_prefs *)p : nullptr;
}

// Restores switches and frame from the record, or starts with both filters hiding and the default
// frame, then makes the window. Expects a subject.
void build(t_dependencies *x) {
  x->list = jpatcher_getdependencylist((t_jpatcher *)x->subject);
  t_toolviewer_prefs *prefs = prefs_of(x->subject);
  x->showobjects = prefs ? prefs->switch1 : 0;
  x->showfoldercontents = prefs ? prefs->switch2 : 0;
  const double *rect = prefs ? prefs->rect : k_default_rect;
  t_symbol *name = object_attr_getsym(x->subject, sym("name"));
  char title[1024];
  snprintf(title, sizeof title, "\"%s Dependencies\"", name ? name->s_name : "");
  x->window = toolviewer_window(&x->ob, rect, title, "dependencieswindow", "dpviewer", &x->viewer);
  // Attaches to the patcher so that its notifications reach controller_notify.
  object_attach_byptr_register(x, x->subject, sym("nobox"));
}

void *dependencies_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_dependencies *)object_alloc(s_class);
  if (!x) return nullptr;
  x->window = x->viewer = x->list = nullptr;
  x->rows = nullptr;
  x->rowcount = 0;
  // Only an object atom is taken as the subject. Without one the controller exists but has no
  // window, which is why other methods test subject first.
  x->subject = ac > 0 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  if (x->subject) build(x);
  return x;
}

// Runs once. s_class is set at the very end, so it is non-null only after the viewer, record and
// controller classes are registered.
void initclasses() {
  if (s_class) return;
  s_viewer = toolviewer_class("dpviewer", as_method(viewer_new));
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(viewer_getcelltext), "getcelltext"},
              {as_method(viewer_getcellfiletypes), "getcellfiletypes"},
              {as_method(viewer_name_rowcomponent), "name_rowcomponent"},
              {as_method(viewer_name_setvalue), "name_setvalue"},
              {as_method(viewer_doubleclick), "doubleclick"}};
  for (auto &m : cant) class_addmethod(s_viewer, m.fn, m.name, A_CANT, 0);
  class_register(sym("box"), s_viewer);
  s_prefs = class_new("dependencyprefrences", nullptr, nullptr, sizeof(t_toolviewer_prefs), nullptr, 0);
  t_class *c = class_new("dependencies", as_method(dependencies_new), as_method(controller_free),
                         sizeof(t_dependencies), nullptr, A_GIMME, 0);
  struct {
    method fn, enabler;
    const char *name;
  } commands[] = {
      {as_method(cmd_addfile), as_method(enabled_always), "addfiledependency"},
      {as_method(cmd_addfolder), as_method(enabled_always), "addfolderdependency"},
      {as_method(cmd_remove), as_method(enabled_remove), "removedependency"},
      {as_method(cmd_update), as_method(enabled_always), "updatedependencies"},
      {as_method(cmd_reveal), as_method(enabled_selection), "revealinfinder"},
      {as_method(cmd_showobjects), as_method(enabled_showobjects), "showobjects"},
      {as_method(cmd_showfoldercontents), as_method(enabled_showfoldercontents), "showfoldercontents"},
      {as_method(undo_or_redo), as_method(enabled_undo), "undo"},
      {as_method(undo_or_redo), as_method(enabled_undo), "redo"},
  };
  // Undo and redo share one handler, which tells them apart by the command symbol it receives.
  for (auto &k : commands) class_addcommand(c, k.fn, k.enabler, nullptr, k.name);
  class_addmethod(c, as_method(controller_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(controller_hiding), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, as_method(updatecommand), "updatecommand", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_class = c;
}

}  // namespace

t_object *dependencies_show(t_object *patcher) {
  if (!patcher) return nullptr;
  initclasses();
  t_object *x = toolviewer_controller_show(patcher, editor_key(), "dependencies");
  // Runs for an existing window too, so showing it again also refreshes the table.
  if (x) update((t_dependencies *)x);
  return x;
}

t_object *dependencies_viewer(t_object *x) { return x ? ((t_dependencies *)x)->viewer : nullptr; }
