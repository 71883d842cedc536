// Font-name substitution: the load table (one mapping per name, the last
// given wins) and the save table (appended, the first given wins).
#include "core/files/fontmap.h"

#include <mutex>
#include <vector>

namespace {

// from is matched by pointer, so two names are equal only when they are the same t_symbol.
struct mapping {
  t_symbol *from;
  t_symbol *to;
  t_qor_int generic;
};

// Guards both tables and is not recursive: fontmap_getmapping must not hold it while it calls
// fontmap_lookup.
std::mutex s_lock;
std::vector<mapping> s_read;
std::vector<mapping> s_save;

void add_read(t_symbol *from, t_symbol *to, t_qor_int generic) {
  if (!from || !to) return;
  std::lock_guard<std::mutex> hold(s_lock);
  // Updating in place keeps one entry per name: adding A to B and then A to C leaves only A to C.
  for (mapping &m : s_read)
    if (m.from == from) {
      m = {from, to, generic};
      return;
    }
  s_read.push_back({from, to, generic});
}

void add_save(t_symbol *from, t_symbol *to, t_qor_int generic) {
  if (!from || !to) return;
  std::lock_guard<std::mutex> hold(s_lock);
  // Repeats are kept: A to B and then A to C count as two entries, and fontmap_getsavemapping(A)
  // returns B.
  s_save.push_back({from, to, generic});
}

}  // namespace

void fontmap_init(void) {}
void fontmap_add(void *, t_symbol *from, t_symbol *to) { add_read(from, to, 0); }
void fontmap_addgeneric(void *, t_symbol *from, t_symbol *to) { add_read(from, to, 1); }
void fontmap_addsave(void *, t_symbol *from, t_symbol *to) { add_save(from, to, 0); }
void fontmap_addsavegeneric(void *, t_symbol *from, t_symbol *to) { add_save(from, to, 1); }

// On a miss *generic is left unset, so a caller must not read it after a null result.
t_symbol *fontmap_lookup(t_symbol *from, t_qor_int *generic) {
  std::lock_guard<std::mutex> hold(s_lock);
  for (const mapping &m : s_read)
    if (m.from == from) {
      if (generic) *generic = m.generic;
      return m.to;
    }
  return nullptr;
}

t_symbol *fontmap_getmapping(t_symbol *name, t_qor_int *found) {
  t_symbol *to = fontmap_lookup(name, nullptr);
  if (found) *found = to ? 1 : 0;
  // add_read refuses a null target, so null here can only mean that there is no mapping.
  return to ? to : name;
}

t_symbol *fontmap_getsavemapping(t_symbol *name) {
  std::lock_guard<std::mutex> hold(s_lock);
  for (const mapping &m : s_save)
    if (m.from == name) return m.to;
  return name;
}

t_qor_int fontmap_savecount(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return (t_qor_int)s_save.size();
}

t_qor_err fontmap_getsave(t_qor_int index, t_symbol **from, t_symbol **to, t_qor_int *generic) {
  std::lock_guard<std::mutex> hold(s_lock);
  // Entries are only ever appended, so an index below an earlier fontmap_savecount stays valid.
  if (index < 0 || (size_t)index >= s_save.size()) return QOR_ERR_GENERIC;
  const mapping &m = s_save[(size_t)index];
  if (from) *from = m.from;
  if (to) *to = m.to;
  if (generic) *generic = m.generic;
  return QOR_ERR_NONE;
}
