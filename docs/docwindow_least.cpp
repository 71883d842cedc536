// The least of the documentation windows: each keeps its page and style but
// has no window to show them in yet.
#include "docs/docwindow.h"

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Keeps the page and style of each documentation window object, in the order the windows were
// made, the last being the front one. Opening a page either rewrites the front window in place or
// creates an object through the class, whose constructor adds it to the list. Freeing takes it out
// again, and the accessors read a window's fields after finding it in that list.
struct t_docwindow {
  t_object ob;
  t_symbol *url;
  t_symbol *style;
};

t_class *s_class = nullptr;
std::vector<t_docwindow *> s_windows;  // the front window last

// Arguments: the page (symbol), then an optional style (symbol).
void *docwindow_new(t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return nullptr;
  auto *x = (t_docwindow *)object_alloc(s_class);
  if (!x) return nullptr;
  x->url = atom_getsym(av);
  x->style = ac > 1 && atom_gettype(av + 1) == A_SYM ? atom_getsym(av + 1) : nullptr;
  s_windows.push_back(x);
  return x;
}

// The others keep their order, so freeing the front window makes the one created before it the
// front.
void docwindow_free(t_docwindow *x) { s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), x), s_windows.end()); }

void initclass() {
  if (s_class) return;
  s_class = class_new("docwindow", QOR_METHOD(docwindow_new), QOR_METHOD(docwindow_free), sizeof(t_docwindow), nullptr,
                      A_GIMME, 0);
  class_register(gensym("nobox"), s_class);
}

// Compares addresses and reads nothing through the pointer, so null or an object that is not
// listed gives null.
t_docwindow *as_docwindow(t_object *window) {
  auto it = std::find(s_windows.begin(), s_windows.end(), (t_docwindow *)window);
  return it == s_windows.end() ? nullptr : *it;
}

}  // namespace

t_object *docwindow_open(t_symbol *url, t_symbol *style, t_qor_int newwindow) {
  if (!url) return nullptr;
  initclass();
  if (!newwindow && !s_windows.empty()) {
    t_docwindow *front = s_windows.back();
    front->url = url;
    // A null style also replaces the old one, so the earlier page's style does not carry over.
    front->style = style;
    return (t_object *)front;
  }
  t_atom a[2];
  atom_setsym(a, url);
  if (style) atom_setsym(a + 1, style);
  return (t_object *)object_new_typed(gensym("nobox"), gensym("docwindow"), style ? 2 : 1, a);
}

t_object *docwindow_front(void) { return s_windows.empty() ? nullptr : (t_object *)s_windows.back(); }

t_symbol *docwindow_geturl(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? x->url : nullptr;
}

t_symbol *docwindow_getstyle(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? x->style : nullptr;
}

t_qor_int docwindow_count(void) { return (t_qor_int)s_windows.size(); }
