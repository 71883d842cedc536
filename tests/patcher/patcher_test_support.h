// Helpers shared by the patcher test fixtures: the method cast for class
// set-up, a view that records the first word of one kind of notice, and a
// box's cords found by a walk of the cord list.
#pragma once

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_private.h"

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

struct notice_view {
  t_object ob;
  t_symbol *kind;  // "boxnotify", "linenotify" or "patchernotify"
  std::vector<std::string> *seen;
};

inline void notice_view_notice(notice_view *v, t_symbol *s, long argc, t_atom *argv) {
  if (s == v->kind && argc >= 1 && argv[0].a_type == A_SYM) v->seen->push_back(argv[0].a_w.w_sym->s_name);
}

// A view linked into the patcher that records the message word of each
// notice of the given kind into *seen and ignores the other kinds.
inline notice_view *make_notice_view(t_jpatcher *p, const char *kind, std::vector<std::string> *seen) {
  static t_class *c = [] {
    t_class *k = class_new("patchertest_noticeview", nullptr, nullptr, sizeof(notice_view), nullptr, 0);
    for (const char *notice : {"boxnotify", "linenotify", "patchernotify"})
      class_addmethod(k, M(notice_view_notice), notice, A_GIMME, 0);
    return k;
  }();
  auto *v = (notice_view *)object_alloc(c);
  v->kind = gensym(kind);
  v->seen = seen;
  jpatcher_linkview(p, &v->ob);
  return v;
}

// The cords of a box as a walk of the cord list finds them.
inline std::vector<t_object *> cords_by_walk(t_jpatcher *p, t_jbox *box) {
  std::vector<t_object *> found;
  for (t_object *line : jpatcher_snapshot(p->p_lines))
    if (jpatcher_line_box1(line) == &box->b_ob || jpatcher_line_box2(line) == &box->b_ob) found.push_back(line);
  return found;
}
