// The recent-file and recent-project lists. Nothing is entered in them in
// this edition, so both stay empty; "recentitems.txt" is still read.
#include "core/files/recent.h"

#include <string.h>
#include <time.h>

#include <mutex>
#include <vector>

#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/files/files_hooks.h"

namespace {

// Serves two lists, files and projects, through shared helpers that take the list as a parameter,
// with one lock over both. Lookups, copies and menu filling first call ensure_made, which reads
// the preferences file a single time. read_entry adds nothing, so the lists stay empty and the
// loops find nothing to walk. A lookup by command relies on the number that enumerate stores in
// each entry, so the menu has to be filled first.
struct recent_entry {
  t_symbol *fullname;
  t_qor_uint type;
  t_qor_uint time;  // seconds
  t_qor_int command;
};

// Recursive because ensure_made holds it during the preferences read: code run by that read can
// call back into these functions on the same thread without deadlock.
std::recursive_mutex s_lock;
bool s_made = false;
std::vector<recent_entry> s_files;
std::vector<recent_entry> s_projects;

void ensure_made() {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  if (s_made) return;
  // Set before the read, so a nested call returns at once instead of starting a second read. It
  // also stays set when there is no receiver, so the read is not tried again.
  s_made = true;
  if (t_qor *qor = qor_receiver()) textpreferences_read("recentitems.txt", (t_object *)qor, 0);
}

// A line of the file: its type and path are taken, and the time when none
// is given, but no entry is made in this edition.
void read_entry(t_symbol *type, t_symbol *fullpath, t_qor_int when) {
  if (!type || !fullpath) return;
  t_qor_uint seconds = when > 0 ? (t_qor_uint)when : (t_qor_uint)::time(nullptr);
  (void)seconds;
}

void copy(const std::vector<recent_entry> &list, t_qor_int *count, t_atom **atoms) {
  if (!count || !atoms) return;
  ensure_made();
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  *count = 0;
  *atoms = nullptr;
  if (list.empty()) return;
  *atoms = (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * list.size()));
  // The outputs are already 0 and null here, so a failed allocation looks to the caller like an
  // empty list.
  if (!*atoms) return;
  for (size_t i = 0; i < list.size(); ++i) atom_setsym(*atoms + i, list[i].fullname);
  *count = (t_qor_int)list.size();
}

t_symbol *find_name(const std::vector<recent_entry> &list, t_symbol *name) {
  ensure_made();
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  // Symbols are compared by pointer, not by text.
  for (const recent_entry &e : list)
    if (e.fullname == name) return e.fullname;
  return nullptr;
}

t_symbol *find_command(const std::vector<recent_entry> &list, t_qor_int command) {
  ensure_made();
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  for (const recent_entry &e : list)
    if (e.command == command) return e.fullname;
  return nullptr;
}

void enumerate(std::vector<recent_entry> &list, t_object *menu, t_object *item) {
  ensure_made();
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  const t_qor_fileshooks *hooks = qor_fileshooks();
  if (!hooks->menu_clearenums || !hooks->menu_addenum) return;
  hooks->menu_clearenums(menu, item);
  for (recent_entry &e : list) {
    const char *slash = strrchr(e.fullname->s_name, '/');
    // The label is the part after the last slash: "/music/a.txt" shows as "a.txt", and a name
    // without a slash is shown whole. The number returned is what find_command matches later.
    e.command = hooks->menu_addenum(menu, item, slash ? slash + 1 : e.fullname->s_name);
  }
}

void prune_oldest(std::vector<recent_entry> &list) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  auto oldest = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->time < oldest->time) oldest = it;
  // In an empty list oldest equals end(), which must not be passed to erase.
  if (oldest != list.end()) list.erase(oldest);
}

}  // namespace

void recent_init(void) { ensure_made(); }
void recent_recentfile(void *, t_symbol *type, t_symbol *fullpath, t_qor_int when) { read_entry(type, fullpath, when); }
void recent_recentproject(void *, t_symbol *type, t_symbol *fullpath, t_qor_int when) { read_entry(type, fullpath, when); }
void recent_getlist(t_qor_int *count, t_atom **atoms) { copy(s_files, count, atoms); }
void recent_project_getlist(t_qor_int *count, t_atom **atoms) { copy(s_projects, count, atoms); }
t_symbol *recent_fromname(t_symbol *fullname) { return find_name(s_files, fullname); }
t_symbol *recent_project_fromname(t_symbol *fullname) { return find_name(s_projects, fullname); }
t_symbol *recent_fromcmd(t_qor_int command) { return find_command(s_files, command); }
t_symbol *recent_project_fromcmd(t_qor_int command) { return find_command(s_projects, command); }
void recent_enumerate(t_object *menu, t_object *item) { enumerate(s_files, menu, item); }
void recent_project_enumerate(t_object *menu, t_object *item) { enumerate(s_projects, menu, item); }
void recent_pruneoldest(void) { prune_oldest(s_files); }
void recent_project_pruneoldest(void) { prune_oldest(s_projects); }

void recent_save(void) {}

// s_made stays set, so clearing does not cause the preferences file to be read again.
void recent_clear(void) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  s_files.clear();
  s_projects.clear();
}
