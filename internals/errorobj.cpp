// error: every error that objects report, sent out as a message while the
// object listens.
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_lists.h"
#include "core/runtime/error_dispatch.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

// A number in the inlet decides whether this object sits in the error dispatcher's listener list:
// nonzero adds it, zero removes it. While it is listed, dispatched errors arrive as error messages
// and leave through the outlet. Creation, input and freeing all go through errorobj_int, which
// keeps the listening flag in step with the list.
struct t_errorobj {
  t_object ob;
  void *out;
  char listening;
};

t_messlist *s_errorobj_class = nullptr;

void errorobj_int(t_errorobj *x, t_qor_int n) {
  // Acting only on a change keeps one entry per object, because error_subscribe does not look for
  // duplicates and error_unsubscribe removes a single match.
  if (n && !x->listening) {
    error_subscribe(&x->ob);
    x->listening = 1;
  } else if (!n && x->listening) {
    error_unsubscribe(&x->ob);
    x->listening = 0;
  }
}

void errorobj_float(t_errorobj *x, double f) { errorobj_int(x, (t_qor_int)f); }

void errorobj_error(t_errorobj *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  outlet_anything(x->out, gensym("error"), av ? ac : 0, av);
}

void errorobj_assist(t_errorobj *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET)
    builtin_assist(s, " Error Message Output");
  else
    builtin_assist(s, " 1 Turns Error Listening On, 0 Turns It Off");
}

// The list holds plain pointers, so the object has to leave it before its memory goes.
void errorobj_free(t_errorobj *x) { errorobj_int(x, 0); }

void errorobj_setup() {
  c_new(gensym("error"), lists_m(errorobj_free), sizeof(t_errorobj), 0, 0);
  addint(lists_m(errorobj_int));
  addfloat(lists_m(errorobj_float));
  addmess(lists_m(errorobj_error), "error", A_GIMME, 0);
  addmess(lists_m(errorobj_assist), "assist", A_CANT, 0);
}

}  // namespace

void *errorobj_new(t_qor_int listen) {
  t_errorobj *x = (t_errorobj *)box_obj_new(&s_errorobj_class, lists_m(errorobj_setup));
  if (!x) return nullptr;
  x->out = outlet_new(x, nullptr);
  errorobj_int(x, listen);
  return x;
}
