// midiparse over a stream of channel messages with running status: bytes a
// second through its "int" method.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/objects/dispatch.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/midimessages.h"

namespace {

void BM_Midiparse(benchmark::State &state) {
  static bool started = obex_kernel_startup() == QOR_ERR_NONE;
  (void)started;
  t_object *parse = (t_object *)midiparse_new();
  method fn = zgetfn(parse, gensym("int"));
  std::mt19937 rng(3);
  std::vector<unsigned char> bytes;
  while (bytes.size() < (1u << 20)) {
    if (rng() % 4 == 0) bytes.push_back((unsigned char)(0x80 | (rng() % 0x70)));
    bytes.push_back((unsigned char)(rng() % 128));
  }
  for (auto _ : state)
    for (unsigned char b : bytes) dispatch_call<void, t_object *, t_qor_int>(fn, parse, b);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  object_free(parse);
}
BENCHMARK(BM_Midiparse)->Unit(benchmark::kMillisecond);

}  // namespace
