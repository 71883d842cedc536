// The project window: a patcher made at run time holding a projectview box
// whose model is the project, a details pane and a separator; the project's
// answers to the view's model messages, its item and header menus, drops,
// window commands and inspector answers.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/filewatch.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jdrag.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_write.h"
#include "patcher/toolwindow_patcher.h"
#include "projects/filekind.h"
#include "projects/project_private.h"
#include "projects/project_window.h"
#include "projects/toolviewer.h"
#include "settings/preferences.h"
#include "ui/jmenu.h"

using qor_method::as_method;

namespace {

// The height kept free at the bottom of the window for the details pane and its separator.
// project_resized takes it off the project view only while the details are shown.
constexpr double k_details_height = 120;

t_symbol *sym(const char *s) { return gensym(s); }

// The view hands category references back as pointers. They are checked with this before cat's
// fields are read, so null or foreign references should be stopped here and not further on.
bool known(t_project_catref *cat) { return project_category_to_index(cat) >= 0; }

// Turns a category and a row of the view into an item. An unknown category, a missing list or a
// negative index gives null, and the handlers below take null as nothing to do.
t_project_dataspec *item_at(t_project *x, t_project_catref *cat, t_qor_int index) {
  t_linklist *l = known(cat) ? project_list_for_category(x, cat) : nullptr;
  return l && index >= 0 ? (t_project_dataspec *)linklist_getindex(l, index) : nullptr;
}

t_object *first_view(t_project *x) {
  return x->window ? jpatcher_getfirstview((t_jpatcher *)x->window) : nullptr;
}

// Either pointer may be null: the separator box is made only if the panel class exists, and the
// boxes are unset while there is no window.
void set_box_rect(t_object *box, t_object *view, double x, double y, double w, double h) {
  if (!box || !view) return;
  t_rect r{x, y, w, h};
  jbox_set_rect_for_view(box, view, &r);
}

// ---- Model messages --------------------------------------------------------------------

t_qor_int getnumcategories(t_project *) { return project_category_at(0) ? PROJECT_NUM_CATEGORIES : 0; }

void *getcategoryreference(t_project *, t_qor_int index) { return project_category_at(index); }

t_qor_int getnumitemsforcategory(t_project *x, t_project_catref *cat) {
  t_linklist *l = known(cat) ? project_list_for_category(x, cat) : nullptr;
  return l ? linklist_getsize(l) : 0;
}

// Packs the item's separate fields into one word for the view, with a bit for each field that is
// nonzero.
t_qor_int item_flags(t_project_dataspec *item) {
  return (item->toplevel ? PROJECT_ITEM_TOPLEVEL : 0) | (item->explicit_ ? PROJECT_ITEM_EXPLICIT : 0) |
         (item->local ? PROJECT_ITEM_LOCAL : 0) | (item->missing ? PROJECT_ITEM_MISSING : 0) |
         (item->moved ? PROJECT_ITEM_MOVED : 0);
}

void getitemincategory(t_project *x, t_project_catref *cat, t_qor_int index, const char **name, const char **kind,
                       t_qor_int *flags) {
  // With no such item the outputs are left as they were. The strings belong to symbols, so the
  // view has nothing to free.
  t_project_dataspec *item = item_at(x, cat, index);
  if (!item) return;
  if (name) *name = item->name->s_name;
  if (kind) *kind = item->kind ? item->kind->s_name : nullptr;
  if (flags) *flags = item_flags(item);
}

void getcategoryheadername(t_project *, t_project_catref *cat, const char **text) {
  if (!known(cat) || !text) return;
  char upper[256];
  // The capitalised text is built in a local buffer and then turned into a symbol, so the pointer
  // handed out stays valid after this function returns.
  string_firstupper(cat->name->s_name, upper, sizeof upper);
  *text = gensym(upper)->s_name;
}

void getcategoryheadericon(t_project *, t_project_catref *, const char **text) {
  if (text) *text = "";
}

void nothing(t_project *) {}

void categoryitemdoubleclicked(t_project *x, t_project_catref *cat, t_qor_int index) {
  if (t_project_dataspec *item = item_at(x, cat, index)) project_open_dataspec(x, item);
}

void categoryitemselected(t_project *x, t_project_catref *cat, t_qor_int index) {
  if (t_project_dataspec *item = item_at(x, cat, index)) project_setdetails(x, item, nullptr);
}

void headeritemselected(t_project *x, t_project_catref *cat) {
  if (known(cat)) project_setdetails(x, nullptr, cat->name->s_name);
}

void getitempathname(t_project *x, t_project_catref *cat, t_qor_int index, const char **text) {
  // The text is returned in a static buffer that the next call overwrites, so a caller that needs
  // it for longer must copy it.
  static char s_path[2048];
  if (!text) return;
  t_project_dataspec *item = item_at(x, cat, index);
  // An unknown category answers with an empty text, while a row without an item leaves *text
  // unchanged.
  if (!known(cat)) {
    *text = "";
    return;
  }
  if (!item) return;
  char name[QOR_PATH_CHARS], full[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  // The steps depend on each other: locate the item, join folder and name, then convert to slash
  // style in the static buffer. If one fails, or the item is already marked missing, the message
  // below takes the place of the path. Its translations have to keep a single %s.
  if (!item->missing && !project_locate_dataspec(x, item, name, &path, &local) &&
      !path_topathname(path, name, full) &&
      !path_nameconform(full, s_path, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT)) {
    *text = s_path;
    return;
  }
  snprintf(s_path, sizeof s_path, str_tr("unable to locate %s"), item->name->s_name);
  *text = s_path;
}

// ---- The item menu ---------------------------------------------------------------------

// How an item's other version stands: found below the project folder, found
// by the project's search elsewhere, or not found by the project's search.
enum e_other { OTHER_LOCAL_FOLDER, OTHER_SEARCHPATH, OTHER_NONE };

e_other other_of_global(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  snprintf(name, sizeof name, "%s", item->name->s_name);
  if (project_cache_search(x, name, &path)) return OTHER_NONE;
  return project_resolvefile(x, item->name->s_name, &path) ? OTHER_SEARCHPATH : OTHER_LOCAL_FOLDER;
}

bool found_globally(t_project_dataspec *item) {
  // The search may rewrite the name it is given, so it works on a copy and the item's own name
  // stays as it is.
  char name[QOR_PATH_CHARS];
  short path = 0;
  snprintf(name, sizeof name, "%s", item->name->s_name);
  return !project_global_search(name, &path);
}

// Asks the search cache, which holds the folders of the enabled search path entries, so a match in
// any of these counts.
bool found_in_project_folder(t_project *x, t_project_dataspec *item) {
  short path = 0;
  return !project_resolvefile(x, item->name->s_name, &path);
}

// The entry texts of an item's menu: 4 for a missing item, else 8.
t_qor_int menu_texts(t_project *x, t_project_dataspec *item, const char *out[8]) {
  // An entry's position is its meaning: contextualmenuresult acts on the index alone. A new or
  // moved text needs the same change there. A text with a leading parenthesis is the form used
  // when the action does not apply to the item.
  const char *include = item->explicit_ ? "Remove From Project" : "Include in Project";
  if (item->missing) {
    out[0] = "(Open";
    out[1] = "(Reveal in File Manager";
    out[2] = "-";
    out[3] = include;
    return 4;
  }
  out[0] = "Open";
  out[1] = "Reveal in File Manager";
  out[2] = "-";
  out[3] = include;
  if (item->explicit_ && project_spec_ispatcher(item))
    out[4] = item->toplevel ? "Don't Open on Project Load" : "Open on Project Load";
  else
    out[4] = "(Open on Project Load";
  if (item->local) {
    // For a local item, entry 5 goes to the global version and so depends on a global search
    // finding one. Both lookups run each time the menu is built.
    out[5] = found_globally(item) ? "Use Global Version" : "(Use Global Version";
    out[6] = found_in_project_folder(x, item) ? "(Overwrite Project-Local Version" : "Create Project-Local Version";
  } else {
    switch (other_of_global(x, item)) {
      case OTHER_LOCAL_FOLDER:
        out[5] = "Use Project-Local Version";
        out[6] = "Overwrite Project-Local Version";
        break;
      case OTHER_SEARCHPATH:
        out[5] = "Use Project-Searchpath Version";
        out[6] = "Create Project-Local Version";
        break;
      case OTHER_NONE:
        // With no version in the project, entry 5 offers to create one. It still leads to
        // switch_version, which copies the global file in before it changes sides.
        out[5] = "Create Project-Local Version";
        out[6] = "(Overwrite Project-Local Version";
        break;
    }
  }
  out[7] = project_spec_ispatcher(item) ? "Update Dependencies" : "(Update Dependencies";
  return 8;
}

t_symbol **symbol_array(const char *const *texts, t_qor_int n) {
  // If the memory can't be had, the loop doesn't run and null is returned, which the callers turn
  // into a count of 0. The array is not freed here, so it passes to whoever asked for the menu.
  auto **a = (t_symbol **)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_symbol *)));
  for (t_qor_int i = 0; a && i < n; i++) a[i] = gensym(str_tr(texts[i]));
  return a;
}

