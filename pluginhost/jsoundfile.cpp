// The sound-file object over the toolkit's audio format classes.
#include "pluginhost/jsoundfile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "pluginhost/sample_scaling.h"

namespace {

struct t_jsoundfile {
  t_object ob;
  juce::File *file;                  // named by the last "open"; null when closed
  juce::AudioFormatReader *reader;   // null when no format reads the file
  t_qor_int samplerate;            // rate of written files
};

t_class *s_jsoundfile_class = nullptr;

void *answer(t_qor_int value) { return (void *)(intptr_t)value; }

void jsoundfile_close(t_jsoundfile *x) {
  delete x->reader;
  x->reader = nullptr;
  delete x->file;
  x->file = nullptr;
}

void *jsoundfile_new(void) {
  auto *x = (t_jsoundfile *)object_alloc(s_jsoundfile_class);
  if (!x) return nullptr;
  x->file = nullptr;
  x->reader = nullptr;
  x->samplerate = 0;
  return x;
}

void jsoundfile_free(t_jsoundfile *x) { jsoundfile_close(x); }

void jsoundfile_open(t_jsoundfile *x, const char *path) {
  jsoundfile_close(x);
  if (!path || !juce::File::isAbsolutePath(path)) return;
  x->file = new juce::File(juce::String::fromUTF8(path));
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  x->reader = formats.createReaderFor(*x->file);
}

// Frames per block of a read: the channel buffers stay in the cache.
constexpr size_t kReadBlockFrames = 16384;

// The toolkit counts frames and channels in ints.
bool counts_fit(uintptr_t frames, intptr_t channels) {
  return channels > 0 && channels <= INT32_MAX && frames <= (uintptr_t)INT32_MAX;
}

void *jsoundfile_readfloats(t_jsoundfile *x, float *out, uintptr_t frames, intptr_t channels) {
  if (!x->reader || !out || frames == 0 || !counts_fit(frames, channels)) return answer(0);
  const size_t n = frames;
  const size_t c = (size_t)channels;
  const size_t blockframes = n < kReadBlockFrames ? n : kReadBlockFrames;
  std::unique_ptr<int[]> block(new (std::nothrow) int[blockframes * c]);
  if (!block) return answer(0);
  std::vector<int *> pointers(c);
  for (size_t i = 0; i < c; i++) pointers[i] = block.get() + i * blockframes;
  const bool floating = x->reader->usesFloatingPointData;
  // Every call reads from the start of the file, block by block.
  for (size_t done = 0; done < n; done += blockframes) {
    const size_t count = n - done < blockframes ? n - done : blockframes;
    if (!x->reader->read(pointers.data(), (int)c, (juce::int64)done, (int)count, false)) {
      cpost("jsoundfile fail\n");
      return answer(0);
    }
    float *dest = out + done * c;
    if (floating) qor_interleave_float_bits(pointers.data(), c, count, dest);
    else qor_interleave_int32(pointers.data(), c, count, dest);
  }
  return answer(0);
}

void *jsoundfile_writefloats(t_jsoundfile *x, const float *in, uintptr_t frames, intptr_t channels) {
  if (!x->file || !in || !counts_fit(frames, channels)) return answer(0);
  const int n = (int)frames;
  const int c = (int)channels;
  // A new file replaces the old one whole: appending a second stream to an
  // existing file would leave a file no reader takes.
  juce::TemporaryFile temporary(*x->file);
  auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile(), (size_t)n * 4 * (size_t)c);
  if (stream->failedToOpen()) return answer(0);
  juce::FlacAudioFormat flac;
  std::unique_ptr<juce::AudioFormatWriter> writer(
      flac.createWriterFor(stream.get(), (double)x->samplerate, (unsigned)c, 24, {}, 0));
  if (!writer) return answer(0);  // the stream is still ours and goes with `stream`
  stream.release();               // the writer owns it now
  std::vector<std::vector<int>> buffers((size_t)c, std::vector<int>((size_t)n));
  std::vector<const int *> pointers((size_t)c + 1, nullptr);
  for (int i = 0; i < c; i++) {
    std::vector<int> &channel = buffers[(size_t)i];
    for (int j = 0; j < n; j++) channel[(size_t)j] = qor_sample_to_int32(in[(size_t)j * (size_t)c + (size_t)i]);
    pointers[(size_t)i] = channel.data();
  }
  const bool written = writer->write(pointers.data(), n);
  writer.reset();  // finishes the stream and closes the file
  if (written) temporary.overwriteTargetFileWithTemporary();
  return answer(0);
}

void jsoundfile_sr(t_jsoundfile *x, const double *rate) {
  if (rate && std::isfinite(*rate) && *rate >= 0 && *rate < 2147483648.0) x->samplerate = (t_qor_int)*rate;
}

void *jsoundfile_getsr(t_jsoundfile *x) {
  return answer(x->reader ? (t_qor_int)x->reader->sampleRate : 0);
}

void *jsoundfile_getchannelcount(t_jsoundfile *x) {
  return answer(x->reader ? (t_qor_int)x->reader->numChannels : 0);
}

void *jsoundfile_getlength(t_jsoundfile *x) {
  if (!x->reader) return answer(0);
  return answer((t_qor_int)(uint32_t)((uint64_t)x->reader->lengthInSamples & 0xffffffffu));
}

}  // namespace

void jsoundfile_initclass(void) {
  if (s_jsoundfile_class) return;
  auto m = [](auto fn) { return QOR_METHOD(fn); };
  t_class *c = class_new("jsoundfile", m(jsoundfile_new), m(jsoundfile_free), sizeof(t_jsoundfile), nullptr, 0);
  class_addmethod(c, m(jsoundfile_open), "open", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_close), "close", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_readfloats), "readfloats", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_writefloats), "writefloats", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_sr), "sr", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_getsr), "getsr", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_getchannelcount), "getchannelcount", A_CANT, 0);
  class_addmethod(c, m(jsoundfile_getlength), "getlength", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_jsoundfile_class = c;
}
