// "hasdatatype" over a 10 MB clipboard text (a clipboard of the bench's own):
// the first ask of an event reads and classes the text, a second answers from
// the caches.
#include <benchmark/benchmark.h>

#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/legacy_install.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "tests/fake_clipboard.h"
#include "toolwindows/clipboard_object.h"

#include "bench_check.h"

namespace {

// Made once and shared by both benchmarks, which keeps the building of the text and the start of
// the kernel out of the timed loops.
t_object *clipboard_with_10mb() {
  static t_object *clip = [] {
    startup_fillhooks();
    obex_kernel_startup();
    clipboard_initclass();
    std::string text = "{\"boxes\":[";
    while (text.size() < 10u * 1024 * 1024) text += "{\"box\":{\"id\":\"obj-1\",\"text\":\"metro 100\"}},";
    // The loop leaves a comma after its last box; the empty object takes the place after it, so
    // the text stays valid JSON.
    text += "{}],\"lines\":[]}";
    fake_clipboard().text = juce::String::fromUTF8(text.data(), (int)text.size());
    return (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  }();
  return clip;
}

void BM_HasDataTypeNewEvent(benchmark::State &state) {
  t_object *clip = clipboard_with_10mb();
  double found = 0;
  for (auto _ : state) {
    // A new event number on each pass makes the answer kept for the last event stale, so the text
    // is read and classed again.
    evnum_incr();
    void *has = object_method(clip, gensym("hasdatatype"), (void *)4);
    benchmark::DoNotOptimize(has);
    found += has != nullptr;
  }
  bench_check::done(state, "found", found);
}

void BM_HasDataTypeCached(benchmark::State &state) {
  t_object *clip = clipboard_with_10mb();
  // One new event and one ask fill the caches before the loop. The event number then stays the
  // same, so the timed asks are repeats within one event.
  evnum_incr();
  object_method(clip, gensym("hasdatatype"), (void *)4);
  double found = 0;
  for (auto _ : state) {
    void *has = object_method(clip, gensym("hasdatatype"), (void *)4);
    benchmark::DoNotOptimize(has);
    found += has != nullptr;
  }
  bench_check::done(state, "found", found);
}

BENCHMARK(BM_HasDataTypeNewEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasDataTypeCached)->Unit(benchmark::kNanosecond);

}  // namespace
