// Send statistics for profiling: a tree of timing records per stack, printed
// when a send returns to the root.
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/msgstack.h"
#include "core/objects/msgstack_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"

using namespace qor_msgstack;

namespace {

constexpr t_qor_int kMaxRecords = 100000;
// Must not exceed the length of argv in t_msg_stack_stats, because the copy in
// msg_stack_stats_push is bounded by this constant alone.
constexpr t_qor_int kKeptAtoms = 4;

using qor_method::as_method;

// Freeing a root takes the whole tree with it, list by list. The parent pointer is only borrowed
// and is not followed.
void stats_free(t_msg_stack_stats *x) {
  if (x->children) object_free(x->children);  // the list owns the children
  x->children = nullptr;
}

std::string atoms_text(const t_msg_stack_stats *r) {
  // argc counts the atoms sent, not those kept: a send of 6 prints the first 4 and then ", ...".
  t_qor_int n = r->argc < kKeptAtoms ? r->argc : kKeptAtoms;
  std::string s;
  if (n > 0) {
    char *text = nullptr;
    t_qor_int size = 0;
    if (atom_gettext(n, r->argv, &size, &text, 0) == QOR_ERR_NONE && text) {
      s = text;
      sysmem_freeptr(text);
    }
  }
  if (r->argc > kKeptAtoms) s += ", ...";
  return s;
}

void print_tree(t_msg_stack_stats *r, int depth) {
  std::string indent((size_t)depth * 2, ' ');
  const char *sender = r->parent && r->parent->classname ? r->parent->classname->s_name : "<none>";
  post("%s$%s::%s(%s) - sender=%s, time=%f", indent.c_str(), r->classname ? r->classname->s_name : "?",
       r->messagesym ? r->messagesym->s_name : "", atoms_text(r).c_str(), sender, r->end - r->start);
  if (!r->children) return;
  for (t_qor_int i = 0, n = linklist_getsize(r->children); i < n; i++)
    print_tree((t_msg_stack_stats *)linklist_getindex(r->children, i), depth + 1);
}

}  // namespace

t_class *qor_msgstack::stats_class() {
  static t_class *const c =
      class_new("msg_stack_stats", nullptr, as_method(stats_free), sizeof(t_msg_stack_stats), nullptr, 0);
  return c;
}

void msg_stack_stats_push(t_msg_stack *x, t_object *o, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!x || get(g_msg_debug_wantabort)) return;
  // The add answers the count before it: 99999 still gets a record, while 100000 is refused and
  // the add undone.
  if (__atomic_fetch_add(&g_msg_debug_stat_count, 1, __ATOMIC_RELAXED) >= kMaxRecords) {
    __atomic_fetch_sub(&g_msg_debug_stat_count, 1, __ATOMIC_RELAXED);
    return;
  }
  t_msg_stack_stats *r = (t_msg_stack_stats *)object_alloc(stats_class());
  if (!r) return;
  r->classname = o ? object_classname(o) : nullptr;
  r->messagesym = s;
  // A null av counts as no atoms, which keeps the copy below from reading through it.
  r->argc = ac > 0 && av ? ac : 0;
  if (r->argc) memcpy(r->argv, av, (size_t)(r->argc < kKeptAtoms ? r->argc : kKeptAtoms) * sizeof(t_atom));
  r->start = systimer_gettime();
  r->parent = x->stats_current;
  if (r->parent) {
    // Child lists are made on the first nested send, so a leaf keeps a null list and print_tree
    // has to test for it.
    if (!r->parent->children) r->parent->children = linklist_new();
    if (r->parent->children) linklist_append(r->parent->children, r);
  } else {
    x->stats_root = r;
  }
  x->stats_current = r;
}

void msg_stack_stats_pop(t_msg_stack *x) {
  if (!x || !x->stats_current) return;
  t_msg_stack_stats *r = x->stats_current;
  // The end is stamped before any printing, so console output does not count towards this record's
  // time.
  r->end = systimer_gettime();
  x->stats_current = r->parent;
  // A nested record stays in its parent's list until the root is finished.
  if (r->parent) return;
  post("think we're back at top for %s", r->messagesym ? r->messagesym->s_name : "");
  print_tree(r, 0);
  if (!x->stats_finished) x->stats_finished = linklist_new();
  // The finished list takes the root over; without a list the tree is freed at once.
  if (x->stats_finished)
    linklist_append(x->stats_finished, r);
  else
    object_free(r);
  // The tree now belongs to the finished list or is gone, so the stack must not keep pointing at
  // it.
  x->stats_root = nullptr;
}
