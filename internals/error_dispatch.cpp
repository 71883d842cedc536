// Error listeners and the dispatch of each reported error to them.
#include "internals/error_dispatch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/symbol.h"
#include "toolwindows/console_ring.h"

namespace {

std::mutex &listeners_mutex() {
  static std::mutex m;
  return m;
}

// Newest first.
std::vector<t_object *> &listeners() {
  static auto *v = new std::vector<t_object *>;
  return *v;
}

// An error raised while listeners handle one is not dispatched again.
thread_local bool t_dispatching = false;

// One word as an atom: a whole number as a long, a number with a point or an
// exponent as a float, anything else as a symbol.
void word_to_atom(const std::string &word, t_atom *a) {
  const char *w = word.c_str();
  char *end = nullptr;
  long v = strtol(w, &end, 10);
  if (end != w && *end == 0) {
    a->a_type = A_LONG;
    a->a_w.w_long = static_cast<t_atom_long>(v);
    return;
  }
  double d = strtod(w, &end);
  if (end != w && *end == 0 && strpbrk(w, ".eE") && !strpbrk(w, "xXnN")) {
    a->a_type = A_FLOAT;
    a->a_w.w_float = static_cast<t_atom_float>(d);
    return;
  }
  a->a_type = A_SYM;
  a->a_w.w_sym = gensym(w);
}

// Splits the text at blanks into at most max atoms. Quoting and escapes of
// message text are not applied yet.
t_atom_long text_to_atoms(const char *text, t_atom *av, t_atom_long ac, t_atom_long max) {
  const char *p = text ? text : "";
  while (*p && ac < max) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    word_to_atom(std::string(start, p), av + ac++);
  }
  return ac;
}

}  // namespace

void error_subscribe(t_object *x) {
  if (!x) return;
  std::lock_guard<std::mutex> lock(listeners_mutex());
  listeners().insert(listeners().begin(), x);
}

void error_unsubscribe(t_object *x) {
  std::lock_guard<std::mutex> lock(listeners_mutex());
  auto &v = listeners();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (*it == x) {
      v.erase(it);
      return;
    }
  }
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
  t_atom_long ac = 0;
  if (x) {
    char name[1024];
    snprintf(name, sizeof name, "%s:", postrow_refname(x)->s_name);
    av[0].a_type = A_SYM;
    av[0].a_w.w_sym = gensym(name);
    ac = 1;
  }
  ac = text_to_atoms(text, av, ac, ERROR_DISPATCH_MAXATOMS);
  static t_symbol *const ps_error = gensym("error");
  for (t_object *listener : targets) typedmess(listener, ps_error, ac, av);
  t_dispatching = false;
}