void getcontextualmenu(t_project *x, t_project_catref *cat, t_qor_int index, t_qor_int *count, t_symbol ***array) {
  // The outputs are cleared first, so each early return leaves an empty menu and no stale pointer.
  if (count) *count = 0;
  if (array) *array = nullptr;
  t_project_dataspec *item = item_at(x, cat, index);
  if (!item || !count || !array) return;
  const char *texts[8];
  const t_qor_int n = menu_texts(x, item, texts);
  *array = symbol_array(texts, n);
  *count = *array ? n : 0;
}

void getheadercontextualmenu(t_project *, t_project_catref *cat, t_qor_int *count, t_symbol ***array) {
  if (count) *count = 0;
  if (array) *array = nullptr;
  if (!known(cat) || !count || !array) return;
  static const char *const texts[] = {"Add Existing File...", "Add New File..."};
  *array = symbol_array(texts, 2);
  *count = *array ? 2 : 0;
}

void reveal_item(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (!project_locate_dataspec(x, item, name, &path, &local)) toolviewer_reveal(path, name);
}

void deselect(t_project *x) {
  if (x->projectview) object_method(x->projectview, sym("deselect"));
}

void include_or_remove(t_project *x, t_project_dataspec *item) {
  // The selection is dropped before the item may be deleted, so the view is not left with a
  // selected row whose item is gone.
  deselect(x);
  if (item->explicit_) {
    project_delete_dataspec(x, item, 0);
  } else {
    // An item that came in as a dependency becomes one the project lists in its own right, and its
    // own dependencies are then added.
    item->explicit_ = 1;
    project_add_dependencies_forspec(x, item);
  }
}

