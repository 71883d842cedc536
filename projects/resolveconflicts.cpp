// The Conflicts window of a patcher loaded from a collective: the entries
// whose disk copy differs, both versions with date and size, and the merge
// action chosen per entry (carried out by the collective's own merge).
#include "projects/resolveconflicts.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/files/documents_least.h"
#include "core/files/xpcoll.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysdateformat.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/jpatcher.h"
#include "projects/toolviewer.h"
#include "toolwindows/jcolumn.h"

using qor_method::as_method;

namespace {

// Builds the table of a collective's conflicting entries and records the merge action picked for
// an entry. A controller, kept on the patcher under its own key, holds the window, the viewer box
// and the collective. The table's rows carry only numbers: the cell methods reach the controller
// through the viewer's owner and look the entry up anew by its number, so no entry pointer is
// stored in a row. resolveconflicts_show sets the classes up before it finds or makes the
// controller, then brings the row count up to date. A choice in the action column goes straight
// into the entry, and the text, colour and menu are read back from there.
constexpr t_qor_uint k_ilax = 0x694C6158;
// Left, top, width and height, used while the patcher holds no frame record from an earlier
// window. The last two also give the viewer box its size.
const double k_default_rect[4] = {200, 100, 660, 380};

// The fields up to subject must match t_toolviewer_controller in type and order, because the
// shared window code works on this object through a cast to that struct. New fields belong after
// them.
struct t_resolveconflicts {
  t_object ob;
  t_object *window;
  t_object *viewer;
  t_object *subject;
  t_xpcoll *collective;
};

// Label texts, made once from the translations current when the classes are set up.
struct Labels {
  // use_device and use_disk are formats with one %s, filled with newer or older. The widest
  // result, 255 and 63 characters, stays below the 512 bytes viewer_getcellmenu has for it.
  char device[256], disk[256], choose[256], none[256];
  char use_device[256], use_disk[256], newer[64], older[64];
};
Labels s_labels;

// s_class doubles as the mark that initclasses has run to its end.
t_class *s_class = nullptr, *s_viewer = nullptr, *s_prefs = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }
t_symbol *editor_key() { return gensym("resolveconflicts_editor"); }
// Kept apart from the controller's key, so the frame record stays with the patcher after the
// controller is freed.
t_symbol *prefs_key() { return gensym("resolveconflicts_editor_prefs"); }

// The owner is null until toolviewer_window has made the box and set it, so a result from here may
// be null; entry_at accepts that.
t_resolveconflicts *controller_of(t_toolviewer *v) { return (t_resolveconflicts *)v->owner; }
// Null without a viewer, or when the viewer has no data view. toolviewer_setrows and
// toolviewer_first_selected both take null; x itself must not be null.
t_jdataview *dataview(t_resolveconflicts *x) { return x->viewer ? ((t_toolviewer *)x->viewer)->dv : nullptr; }

// The n-th entry in conflict (from 1), in entry order.
t_xpcentry *entry_at(t_resolveconflicts *x, t_qor_int id) {
  // A viewer without an owner, or a patcher without a collective, ends as no entry rather than a
  // crash.
  t_xpcoll *c = x ? x->collective : nullptr;
  // Counts id down on conflicting entries only. With conflicts at indexes 0, 3 and 4, id 2 drops
  // to 1 at index 0 and to 0 at index 3, which is returned. The number is a position: if an entry
  // stops being in conflict, the ones behind it move up by one.
  for (long i = 0; c && id >= 1 && i < c->c_count; i++)
    if (xpcentry_isconflict(c->c_entries[i]) && --id == 0) return c->c_entries[i];
  return nullptr;
}

// The row handle is the row number itself cast to a pointer, as toolviewer_setrows adds it; it
// must not be dereferenced.
t_xpcentry *row_entry(t_toolviewer *v, void *row) { return entry_at(controller_of(v), (t_qor_int)(intptr_t)row); }

// Only the count is passed on, since cells fetch their contents when asked. Without a collective
// the table is emptied.
void update(t_resolveconflicts *x) {
  toolviewer_setrows(dataview(x), x->collective ? xpcoll_numconflicts(x->collective) : 0);
}

// Any other action value counts as undecided, which is what the colour and style methods mark.
bool chosen(t_xpcentry *e) {
  return e->e_mergeaction == XPCENTRY_MERGE_USECOLLECTIVE || e->e_mergeaction == XPCENTRY_MERGE_USEDISK;
}

