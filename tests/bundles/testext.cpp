// A bundle that defines the class "testext", with the alias "testextalias":
// "int" stores a value, "getvalue" answers it, the argument is the first value.
#include "QorAPI.h"

namespace {

struct t_testext {
  t_object ob;
  t_qor_int value;
};

t_class *s_class = nullptr;

void *testext_new(t_qor_int value) {
  t_testext *x = (t_testext *)object_alloc(s_class);
  if (x) x->value = value;
  return x;
}

void testext_int(t_testext *x, t_qor_int value) { x->value = value; }

void *testext_getvalue(t_testext *x) { return (void *)(intptr_t)x->value; }

}  // namespace

QOR_EXTERN_C __attribute__((visibility("default"))) void testext_main(void *bundle) __asm__("main");

void testext_main(void *) {
  s_class = class_new("testext", QOR_METHOD(testext_new), nullptr, sizeof(t_testext), nullptr, A_DEFINT, 0);
  class_addmethod(s_class, QOR_METHOD(testext_int), "int", A_INT, 0);
  class_addmethod(s_class, QOR_METHOD(testext_getvalue), "getvalue", A_CANT, 0);
  if (class_register(gensym("box"), s_class) == QOR_ERR_NONE) alias("testextalias");
}