void switch_version(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  // Located as the other version would be.
  const t_qor_int was = item->local;
  // local is flipped for the length of the lookup, as project_locate_dataspec reads it to decide
  // where to search. The old value is put back before the copy step.
  item->local = was ? 0 : 1;
  t_qor_int local = item->local;
  const short err = project_locate_dataspec(x, item, name, &path, &local);
  item->local = was;
  // Only the step from global to local can need a copy, and only if the lookup found no project
  // version: then local comes back as 0, and name and path point to the global file. With local at
  // 1 the project already has a version, which is used as it stands.
  if (!err && !was && !local) {
    short copied = 0;
    project_copylocalfile(x, project_category_for_filekind(item->kind), name, path, &copied);
    item->singleton = 0;
  }
  // The side is changed before the watch is set up again, so that the watcher follows the version
  // now in use.
  item->local = item->local ? 0 : 1;
  project_watch_dataspec(x, item);
}

void make_local_version(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  // The item is copied from wherever it is found now. Clearing singleton makes the next lookup go
  // through the cache and not through a folder remembered from before. Nothing is changed or saved
  // if the item can't be located.
  if (!project_locate_dataspec(x, item, name, &path, &local)) {
    short copied = 0;
    project_copylocalfile(x, project_category_for_filekind(item->kind), name, path, &copied);
    item->local = 1;
    item->singleton = 0;
    project_watch_dataspec(x, item);
    project_refreshview(x);
    project_save(x);
  }
}

// The backup name (the stem, ".bak", the suffix) and the name the patcher is
// saved under (".qorhelp" for help files, else ".qorpat") of a patcher file.
void resave_names(const char *name, char *backup, char *renamed, size_t room) {
  // "osc.help" gives the backup "osc.bak.help" and the new name "osc.qorhelp"; "synth.old" gives
  // "synth.bak.old" and "synth.qorpat". A name without a dot is all stem, so "synth" gives
  // "synth.bak". Both buffers must hold room characters.
  const char *dot = strrchr(name, '.');
  const int stem = dot ? (int)(dot - name) : (int)strnlen(name, 512);
  const char *suffix = dot ? dot : "";
  snprintf(backup, room, "%.*s.bak%s", stem, name, suffix);
  const bool help = strstr(suffix, ".help") || strstr(suffix, ".qorhelp");
  snprintf(renamed, room, "%.*s%s", stem, name, help ? ".qorhelp" : ".qorpat");
}

// Backs the item's file up and saves it again as a patcher document; the
// item takes the saved name only when the save wrote that file.
void resave_patcher(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (project_locate_dataspec(x, item, name, &path, &local)) return;
  // The watcher is stopped before the files are written so that it doesn't report the project's
  // own save as a change from outside. That is why it is started again, or replaced, at the end.
  if (item->watcher) filewatcher_stop(item->watcher);
  char backup[QOR_PATH_CHARS], renamed[QOR_PATH_CHARS];
  resave_names(name, backup, renamed, sizeof backup);
  // The backup has to come before the load and save, because the save can go to the very same name
  // and would overwrite the only copy.
  path_copyfile(path, name, path, backup);
  t_qor_uint type = 0;
  fileformat_filetype(name, path, &type, nullptr, 0, 1);
  bool saved = false;
  if (auto *patcher = (t_object *)fileload_type(name, path, type)) {
    saved = jpatcher_saveto((t_jpatcher *)patcher, nullptr, gensym(renamed), path, 0) == QOR_ERR_NONE;
    object_free(patcher);
    item->nocache = 0;
  }
  const bool rename = saved && strcmp(renamed, item->name->s_name);
  if (rename) {
    // The item leaves its list before the new name is set, and project_add_dataspec then enters it
    // again under that name. Without the removal the list would hold the same item twice.
    if (t_linklist *l = project_list_for_category(x, project_category_for_filekind(item->kind)))
      linklist_chuckobject(l, item);
    item->name = gensym(renamed);
    project_add_dataspec(x, item);
  }
  if (!item->watcher) return;
  if (rename) project_watch_dataspec(x, item);  // a watcher on the new name
  else filewatcher_start(item->watcher);
}

