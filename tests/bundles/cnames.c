/* A bundle written in C11 against the plug-in API's umbrella header: the class
   "cnames" answers "apppath" with the result code of naming the application
   folder into a path-sized buffer, "namelength" with that name's length, and
   "int N" (a typed integer) by keeping N times two, which "doubled" answers. */
#include <string.h>

#include "QorAPI.h"

typedef struct cnames {
  t_object ob;
  char folder[QOR_PATH_CHARS];
  t_qor_int doubled;
} t_cnames;

_Static_assert(sizeof(t_qor_int) == 4 && sizeof(t_qor_uint) == 4, "the atom's integer is 32 bits");
_Static_assert(sizeof(t_qor_float) == 4, "the atom's float is single precision");
_Static_assert(sizeof(t_qor_intptr) == sizeof(void *) && sizeof(t_qor_size) == sizeof(void *),
               "pointer-sized integers");
_Static_assert(A_INT == 1 && A_DEFINT == 5 && A_GIMMERET == 14 && A_ONMAIN == 65 && A_ONMAIN_LATEST_QUEUED == 68,
               "argument-type codes");
_Static_assert(QOR_HOLD_REF == 0x1 && QOR_CLASS_BOX == 0x1 && QOR_ATTR_NOUSERSET == 0x200 &&
                   QOR_BOX_TEXTFIELD == 0x800 && QOR_PERM_READWRITE == 3,
               "flag values");

static t_class *s_class;

static void *cnames_new(void) { return object_alloc(s_class); }

static void *cnames_apppath(t_cnames *x) {
  t_qor_err err = path_topathname(path_getapppath(), "", x->folder) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
  return (void *)(intptr_t)err;
}

static void *cnames_namelength(t_cnames *x) { return (void *)(intptr_t)strlen(x->folder); }

static void cnames_int(t_cnames *x, t_qor_int n) { x->doubled = n * 2; }

static void *cnames_doubled(t_cnames *x) { return (void *)(t_qor_intptr)x->doubled; }

QOR_EXTERN_C __attribute__((visibility("default"))) void cnames_main(void *bundle) __asm__("main");

void cnames_main(void *bundle) {
  (void)bundle;
  s_class = class_new("cnames", QOR_METHOD(cnames_new), NULL, sizeof(t_cnames), NULL, 0);
  class_addmethod(s_class, QOR_METHOD(cnames_apppath), "apppath", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(cnames_namelength), "namelength", A_CANT, 0);
  class_addmethod(s_class, QOR_METHOD(cnames_int), "int", A_INT, 0);
  class_addmethod(s_class, QOR_METHOD(cnames_doubled), "doubled", A_CANT, 0);
  class_register(gensym("box"), s_class);
}
