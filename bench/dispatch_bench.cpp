// Message dispatch: typedmess and object_method on classes of several sizes
// (a message list of up to 20 entries is scanned, a registered larger class
// is looked up through its method-object table), against a look-up in a
// std::unordered_map keyed by text; and the pairs of a dispatch and a direct
// call of the same method timed in turns (BM_pair_*), whose "ratio" counters
// are the figures to quote. Each benchmark counts the calls its method took
// ("calls") or the entries it found, and fails the program when none.
#include <benchmark/benchmark.h>
#include <stdarg.h>
#include <stddef.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "bench_pair.h"

namespace {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

struct counter {
  t_object ob;
  t_qor_int sum;
};

// The methods timed start a cache line: where they fell in the program
// changed the direct call's time by a cycle from one build to the next.
__attribute__((aligned(64))) void *counter_int(counter *x, t_qor_int v) {
  x->sum += v;
  return nullptr;
}

// Reports the calls x's method took since before (each adds per_call to its
// sum); none fails.
void count_calls(benchmark::State &state, const counter *x, t_qor_int before, t_qor_int per_call = 1) {
  state.counters["calls"] = (double)((x->sum - before) / per_call);
  if (x->sum == before) bench_fail(state, "the method was never called");
}

std::string selector_name(int i) { return "method" + std::to_string(i); }

// A registered class of n methods; the benchmarks call the last one added,
// the end of the scan for small classes.
counter *make_object(int n) {
  obex_kernel_startup();
  std::string name = "dispatch_bench_" + std::to_string(n);
  t_class *c = class_findbyname(gensym("nobox"), gensym(name.c_str()));
  if (!c) {
    c = class_new(name.c_str(), nullptr, nullptr, sizeof(counter), nullptr, 0);
    for (int i = 0; i < n; i++) class_addmethod(c, M(counter_int), selector_name(i).c_str(), A_INT, 0);
    class_register(gensym("nobox"), c);
  }
  return (counter *)object_alloc(c);
}

void BM_typedmess_int(benchmark::State &state) {
  const int n = (int)state.range(0);
  counter *x = make_object(n);
  t_symbol *s = gensym(selector_name(n - 1).c_str());
  t_atom a;
  atom_setlong(&a, 1);
  for (auto _ : state) benchmark::DoNotOptimize(typedmess(&x->ob, s, 1, &a));
  state.counters["entries"] = object_class(x)->c_messcount;
  count_calls(state, x, 0);
  object_free(x);
}

void BM_object_method(benchmark::State &state) {
  const int n = (int)state.range(0);
  counter *x = make_object(n);
  t_symbol *s = gensym(selector_name(n - 1).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(object_method(x, s, (void *)1));
  state.counters["entries"] = object_class(x)->c_messcount;
  count_calls(state, x, 0);
  object_free(x);
}

// The same through object_method's variadic entry, as C code and function
// pointers call it.
void BM_object_method_entry(benchmark::State &state) {
  const int n = (int)state.range(0);
  counter *x = make_object(n);
  t_symbol *s = gensym(selector_name(n - 1).c_str());
  void *(*const entry)(void *, t_symbol *, ...) = object_method;
  for (auto _ : state) benchmark::DoNotOptimize(entry(x, s, (void *)1, QOR_PAD_WORDS));
  count_calls(state, x, 0);
  object_free(x);
}

// The look-up alone, comparable with the map's.
void BM_class_fastmess(benchmark::State &state) {
  const int n = (int)state.range(0);
  counter *x = make_object(n);
  t_class *c = object_class(x);
  t_symbol *s = gensym(selector_name(n - 1).c_str());
  t_qor_int found = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    t_messlist *m = class_fastmess(c, s);
    benchmark::DoNotOptimize(m);
    found += m != nullptr;
  }
  state.counters["found"] = (double)found;
  if (!found) bench_fail(state, "the selector was not found");
  object_free(x);
}

void BM_unordered_map_lookup(benchmark::State &state) {
  const int n = (int)state.range(0);
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) keys.push_back(selector_name(i));
  std::unordered_map<std::string_view, method> map;
  for (const std::string &k : keys) map.emplace(k, M(counter_int));
  const std::string wanted = selector_name(n - 1);
  std::string_view key = wanted;
  t_qor_int found = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    auto it = map.find(key);
    benchmark::DoNotOptimize(it);
    found += it != map.end();
  }
  state.counters["found"] = (double)found;
  if (!found) bench_fail(state, "the key was not found");
}

