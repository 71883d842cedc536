// Image decoding through the toolkit's PNG, JPEG and GIF readers, after the
// image's size has been read from its header: images over the largest side
// are refused before any pixel memory is taken.
#include "graphics/jgraphics_private.h"

namespace {

enum Kind { kNone, kPng, kJpeg, kGif };

uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t *p) { return (uint32_t)p[1] << 8 | p[0]; }

Kind png_size(const uint8_t *d, size_t n, uint32_t &w, uint32_t &h) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n < 24 || memcmp(d, sig, 8) != 0 || memcmp(d + 12, "IHDR", 4) != 0) return kNone;
  w = be32(d + 16);
  h = be32(d + 20);
  return kPng;
}

Kind jpeg_size(const uint8_t *d, size_t n, uint32_t &w, uint32_t &h) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return kNone;
  size_t i = 2;
  while (i + 1 < n) {
    if (d[i] != 0xFF) return kNone;
    uint8_t m = d[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // no length
    if (i + 2 > n) return kNone;
    uint32_t len = be16(d + i);
    if (len < 2) return kNone;
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (len < 7 || i + 7 > n) return kNone;
      h = be16(d + i + 3);
      w = be16(d + i + 5);
      return kJpeg;
    }
    if (m == 0xDA || m == 0xD9) return kNone;  // pixels or the end before any frame header
    i += len;
  }
  return kNone;
}

// The first image descriptor, which is the size the reader makes.
Kind gif_size(const uint8_t *d, size_t n, uint32_t &w, uint32_t &h) {
  if (n < 13 || (memcmp(d, "GIF87a", 6) != 0 && memcmp(d, "GIF89a", 6) != 0)) return kNone;
  size_t i = 13;
  if (d[10] & 0x80) i += 3u << ((d[10] & 7) + 1);
  while (i < n) {
    uint8_t b = d[i++];
    if (b == ',') {
      if (i + 8 > n) return kNone;
      w = le16(d + i + 4);
      h = le16(d + i + 6);
      return kGif;
    }
    if (b != '!' || i >= n) return kNone;
    ++i;  // extension label
    while (i < n && d[i] != 0) i += d[i] + 1u;
    ++i;
  }
  return kNone;
}

}  // namespace

namespace qor_graphics {

juce::Image decode_image(const void *data, size_t size) {
  if (!data || size == 0) return {};
  const uint8_t *d = (const uint8_t *)data;
  uint32_t w = 0, h = 0;
  Kind kind = png_size(d, size, w, h);
  if (kind == kNone) kind = jpeg_size(d, size, w, h);
  if (kind == kNone) kind = gif_size(d, size, w, h);
  if (kind == kNone || w == 0 || h == 0 || w > JGRAPHICS_IMAGE_MAX_SIDE || h > JGRAPHICS_IMAGE_MAX_SIDE) return {};
  juce::MemoryInputStream in(data, size, false);
  juce::Image image;
  if (kind == kPng) {
    juce::PNGImageFormat f;
    image = f.decodeImage(in);
  } else if (kind == kJpeg) {
    juce::JPEGImageFormat f;
    image = f.decodeImage(in);
  } else {
    juce::GIFImageFormat f;
    image = f.decodeImage(in);
  }
  if (!image.isValid() || image.getWidth() > JGRAPHICS_IMAGE_MAX_SIDE || image.getHeight() > JGRAPHICS_IMAGE_MAX_SIDE)
    return {};
  return image;
}

}  // namespace qor_graphics
