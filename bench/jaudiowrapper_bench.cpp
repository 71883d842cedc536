// The per-block path from a device's callback to the owner's function,
// through jaudiowrapper on the test's fake device type, beside a direct call
// of the same function.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "pluginhost/jaudiowrapper.h"
#include "tests/pluginhost/fake_device_type.h"

#include "bench_check.h"

namespace {

// One benchmark pumps blocks through a fake device and the wrapper to the owner's function, and
// the other calls that function directly. The function counts its calls through the owner pointer,
// and this count is what both report.
constexpr int kFrames = 64;

void *touch_block(void *owner, const float *const *, int, float *const *outputs, int, int frames) {
  outputs[0][0] = (float)frames;
  ++*(long *)owner;
  return nullptr;
}

// The pointer arrays refer to the sample arrays of the same object, so a copy would still point
// into the original.
struct Blocks {
  float in[kFrames] = {}, out0[kFrames] = {}, out1[kFrames] = {};
  const float *ins[1] = {in};
  float *outs[2] = {out0, out1};
};

void BM_WrapperBlockToOwner(benchmark::State &state) {
  obex_kernel_startup();
  jaudiowrapper_initclass();
  // The type is registered once. Ownership moves to the wrapper, and the raw pointer is kept to
  // reach the device for pumping.
  static FakeDeviceType *type = [] {
    auto made = std::make_unique<FakeDeviceType>("QorBenchFake");
    FakeDeviceType *raw = made.get();
    jaudiowrapper_addtype(std::move(made));
    return raw;
  }();
  long count = 0;
  t_object *x = (t_object *)object_new(gensym("nobox"), gensym("jaudiowrapper"), &count, gensym("QorBenchFake"));
  // The callback is set before the start, so the first block already finds it.
  object_method(x, gensym("setiocallback"), (t_jaudiowrapper_iofn)touch_block);
  object_method(x, gensym("start"));
  Blocks b;
  for (auto _ : state) {
    type->last->pump(b.ins, 1, b.outs, 2, kFrames);
    benchmark::ClobberMemory();
  }
  object_free(x);
  benchmark::DoNotOptimize(count);
  bench_check::done(state, "blocks", (double)count);
}
BENCHMARK(BM_WrapperBlockToOwner);

void BM_DirectCallOfOwner(benchmark::State &state) {
  long count = 0;
  Blocks b;
  // A volatile pointer is read again for each call, which keeps the compiler from inlining the
  // function.
  t_jaudiowrapper_iofn volatile fn = touch_block;
  for (auto _ : state) {
    fn(&count, b.ins, 1, b.outs, 2, kFrames);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(count);
  bench_check::done(state, "blocks", (double)count);
}
BENCHMARK(BM_DirectCallOfOwner);

}  // namespace
