// midiparse over a stream of channel messages with running status: bytes a
// second through its "int" method.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/objects/dispatch.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/midimessages.h"

#include "bench_check.h"

namespace {

// Counts the messages midiparse sends out of any outlet.
struct counter {
  t_object ob;
  // Totals both kinds of message, single numbers and lists.
  int64_t count;
};
void counter_int(counter *x, t_qor_int) { x->count++; }
void counter_list(counter *x, t_symbol *, long, t_atom *) { x->count++; }

// Registers the class at the first call and answers a new counter at zero, or null if the
// allocation fails.
counter *counter_new() {
  static t_class *c = [] {
    t_class *k = class_new("midiparse_bench_counter", nullptr, nullptr, sizeof(counter), nullptr, 0);
    class_addmethod(k, (method)counter_int, "int", A_INT, 0);
    class_addmethod(k, (method)counter_list, "list", A_GIMME, 0);
    return k;
  }();
  counter *x = (counter *)object_alloc(c);
  if (x) x->count = 0;
  return x;
}

void BM_Midiparse(benchmark::State &state) {
  static bool started = obex_kernel_startup() == QOR_ERR_NONE;
  (void)started;
  t_object *parse = (t_object *)midiparse_new();
  counter *sink = counter_new();
  if (!parse || !sink) return state.SkipWithError("no midiparse");
  // Wires seven outlets to the one counter and passes over any that are missing.
  for (int i = 0; i < 7; i++)
    if (void *out = outlet_nth(parse, i)) outlet_add(out, sink);
  // Looked up once, so the loop times the method itself and not the search for it.
  method fn = zgetfn(parse, gensym("int"));
  // A fixed seed gives the same bytes in every run, so results can be compared.
  std::mt19937 rng(3);
  std::vector<unsigned char> bytes;
  while (bytes.size() < (1u << 20)) {
    // About one message in four gets a status byte, from 0x80 to 0xEF: the remainder is at most
    // 0x6F, which leaves out the system messages from 0xF0 up. The data bytes that follow without
    // one depend on running status.
    if (rng() % 4 == 0) bytes.push_back((unsigned char)(0x80 | (rng() % 0x70)));
    bytes.push_back((unsigned char)(rng() % 128));
  }
  for (auto _ : state)
    for (unsigned char b : bytes) dispatch_call<void, t_object *, t_qor_int>(fn, parse, b);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  // The total over all iterations, read before the counter is freed.
  bench_check::done(state, "messages", (double)sink->count);
  // midiparse goes first because its outlets still point at the counter.
  object_free(parse);
  object_free(sink);
}
BENCHMARK(BM_Midiparse)->Unit(benchmark::kMillisecond);

}  // namespace
