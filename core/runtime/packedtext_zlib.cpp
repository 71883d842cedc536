// zlib-format compression and bounded decompression through the toolkit's streams.
#include <juce_core/juce_core.h>

#include "core/runtime/packedtext_private.h"

namespace packedtext {
namespace {

constexpr size_t kGrowStep = 32768;
constexpr size_t kMinFree = 1024;

// The NUL is written only when the resize succeeds; otherwise the handle is left alone.
void set_empty(t_handle h) {
  if (sysmem_resizehandle(h, 1) == 0) (*h)[0] = 0;
}

}  // namespace

std::string deflate(const char *text, size_t length) {
  juce::MemoryOutputStream block;
  {
    // The inner scope ends the compressor's life before block is read, so whatever it still writes
    // on destruction is included.
    juce::GZIPCompressorOutputStream zipper(block, 9);  // default window: zlib format, 15 bits
    if (length) zipper.write(text, length);
    zipper.flush();  // finishes the stream
  }
  return std::string(static_cast<const char *>(block.getData()), block.getDataSize());
}

t_qor_err inflate(const unsigned char *data, size_t n, t_handle h, size_t limit) {
  juce::MemoryInputStream source(data, n, false);
  juce::GZIPDecompressorInputStream unzipper(&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
  size_t used = 0;
  for (;;) {
    size_t size = sysmem_handlesize(h);
    // used never passes size, because a read is given only the room left, so the subtraction
    // cannot wrap.
    if (size - used < kMinFree) {
      if (sysmem_resizehandle(h, size + kGrowStep) != 0) {
        set_empty(h);
        return -1;
      }
      size += kGrowStep;
    }
    size_t room = size - used;
    if (room > (size_t)INT_MAX) room = (size_t)INT_MAX;
    int got = unzipper.read(*h + used, (int)room);
    if (got <= 0) break;
    used += (size_t)got;
    // Checked after the read, so the handle can briefly hold more than limit before it is emptied.
    if (used > limit) {
      set_empty(h);
      return -1;
    }
  }
  // The loop ends with at least kMinFree bytes spare, so this shrinks the handle and leaves one
  // byte for the NUL.
  if (sysmem_resizehandle(h, used + 1) != 0) {
    set_empty(h);
    return -1;
  }
  (*h)[used] = 0;
  return 0;
}

}  // namespace packedtext
