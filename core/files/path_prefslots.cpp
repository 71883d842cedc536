// The search-path preference slots that the File Preferences window edits,
// and the help path. Main thread only.
#include <string.h>

#include <vector>

#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/files/files_hooks.h"

namespace {

// A slot whose name is none() is free, even if it has a label or flags.
struct slot {
  t_symbol *name;
  t_symbol *label;
  t_qor_int flags;
};

constexpr size_t kFirstSlots = 16;
constexpr size_t kGrowth = 10;

std::vector<slot> s_slots;  // slot n at index n - 1; empty until first use
// Null until the help path is first set; the getter then answers with the empty symbol.
t_symbol *s_helppath = nullptr;

// Callers compare the result by pointer, which works because gensym gives the same symbol for the
// same text.
t_symbol *none() { return gensym(PATH_PREF_NONE); }

// Adds free slots up to n and never shrinks the table, so slot numbers stay valid.
void grow_to(size_t n) {
  while (s_slots.size() < n) s_slots.push_back({none(), none(), 0});
}

void ensure_slots() {
  if (s_slots.empty()) grow_to(kFirstSlots);
}

// The slot a setter's number names (0 for none).
size_t slot_for_setting(t_qor_int number) {
  // On first use a zero or negative number takes slot 1 of the new table. Later, zero names no
  // slot and a negative number asks for the first free one.
  if (s_slots.empty()) {
    grow_to(number > (t_qor_int)kFirstSlots ? (size_t)number : kFirstSlots);
    if (number <= 0) return 1;
  }
  if (number == 0) return 0;
  if (number > 0) {
    grow_to((size_t)number);
    return (size_t)number;
  }
  for (size_t i = 0; i < s_slots.size(); i++)
    if (s_slots[i].name == none()) return i + 1;
  grow_to(s_slots.size() + kGrowth);
  return s_slots.size();
}

// The slot a getter's number reads, clamped to the slots there are.
const slot &slot_for_reading(t_qor_int number) {
  // The table must have slots before the clamp below, which relies on there being a last one. With
  // 16 slots, number 40 reads slot 16 and number 0 reads slot 1.
  ensure_slots();
  if (number < 1) number = 1;
  if ((size_t)number > s_slots.size()) number = (t_qor_int)s_slots.size();
  // The reference points into the vector, so use it before anything can grow the table.
  return s_slots[(size_t)number - 1];
}

// The name conformed with style 0 and type 0; "<none>" stays as it is.
t_symbol *conformed(t_symbol *name, bool report) {
  if (!name || name == none() || !*name->s_name) return name ? name : none();
  char out[QOR_PATH_CHARS];
  if (path_nameconform(name->s_name, out, QOR_PATH_STYLE_QOR, QOR_PATH_TYPE_IGNORE)) {
    if (report) error("path_getprefstring: path_nameconform");
    // A name that cannot be conformed is kept as it is, so the setting is not lost.
    return name;
  }
  return gensym(out);
}

}  // namespace

t_qor_int path_setprefstring(t_qor_int kind, t_qor_int number, t_symbol *name, t_qor_int flags,
                               t_symbol *label) {
  if (kind == PATH_PREF_HELP) {
    s_helppath = conformed(name, false);
    return 0;
  }
  if (kind != PATH_PREF_SEARCH) return 0;
  const size_t n = slot_for_setting(number);
  if (n == 0) return 0;
  // Replaces the whole slot: a null label clears the old one.
  s_slots[n - 1] = {conformed(name, false), label ? label : none(), flags};
  // Slot 1 returns its number without calling the hook. A higher slot returns the hook's answer,
  // or 0 when no hook is set.
  if (n >= 2) return qor_fileshooks()->filepreferences_update ? qor_fileshooks()->filepreferences_update() : 0;
  return (t_qor_int)n;
}

short path_getprefstring(t_qor_int kind, t_qor_int number, t_symbol **name) {
  if (!name) return -1;
  // The number matters only for the search kind; the others hold a single value.
  if (kind == PATH_PREF_HELP) *name = s_helppath ? conformed(s_helppath, true) : gensym("");
  else if (kind == PATH_PREF_SEARCH) *name = conformed(slot_for_reading(number).name, true);
  else if (kind == PATH_PREF_STARTUP) *name = gensym("qor-startup");
  else *name = none();
  return 0;
}

short path_getpreflabel(t_qor_int kind, t_qor_int number, t_symbol **label) {
  if (!label) return -1;
  *label = kind == PATH_PREF_SEARCH ? slot_for_reading(number).label : none();
  return 0;
}

short path_getprefflags(t_qor_int kind, t_qor_int number, t_qor_int *flags) {
  if (!flags) return -1;
  *flags = kind == PATH_PREF_SEARCH ? slot_for_reading(number).flags : 0;
  return 0;
}

t_qor_int path_getprefsize(t_qor_int kind) {
  if (kind != PATH_PREF_SEARCH) return 1;
  // Counts up to the last slot in use, gaps included: slots 1 and 4 give 4. An empty table still
  // gives 1.
  t_qor_int last = 1;
  for (size_t i = 0; i < s_slots.size(); i++)
    if (s_slots[i].name != none() || s_slots[i].label != none()) last = (t_qor_int)i + 1;
  return last;
}
