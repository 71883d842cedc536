// Categories of class names for the object list and the reference pages.
#include "core/objects/classfinder.h"

#include <strings.h>

#include <mutex>

#include "core/runtime/console.h"
#include "core/objects/linklist.h"
#include "core/runtime/sysmem.h"

namespace {

struct finder_category {
  t_linklist *classes;  // class-name symbols, sorted
  t_symbol *name;
};

// Holds finder_category records as plain data, so the list itself never frees them. It stays null
// until make_list has run, and after it if the list cannot be allocated.
t_linklist *s_finder_categories = nullptr;
std::once_flag s_made;

// Run at the start of the functions that use the list, so no set-up order is needed. call_once
// makes concurrent first callers wait for one list. A failed allocation is not tried again, which
// is why callers still test the pointer for null.
void make_list() {
  std::call_once(s_made, [] {
    s_finder_categories = linklist_new();
    if (s_finder_categories) linklist_flags(s_finder_categories, QOR_HOLD_DATA);
  });
}

t_linklist *new_sorted_list() {
  t_linklist *l = linklist_new();
  if (l) linklist_flags(l, QOR_HOLD_DATA);
  return l;
}

// Comparing pointers is enough because gensym gives one symbol per name. Unlike the sort order,
// this match respects letter case.
t_qor_int symbol_equal(void *a, void *b) { return a == b; }

t_qor_int category_named(void *category, void *name) {
  return ((finder_category *)category)->name == (t_symbol *)name;
}

// Sort callbacks answer nonzero when a goes before b.
t_qor_int symbol_before(void *a, void *b) {
  // For "Alpha" and "beta" strcasecmp is negative, so the answer is 1 and "Alpha" goes first.
  // Names that differ only in case answer 0 both ways.
  return strcasecmp(((t_symbol *)a)->s_name, ((t_symbol *)b)->s_name) < 0;
}

t_qor_int category_before(void *a, void *b) {
  return symbol_before(((finder_category *)a)->name, ((finder_category *)b)->name);
}

finder_category *find_category(t_symbol *name) {
  make_list();
  void *found = nullptr;
  // A negative index means no record matched; a null name is turned away before the search.
  if (!name || !s_finder_categories || linklist_findfirst(s_finder_categories, &found, category_named, name) < 0)
    return nullptr;
  return (finder_category *)found;
}

// A new array of the symbols of a list, through the callback.
template <typename F>
void to_array(t_linklist *list, t_qor_int *count, t_symbol ***array, F symbol_of) {
  t_qor_int n = list ? linklist_getsize(list) : 0;
  // Zeroed before the early returns, so an empty list, a null array pointer or a failed allocation
  // reports 0 and leaves the array pointer untouched.
  if (count) *count = 0;
  if (!n || !array) return;
  t_symbol **out = (t_symbol **)sysmem_newptr((t_qor_size)n * sizeof(t_symbol *));
  if (!out) return;
  for (t_qor_int i = 0; i < n; i++) out[i] = symbol_of(linklist_getindex(list, i));
  *array = out;
  if (count) *count = n;
}

}  // namespace

void finder_init(void) { make_list(); }

void finder_addclass(void) {}

void finder_symaddclass(void *, t_symbol *category, t_symbol *classname) {
  if (!category || !classname) return;
  make_list();
  if (!s_finder_categories) return;
  finder_category *c = find_category(category);
  if (!c) {
    c = (finder_category *)sysmem_newptr(sizeof(finder_category));
    if (!c) return;
    // The name must be set before the sorted insert below, since category_before reads it to find
    // the place.
    c->name = category;
    c->classes = new_sorted_list();
    if (!c->classes) {
      sysmem_freeptr(c);
      return;
    }
    linklist_insert_sorted(s_finder_categories, c, category_before);
  }
  void *found = nullptr;
  // Filing the same class twice under one category keeps a single entry.
  if (linklist_findfirst(c->classes, &found, symbol_equal, classname) < 0)
    linklist_insert_sorted(c->classes, classname, symbol_before);
}

void finder_getcategories(t_qor_int *count, t_symbol ***array) {
  make_list();
  to_array(s_finder_categories, count, array, [](void *c) { return ((finder_category *)c)->name; });
}

void finder_getclasses(t_symbol *category, t_qor_int *count, t_symbol ***array) {
  finder_category *c = find_category(category);
  // An unknown category passes a null list, which to_array treats as empty.
  to_array(c ? c->classes : nullptr, count, array, [](void *s) { return (t_symbol *)s; });
}

t_qor_err finder_getcategories_forclassname(t_symbol *classname, t_qor_int *count, t_symbol ***array) {
  if (!count || !array) return QOR_ERR_GENERIC;
  *count = 0;
  make_list();
  t_qor_int n = s_finder_categories ? linklist_getsize(s_finder_categories) : 0;
  t_symbol **out = nullptr;
  t_qor_int found = 0;
  for (t_qor_int i = 0; i < n; i++) {
    finder_category *c = (finder_category *)linklist_getindex(s_finder_categories, i);
    void *hit = nullptr;
    if (linklist_findfirst(c->classes, &hit, symbol_equal, classname) < 0) continue;
    if (!out) {
      // Allocated at the first match and sized for the worst case, a class filed under every
      // category. With 5 categories and 2 matches there is room for 5 pointers and the count is 2;
      // with no match nothing is allocated.
      out = (t_symbol **)sysmem_newptr((t_qor_size)n * sizeof(t_symbol *));
      if (!out) return QOR_ERR_OUT_OF_MEM;
    }
    out[found++] = c->name;
  }
  if (found) {
    *array = out;
    *count = found;
  }
  // A class in no category is still a success, with count 0 and the array pointer left as it was.
  return QOR_ERR_NONE;
}

void finder_test(void) {
  make_list();
  t_qor_int n = s_finder_categories ? linklist_getsize(s_finder_categories) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    finder_category *c = (finder_category *)linklist_getindex(s_finder_categories, i);
    post("cat: %s", c->name->s_name);
    t_qor_int k = linklist_getsize(c->classes);
    for (t_qor_int j = 0; j < k; j++) post(" %s", ((t_symbol *)linklist_getindex(c->classes, j))->s_name);
  }
}
