// Patcher services the kernel's sends need (the top-level patcher, its
// outlets-disabled flag, obtrusive errors with a dismissal owner) and small
// helpers of the patcher sources. The kernel state is kept in side tables
// keyed by the patcher and forgotten when it is freed; errors for a patcher
// without a view go to the console and wait here for their dismissal.
#include "core/objects/linklist.h"
#include "core/objects/class.h"
#include "patcher/jpatchline.h"
#include "patcher/jpatcher_private.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Tells live patchers and cords by magic number and class, climbs to the top-level patcher, and
// keeps each patcher's extra state in one map guarded by one mutex. Posting an error adds its text
// to the patcher's pending list once; dismissing takes the whole list out and tells the owners.
// Console posts and owner messages go out with the mutex released, because std::mutex is not
// recursive and a call back into these functions on the same thread would deadlock.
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

// Allocated on first use and not deleted, so static destruction at exit does not tear the map down
// under a late caller.
std::unordered_map<t_object *, patcher_state> &states() {
  static auto *table = new std::unordered_map<t_object *, patcher_state>;
  return *table;
}

// Reads the magic field through x, so x must be null or point at readable memory.
bool valid(const t_object *x) { return x && x->o_magic == QOR_OBJECT_MAGIC; }

}  // namespace

t_qor_int ispatcher(t_object *x) {
  static t_symbol *const jpatcher = gensym("jpatcher");
  return valid(x) && object_classname(x) == jpatcher;
}

t_qor_int jpatcher_is_patcher(t_object *x) { return ispatcher(x); }

// Compares class pointers where ispatcher compares class names, and answers false while
// jpatcher_class() is still null.
bool jpatcher_valid(const t_jpatcher *x) {
  return x && valid(&x->p_ob) && jpatcher_class() && object_class((void *)x) == jpatcher_class();
}

bool jpatcher_live(const void *o) { return valid((const t_object *)o); }

bool jpatcher_understands(t_object *o, t_symbol *m) { return valid(o) && m && zgetfn(o, m); }

t_jpatchline *jpatcher_asline(t_object *o) {
  static t_symbol *const jpatchline = gensym("jpatchline");
  return valid(o) && object_classname(o) == jpatchline ? (t_jpatchline *)o : nullptr;
}

t_object *jpatcher_line_box1(t_object *line) {
  t_jpatchline *l = jpatcher_asline(line);
  return l ? l->l_box1 : nullptr;
}

t_object *jpatcher_line_box2(t_object *line) {
  t_jpatchline *l = jpatcher_asline(line);
  return l ? l->l_box2 : nullptr;
}

t_object *jpatcher_boxobject(t_object *box) { return box ? jpatcher_asbox(box)->b_firstin : nullptr; }

std::vector<t_object *> jpatcher_snapshot(struct linklist *list) {
  std::vector<t_object *> items;
  if (!list) return items;
  t_qor_int n = linklist_getsize(list);
  if (n <= 0) return items;
  items.resize((size_t)n);
  // The list reports how many items it wrote; the vector is cut to that number, or emptied when it
  // is zero or less.
  n = linklist_makearray(list, (void **)items.data(), n);
  items.resize((size_t)(n > 0 ? n : 0));
  return items;
}

// The map is keyed by address: without this, a patcher later allocated at the same address would
// inherit the old flag and pending errors.
void jpatcher_kernelstate_forget(t_object *p) {
  std::lock_guard<std::mutex> lock(state_mutex());
  states().erase(p);
}

// Climbs through the box that holds each patcher, else the patcher recorded
// under "#P" in its extension. Knows no plug-in hosts yet.
t_object *jpatcher_get_toppatcher(t_object *p) {
  static t_symbol *const ps_P = gensym("#P");
  if (!ispatcher(p)) return nullptr;
  // The bound ends the climb even if the parents form a loop; the patcher reached by then is the
  // answer.
  for (int guard = 0; guard < 1024; guard++) {
    t_object *parent = nullptr;
    t_object *box = jpatcher_valid((t_jpatcher *)p) ? ((t_jpatcher *)p)->p_box : nullptr;
    if (box && valid(box)) parent = jpatcher_asbox(box)->b_patcher;
    if (!parent) object_obex_lookup(p, ps_P, &parent);
    if (!parent || parent == p || !ispatcher(parent)) break;
    p = parent;
  }
  return p;
}

char jpatcher_outletsdisabled_get(t_object *p) {
  std::lock_guard<std::mutex> lock(state_mutex());
  auto it = states().find(p);
  // Uses find, so asking about an unknown patcher answers 0 without adding an entry.
  return it == states().end() ? 0 : it->second.outletsdisabled;
}

char jpatcher_outletsdisabled_exchange(t_object *p, char value) {
  if (!p) return 0;
  std::lock_guard<std::mutex> lock(state_mutex());
  // A patcher not seen before gets a cleared entry here: a first exchange with 1 answers 0, the
  // next one answers 1.
  patcher_state &s = states()[p];
  char old = s.outletsdisabled;
  s.outletsdisabled = value;
  return old;
}

void jpatcher_kernel_error_pending(t_object *p, t_object *x, const char *text, t_object *owner,
                                   void *parameter) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex());
    patcher_state &s = states()[p];
    // Only the text is compared. A second owner posting the same text is not recorded and gets no
    // dismissal message.
    for (const pending_error &e : s.errors)
      if (e.text == text) return;
    s.errors.push_back({text, owner, parameter});
  }
  object_error(x, "%s", text);
}

void jpatcher_kernel_error_dismiss(t_object *p) {
  static t_symbol *const ps_errordismissed = gensym("errordismissed");
  std::vector<pending_error> errors;
  {
    std::lock_guard<std::mutex> lock(state_mutex());
    auto it = states().find(p);
    if (it == states().end()) return;
    // The swap leaves an empty list behind, so the same text can be posted again, even by an owner
    // while it handles its message.
    errors.swap(it->second.errors);
  }
  for (const pending_error &e : errors)
    if (e.owner) object_method(e.owner, ps_errordismissed, e.parameter);
}