// The same method called through a function pointer the compiler cannot see
// through: the side object_method is compared with.
void BM_direct_call(benchmark::State &state) {
  counter *x = make_object(5);
  void *(*volatile fn)(counter *, t_qor_int) = counter_int;
  for (auto _ : state) benchmark::DoNotOptimize(fn(x, 1));
  count_calls(state, x, 0);
  object_free(x);
}
BENCHMARK(BM_direct_call);

// The same method reached through a variadic function that reads sixteen
// words with va_arg and passes them on, without any look-up: the reading that
// object_method does on a miss, and wherever it has no assembly entry.
__attribute__((noinline)) void *forward_words(void *x, void *fnv, ...) {
  using word = intptr_t;
  va_list ap;
  va_start(ap, fnv);
  const word w0 = va_arg(ap, word), w1 = va_arg(ap, word), w2 = va_arg(ap, word), w3 = va_arg(ap, word),
             w4 = va_arg(ap, word), w5 = va_arg(ap, word), w6 = va_arg(ap, word), w7 = va_arg(ap, word),
             w8 = va_arg(ap, word), w9 = va_arg(ap, word), w10 = va_arg(ap, word), w11 = va_arg(ap, word),
             w12 = va_arg(ap, word), w13 = va_arg(ap, word), w14 = va_arg(ap, word), w15 = va_arg(ap, word);
  va_end(ap);
  return dispatch_call<void *, word, word, word, word, word, word, word, word, word, word, word, word, word, word,
                       word, word, word>(M(fnv), (word)x, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13,
                                         w14, w15);
}

