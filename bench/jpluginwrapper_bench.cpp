// "perform" of jpluginwrapper on the LV2 amplifier (through object_method and
// through the method looked up once) beside the same instance's processBlock
// called directly with a ready MIDI buffer, at 64 and 512 frames
// with 0, 16 and 256 MIDI events. Allocations on the calling thread during the
// timed loop are counted and reported as "allocs".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/files/path.h"
#include "core/objects/dispatch.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "pluginhost/jpluginwrapper.h"

#include "bench_check.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
thread_local bool t_counting = false;
thread_local long t_allocs = 0;
}  // namespace

extern "C" void *malloc(size_t n) {
  if (t_counting) t_allocs++;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
  if (t_counting) t_allocs++;
  return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
  if (t_counting) t_allocs++;
  return __libc_realloc(p, n);
}

namespace {

t_object *amp() {
  static t_object *x = [] {
    obex_kernel_startup();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    jpluginwrapper_initclass();
    short path = 0;
    char name[512];
    path_frompathname("/usr/lib/lv2", &path, name, sizeof name);
    auto *made = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("LV2"), "eg-amp.lv2",
                                        (intptr_t)path, nullptr, "http://lv2plug.in/plugins/eg-amp", (intptr_t)0);
    double rate = 44100;
    object_method(made, gensym("setsamplerateandvectorsize"), &rate, (intptr_t)512);
    return made;
  }();
  return x;
}

// The samples of a block that "perform" changed with the amplifier's gain
// turned down, the gain put back after: the timed blocks run at the default
// gain, 0 dB, whose output equals its input, so this shows that they reach
// the plug-in.
double changed_samples(t_object *x) {
  juce::AudioPluginInstance *instance = x ? jpluginwrapper_instance(x) : nullptr;
  if (!instance || instance->getParameters().isEmpty()) return 0;
  juce::AudioProcessorParameter *gain = instance->getParameters()[0];
  const float was = gain->getValue();
  gain->setValue(was > 0.5f ? 0.0f : 1.0f);
  std::vector<float> audio(64, 0.25f);
  float *channels[1] = {audio.data()};
  t_midieventbuf *in = midieventbuf_new(16), *out = midieventbuf_new(16);
  object_method(x, gensym("perform"), channels, (intptr_t)1, (intptr_t)64, in, out);
  midieventbuf_free(in);
  midieventbuf_free(out);
  gain->setValue(was);
  double changed = 0;
  for (float v : audio) changed += v != 0.25f;
  return changed;
}

// Note-ons and note-offs alternating; more than the plug-in uses.
void fill(t_midieventbuf *in, juce::MidiBuffer &midi, int events) {
  midieventbuf_clear(in);
  midi.clear();
  for (int i = 0; i < events; i++) {
    midieventbuf_append(in, (i & 1) ? 0x80 : 0x90, 40 + i % 40, 100, 0);
    const unsigned char bytes[3] = {(unsigned char)((i & 1) ? 0x80 : 0x90), (unsigned char)(40 + i % 40), 100};
    midi.addEvent(bytes, 3, 0);
  }
}

// The selector made in every block (held is 0) or once, as an owner's class
// would hold it.
void BM_Perform(benchmark::State &state) {
  t_object *x = amp();
  if (!x) return state.SkipWithError("no eg-amp plug-in");
  const int frames = (int)state.range(0), events = (int)state.range(1);
  const bool held = state.range(2) != 0;
  std::vector<float> audio((size_t)frames, 0.25f);
  float *channels[1] = {audio.data()};
  t_midieventbuf *in = midieventbuf_new(256), *out = midieventbuf_new(256);
  juce::MidiBuffer unused;
  fill(in, unused, events);
  t_symbol *const perform = gensym("perform");
  object_method(x, perform, channels, (intptr_t)1, (intptr_t)frames, in, out);  // warm
  t_allocs = 0;
  t_counting = true;
  if (held)
    for (auto _ : state) {
      object_method(x, perform, channels, (intptr_t)1, (intptr_t)frames, in, out);
      benchmark::ClobberMemory();
    }
  else
    for (auto _ : state) {
      object_method(x, gensym("perform"), channels, (intptr_t)1, (intptr_t)frames, in, out);
      benchmark::ClobberMemory();
    }
  t_counting = false;
  state.counters["allocs"] = (double)t_allocs;
  midieventbuf_free(in);
  midieventbuf_free(out);
  bench_check::each(state, "changed_samples", changed_samples(x));
}

// The same method looked up once, as an owner on the audio thread would hold it.
void BM_PerformLookedUpOnce(benchmark::State &state) {
  t_object *x = amp();
  if (!x) return state.SkipWithError("no eg-amp plug-in");
  const int frames = (int)state.range(0), events = (int)state.range(1);
  std::vector<float> audio((size_t)frames, 0.25f);
  float *channels[1] = {audio.data()};
  t_midieventbuf *in = midieventbuf_new(256), *out = midieventbuf_new(256);
  juce::MidiBuffer unused;
  fill(in, unused, events);
  const method perform = object_getmethod(x, gensym("perform"));
  t_allocs = 0;
  t_counting = true;
  for (auto _ : state) {
    dispatch_call<void, t_object *, float **, intptr_t, intptr_t, t_midieventbuf *, t_midieventbuf *>(
        perform, x, channels, (intptr_t)1, (intptr_t)frames, in, out);
    benchmark::ClobberMemory();
  }
  t_counting = false;
  state.counters["allocs"] = (double)t_allocs;
  midieventbuf_free(in);
  midieventbuf_free(out);
  bench_check::each(state, "changed_samples", changed_samples(x));
}

void BM_ProcessBlockDirect(benchmark::State &state) {
  juce::AudioPluginInstance *instance = amp() ? jpluginwrapper_instance(amp()) : nullptr;
  if (!instance) return state.SkipWithError("no eg-amp plug-in");
  const int frames = (int)state.range(0), events = (int)state.range(1);
  std::vector<float> audio((size_t)frames, 0.25f);
  float *channels[1] = {audio.data()};
  t_midieventbuf *in = midieventbuf_new(256);
  juce::MidiBuffer ready, midi;
  ready.ensureSize(4096);
  midi.ensureSize(4096);
  fill(in, ready, events);
  t_allocs = 0;
  t_counting = true;
  for (auto _ : state) {
    juce::AudioBuffer<float> buffer(channels, 1, frames);
    midi.clear();  // the plug-in may change the buffer it is given
    midi.addEvents(ready, 0, -1, 0);
    instance->processBlock(buffer, midi);
    benchmark::ClobberMemory();
  }
  t_counting = false;
  state.counters["allocs"] = (double)t_allocs;
  midieventbuf_free(in);
  bench_check::each(state, "changed_samples", changed_samples(amp()));
}

void sizes(benchmark::internal::Benchmark *b) {
  for (int frames : {64, 512})
    for (int events : {0, 16, 256}) b->Args({frames, events});
}

void perform_sizes(benchmark::internal::Benchmark *b) {
  for (int frames : {64, 512})
    for (int events : {0, 16, 256})
      for (int held : {0, 1}) b->Args({frames, events, held});
}

BENCHMARK(BM_Perform)->Apply(perform_sizes);
BENCHMARK(BM_PerformLookedUpOnce)->Apply(sizes);
BENCHMARK(BM_ProcessBlockDirect)->Apply(sizes);

}  // namespace
