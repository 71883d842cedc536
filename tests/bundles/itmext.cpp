// A bundle that uses transports and time values from outside the kernel:
// itmext_setup defines the class "itmext" with a time attribute "delaytime"
// whose clock counts "bang"s that have run out; itmext_check converts,
// parses, formats and sets tick clocks and reports what it saw as text.
#include <cstdio>

#include "QorAPI.h"

namespace {

struct t_itmext {
  t_object ob;
  t_timeobject *delay;
  t_qor_int fired;
};

t_class *s_class = nullptr;

void itmext_fire(t_itmext *x) { x->fired++; }

void *itmext_new(void) {
  t_itmext *x = (t_itmext *)object_alloc(s_class);
  if (!x) return nullptr;
  x->delay = time_new(&x->ob, gensym("delaytime"), QOR_METHOD(itmext_fire), QOR_TIME_CLOCKS);
  x->fired = 0;
  return x;
}

void itmext_free(t_itmext *x) { object_free(x->delay); }

void itmext_bang(t_itmext *x) { time_schedule(x->delay, nullptr); }

void *itmext_getfired(t_itmext *x) { return (void *)(intptr_t)x->fired; }

void ignore(void *) {}

}  // namespace

#define EXPORT QOR_EXTERN_C __attribute__((visibility("default")))

EXPORT void itmext_setup(void) {
  s_class = class_new("itmext", QOR_METHOD(itmext_new), QOR_METHOD(itmext_free),
                      sizeof(t_itmext), nullptr, 0);
  class_addmethod(s_class, QOR_METHOD(itmext_bang), "bang", 0);
  class_addmethod(s_class, QOR_METHOD(itmext_getfired), "getfired", A_CANT, 0);
  class_time_addattr(s_class, "delaytime", "Delay Time", QOR_TIME_CLOCKS);
  class_register(gensym("nobox"), s_class);
}

EXPORT int itmext_check(char *report, int size) {
  t_itm *t = itm_reference(itm_getnamed(gensym("itmext"), nullptr, nullptr, 1));
  if (!t) return -1;
  t_atom note;
  atom_setsym(&note, gensym("8nd"));
  double ticks = 0, ms = 0;
  t_symbol *unit = nullptr;
  t_qor_int bbu[3] = {0, 0, 0};
  char isbbu = 0;
  t_qor_err err = itm_parse(t, 1, &note, 0, &ticks, &ms, &unit, bbu, &isbbu);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  itm_format(t, 0, 1920, QOR_TIME_POSITION, gensym("bbu"), &n, &av);
  t_itmclock *c = itmclock_new(nullptr, nullptr, QOR_METHOD(ignore), 0, 0);
  itmclock_delay(c, t, nullptr, 240, 0);
  double due = c->ic_due;
  itmclock_unset(c);
  object_free(c);
  snprintf(report, size, "%d %s %g %s %d.%d.%d %g %g %s", (int)err, unit->s_name, ticks,
           atom_getsym(&av[3])->s_name, (int)atom_getlong(&av[0]), (int)atom_getlong(&av[1]),
           (int)atom_getlong(&av[2]), due, itm_tickstoms(t, 480), itm_getname(itm_getglobal())->s_name);
  sysmem_freeptr(av);
  itm_dereference(t);
  return 0;
}
