// Error listeners and the dispatch of each reported error to them.
#include "core/runtime/error_dispatch.h"

#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console_ring.h"

namespace {

std::mutex &listeners_mutex() {
  static std::mutex m;
  return m;
}

// Newest first; an object appears once per subscription.
std::vector<t_object *> &listeners() {
  static auto *v = new std::vector<t_object *>;
  return *v;
}

bool still_listening(t_object *x) {
  std::lock_guard<std::mutex> lock(listeners_mutex());
  const auto &v = listeners();
  return std::find(v.begin(), v.end(), x) != v.end();
}

// An error raised while listeners handle one is not dispatched again.
thread_local bool t_dispatching = false;

}  // namespace

void error_subscribe(t_object *x) {
  if (!x) return;
  std::lock_guard<std::mutex> lock(listeners_mutex());
  listeners().insert(listeners().begin(), x);
}

void error_unsubscribe(t_object *x) {
  std::lock_guard<std::mutex> lock(listeners_mutex());
  auto &v = listeners();
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}

void error_dispatch(void *x, const char *text) {
  if (t_dispatching) return;
  std::vector<t_object *> targets;
  {
    std::lock_guard<std::mutex> lock(listeners_mutex());
    if (listeners().empty()) return;
    targets = listeners();
  }
  t_dispatching = true;
  t_atom av[ERROR_DISPATCH_MAXATOMS];
  t_qor_int named = 0;
  if (x) {
    char name[1024];
    snprintf(name, sizeof name, "%s:", postrow_refname(x)->s_name);
    atom_setsym(av, gensym(name));
    named = 1;
  }
  t_qor_int count = ERROR_DISPATCH_MAXATOMS - named;
  t_atom *words = av + named;
  atom_setparse(&count, &words, text ? text : "");
  const t_qor_int ac = named + count;
  static t_symbol *const ps_error = gensym("error");
  // A listener that a previous one made stop listening (or freed) is skipped.
  for (t_object *listener : targets)
    if (still_listening(listener)) typedmess(listener, ps_error, ac, av);
  t_dispatching = false;
}