// The arrow points at the column of the version chosen: the device column stands left of the
// action column, the disk column right of it. Moving the columns in viewer_new would make the
// arrows point the wrong way.
void action_text(t_xpcentry *e, char *out, size_t room) {
  if (e->e_mergeaction == XPCENTRY_MERGE_USECOLLECTIVE) snprintf(out, room, "\xE2\x86\x90 %s", s_labels.device);
  else if (e->e_mergeaction == XPCENTRY_MERGE_USEDISK) snprintf(out, room, "%s \xE2\x86\x92", s_labels.disk);
  else snprintf(out, room, "%s", s_labels.choose);
}

// ---- Cells ------------------------------------------------------------------------------

void *viewer_getcelltext(t_toolviewer *v, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_xpcentry *e = row_entry(v, row);
  // A row number with no entry behind it leaves the caller's text as it was.
  if (!e) return nullptr;
  char out[600];
  // Column names are compared as pointers, which works because gensym gives the same symbol for
  // the same string. An unknown column gets empty text.
  if (col == sym("name")) snprintf(out, sizeof out, "%s", e->e_name ? e->e_name->s_name : "");
  else if (col == sym("device")) resolveconflicts_versiontext(e->e_type, e->e_moddate, e->e_size, out, sizeof out);
  else if (col == sym("disk")) resolveconflicts_versiontext(e->e_type, e->e_diskdate, e->e_disksize, out, sizeof out);
  else if (col == sym("action")) action_text(e, out, sizeof out);
  else out[0] = 0;
  toolviewer_copy(text, size, out);
  return nullptr;
}

// Gives the action as the index of its item in the menu of viewer_getcellmenu, the same index
// viewer_action_setvalue takes.
void *viewer_getcellvalue(t_toolviewer *v, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  t_xpcentry *e = row_entry(v, row);
  // count is the room for values on entry and the number written on return, so a refusal has to
  // set it to 0.
  if (!e || col != sym("action") || !count || *count < 1 || !values) {
    if (count) *count = 0;
    return nullptr;
  }
  const t_qor_int a = e->e_mergeaction;
  atom_setlong(values, a == XPCENTRY_MERGE_USECOLLECTIVE ? 1 : a == XPCENTRY_MERGE_USEDISK ? 2 : 0);
  *count = 1;
  return nullptr;
}

void *viewer_getcellmenu(t_toolviewer *v, t_symbol *col, void *row, t_qor_int *count, t_atom *items, char **enabled,
                         t_qor_int *current) {
  t_xpcentry *e = row_entry(v, row);
  // The room must be read before the next line clears count, which serves both as capacity and as
  // result.
  const t_qor_int room = count ? *count : 0;
  if (count) *count = 0;
  if (current) *current = -1;
  // The three items are written together or not at all.
  if (!e || col != sym("action") || !count || room < 3 || !items) return nullptr;
  char device[520], disk[520], label[512];
  // With a collective date of 200 and a disk date of 100, the device item is made from the Newer
  // word and the disk item from the Older one.
  snprintf(label, sizeof label, s_labels.use_device, e->e_moddate > e->e_diskdate ? s_labels.newer : s_labels.older);
  snprintf(device, sizeof device, "\xE2\x86\x90 %s", label);
  snprintf(label, sizeof label, s_labels.use_disk, e->e_diskdate > e->e_moddate ? s_labels.newer : s_labels.older);
  snprintf(disk, sizeof disk, "%s \xE2\x86\x92", label);
  // Item order is fixed: none, device, disk. It has to agree with viewer_getcellvalue and with the
  // actions table in viewer_action_setvalue.
  atom_setsym(items, gensym(s_labels.none));
  atom_setsym(items + 1, gensym(device));
  atom_setsym(items + 2, gensym(disk));
  // One flag byte per item, all set. The block is allocated here and handed to the caller, and is
  // not freed by this method.
  if (enabled) {
    *enabled = (char *)sysmem_newptr(3);
    if (*enabled) memset(*enabled, 1, 3);
  }
  *count = 3;
  return nullptr;
}

