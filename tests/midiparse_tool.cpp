// Feeds the bytes of standard input to a midiparse object and prints what
// leaves it, one message a line: "note P V", "poly K V", "control C V",
// "program P", "aftertouch V", "pitchwheel V" after the channel line
// "channel N". For the cross-check in midiparse_check.py.
#include <stdio.h>

#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/midimessages.h"

namespace {

const char *const kNames[7] = {"note", "poly", "control", "program", "aftertouch", "pitchwheel", "channel"};

struct t_printer {
  t_object ob;
  int tag;
};

void print_int(t_printer *x, t_qor_int n) { printf("%s %ld\n", kNames[x->tag], (long)n); }

void print_list(t_printer *x, t_symbol *, long ac, t_atom *av) {
  printf("%s", kNames[x->tag]);
  for (long i = 0; i < ac; ++i) printf(" %ld", (long)atom_getlong(av + i));
  printf("\n");
}

}  // namespace

int main() {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) return 2;
  t_class *c = class_new("midiparse_printer", nullptr, nullptr, sizeof(t_printer), nullptr, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(print_int), "int", A_INT, 0);
  class_addmethod(c, QOR_METHOD(print_list), "list", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  t_object *parse = (t_object *)midiparse_new();
  for (int i = 0; i < 7; ++i) {
    t_printer *p = (t_printer *)object_alloc(c);
    p->tag = i;
    outlet_add(outlet_nth(parse, i), p);
  }
  int ch;
  while ((ch = getchar()) != EOF) object_method(parse, gensym("int"), (void *)(intptr_t)ch);
  fflush(stdout);
  return 0;
}
