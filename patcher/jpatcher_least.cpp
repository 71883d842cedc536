// Least patcher services: the state the real patcher record will hold is kept
// in side tables keyed by the patcher. Patchers have no views yet, so
// obtrusive errors go to the console; freed patchers are not forgotten yet.
#include "patcher/jpatcher_least.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/obex.h"
#include "core/object.h"
#include "core/symbol.h"

namespace {

// Recognises patchers by class name, follows their "#P" links upwards, and holds an outlets flag
// and a list of pending errors for each patcher. The map holding them is shared, so it is touched
// only under state_mutex, and that mutex is released before anything is printed or sent to an
// owner.
struct pending_error {
  std::string text;
  t_object *owner;
  void *parameter;
};

struct patcher_state {
  char outletsdisabled = 0;
  std::vector<pending_error> errors;
};

std::mutex &state_mutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<t_object *, patcher_state> &states() {
  // The map lives on the heap and is not deleted, so it stays usable while static objects are
  // destroyed at exit.
  static auto *table = new std::unordered_map<t_object *, patcher_state>;
  return *table;
}

bool valid(const t_object *x) { return x && x->o_magic == QOR_OBJECT_MAGIC; }

}  // namespace

t_atom_long ispatcher(t_object *x) {
  static t_symbol *const ps_jpatcher = gensym("jpatcher");
  return valid(x) && object_classname(x) == ps_jpatcher;
}

// Knows no bpatcher boxes or plug-in hosts yet.
t_object *jpatcher_get_toppatcher(t_object *p) {
  static t_symbol *const ps_P = gensym("#P");
  if (!ispatcher(p)) return nullptr;
  // Limits the climb to 1024 steps, so a ring of patchers that name each other as parent cannot
  // hang the caller.
  for (int guard = 0; guard < 1024; guard++) {
    t_object *parent = nullptr;
    object_obex_lookup(p, ps_P, &parent);
    if (!parent || parent == p || !ispatcher(parent)) break;
    p = parent;
  }
  return p;
}

char jpatcher_outletsdisabled_get(t_object *p) {
  std::lock_guard<std::mutex> lock(state_mutex());
  auto it = states().find(p);
  return it == states().end() ? 0 : it->second.outletsdisabled;
}

char jpatcher_outletsdisabled_exchange(t_object *p, char value) {
  if (!p) return 0;
  std::lock_guard<std::mutex> lock(state_mutex());
  // Creates the entry when there is none, with the flag at 0, which is then the previous value
  // returned.
  patcher_state &s = states()[p];
  char old = s.outletsdisabled;
  s.outletsdisabled = value;
  return old;
}

void jpatcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                    void *parameter) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex());
    patcher_state &s = states()[p];
    // A text that is still pending is neither stored nor printed again, whichever object or owner
    // it comes with.
    for (const pending_error &e : s.errors)
      if (e.text == text) return;
    s.errors.push_back({text, owner, parameter});
  }
  object_error(x, "%s", text);
}

void jpatcher_error_dismiss(t_object *p) {
  static t_symbol *const ps_errordismissed = gensym("errordismissed");
  std::vector<pending_error> errors;
  {
    std::lock_guard<std::mutex> lock(state_mutex());
    auto it = states().find(p);
    if (it == states().end()) return;
    // Taking the list out under the lock lets the loop below run without it, and errors raised
    // meanwhile start a new list.
    errors.swap(it->second.errors);
  }
  for (const pending_error &e : errors)
    if (e.owner) object_method(e.owner, ps_errordismissed, e.parameter);
}
