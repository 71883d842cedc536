/* An outside bundle in C11, built only against the plug-in API's umbrella
   header and linked only to the framework: on "bang" the class "apiext" posts
   floats and more than six arguments, reports an error, keeps a value in a
   dictionary and sends it out of its outlet as "answer VALUE TIME", where
   TIME is "ok" when the kernel's clock answers. */
#include "QorAPI.h"

typedef struct apiext {
  t_object ob;
  void *out;
} t_apiext;

static t_class *s_class;

static void *apiext_new(void) {
  t_apiext *x = (t_apiext *)object_alloc(s_class);
  if (x) x->out = outlet_new(x, NULL);
  return x;
}

static void apiext_bang(t_apiext *x) {
  post("apiext floats %.2f %.3f %g", 1.5, -2.125, 1e-3);
  post("apiext arguments %d %d %d %d %d %d %d %.1f %s", 1, 2, 3, 4, 5, 6, 7, 8.5, "nine");
  error("apiext error %d", 42);
  t_dictionary *d = dictionary_new();
  t_qor_int value = 0;
  dictionary_appendlong(d, gensym("answer"), 42);
  dictionary_getlong(d, gensym("answer"), &value);
  object_free(d);
  t_atom av[2];
  atom_setlong(av, value);
  atom_setsym(av + 1, gensym(clock_gettime_ms() >= 0 ? "ok" : "bad"));
  outlet_anything(x->out, gensym("answer"), 2, av);
}

QOR_EXTERN_C __attribute__((visibility("default"))) void apiext_main(void *bundle) __asm__("main");

void apiext_main(void *bundle) {
  (void)bundle;
  s_class = class_new("apiext", QOR_METHOD(apiext_new), NULL, sizeof(t_apiext), NULL, 0);
  class_addmethod(s_class, QOR_METHOD(apiext_bang), "bang", 0);
  class_register(gensym("box"), s_class);
}
