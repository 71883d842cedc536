// Class "symobject" in "nobox".
#include "core/runtime/symobject.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

t_class *s_class = nullptr;
std::once_flag s_made;

}  // namespace

void symobject_initclass(void) {
  // Repeated calls are harmless. If class_new fails, s_class stays null for good and symobject_new
  // answers null.
  std::call_once(s_made, [] {
    s_class = class_new("symobject", QOR_METHOD(symobject_new), nullptr, sizeof(t_symobject), nullptr, A_DEFSYM, 0);
    if (s_class) class_register(gensym("nobox"), s_class);
  });
}

t_symobject *symobject_new(t_symbol *sym) {
  symobject_initclass();
  t_symobject *x = s_class ? (t_symobject *)object_alloc(s_class) : nullptr;
  if (!x) return nullptr;
  x->sym = sym ? sym : gensym("");
  x->flags = x->flags2 = 0;
  return x;
}

t_qor_int symobject_linklist_match(void *x, void *sym) {
  // Compares pointers, not text. An object made without a symbol holds gensym(""), so searching
  // with a null sym does not find it.
  return x && ((t_symobject *)x)->sym == (t_symbol *)sym ? 1 : 0;
}
