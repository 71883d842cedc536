// The quick-reference list (headers, typed texts, attributes and messages) of
// an object whose class has 100 attributes and 100 messages.
#include <benchmark/benchmark.h>

#include <stddef.h>

#include <string>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jbox_quickref.h"

#include "bench_check.h"

namespace {

// Times the building of the quick-reference list for an object of a class registered with 100
// attributes and 100 messages. The class is made once, on first use, and each run allocates one
// object of it and frees it at the end. The attributes read their values from this struct by
// offset, so its layout and the registration loop must agree.
struct wide {
  t_object ob;
  void *obex;
  t_qor_int values[100];
};

void wide_nothing(wide *) {}

template <class F>
method as_method(F f) {
  // The step through void (*)(void) avoids the compiler's warning about casting between unlike
  // function types.
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

t_object *make_wide() {
  static t_class *const c = [] {
    obex_kernel_startup();
    attr_init();
    t_class *k = class_new("quickrefbench_wide", nullptr, nullptr, sizeof(wide), nullptr, 0);
    class_obexoffset_set(k, offsetof(wide, obex));
    for (int i = 0; i < 100; i++) {
      std::string n = "attr" + std::to_string(i);
      // Attribute i maps to values[i], so the loop must not pass the array's 100 elements.
      class_addattr(k, attr_offset_new(n.c_str(), gensym("long"), 0, nullptr, nullptr,
                                       offsetof(wide, values) + sizeof(t_qor_int) * i));
      std::string m = "message" + std::to_string(i);
      class_addmethod(k, as_method(wide_nothing), m.c_str(), A_INT, A_FLOAT, 0);
    }
    class_register(gensym("nobox"), k);
    return k;
  }();
  return (t_object *)object_alloc(c);
}

void BM_QuickrefList(benchmark::State &state) {
  t_object *x = make_wide();
  t_symbol *names[QOR_QUICKREF_MAX];
  t_jsurface *icons[QOR_QUICKREF_MAX];
  t_qor_int n = 0;
  for (auto _ : state) {
    // Zeroed so that no pass starts with the last one's count.
    n = 0;
    object_obex_quickref_extended(x, 0x174, &n, names, icons);
    benchmark::DoNotOptimize(n);
  }
  bench_check::each(state, "entries", (double)n);
  object_free(x);
}
BENCHMARK(BM_QuickrefList)->Unit(benchmark::kMicrosecond);

}  // namespace
