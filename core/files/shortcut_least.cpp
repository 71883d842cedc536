// The least of the user shortcuts: entries are kept but bound to no command
// until the menus read them.
#include "core/files/shortcut.h"

#include <string.h>

#include <mutex>
#include <vector>

#include "core/runtime/sysmem.h"

namespace {

// Keeps shortcut entries as atom lists in the order added, with one lock over the table. An entry
// is its key atom followed by the message atoms; it is reached by index, as nothing here searches
// by key.
std::mutex s_lock;
std::vector<std::vector<t_atom>> s_entries;

}  // namespace

void shortcut_addentry(t_atom *first, t_atom_long count, t_atom *atoms) {
  if (!first || count < 0 || (count && !atoms)) return;
  // Starting with the key gives every entry at least one atom, so shortcut_getentry never asks for
  // zero bytes. The entry is built before locking, so the lock covers just the append.
  std::vector<t_atom> entry(1, *first);
  entry.insert(entry.end(), atoms, atoms + count);
  std::lock_guard<std::mutex> hold(s_lock);
  s_entries.push_back(std::move(entry));
}

t_atom_long shortcut_count(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return (t_atom_long)s_entries.size();
}

t_qor_err shortcut_getentry(t_atom_long index, t_atom_long *count, t_atom **atoms) {
  if (!count || !atoms) return QOR_ERR_INVALID_PTR;
  std::lock_guard<std::mutex> hold(s_lock);
  if (index < 0 || (size_t)index >= s_entries.size()) return QOR_ERR_GENERIC;
  const std::vector<t_atom> &e = s_entries[(size_t)index];
  *atoms = (t_atom *)sysmem_newptr((t_ptr_size)(sizeof(t_atom) * e.size()));
  if (!*atoms) return QOR_ERR_OUT_OF_MEM;
  memcpy(*atoms, e.data(), sizeof(t_atom) * e.size());
  *count = (t_atom_long)e.size();
  return QOR_ERR_NONE;
}