// Marks an undecided action in red; in other cases the colour passed in stays untouched.
void *viewer_getcelltextcolor(t_toolviewer *v, t_symbol *col, void *row, t_jrgba *c) {
  t_xpcentry *e = row_entry(v, row);
  if (e && c && col == sym("action") && !chosen(e)) *c = {1, 0, 0, 1};
  return nullptr;
}

void *viewer_getcelltextstyle(t_toolviewer *v, t_symbol *col, void *row, t_qor_int *style, t_qor_int *) {
  t_xpcentry *e = row_entry(v, row);
  if (e && style && col == sym("action") && !chosen(e)) *style = 1;
  return nullptr;
}

void *viewer_action_rowcomponent(t_toolviewer *, t_symbol *, void *, t_qor_int *kind, t_qor_int *options) {
  if (kind) *kind = 5;
  if (options) *options = 5;
  return nullptr;
}

// Stores the menu choice in the entry and redraws its row, because the text, colour and style of
// the action cell depend on it.
void *viewer_action_setvalue(t_toolviewer *v, t_symbol *, void *row, t_qor_int ac, t_atom *av) {
  t_xpcentry *e = row_entry(v, row);
  if (!e || ac < 1 || !av) return nullptr;
  // Indexed by menu position: choice 2 stores XPCENTRY_MERGE_USEDISK, which viewer_getcellvalue
  // turns back into 2.
  static const t_qor_int actions[] = {XPCENTRY_MERGE_UNDECIDED, XPCENTRY_MERGE_USECOLLECTIVE, XPCENTRY_MERGE_USEDISK};
  const t_qor_int choice = atom_getlong(av);
  // Keeps the value from the menu inside the three-element table below.
  if (choice < 0 || choice > 2) return nullptr;
  xpcentry_setmergeaction(e, actions[choice]);
  if (t_jdataview *dv = dataview(controller_of(v))) jdataview_redrawrow(dv, row);
  return nullptr;
}

// A window already open for that name and path is reused; otherwise the file is loaded. An entry
// without a name gives null.
t_object *open_version(t_xpcentry *e, short path) {
  t_jpatcher *open = e->e_name ? jpatcher_windowalreadyopen(e->e_name, path) : nullptr;
  if (open) return &open->p_ob;
  return e->e_name ? (t_object *)fileload_unique(e->e_name->s_name, path, e->e_type, 1) : nullptr;
}

// Opens the version whose cell was clicked: the device one from the collective's volume, the disk
// one from the entry's disk path. Other columns do nothing.
void *viewer_doubleclick(t_toolviewer *v, t_symbol *col, void *row) {
  t_resolveconflicts *x = controller_of(v);
  t_xpcentry *e = row_entry(v, row);
  if (!e || !x->collective) return nullptr;
  if (col == sym("device")) {
    if (t_object *p = open_version(e, xpcoll_getvol(x->collective))) object_method(p, sym("vis"));
  } else if (col == sym("disk")) {
    if (t_object *p = open_version(e, e->e_diskpath)) {
      object_method(p, sym("vis"));
      // Only the disk version goes to the recent files. The name can be used unchecked, as
      // open_version gives null for an entry without one.
      recent_add(e->e_name->s_name, e->e_diskpath);
    }
  }
  return nullptr;
}

void *viewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_toolviewer *x = toolviewer_new(s_viewer, argc, argv);
  if (!x) return nullptr;
  // The first string of each column is the name the cell methods compare with, so a change here
  // needs the same change there.
  static const t_toolviewer_column columns[] = {{"name", "Name", 200, 450},
                                                {"device", "Device Version", 160, 250},
                                                {"action", "Action", 140, 250},
                                                {"disk", "Disk Version", 160, 250}};
  toolviewer_dataview(x, columns, 4);
  // Null when the data view or the column could not be made; the box then goes on without the
  // action settings.
  if (t_jcolumn *action = x->dv ? jdataview_getnamedcolumn(x->dv, sym("action")) : nullptr) {
    // These message names must be the ones initclasses adds to the viewer class.
    jcolumn_setrowcomponentmsg(action, sym("action_rowcomponent"));
    jcolumn_setvaluemsg(action, sym("action_setvalue"), nullptr, nullptr);
    jcolumn_setcelltextcolormsg(action, sym("getcelltextcolor"));
    jcolumn_setcelltextstylemsg(action, sym("getcelltextstyle"));
  }
  jbox_ready(&x->box);
  return x;
}

// ---- The controller --------------------------------------------------------------------

