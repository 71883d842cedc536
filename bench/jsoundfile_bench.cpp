// "readfloats" of ten minutes of 44.1 kHz stereo 16-bit WAV, beside the
// toolkit's reader filling preallocated integer buffers from the same file.
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "pluginhost/jsoundfile.h"

#include "bench_check.h"

namespace {

// Times a jsoundfile object and a JUCE reader on one generated file, each reading all its frames
// in every iteration. wav_file writes the file on its first call and gives both benchmarks the
// same one, so the two times can be compared. The object is driven by messages, "open" once and
// then "readfloats" in the loop, with a single float buffer for both channels. The JUCE reader
// fills one integer buffer per channel.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// 44,100 * 600 = 26,460,000 frames, which fits an int.
constexpr int kFrames = kRate * 600;

// The file, written once per run and removed at exit.
const juce::File &wav_file() {
  static const juce::TemporaryFile temporary(".wav");
  // The writing happens in the initialiser of this static, so it runs on the first call alone. It
  // uses the temporary file, which therefore has to be declared first.
  static const bool written = [] {
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Both go at the end of the lambda, which completes the WAV
    // header and closes the file before anyone reads it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(temporary.getFile()), kRate, kChannels, 16, {}, 0));
    juce::AudioBuffer<float> block(kChannels, 44100);
    // Writes one second per pass, 600 passes in all. kFrames is an exact multiple of the block, so
    // the last pass does not run over.
    for (int done = 0; done < kFrames; done += block.getNumSamples()) {
      // The phase uses done + j, so the sine runs on across blocks without a jump, and the second
      // channel has twice the frequency of the first.
      for (int c = 0; c < kChannels; c++)
        for (int j = 0; j < block.getNumSamples(); j++)
          block.setSample(c, j, 0.5f * std::sin(0.01f * (float)(done + j) * (float)(c + 1)));
      writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples());
    }
    return true;
  }();
  (void)written;
  return temporary.getFile();
}

void BM_JSoundFileReadFloats(benchmark::State &state) {
  obex_kernel_startup();
  jsoundfile_initclass();
  const std::string path = wav_file().getFullPathName().toStdString();
  t_object *x = (t_object *)object_new(gensym("nobox"), gensym("jsoundfile"));
  object_method(x, gensym("open"), path.c_str());
  // 52,920,000 floats, about 212 MB, allocated and set to 0 before the timing. The check after the
  // loop relies on those zeros.
  std::vector<float> out((size_t)kFrames * kChannels);
  for (auto _ : state) {
    object_method(x, gensym("readfloats"), out.data(), (uintptr_t)kFrames, (intptr_t)kChannels);
    benchmark::DoNotOptimize(out.data());
  }
  object_free(x);
  // The method answers nothing: what it read shows as samples that are no longer 0.
  bench_check::each(state, "samples_read", (double)(out.size() - (size_t)std::count(out.begin(), out.end(), 0.0f)));
  // An item is a frame here, not a sample, in both benchmarks.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_JSoundFileReadFloats)->Unit(benchmark::kMillisecond);

void BM_ToolkitReaderRead(benchmark::State &state) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(wav_file()));
  std::vector<int> left((size_t)kFrames), right((size_t)kFrames);
  int *channels[] = {left.data(), right.data()};
  // A double, because the sum outgrows a 32-bit int after 82 passes.
  double frames = 0;
  for (auto _ : state) {
    // Starting at frame 0 each time rereads the whole file, and a failed read adds nothing to the
    // count.
    if (reader->read(channels, kChannels, 0, kFrames, false)) frames += kFrames;
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  bench_check::done(state, "frames", frames);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ToolkitReaderRead)->Unit(benchmark::kMillisecond);

}  // namespace
