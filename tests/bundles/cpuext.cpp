// A bundle that defines the class "cpuext", an object standing in for a
// signal object: "signal_getcpuusage" answers running totals in which it uses
// the whole of its chain's time.
#include "QorAPI.h"

namespace {

struct t_cpuext {
  t_object ob;
  double total;
};

t_class *s_class = nullptr;

void *cpuext_new(t_symbol *, long, t_atom *) { return object_alloc(s_class); }

void cpuext_getcpuusage(t_cpuext *x, double *used, double *available, double *chain) {
  x->total += 10;
  *used = x->total;
  *available = 100;
  *chain = x->total;
}

}  // namespace

QOR_EXTERN_C __attribute__((visibility("default"))) void cpuext_main(void *bundle) __asm__("main");

void cpuext_main(void *) {
  s_class = class_new("cpuext", QOR_METHOD(cpuext_new), nullptr, sizeof(t_cpuext), nullptr, A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(cpuext_getcpuusage), "signal_getcpuusage", A_CANT, 0);
  class_register(gensym("box"), s_class);
}
