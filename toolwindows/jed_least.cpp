// The least text window: keeps its title, dirty flag and text; shows nothing.
#include "toolwindows/jed.h"

#include <stddef.h>

#include <string>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

struct t_jed {
  t_object j_ob;
  t_symbol *j_title;
  t_atom_long j_dirty;
  std::string *j_text;
};

t_class *s_jed = nullptr;

t_jed *jed_new(t_symbol *, long, t_atom *) {
  auto *x = (t_jed *)object_alloc(s_jed);
  if (!x) return nullptr;
  x->j_title = gensym("");
  x->j_text = new std::string;
  return x;
}

void jed_free(t_jed *x) { delete x->j_text; }

void jed_inserttext(t_jed *x, const char *text, t_symbol *) {
  if (text) x->j_text->append(text);
  x->j_dirty = 1;
}

}  // namespace

void jed_initclass(void) {
  if (s_jed) return;
  t_class *c = class_new("jed", (method)(void *)jed_new, (method)(void *)jed_free, sizeof(t_jed), nullptr, A_GIMME, 0);
  class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_jed, j_title)));
  class_addattr(c, attr_offset_new("dirty", gensym("long"), 0, nullptr, nullptr, offsetof(t_jed, j_dirty)));
  class_addmethod(c, (method)(void *)jed_inserttext, "inserttext", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_jed = c;
}

const char *jed_gettext(t_object *x) {
  return x && object_classname(x) == gensym("jed") ? ((t_jed *)x)->j_text->c_str() : nullptr;
}