void BM_sixteen_word_forward(benchmark::State &state) {
  counter *x = make_object(5);
  void *volatile fn = (void *)counter_int;
  for (auto _ : state)
    benchmark::DoNotOptimize(forward_words(x, fn, (void *)1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  count_calls(state, x, 0);
  object_free(x);
}
BENCHMARK(BM_sixteen_word_forward);

// The same with the sixteen words taken as parameters: the least that passing
// them on costs, a look-up aside (object_method's x86-64 entry copies them as
// this call does).
__attribute__((noinline)) void *pass_words(void *x, void *fnv, intptr_t w0, intptr_t w1, intptr_t w2, intptr_t w3,
                                           intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8,
                                           intptr_t w9, intptr_t w10, intptr_t w11, intptr_t w12, intptr_t w13,
                                           intptr_t w14, intptr_t w15) {
  using word = intptr_t;
  void *r = dispatch_call<void *, word, word, word, word, word, word, word, word, word, word, word, word, word, word,
                          word, word, word>(M(fnv), (word)x, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12,
                                            w13, w14, w15);
  asm volatile("" : "+r"(r));  // a call, as object_method makes it
  return r;
}

void BM_sixteen_word_pass(benchmark::State &state) {
  counter *x = make_object(5);
  void *volatile fn = (void *)counter_int;
  auto *volatile pass = pass_words;  // seen by the compiler as any function of its type
  for (auto _ : state)
    benchmark::DoNotOptimize(pass(x, fn, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  count_calls(state, x, 0);
  object_free(x);
}
BENCHMARK(BM_sixteen_word_pass);

// An attribute's getter called by name: a selector the class does not list,
// so object_method takes its whole path every time.
void BM_object_method_attribute_getter(benchmark::State &state) {
  obex_kernel_startup();
  t_class *c = class_findbyname(gensym("nobox"), gensym("dispatch_bench_attribute"));
  if (!c) {
    c = class_new("dispatch_bench_attribute", nullptr, nullptr, sizeof(counter), nullptr, 0);
    class_addattr(c, attr_offset_new("sum", gensym("long"), 0, nullptr, nullptr, offsetof(counter, sum)));
    class_register(gensym("nobox"), c);
  }
  counter *x = (counter *)object_alloc(c);
  x->sum = 5;
  t_symbol *s = gensym("getsum");
  t_atom a;
  t_atom *av = &a;
  t_qor_int ac = 1;
  t_qor_int answered = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(object_method(x, s, &ac, &av));
    answered += atom_getlong(&a) == 5;
    atom_setlong(&a, 0);
  }
  state.counters["answered"] = (double)answered;
  if (!answered || ac != 1 || av != &a) bench_fail(state, "the getter answered otherwise");
  object_free(x);
}
BENCHMARK(BM_object_method_attribute_getter);

__attribute__((aligned(64))) void *counter_three(counter *x, t_qor_int a, double b, t_symbol *c) {
  x->sum += a + (t_qor_int)b + (c ? 1 : 0);
  return nullptr;
}

// Each call of counter_three with these atoms adds this to the sum.
constexpr t_qor_int kThreeAdds = 4;

// An instance of the class of 17 methods, with the method "three" (long,
// float, symbol) added: a class of 21 entries; its atoms in av.
counter *make_three(t_symbol **s, t_atom av[3]) {
  counter *x = make_object(17);
  t_class *c = object_class(x);
  *s = gensym("three");
  if (!class_fastmess(c, *s)) class_addmethod(c, M(counter_three), "three", A_INT, A_FLOAT, A_SYM, 0);
  object_free(x);
  x = (counter *)object_alloc(c);  // an instance on the grown list
  atom_setlong(av, 1);
  atom_setfloat(av + 1, 2);
  atom_setsym(av + 2, *s);
  return x;
}

// A typed send of three atoms (long, float, symbol) to a class of 21 entries.
void BM_typedmess_three_atoms(benchmark::State &state) {
  t_symbol *s;
  t_atom av[3];
  counter *x = make_three(&s, av);
  for (auto _ : state) benchmark::DoNotOptimize(typedmess(&x->ob, s, 3, av));
  count_calls(state, x, 0, kThreeAdds);
  object_free(x);
}
BENCHMARK(BM_typedmess_three_atoms);

// ---- Pairs: a dispatch against a direct call of the same method, in turns --

// object_method of a cached selector as C++ calls it (the inline path) and
// through the variadic entry as C code and function pointers call it, each
// against a direct call of the method through a pointer.
void BM_pair_object_method(benchmark::State &state) {
  counter *x = make_object((int)state.range(0));
  t_symbol *s = gensym(selector_name((int)state.range(0) - 1).c_str());
  void *(*volatile fn)(counter *, t_qor_int) = counter_int;
  bench_pair::run(
      state, "direct", [&] { benchmark::DoNotOptimize(fn(x, 1)); }, "object_method",
      [&] { benchmark::DoNotOptimize(object_method(x, s, (void *)1)); });
  count_calls(state, x, 0);
  object_free(x);
}
BENCHMARK(BM_pair_object_method)->Arg(5)->Arg(21);

void BM_pair_object_method_entry(benchmark::State &state) {
  counter *x = make_object((int)state.range(0));
  t_symbol *s = gensym(selector_name((int)state.range(0) - 1).c_str());
  void *(*volatile fn)(counter *, t_qor_int) = counter_int;
  void *(*volatile entry)(void *, t_symbol *, ...) = object_method;
  bench_pair::run(
      state, "direct", [&] { benchmark::DoNotOptimize(fn(x, 1)); }, "object_method_entry",
      [&] { benchmark::DoNotOptimize(entry(x, s, (void *)1, QOR_PAD_WORDS)); });
  count_calls(state, x, 0);
  object_free(x);
}
BENCHMARK(BM_pair_object_method_entry)->Arg(5)->Arg(21);

// A typed send of three atoms, by typedmess and by object_method_typed (the
// typed road C and C++ alike take), against counter_three called directly.
void BM_pair_typedmess_three_atoms(benchmark::State &state) {
  t_symbol *s;
  t_atom av[3];
  counter *x = make_three(&s, av);
  void *(*volatile fn)(counter *, t_qor_int, double, t_symbol *) = counter_three;
  bench_pair::run(
      state, "direct", [&] { benchmark::DoNotOptimize(fn(x, 1, 2.0, s)); }, "typedmess",
      [&] { benchmark::DoNotOptimize(typedmess(&x->ob, s, 3, av)); });
  count_calls(state, x, 0, kThreeAdds);
  object_free(x);
}
BENCHMARK(BM_pair_typedmess_three_atoms);

void BM_pair_object_method_typed_three_atoms(benchmark::State &state) {
  t_symbol *s;
  t_atom av[3];
  counter *x = make_three(&s, av);
  void *(*volatile fn)(counter *, t_qor_int, double, t_symbol *) = counter_three;
  bench_pair::run(
      state, "direct", [&] { benchmark::DoNotOptimize(fn(x, 1, 2.0, s)); }, "object_method_typed",
      [&] { benchmark::DoNotOptimize(object_method_typed(x, s, 3, av, nullptr)); });
  count_calls(state, x, 0, kThreeAdds);
  object_free(x);
}
BENCHMARK(BM_pair_object_method_typed_three_atoms);

// 17 methods make 20 message-list entries, the largest list that is scanned.
#define DISPATCH_SIZES Arg(5)->Arg(17)->Arg(20)->Arg(21)->Arg(200)
BENCHMARK(BM_typedmess_int)->DISPATCH_SIZES;
BENCHMARK(BM_object_method)->DISPATCH_SIZES;
BENCHMARK(BM_object_method_entry)->DISPATCH_SIZES;
BENCHMARK(BM_class_fastmess)->DISPATCH_SIZES;
BENCHMARK(BM_unordered_map_lookup)->DISPATCH_SIZES;

}  // namespace
