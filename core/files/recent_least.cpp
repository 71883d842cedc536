// The least of the recent lists: kept in memory only (no menu, no file).
#include "core/files/recent.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps two lists of path symbols in memory, newest first, with one lock over both. Entering a
// path puts it at the front, and the getters copy a list into a new atom array for the caller. The
// type and time arguments are ignored.
std::mutex s_lock;
std::vector<t_symbol *> s_files;
std::vector<t_symbol *> s_projects;

void enter(std::vector<t_symbol *> &list, t_symbol *fullpath) {
  if (!fullpath || !*fullpath->s_name) return;
  std::lock_guard<std::mutex> hold(s_lock);
  // Removing the path before inserting it keeps each path listed once: with a, b, c in the list,
  // entering c gives c, a, b.
  list.erase(std::remove(list.begin(), list.end(), fullpath), list.end());
  list.insert(list.begin(), fullpath);
}

void copy(const std::vector<t_symbol *> &list, t_atom_long *count, t_atom **atoms) {
  if (!count || !atoms) return;
  std::lock_guard<std::mutex> hold(s_lock);
  *count = 0;
  *atoms = nullptr;
  if (list.empty()) return;
  *atoms = (t_atom *)sysmem_newptr((t_ptr_size)(sizeof(t_atom) * list.size()));
  // A failed allocation leaves count 0 and a null array, the same as an empty list.
  if (!*atoms) return;
  for (size_t i = 0; i < list.size(); ++i) atom_setsym(*atoms + i, list[i]);
  *count = (t_atom_long)list.size();
}

}  // namespace

void recent_recentfile(void *, t_symbol *, t_symbol *fullpath, t_atom_long) { enter(s_files, fullpath); }
void recent_recentproject(void *, t_symbol *, t_symbol *fullpath, t_atom_long) { enter(s_projects, fullpath); }
void recent_getlist(t_atom_long *count, t_atom **atoms) { copy(s_files, count, atoms); }
void recent_project_getlist(t_atom_long *count, t_atom **atoms) { copy(s_projects, count, atoms); }

void recent_clear(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_files.clear();
  s_projects.clear();
}
