// User key shortcuts added by message scripts: a key atom and its message.
#include "core/files/shortcut.h"

#include <stdint.h>
#include <string.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Stores shortcuts in the order added and finds a message by its key. shortcut_addentry appends to
// s_entries and records in s_first the index of the first entry for that key; shortcut_interrogate
// turns the first atom of a text into the same kind of key and follows the index. The indexes stay
// valid because entries are only appended, and shortcut_init empties both containers under the one
// lock.
struct shortcut_entry {
  std::vector<t_atom> atoms;  // the key, then the message words
  t_symbol *message;
};

// The key atom as a lookup key: its type and the bits of its value.
struct atom_key {
  // Needed beside the bits: integer 0 and float 0.0 both have all bits zero, and only the type
  // tells them apart.
  t_qor_int type;
  uint64_t bits;
  bool operator==(const atom_key &o) const { return type == o.type && bits == o.bits; }
};
struct atom_key_hash {
  size_t operator()(const atom_key &k) const { return std::hash<uint64_t>()(k.bits) * 31u + (size_t)k.type; }
};

bool key_of(const t_atom &a, atom_key *k) {
  uint64_t bits = 0;
  switch (atom_gettype(&a)) {
    case A_INT: bits = (uint64_t)atom_getlong(&a); break;
    case A_FLOAT: {
      double d = atom_getfloat(&a);
      // The bit pattern is compared rather than the value, so 0.0 and -0.0 are different keys.
      memcpy(&bits, &d, sizeof bits);
      break;
    }
    case A_SYM: bits = (uint64_t)(uintptr_t)atom_getsym(&a); break;
    default: return false;
  }
  *k = {atom_gettype(&a), bits};
  return true;
}

std::mutex s_lock;
std::vector<shortcut_entry> s_entries;
std::unordered_map<atom_key, size_t, atom_key_hash> s_first;  // the first entry of each key

t_symbol *message_of(t_qor_int count, t_atom *atoms) {
  char *text = nullptr;
  t_qor_int size = 0;
  if (atom_gettext(count, atoms, &size, &text, 0) || !text) return gensym("");
  t_symbol *s = gensym(text);
  sysmem_freeptr(text);
  return s;
}

}  // namespace

void shortcut_init(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_entries.clear();
  s_first.clear();
}

void shortcut_addentry(t_atom *first, t_qor_int count, t_atom *atoms) {
  if (!first || count < 0 || (count && !atoms)) return;
  shortcut_entry entry{std::vector<t_atom>(1, *first), message_of(count, atoms)};
  entry.atoms.insert(entry.atoms.end(), atoms, atoms + count);
  std::lock_guard<std::mutex> hold(s_lock);
  atom_key k;
  // The index is the size before the append below, so both steps stay under one lock. emplace
  // leaves a key that is already present alone, which keeps the first entry answering. An entry
  // whose key has another atom type is stored and counted but cannot be found by text.
  if (key_of(*first, &k)) s_first.emplace(k, s_entries.size());
  s_entries.push_back(std::move(entry));
}

t_qor_int shortcut_interrogate(const char *text, t_symbol **message) {
  if (!text || !message) return 0;
  t_atom parsed[4];
  t_atom *array = parsed;
  t_qor_int n = 4;
  if (atom_setparse(&n, &array, text) || n < 1) return 0;
  atom_key k;
  if (!key_of(parsed[0], &k)) return 0;
  std::lock_guard<std::mutex> hold(s_lock);
  auto it = s_first.find(k);
  if (it == s_first.end()) return 0;
  *message = s_entries[it->second].message;
  return 1;
}

t_qor_int shortcut_count(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return (t_qor_int)s_entries.size();
}

t_qor_err shortcut_getentry(t_qor_int index, t_qor_int *count, t_atom **atoms) {
  if (!count || !atoms) return QOR_ERR_INVALID_PTR;
  std::lock_guard<std::mutex> hold(s_lock);
  if (index < 0 || (size_t)index >= s_entries.size()) return QOR_ERR_GENERIC;
  const std::vector<t_atom> &e = s_entries[(size_t)index].atoms;
  *atoms = (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * e.size()));
  if (!*atoms) return QOR_ERR_OUT_OF_MEM;
  memcpy(*atoms, e.data(), sizeof(t_atom) * e.size());
  *count = (t_qor_int)e.size();
  return QOR_ERR_NONE;
}
