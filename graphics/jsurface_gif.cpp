// GIF reading: the first image of the file, with its transparent colour.
// Our own LZW decoder, since the toolkit's reads uninitialised table
// entries on damaged files. Data that ends early leaves the rest clear, but
// a large image must be one its data could fill before its pixels are made.
#include <vector>

#include "core/runtime/console.h"
#include "graphics/jgraphics_private.h"

namespace {

struct Bytes {
  const uint8_t *d;
  size_t n, i = 0;
  bool has(size_t k) const { return i + k <= n; }
  uint8_t u8() { return d[i++]; }
  uint32_t u16() {
    uint32_t v = (uint32_t)d[i] | (uint32_t)d[i + 1] << 8;
    i += 2;
    return v;
  }
};

// The indices of w x h pixels from the LZW data; false when the data is not LZW.
bool decode_lzw(const std::vector<uint8_t> &data, int min_size, size_t count, std::vector<uint8_t> &out) {
  const int clear = 1 << min_size, end = clear + 1;
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096, 0), stack;
  stack.reserve(4097);
  for (int c = 0; c < clear; ++c) suffix[c] = (uint8_t)c;
  int size = min_size + 1, next = end + 1, prev = -1;
  uint8_t first = 0;
  uint32_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  while (out.size() < count) {
    while (bits < size && pos < data.size()) {
      acc |= (uint32_t)data[pos++] << bits;
      bits += 8;
    }
    if (bits < size) break;  // the data ended
    int code = (int)(acc & ((1u << size) - 1));
    acc >>= size;
    bits -= size;
    if (code == clear) {
      size = min_size + 1;
      next = end + 1;
      prev = -1;
      continue;
    }
    if (code == end) break;
    if (prev < 0) {
      if (code >= clear) return false;
      out.push_back((uint8_t)code);
      first = (uint8_t)code;
      prev = code;
      continue;
    }
    int in = code;
    stack.clear();
    if (code >= next) {
      if (code > next) return false;
      stack.push_back(first);
      code = prev;
    }
    while (code >= clear) {
      if (code > end && code >= next) return false;
      if (code == clear || code == end || stack.size() >= 4096) return false;
      stack.push_back(suffix[code]);
      code = prefix[code];
      if (code < 0) return false;
    }
    first = suffix[code];
    stack.push_back(first);
    for (auto it = stack.rbegin(); it != stack.rend() && out.size() < count; ++it) out.push_back(*it);
    if (next < 4096) {
      prefix[next] = prev;
      suffix[next] = first;
      if (++next == (1 << size) && size < 12) size++;
    }
    prev = in;
  }
  return true;
}

// The most pixels LZW data of that many bytes can stand for: codes have at
// least min_size + 1 bits, the k-th code after a clear stands for at most k
// pixels (each table entry is one longer than one before it) and no entry is
// longer than the table has entries.
uint64_t lzw_pixel_bound(size_t bytes, int min_size) {
  const uint64_t codes = (uint64_t)bytes * 8 / (uint64_t)(min_size + 1), longest = 4096;
  const uint64_t ramp = codes < longest ? codes : longest;
  return ramp * (ramp + 1) / 2 + (codes - ramp) * longest;
}

}  // namespace

namespace qor_graphics {

bool read_gif_frame(const void *data, size_t size, GifFrame &frame) {
  Bytes b{(const uint8_t *)data, size};
  if (!b.has(13)) return false;
  b.i = 10;
  uint8_t packed = b.u8();
  b.i = 13;
  std::vector<juce::Colour> &palette = frame.palette;
  auto read_palette = [&](uint8_t flags) {
    size_t entries = (size_t)2 << (flags & 7);
    if (!b.has(entries * 3)) return false;
    palette.clear();
    for (size_t k = 0; k < entries; ++k) {
      uint8_t r = b.u8(), g = b.u8(), bl = b.u8();
      palette.push_back(juce::Colour(r, g, bl));
    }
    return true;
  };
  if ((packed & 0x80) && !read_palette(packed)) return false;
  int transparent = -1;
  while (b.has(1)) {
    uint8_t kind = b.u8();
    if (kind == '!') {
      if (!b.has(1)) return false;
      uint8_t label = b.u8();
      while (b.has(1)) {
        uint8_t len = b.u8();
        if (len == 0) break;
        if (!b.has(len)) return false;
        if (label == 0xF9 && len >= 4 && (b.d[b.i] & 1)) transparent = b.d[b.i + 3];
        b.i += len;
      }
      continue;
    }
    if (kind != ',' || !b.has(9)) return false;
    b.u16();
    b.u16();
    int w = (int)b.u16(), h = (int)b.u16();
    uint8_t flags = b.u8();
    if ((flags & 0x80) && !read_palette(flags)) return false;
    if (w < 1 || h < 1 || w > JGRAPHICS_IMAGE_MAX_SIDE || h > JGRAPHICS_IMAGE_MAX_SIDE || !b.has(1)) return false;
    int min_size = b.u8();
    if (min_size < 2 || min_size > 8) return false;
    std::vector<uint8_t> lzw;
    while (b.has(1)) {
      uint8_t len = b.u8();
      if (len == 0 || !b.has(len)) break;
      lzw.insert(lzw.end(), b.d + b.i, b.d + b.i + len);
      b.i += len;
    }
    size_t count = (size_t)w * (size_t)h;
    if (count > qor_graphics::kAlwaysReadPixels && count > lzw_pixel_bound(lzw.size(), min_size)) {
      error("GIF image of %d x %d pixels not read: its %lu bytes of image data cannot fill it", w, h,
            (unsigned long)lzw.size());
      return false;
    }
    try {
      frame.indices.reserve(count);
    } catch (const std::bad_alloc &) {
      return false;
    }
    if (!decode_lzw(lzw, min_size, count, frame.indices)) return false;
    frame.width = w;
    frame.height = h;
    frame.transparent = transparent;
    // Rows of an interlaced image come in four passes.
    frame.rows.clear();
    if (flags & 0x40) {
      const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = starts[p]; y < h; y += steps[p]) frame.rows.push_back(y);
    } else {
      for (int y = 0; y < h; ++y) frame.rows.push_back(y);
    }
    return true;
  }
  return false;
}

juce::Colour GifFrame::colour(size_t k) const {
  uint8_t index = indices[k];
  return index == transparent     ? juce::Colours::transparentBlack
         : index < palette.size() ? palette[index]
                                  : juce::Colours::black;
}

juce::Image read_gif(const void *data, size_t size) {
  GifFrame frame;
  if (!read_gif_frame(data, size, frame)) return {};
  const int w = frame.width;
  juce::Image image(frame.transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, w, frame.height, true);
  juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
  for (size_t k = 0; k < frame.indices.size(); ++k)
    out.setPixelColour((int)(k % (size_t)w), frame.rows[k / (size_t)w], frame.colour(k));
  return image;
}

}  // namespace qor_graphics