t_qor_int enabled_always(void *, t_symbol *) { return 1; }
// Row numbers start at 1, so 0 stands for no selection and disables the command.
t_qor_int enabled_selection(void *p, t_symbol *) {
  return toolviewer_first_selected(dataview((t_resolveconflicts *)p)) > 0;
}

// Acts on one row even when several are selected, and passes the folder without a file name.
t_qor_err cmd_reveal(t_resolveconflicts *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_xpcentry *e = entry_at(x, toolviewer_first_selected(dataview(x)));
  if (!e) return QOR_ERR_NONE;
  toolviewer_reveal(e->e_diskpath, nullptr);
  return QOR_ERR_NONE;
}

t_qor_err cmd_list(t_resolveconflicts *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  const t_qor_int n = x->collective ? xpcoll_numconflicts(x->collective) : 0;
  for (t_qor_int i = 1; i <= n; i++) {
    t_xpcentry *e = entry_at(x, i);
    // Ends the list early if the count and the lookup should disagree.
    if (!e) break;
    char device[600], disk[600];
    resolveconflicts_versiontext(e->e_type, e->e_moddate, e->e_size, device, sizeof device);
    resolveconflicts_versiontext(e->e_type, e->e_diskdate, e->e_disksize, disk, sizeof disk);
    post("conflict %ld: %s: device (%s), disk (%s)", (long)i, e->e_name ? e->e_name->s_name : "", device, disk);
  }
  return QOR_ERR_NONE;
}

t_qor_err cmd_refresh(t_resolveconflicts *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  update(x);
  return QOR_ERR_NONE;
}

// Reports the command as handled in each case; whether it is enabled is the return value, 0 for a
// null command.
void *updatecommand(t_resolveconflicts *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  return (void *)(intptr_t)(command ? object_commandenabled((t_object *)x, command) : 0);
}

void controller_free(t_resolveconflicts *x) { toolviewer_controller_free((t_toolviewer_controller *)x, editor_key()); }

t_qor_err controller_notify(t_resolveconflicts *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  // On true the pointer to the object that went is already cleared, so freeing the controller does
  // not touch it again. Nothing may use x after object_free.
  if (toolviewer_controller_gone((t_toolviewer_controller *)x, msg, sender, s_prefs, prefs_key(), 0, 0))
    object_free(x);
  return QOR_ERR_NONE;
}

void controller_hiding(t_resolveconflicts *x, t_object *) {
  toolviewer_controller_hiding((t_toolviewer_controller *)x, s_prefs, prefs_key(), 0, 0);
}

void build(t_resolveconflicts *x) {
  // The collective is read once, when the controller is made, and controller_free does not release
  // it.
  x->collective = (t_xpcoll *)object_attr_getobj(x->subject, sym("collective"));
  t_object *p = nullptr;
  // object_obex_lookup answers zero on success, hence the negation; the pointer is tested as well.
  const double *rect = !object_obex_lookup(x->subject, prefs_key(), &p) && p ? ((t_toolviewer_prefs *)p)->rect
                                                                             : k_default_rect;
  t_symbol *name = object_attr_getsym(x->subject, sym("name"));
  char title[1024];
  snprintf(title, sizeof title, str_tr("%s Conflicts"), name ? name->s_name : "");
  // A title with blanks stays one atom.
  x->window = toolviewer_window(&x->ob, rect, quotestring(title), "resolveconflictswindow", "rcviewer", &x->viewer);
  // Attaching to the patcher brings its "free" notice to controller_notify, which then frees the
  // controller and with it the window.
  object_attach_byptr_register(x, x->subject, sym("nobox"));
}

void *resolveconflicts_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_resolveconflicts *)object_alloc(s_class);
  if (!x) return nullptr;
  // Cleared first, since without a patcher argument build is skipped and the free method still
  // tests these pointers.
  x->window = x->viewer = nullptr;
  x->collective = nullptr;
  x->subject = ac > 0 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  if (x->subject) build(x);
  return x;
}

