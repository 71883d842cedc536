// A bundle whose box "tapext", on "bang", reads every watched cord of its
// own document through the kernel's exported names: the watchpoint's id and
// its last message, as "ID:TEXT" words in the cords' order (tapext_report).
#include <string>

#include "QorAPI.h"

#define EXPORT QOR_EXTERN_C __attribute__((visibility("default")))

namespace {

t_class *s_class = nullptr;
std::string s_report;

// The object of an attribute's one object atom, or null.
t_object *object_of(t_object *o, const char *attr) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_object *found = nullptr;
  if (!object_attr_getvalueof(o, gensym(attr), &ac, &av) && ac == 1 && atom_gettype(av) == A_OBJ)
    found = (t_object *)atom_getobj(av);
  if (av) sysmem_freeptr(av);
  return found;
}

std::string watched(t_object *watchpoint) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string word = std::to_string((long)object_attr_getlong(watchpoint, gensym("id"))) + ":";
  if (!object_attr_getvalueof(watchpoint, gensym("lastmessage"), &ac, &av) && ac > 0) {
    t_qor_int size = 0;
    char *text = nullptr;
    if (!atom_gettext(ac, av, &size, &text, 0) && text) word += text;
    if (text) sysmem_freeptr(text);
  }
  if (av) sysmem_freeptr(av);
  return word;
}

void tapext_bang(t_object *x) {
  s_report.clear();
  t_object *patcher = nullptr;
  object_obex_lookup(x, gensym("#P"), &patcher);
  for (t_object *cord = patcher ? jpatcher_get_firstline(patcher) : nullptr; cord; cord = jpatchline_get_nextline(cord))
    if (t_object *w = object_of(cord, "wiretap")) s_report += (s_report.empty() ? "" : " ") + watched(w);
}

void *tapext_new(t_symbol *, long, t_atom *) { return object_alloc(s_class); }

}  // namespace

EXPORT void tapext_setup(void) {
  s_class = class_new("tapext", QOR_METHOD(tapext_new), nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(tapext_bang), "bang", 0);
  class_register(gensym("box"), s_class);
}

EXPORT const char *tapext_report(void) { return s_report.c_str(); }