// A patcher item's dependencies gathered again from its file; its open
// patcher is closed first and opened again after (a refusal stops it).
void update_dependencies(t_project *x, t_project_dataspec *item) {
  if (!project_spec_ispatcher(item)) return;
  // Noted before closing, since item->patcher tells whether the patcher is open now and can't be
  // relied on after the close.
  const bool was_open = item->patcher != nullptr;
  if (was_open && !project_close_dataspec(x, item)) return;
  resave_patcher(x, item);
  project_update_dependencies_forspec(x, item);
  project_refreshview(x);
  if (was_open) project_open_dataspec(x, item);
}

void contextualmenuresult(t_project *x, t_project_catref *cat, t_qor_int index, t_qor_int choice) {
  t_project_dataspec *item = item_at(x, cat, index);
  if (!item) return;
  switch (choice) {
    case 0:
      project_open_dataspec(x, item);
      return;
    case 1:
      reveal_item(x, item);
      return;
    case 3:
      // The item may be deleted by this call, so nothing after the switch touches it; only the
      // refresh and the save follow.
      include_or_remove(x, item);
      break;
    case 4:
      item->toplevel = item->toplevel ? 0 : 1;
      break;
    case 5:
      switch_version(x, item);
      break;
    case 6:
      // This case and the next return early because update_dependencies refreshes the view itself,
      // and make_local_version does its own save.
      make_local_version(x, item);
      update_dependencies(x, item);
      return;
    case 7:
      update_dependencies(x, item);
      return;
    default:
      return;
  }
  project_refreshview(x);
  project_save(x);
}

void headercontextualmenuresult(t_project *x, t_project_catref *cat, t_qor_int choice) {
  if (!known(cat)) return;
  if (choice == 0) project_add_existingfile(x);
  else if (choice == 1) project_do_add_newfile(x, cat);
}

// ---- Drops -----------------------------------------------------------------------------

t_symbol *kind_of_path(const char *full, char *name, short *folder) {
  t_symbol *kind = nullptr;
  // A null result stands for both an unreadable path and an unknown kind. name must have room for
  // QOR_PATH_CHARS characters, and it is filled together with folder even if the kind then turns
  // out to be unknown.
  if (path_frompathname(full, folder, name, QOR_PATH_CHARS)) return nullptr;
  if (filekind_getname(name, *folder, &kind)) return nullptr;
  return kind;
}

t_qor_int candropfiles(t_project *, t_project_catref *cat, t_qor_int flag, t_qor_int count, t_atom *av) {
  // Without a category the answer is the caller's flag. Over a category one file it does not
  // accept refuses the whole drop, and an empty list of files is accepted.
  if (!cat) return flag != 0;
  if (!known(cat)) return 0;
  for (t_qor_int i = 0; i < count; i++) {
    t_symbol *s = atom_getsym(av + i);
    char name[QOR_PATH_CHARS];
    short folder = 0;
    t_symbol *kind = s ? kind_of_path(s->s_name, name, &folder) : nullptr;
    if (!kind || !project_category_accepts_file(cat, kind)) return 0;
  }
  return 1;
}

t_qor_int dropfiles(t_project *x, t_project_catref *cat, t_qor_int index, t_qor_int count, t_atom *av) {
  t_qor_int added = 0;
  // project_add_file places an item after the index it is given, or at the end for -1.
  t_qor_int after = cat ? index : -1;
  for (t_qor_int i = 0; i < count; i++) {
    t_symbol *s = atom_getsym(av + i);
    char name[QOR_PATH_CHARS];
    short folder = 0;
    if (!s || path_frompathname(s->s_name, &folder, name, sizeof name)) continue;
    if (project_add_file(x, name, folder, after, nullptr)) {
      added = 1;
      // Moving on after each file that was added keeps the files in their given order. A drop on
      // index 2 places three files after 2, 3 and 4. A refused file doesn't advance the position,
      // and -1 stays -1, so each file goes to the end.
      if (after >= 0) after++;
    }
  }
  return added;
}

bool list_matches(t_object *drag, t_linklist *kinds) {
  for (t_llelem *e = kinds ? kinds->head : nullptr; e; e = e->next)
    if (jdrag_matchdragrole(drag, (t_symbol *)e->thing, 0)) return true;
  return false;
}

