/* A bundle written in C11 against the plug-in API's umbrella header: the class
   "cnames" answers "apppath" with the result code of naming the application
   folder into a path-sized buffer, and "namelength" with that name's length. */
#include <string.h>

#include "QorAPI.h"

typedef struct cnames {
  t_object ob;
  char folder[QOR_PATH_CHARS];
} t_cnames;

static t_class *s_class;

static void *cnames_new(void) { return object_alloc(s_class); }

static void *cnames_apppath(t_cnames *x) {
  t_qor_err err = path_topathname(path_getapppath(), "", x->folder) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
  return (void *)(intptr_t)err;
}

static void *cnames_namelength(t_cnames *x) { return (void *)(intptr_t)strlen(x->folder); }

QOR_EXTERN_C __attribute__((visibility("default"))) void cnames_main(void *bundle) __asm__("main");

void cnames_main(void *bundle) {
  (void)bundle;
  s_class = class_new("cnames", (method)cnames_new, NULL, sizeof(t_cnames), NULL, 0);
  class_addmethod(s_class, (method)cnames_apppath, "apppath", A_CANT, 0);
  class_addmethod(s_class, (method)cnames_namelength, "namelength", A_CANT, 0);
  class_register(gensym("box"), s_class);
}
