// The built-in object table "#N". Its rows come from data/builtin_table.txt,
// one ROW(name, constructor, argument types...) a line.
#include "internals/builtin_table.h"

#include <mutex>

#include "core/objects/legacy_box.h"
#include "core/objects/legacy_install.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/builtin_later.h"
#include "internals/picture.h"
#include "internals/builtin_lists.h"
#include "internals/builtin_operators.h"
#include "internals/keys.h"

namespace {

// Filled by the first obj_new that gets its address, by way of table_setup; from then on it is the
// one message list that the functions here read.
t_messlist *s_table = nullptr;
std::once_flag s_bind_once;

template <typename F>
method as_method(F *fn) {
  // Going through void (*)(void) first keeps compilers that check function pointer casts from
  // warning about the mismatched signature.
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// Called as a void setup function: declared as one, so the call matches.
void table_setup(void) {
  c_new(gensym("#N"), nullptr, (t_qor_int)sizeof(t_object), 0, 0);
// The 0 after the types ends c_addmess's variable argument list, so a row lists its argument types
// without a terminator.
#define ROW(name, fn, ...) c_addmess(as_method(fn), gensym(name), __VA_ARGS__, 0);
#include "data/builtin_table.txt"
#undef ROW
  addanything(as_method(newload));
}

}  // namespace

t_messlist *builtin_table_messlist(void) {
  if (!s_table) {
    // The instance is made just to have table_setup run and is freed at once; the list stays in
    // s_table.
    void *x = obj_new(&s_table, as_method(table_setup));
    if (x) obj_free((t_object *)x);
  }
  return s_table;
}

void *builtin_table_newobject(void) { return obj_new(&s_table, as_method(table_setup)); }

void builtin_table_bind(void) {
  std::call_once(s_bind_once, [] {
    t_object *x = (t_object *)builtin_table_newobject();
    if (!x) return;
    // Only the list pointer and the magic are taken over, so the static receiver answers like a
    // real instance after x is freed.
    g_qor_qnewobj.o_messlist = x->o_messlist;
    g_qor_qnewobj.o_magic = x->o_magic;
    g_qor_qnewobj.o_inlet = nullptr;
    g_qor_qnewobj.o_outlet = nullptr;
    obj_free(x);
    object_registry_add(&g_qor_qnewobj);
    gensym("#N")->s_thing = &g_qor_qnewobj;
  });
}

t_qor_int builtin_table_rowcount(void) {
  t_messlist *list = builtin_table_messlist();
  if (!list) return 0;
  t_qor_int n = 0;
  // Counting starts after the list's first entry and stops at the null symbol: three named entries
  // there give 3.
  for (t_messlist *m = list + 1; m->m_sym; m++) n++;
  return n;
}

void *qnew_getclass(void) { return nullptr; }

void *vtable_new(t_symbol *s, long argc, t_atom *argv) {
  return newload(gensym("table"), (t_qor_int)argc, argv);
}