// A category can name refused kinds next to accepted ones, and a refusal wins if the drag matches
// both lists.
bool category_takes(t_project_catref *cat, t_object *drag) {
  return drag && list_matches(drag, cat->kinds) && !list_matches(drag, cat->refused);
}

// Categories are asked in index order, so if several would take the drag, the one with the lowest
// index gets it.
t_project_catref *first_taker(t_object *drag) {
  for (t_qor_int i = 0; i < PROJECT_NUM_CATEGORIES; i++) {
    t_project_catref *c = project_category_at(i);
    if (c && category_takes(c, drag)) return c;
  }
  return nullptr;
}

t_qor_int acceptsdrag(t_project *, t_project_catref *cat, t_qor_int, t_object *drag) {
  // A drag over no category in particular is accepted if any category would take it. dragdrop
  // picks its target in the same way, so the answer and the drop agree.
  if (!cat) cat = first_taker(drag);
  return cat && known(cat) && category_takes(cat, drag) ? 1 : 0;
}

// Matches without regard to case and unlinks the item without freeing it. The caller then owns it
// and must put it back or free it.
t_project_dataspec *take_named(t_linklist *l, const char *name) {
  for (t_llelem *e = l->head; e; e = e->next) {
    auto *item = (t_project_dataspec *)e->thing;
    if (item && !strcasecmp(item->name->s_name, name)) {
      linklist_chuckobject(l, item);
      return item;
    }
  }
  return nullptr;
}

t_qor_int dragdrop(t_project *x, t_project_catref *cat, t_qor_int index, t_object *drag) {
  if (!drag) return 0;
  t_object *source = jdrag_getobject(drag, 0);
  char text[QOR_PATH_CHARS];
  snprintf(text, sizeof text, "%s", jdrag_getitemstring(drag, 0, 0, 0));
  if (!cat) {
    cat = first_taker(drag);
    index = -1;
  }
  t_linklist *l = cat && known(cat) ? project_list_for_category(x, cat) : nullptr;
  if (!l || !text[0]) return 0;
  // A drag that began in the project's own view is a move, and the same item goes back in at a new
  // place. From anywhere else, an item of the same name is freed and a fresh one made in its
  // stead.
  const bool own = source && source == x->projectview;
  t_project_dataspec *item = take_named(l, text);
  if (item && !own) {
    project_free_dataspec(x, item);
    item = nullptr;
  }
  if (!item) {
    t_symbol *role = object_attr_getsym(source, sym("dragrole"));
    // The first patcher to enter an empty patchers list is made toplevel, so it will open when the
    // project loads. The size is read after the take above, so replacing the list's one patcher
    // counts as a first patcher too.
    const bool first_patcher = cat->name == sym("patchers") && linklist_getsize(l) == 0;
    item = project_create_dataspec(x, gensym(text), role, 1, 0, first_patcher ? 1 : 0, 0);
    if (!item) return 0;
  }
  project_items_changed(x);
  // The size is taken after the item was unlinked. With three items left, a move to index 1
  // inserts at 1, while a drop from outside on index 1 goes in at 2, after the item it fell on.
  // From outside on index 2 the position is 3, which means append.
  const t_qor_int size = linklist_getsize(l);
  const t_qor_int at = index < 0 ? size : own ? index : index + 1;
  if (at >= size) linklist_append(l, item);
  else linklist_insertindex(l, item, at);
  project_save(x);
  return 1;
}

t_qor_int getdragdescription(t_project *x, t_project_catref *cat, t_qor_int index, t_symbol **name,
                             t_symbol **kind) {
  t_project_dataspec *item = item_at(x, cat, index);
  if (!item) return 0;
  if (name) *name = item->name;
  if (kind) *kind = item->kind;
  return 1;
}

void regenerate_cacheselection(t_project *x, t_project_catref *cat, t_qor_int index) {
  // The item itself is remembered, not its row, because rows can shift while the view is rebuilt.
  // It must stay alive until regenerate_restoreselection, which reads its kind.
  x->cachedselection = item_at(x, cat, index);
}

void regenerate_restoreselection(t_project *x) {
  t_project_dataspec *item = x->cachedselection;
  // Cleared before anything else is checked, so a remembered item serves one restore at most.
  x->cachedselection = nullptr;
  if (!item || !x->projectview) return;
  // Category and row are worked out afresh, which allows for items having been added, removed or
  // reordered meanwhile. An item no longer in its list gives -1, and the view is left without a
  // restored selection.
  t_project_catref *cat = project_category_for_filekind(item->kind);
  t_linklist *l = cat ? project_list_for_category(x, cat) : nullptr;
  const t_qor_int pos = l ? linklist_objptr2index(l, item) : -1;
  if (pos >= 0) object_method(x->projectview, sym("restoreselection"), project_category_to_index(cat), pos);
}

// ---- Commands --------------------------------------------------------------------------

