// Keeps kinds, their pairs and icon files; gives no type keys to the file database yet.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/atom.h"
#include "core/console.h"
#include "core/symbol.h"
#include "projects/filekind.h"

namespace {

// Two append-only tables share g_lock: one entry per kind, and one per (suffix, type) pair that
// points to its kind by index. Because entries are neither removed nor reordered, a stored index
// stays valid when the vectors grow. Symbols are compared by pointer, so callers must pass
// interned ones. filekind_define goes through filekind_add and must not take the lock itself,
// since std::mutex is not recursive.
struct Kind {
  t_symbol *name;
  t_symbol *icon;
};
struct Pair {
  t_symbol *suffix;
  t_symbol *type;
  size_t kind;
};

std::mutex g_lock;
std::vector<Kind> g_kinds;
std::vector<Pair> g_pairs;

// The caller must already hold g_lock; -1 stands for an unknown name.
long find_kind(t_symbol *name) {
  for (size_t i = 0; i < g_kinds.size(); i++)
    if (g_kinds[i].name == name) return (long)i;
  return -1;
}

}  // namespace

void filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *) {
  if (!kind || !suffix || !type) return;
  std::lock_guard<std::mutex> hold(g_lock);
  // Tested before the kind is made, so repeating a mapped pair under a new kind name adds neither
  // pair nor kind.
  for (const Pair &p : g_pairs)
    if (p.suffix == suffix && p.type == type) return;
  long k = find_kind(kind);
  if (k < 0) {
    g_kinds.push_back({kind, nullptr});
    k = (long)g_kinds.size() - 1;
  }
  g_pairs.push_back({suffix, type, (size_t)k});
}

void filekind_iconfileforname(t_symbol *kind, const char *iconfile) {
  if (!kind || !iconfile) return;
  std::lock_guard<std::mutex> hold(g_lock);
  long k = find_kind(kind);
  if (k >= 0) g_kinds[k].icon = gensym(iconfile);
}

t_symbol *filekind_forsuffixtype(t_symbol *suffix, t_symbol *type) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Pair &p : g_pairs)
    if (p.suffix == suffix && p.type == type) return g_kinds[p.kind].name;
  return nullptr;
}

t_symbol *filekind_iconfile(t_symbol *kind) {
  std::lock_guard<std::mutex> hold(g_lock);
  long k = find_kind(kind);
  return k >= 0 ? g_kinds[k].icon : nullptr;
}

t_qor_err filekind_define(t_object *, t_symbol *, t_atom_long argc, t_atom *argv) {
  if (argc < 3 || !argv) return QOR_ERR_GENERIC;
  // Kind, suffix and type must all be symbols, or nothing is registered.
  for (int i = 0; i < 3; i++)
    if (atom_gettype(argv + i) != A_SYM) return QOR_ERR_GENERIC;
  t_symbol *description = argc > 3 && atom_gettype(argv + 3) == A_SYM ? atom_getsym(argv + 3) : nullptr;
  filekind_add(atom_getsym(argv), atom_getsym(argv + 1), atom_getsym(argv + 2), description);
  return QOR_ERR_NONE;
}

void filekind_dump(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  post("current kind mappings:");
  for (const Pair &p : g_pairs) post("%s: %s %s", g_kinds[p.kind].name->s_name, p.suffix->s_name, p.type->s_name);
}