// Copying through "%s" keeps the %s inside the two Use (...) texts intact for viewer_getcellmenu.
// A translation of those must hold exactly one %s.
void make_labels() {
  Labels &l = s_labels;
  snprintf(l.device, sizeof l.device, "%s", str_tr("Use Device Version"));
  snprintf(l.disk, sizeof l.disk, "%s", str_tr("Use Disk Version"));
  snprintf(l.choose, sizeof l.choose, "%s", str_tr("Choose..."));
  snprintf(l.none, sizeof l.none, "%s", str_tr("No Action"));
  snprintf(l.use_device, sizeof l.use_device, "%s", str_tr("Use (%s) Device Version"));
  snprintf(l.use_disk, sizeof l.use_disk, "%s", str_tr("Use (%s) Disk Version"));
  snprintf(l.newer, sizeof l.newer, "%s", str_tr("Newer"));
  snprintf(l.older, sizeof l.older, "%s", str_tr("Older"));
}

void initclasses() {
  if (s_class) return;
  make_labels();
  s_viewer = toolviewer_class("rcviewer", as_method(viewer_new));
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(viewer_getcelltext), "getcelltext"},
              {as_method(viewer_getcellmenu), "getcellmenu"},
              {as_method(viewer_getcellvalue), "getcellvalue"},
              {as_method(viewer_getcelltextcolor), "getcelltextcolor"},
              {as_method(viewer_getcelltextstyle), "getcelltextstyle"},
              {as_method(viewer_action_setvalue), "action_setvalue"},
              {as_method(viewer_action_rowcomponent), "action_rowcomponent"},
              {as_method(viewer_doubleclick), "doubleclick"}};
  for (auto &m : cant) class_addmethod(s_viewer, m.fn, m.name, A_CANT, 0);
  // Registered as a box because toolviewer_window makes the viewer by its class name inside the
  // window patcher.
  class_register(sym("box"), s_viewer);
  // Has no constructor and is not registered: toolviewer_prefs_new allocates its records from the
  // class pointer.
  s_prefs = class_new("rcpreferences", nullptr, nullptr, sizeof(t_toolviewer_prefs), nullptr, 0);
  t_class *c = class_new("resolveconflicts", as_method(resolveconflicts_new), as_method(controller_free),
                         sizeof(t_resolveconflicts), nullptr, A_GIMME, 0);
  class_addcommand(c, as_method(cmd_reveal), as_method(enabled_selection), nullptr, "revealinfinder");
  class_addcommand(c, as_method(cmd_list), as_method(enabled_always), nullptr, "listconflicts");
  class_addcommand(c, as_method(cmd_refresh), as_method(enabled_always), nullptr, "refreshconflicts");
  class_addmethod(c, as_method(controller_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(controller_hiding), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, as_method(updatecommand), "updatecommand", A_CANT, 0);
  // The name space must be "nobox", where toolviewer_controller_show looks for the class.
  class_register(sym("nobox"), c);
  // Set last, so the early return above is taken only once both classes are registered.
  s_class = c;
}

}  // namespace

void resolveconflicts_versiontext(t_qor_uint type, t_qor_uint date, t_qor_uint size, char *out, size_t room) {
  t_datetime when{};
  systime_secondstodate(date, &when);
  char text[256];
  sysdateformat_formatdatetime(&when, SYSDATEFORMAT_FLAG_RELATIVE, 0, text, sizeof text);
  char sizetext[128] = "";
  // Entries of this type show their date alone.
  if (type != k_ilax) {
    // Division drops the remainder: 1023 gives 1023 bytes, 1536 gives 1 KB, 1048575 gives 1023 KB
    // and 3500000 gives 3 MB.
    if (size < 1024) snprintf(sizetext, sizeof sizetext, str_tr(" - %ld bytes"), (long)size);
    else if (size < 1048576) snprintf(sizetext, sizeof sizetext, str_tr(" - %ld KB"), (long)(size / 1024));
    else snprintf(sizetext, sizeof sizetext, str_tr(" - %ld MB"), (long)(size / 1048576));
  }
  snprintf(out, room, "%s%s", text, sizetext);
}

t_object *resolveconflicts_show(t_object *patcher) {
  if (!patcher) return nullptr;
  // Must come first, as the controller is made by class name.
  initclasses();
  t_object *x = toolviewer_controller_show(patcher, editor_key(), "resolveconflicts");
  // Runs for a controller found again too, so showing an open window also recounts its conflicts.
  if (x) update((t_resolveconflicts *)x);
  return x;
}

t_object *resolveconflicts_viewer(t_object *x) { return x ? ((t_resolveconflicts *)x)->viewer : nullptr; }