t_qor_int enabled_details(void *p, t_symbol *) {
  // The command is enabled in any state. Being asked is used as the moment to bring the menu's
  // check mark in line with detailsvisible.
  jmenu_command_checkitems(sym("showitemdetails"), ((t_project *)p)->detailsvisible ? 1 : 0);
  return 1;
}

t_qor_err cmd_showprojectfolder(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  char name[QOR_FILENAME_CHARS] = "";
  short parent = 0;
  // The folder is split into its own name and its parent, so it is shown as an item within the
  // parent and not opened. A folder without a parent is not shown.
  if (!path_getname(x->folder, name, &parent) && name[0] && parent) toolviewer_reveal(parent, name);
  return QOR_ERR_NONE;
}

t_qor_err cmd_showprojectinspector(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_atom a;
  atom_setobj(&a, x);
  object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a);
  return QOR_ERR_NONE;
}


t_qor_err cmd_addnewfile(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  // A null category means that no header was chosen, in contrast to the header menu, which passes
  // its own category.
  project_do_add_newfile(x, nullptr);
  return QOR_ERR_NONE;
}
t_qor_err cmd_addexistingfile(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  project_add_existingfile(x);
  return QOR_ERR_NONE;
}

t_qor_err cmd_showitemdetails(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  x->detailsvisible = x->detailsvisible ? 0 : 1;
  // The new state is laid out first and then saved, so the saved project holds the window
  // rectangle that project_resized has just read as well.
  project_resized(x);
  project_save(x);
  return QOR_ERR_NONE;
}

t_qor_err cmd_reloadproject(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  project_reload(x);
  return QOR_ERR_NONE;
}

void *updatecommand(t_project *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  // handled is set to 1 whatever the command. The enabled state travels as a number within the
  // pointer result, and a null command counts as disabled.
  return (void *)(intptr_t)(command ? object_commandenabled((t_object *)x, command) : 0);
}

// ---- Inspector answers ---------------------------------------------------------------------

void *inspector_title(t_project *, t_symbol **title) {
  if (title) *title = sym("Project Inspector");
  return nullptr;
}

void *inspector_customize(t_project *, t_object *inspector) {
  if (inspector) object_attr_setlong(inspector, sym("name_width"), 260);
  return nullptr;
}

void *inspector_rect(t_project *, double *rect) {
  if (rect) {
    // Only the width and height are set; the position in the first two places is left as the
    // inspector had it.
    rect[2] = 400;
    rect[3] = 280;
  }
  return nullptr;
}

// ---- The window ----------------------------------------------------------------------------

t_object *make_window(t_project *x) {
  char title[1024];
  snprintf(title, sizeof title, "Project (%s)", x->name->s_name);
  const double grey = 232.0 / 255.0;
  char text[2048];
  snprintf(text, sizeof text,
           "@defrect %.2f %.2f %.2f %.2f @title \"%s\" @bgcolor %.2f %.2f %.2f 1. @presentation 0 "
           "@toolbarid \"projectwindow\"",
           x->viewrect[0], x->viewrect[1], x->viewrect[2], x->viewrect[3], title, grey, grey, grey);
  return jpatcher_newtoolwindow(text);
}

// The project view box, its model handed over as an object in the box description.
t_object *make_projectview_box(t_project *x, t_object *patcher, double width, double height) {
  t_dictionary *box = dictionary_sprintf("@qorclass projectview @patching_rect 0. 0. %f %f", width, height);
  if (!box) return nullptr;
  // The project goes in as a reference, because the dictionaries are freed below, after the box is
  // made, while the project has to live on. The box description is nested under "box", and freeing
  // the outer dictionary takes the inner one with it.
  dictionary_appendobject_flags(box, sym("model"), &x->ob, QOR_HOLD_REF);
  t_dictionary *outer = dictionary_new();
  dictionary_appenddictionary(outer, sym("box"), (t_object *)box);
  t_object *made = newobject_fromdictionary(patcher, outer);
  object_free(outer);
  return made;
}

}  // namespace

t_qor_int project_command_enabled(void *, t_symbol *) { return 1; }

void project_make_projectview(t_project *x) {
  if (x->window) return;
  t_object *patcher = make_window(x);
  if (!patcher) return;
  // The window is stored before the boxes are made, so a second call returns at the top and
  // doesn't build another. A box that can't be made leaves its pointer null, which the layout and
  // details code tolerate.
  x->window = patcher;
  object_attach_byptr_register(x, patcher, sym("nobox"));
  object_attr_setlong(patcher, sym("noedit"), 1);
  object_method_parse(patcher, sym("window"), "nomenu", nullptr);
  object_method_parse(patcher, sym("window"), "exec", nullptr);
  const double w = x->viewrect[2], h = x->viewrect[3];
  x->projectview = make_projectview_box(x, patcher, w, h);
  t_symbol *font = preferences_getsym("system_fontname");
  x->detailsbox = newobject_sprintf(patcher,
                                    "@qorclass markup @fontsize 12.5 @border 8 @fontname %s "
                                    "@patching_rect %.2f %.2f %.2f %.2f",
                                    quotestring(font && font->s_name[0] ? font->s_name : "Arial"), 0.0,
                                    h - (k_details_height - 1), w, k_details_height - 1);
  // The separator is a plain panel and is left out if that class is not registered. The positions
  // given here are a first guess, as project_vis lays the boxes out again once there is a view.
  if (class_findbyname(sym("box"), sym("panel")))
    x->separatorbox = newobject_sprintf(patcher,
                                        "@qorclass panel @border 1 @bordercolor 0.5 0.5 0.5 1.0 "
                                        "@bgcolor 0.9 0.9 0.9 1.0 @rounded 0 @patching_rect %.2f %.2f %.2f %.2f",
                                        0.0, h - (k_details_height - 2), w, 1.0);
}

void project_resized(t_project *x) {
  t_object *view = first_view(x);
  if (!view) return;
  t_rect r{};
  // A rectangle that can't be read leaves both the stored viewrect and the layout as they were.
  if (patcherview_get_rect(view, &r)) return;
  x->viewrect[0] = r.x;
  x->viewrect[1] = r.y;
  x->viewrect[2] = r.width;
  x->viewrect[3] = r.height;
  const double w = r.width, h = r.height;
  const bool details = x->detailsvisible != 0;
  set_box_rect(x->projectview, view, 0, 0, w, details ? h - k_details_height : h);
  if (details) {
    // The separator lies one unit above the details pane, which covers the rest of it, so a thin
    // line shows. In a window 500 high the view takes 0 to 380, the separator starts at 382 and
    // the pane at 383.
    set_box_rect(x->separatorbox, view, 0, h - 118, w + 1, k_details_height);
    set_box_rect(x->detailsbox, view, 0, h - 117, w + 1, k_details_height - 1);
  }
  // Hiding is done apart from the placing, so switching the details off hides both boxes while
  // they keep their last rectangles.
  for (t_object *b : {x->separatorbox, x->detailsbox})
    if (b) object_attr_setlong(b, sym("hidden"), details ? 0 : 1);
}

void project_setdetails(t_project *x, t_project_dataspec *item, const char *text) {
  if (!x->detailsbox) return;
  // The pane is told to send its link clicks to the project as "linkaction", which has to be in
  // place for the parents link written below to do anything.
  object_attr_setobj(x->detailsbox, sym("listener"), &x->ob);
  object_attr_setsym(x->detailsbox, sym("listenermessage"), sym("linkaction"));
  if (!item) {
    object_attr_setsym(x->detailsbox, sym("text"), gensym(text ? text : ""));
    return;
  }
  char out[4096], part[2048];
  out[0] = 0;
  // Each piece is built in part and then joined on. The size passed is what is left in out less
  // the closing zero, so a text that grows too long is cut off and not written past the end.
  auto add = [&](void) { strncat(out, part, sizeof out - strlen(out) - 1); };
  snprintf(part, sizeof part, "<b>%s</b><br />", item->name->s_name);
  add();
  snprintf(part, sizeof part, "Kind: <i>%s</i><br />", item->kind ? item->kind->s_name : "file");
  add();
  if (item->missing) {
    snprintf(part, sizeof part, "Path: <i><b>missing</b></i><br />");
    add();
  } else {
    char name[QOR_PATH_CHARS], full[QOR_PATH_CHARS] = "";
    short path = 0;
    t_qor_int local = item->local;
    if (!project_locate_dataspec(x, item, name, &path, &local)) {
      path_topathname(path, name, full);
      // local is where the item was found just now, and moved says that this differs from what was
      // expected. So a moved item found in the project is marked as expected global, and one found
      // globally as expected project-local.
      const char *moved = !item->moved ? "" : local ? " [expected global]" : " [expected project-local]";
      snprintf(part, sizeof part, "Path: <i>%s</i> (%s)%s<br />", full, local ? "project-local" : "global", moved);
      add();
    }
  }
  if (item->parents && linklist_getsize(item->parents) > 0) {
    snprintf(part, sizeof part, "<i>%s</i> dependency [show parent(s)]<br />",
             item->explicit_ ? "Explicit" : "Implicit");
    add();
  }
  if (project_spec_ispatcher(item)) {
    snprintf(part, sizeof part, "Is%s opened on project load%s<br />", item->toplevel ? "" : " <i>not</i>",
             item->patcher ? " (currently open)" : "");
    add();
  }
  object_attr_setsym(x->detailsbox, sym("text"), gensym(out));
}

void project_vis(t_project *x) {
  if (!x->window) project_make_projectview(x);
  if (!x->window) return;
  // The window is shown first because the view is fetched from it afterwards. Attaching to the
  // view is what brings its rectangle changes to project_viewnotify.
  object_method(x->window, sym("vis"));
  if (t_object *view = first_view(x)) {
    object_attach_byptr_register(x, view, sym("nobox"));
    object_attr_setobj(view, sym("owner"), &x->ob);
  }
  project_resized(x);
}

void project_unvis(t_project *x) {
  if (!x->window) return;
  t_object *window = x->window;
  // The view is reached through x->window, so it has to be detached before that pointer is
  // cleared. Detaching both first also keeps the project from hearing about changes while the
  // window goes away.
  if (t_object *view = first_view(x)) object_detach_byptr(x, view);
  object_detach_byptr(x, window);
  // The pointers are cleared before the window is told to close. This function also answers the
  // "unvis" message, so if closing leads back here, x->window is null and the second call returns
  // at once.
  x->window = nullptr;
  x->projectview = x->detailsbox = x->separatorbox = nullptr;
  object_method(window, sym("wclose"));
}

void project_update_projectview(t_project *x) {
  // A project without an open window has no view, and then there is nothing to refresh.
  if (x->projectview) object_method(x->projectview, sym("refresh"));
}

void project_reveal(t_project *x) {
  char file[QOR_PATH_CHARS];
  snprintf(file, sizeof file, "%s.qorproj", x->name->s_name);
  toolviewer_reveal(x->folder, file);
}

t_qor_int project_buildtohandle(t_project *) { return 0; }

// A view's rectangle changed: lay the window out again.
void project_viewnotify(t_project *x, t_symbol *msg, void *sender, void *data) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified"), *const ps_rect = gensym("rect");
  // Notices can come from other attached objects, the window among them, so the sender must be the
  // window's first view. Of its attributes only "rect" leads to a new layout.
  if (msg != ps_attr_modified || !sender || sender != first_view(x) || !data) return;
  if ((t_symbol *)object_method(data, gensym("getname")) == ps_rect) project_resized(x);
}

void project_window_class(t_class *c) {
  struct {
    method fn;
    const char *name;
  } cant[] = {
      {as_method(getnumcategories), "getnumcategories"},
      {as_method(getcategoryreference), "getcategoryreference"},
      {as_method(getnumitemsforcategory), "getnumitemsforcategory"},
      {as_method(getitemincategory), "getitemincategory"},
      {as_method(getcategoryheadername), "getcategoryheadername"},
      {as_method(getcategoryheadericon), "getcategoryheadericon"},
      {as_method(nothing), "categoryitemclicked"},
      {as_method(nothing), "headeritemclicked"},
      {as_method(categoryitemdoubleclicked), "categoryitemdoubleclicked"},
      {as_method(categoryitemselected), "categoryitemselected"},
      {as_method(headeritemselected), "headeritemselected"},
      {as_method(getitempathname), "getitempathname"},
      {as_method(getcontextualmenu), "getcontextualmenu"},
      {as_method(contextualmenuresult), "contextualmenuresult"},
      {as_method(getheadercontextualmenu), "getheadercontextualmenu"},
      {as_method(headercontextualmenuresult), "headercontextualmenuresult"},
      {as_method(candropfiles), "candropfiles"},
      {as_method(dropfiles), "dropfiles"},
      {as_method(acceptsdrag), "acceptsdrag"},
      {as_method(dragdrop), "dragdrop"},
      {as_method(getdragdescription), "getdragdescription"},
      {as_method(regenerate_cacheselection), "regenerate_cacheselection"},
      {as_method(regenerate_restoreselection), "regenerate_restoreselection"},
      {as_method(project_unvis), "unvis"},
      {as_method(updatecommand), "updatecommand"},
      {as_method(inspector_title), "inspector_title"},
      {as_method(inspector_customize), "inspector_customize"},
      {as_method(inspector_rect), "inspector_rect"},
  };
  // The view, menus and inspector find these handlers by name, and as_method hides their parameter
  // lists, so a changed signature here needs the same change where the message is sent.
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  struct {
    method fn;
    method enabler;
    const char *name;
  } commands[] = {
      {as_method(cmd_showprojectfolder), as_method(project_command_enabled), "showprojectfolder"},
      {as_method(cmd_showprojectinspector), as_method(project_command_enabled), "showprojectinspector"},
      {as_method(cmd_addnewfile), as_method(project_command_enabled), "addnewfile"},
      {as_method(cmd_addexistingfile), as_method(project_command_enabled), "addexistingfile"},
      {as_method(cmd_showitemdetails), as_method(enabled_details), "showitemdetails"},
      {as_method(cmd_reloadproject), as_method(project_command_enabled), "reloadproject"},
  };
  // The commands differ from the messages above in having an enabler. showitemdetails has its own,
  // which also updates the check mark, while the others share project_command_enabled, which
  // answers 1.
  for (auto &k : commands) class_addcommand(c, k.fn, k.enabler, nullptr, k.name);
}
