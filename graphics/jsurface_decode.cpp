// Image decoding, after the image's size has been read from its header:
// images over the largest side, and large ones whose data could not fill
// them, are refused before any pixel memory is taken.
// PNG and JPEG go through libpng and libjpeg directly, GIF through our own
// reader: the toolkit's readers of all three crash on damaged files.
#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>
#include <png.h>

#include <vector>

#include "core/runtime/console.h"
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

// What the marker segments of a JPEG say about its frame: the size, the
// largest sampling factors, whether it is Huffman coded, and where the coded
// data of the first scan begins (the end of the bytes when no scan follows).
struct JpegFrame {
  uint32_t hmax = 1, vmax = 1;
  bool huffman = true;
  size_t data = 0;
};

Kind jpeg_size(const uint8_t *d, size_t n, uint32_t &w, uint32_t &h, JpegFrame *frame = nullptr) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return kNone;
  size_t i = 2;
  bool found = false;
  while (i + 1 < n) {
    if (d[i] != 0xFF) break;
    uint8_t m = d[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // no length
    if (i + 2 > n) break;
    uint32_t len = be16(d + i);
    if (len < 2) break;
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && !found) {
      if (len < 7 || i + 7 > n) return kNone;
      h = be16(d + i + 3);
      w = be16(d + i + 5);
      found = true;
      if (!frame) return kJpeg;
      frame->huffman = m < 0xC9;
      for (size_t c = i + 8; c + 3 <= i + len && c + 3 <= n; c += 3) {
        const uint32_t hf = d[c + 1] >> 4, vf = d[c + 1] & 15;
        if (hf > frame->hmax) frame->hmax = hf;
        if (vf > frame->vmax) frame->vmax = vf;
      }
    }
    if (m == 0xDA || m == 0xD9) {  // pixels or the end: before any frame header, no image
      if (found && frame) frame->data = i + len < n ? i + len : n;
      return found ? kJpeg : kNone;
    }
    i += len;
  }
  if (found && frame) frame->data = n;
  return found ? kJpeg : kNone;
}

// Whether a Huffman-coded JPEG's data could fill the pixels its frame
// declares: every block of every component codes its DC value in one bit at
// least, and a block covers at most 64 pixels times the largest sampling
// factors. Small images are always tried.
bool jpeg_backed(const uint8_t *d, size_t n, uint32_t w, uint32_t h) {
  JpegFrame f;
  if ((uint64_t)w * h <= qor_graphics::kAlwaysReadPixels || jpeg_size(d, n, w, h, &f) != kJpeg || !f.huffman)
    return true;
  const uint64_t bytes = n - f.data;
  if ((uint64_t)w * h <= bytes * 8 * 64 * f.hmax * f.vmax + 65536) return true;
  error("JPEG image of %u x %u pixels not read: its %llu bytes of image data cannot fill it", (unsigned)w,
        (unsigned)h, (unsigned long long)bytes);
  return false;
}

// The first image descriptor, which is the size the reader makes.
Kind gif_size(const uint8_t *d, size_t n, uint32_t &w, uint32_t &h) {
  if (n < 13 || (memcmp(d, "GIF87a", 6) != 0 && memcmp(d, "GIF89a", 6) != 0)) return kNone;
  size_t i = 13;
  if (d[10] & 0x80) i += 3u << ((d[10] & 7) + 1);
  while (i < n) {
    uint8_t b = d[i++];
    if (b == ',') {
      if (i + 9 > n) return kNone;
      w = le16(d + i + 4);
      h = le16(d + i + 6);
      uint8_t packed = d[i + 8];
      i += 9;
      if (packed & 0x80) i += 3u << ((packed & 7) + 1);
      // Only code sizes of 2 to 8 are valid.
      if (i >= n || d[i] < 2 || d[i] > 8) return kNone;
      return kGif;
    }
    if (b != '!' || i >= n) return kNone;
    ++i;  // extension label
    while (i < n && d[i] != 0) i += d[i] + 1u;
    ++i;
  }
  return kNone;
}

// Whether a PNG's compressed image data (its IDAT chunks) could inflate to
// the pixels its header declares; deflate makes at most about a thousand
// bytes of one (4096 allowed here). Small images are always tried.
bool png_backed(const uint8_t *d, size_t n, uint32_t w, uint32_t h) {
  if ((uint64_t)w * h <= qor_graphics::kAlwaysReadPixels || n < 26) return true;
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const uint8_t depth = d[24], type = d[25];
  const uint64_t bits = (uint64_t)depth * (uint64_t)(type < 7 ? channels[type] : 4);
  const uint64_t pixelbytes = (uint64_t)h * (((uint64_t)w * (bits ? bits : 32) + 7) / 8);
  uint64_t idat = 0;
  for (size_t i = 8; i + 8 <= n;) {
    const uint32_t len = be32(d + i);
    if (memcmp(d + i + 4, "IDAT", 4) == 0) idat += len < n - (i + 8) ? len : n - (i + 8);  // bytes there
    if (memcmp(d + i + 4, "IEND", 4) == 0) break;
    i += 12 + (size_t)len;
  }
  if (pixelbytes <= idat * 4096 + 65536) return true;
  error("PNG image of %u x %u pixels not read: its %llu bytes of image data cannot fill it", (unsigned)w,
        (unsigned)h, (unsigned long long)idat);
  return false;
}

// RGB for an opaque PNG, else premultiplied ARGB, as the toolkit's reader makes them.
juce::Image read_png(const void *data, size_t size) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return {};
  bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(PNG_IMAGE_SIZE(png));
  } catch (const std::bad_alloc &) {
    png_image_free(&png);
    return {};
  }
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  int w = (int)png.width, h = (int)png.height;
  juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, false);
  juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
  for (int y = 0; y < h; ++y) {
    const uint8_t *src = pixels.data() + (size_t)y * (size_t)w * 4;
    uint8_t *dst = out.getLinePointer(y);
    for (int x = 0; x < w; ++x, src += 4, dst += out.pixelStride) {
      if (alpha) {
        auto *p = (juce::PixelARGB *)dst;
        p->setARGB(src[3], src[2], src[1], src[0]);
        p->premultiply();
      } else {
        ((juce::PixelRGB *)dst)->setARGB(255, src[2], src[1], src[0]);
      }
    }
  }
  return image;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf leave;
};

void jpeg_leave(j_common_ptr info) { longjmp(((JpegError *)info->err)->leave, 1); }
void jpeg_quiet(j_common_ptr) {}

// RGB bytes, three a pixel; false for anything libjpeg cannot read whole.
bool read_jpeg_rgb(const void *data, size_t size, std::vector<uint8_t> &rgb, int &w, int &h) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_leave;
  err.mgr.output_message = jpeg_quiet;
  if (setjmp(err.leave)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, (const unsigned char *)data, (unsigned long)size);
  jpeg_read_header(&info, TRUE);
  if (info.image_width > JGRAPHICS_IMAGE_MAX_SIDE || info.image_height > JGRAPHICS_IMAGE_MAX_SIDE) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  w = (int)info.output_width;
  h = (int)info.output_height;
  // Sized before any row is read, so no allocation happens across a jump out.
  rgb.resize((size_t)w * (size_t)h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = rgb.data() + (size_t)info.output_scanline * (size_t)w * 3;
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// An RGB image; none for anything libjpeg cannot read whole.
juce::Image read_jpeg(const void *data, size_t size) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!read_jpeg_rgb(data, size, rgb, w, h)) return {};
  juce::Image image(juce::Image::RGB, w, h, false);
  juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
  for (int y = 0; y < h; ++y) {
    const uint8_t *line = rgb.data() + (size_t)y * (size_t)w * 3;
    uint8_t *dst = out.getLinePointer(y);
    for (int x = 0; x < w; ++x, dst += out.pixelStride)
      ((juce::PixelRGB *)dst)->setARGB(255, line[3 * x], line[3 * x + 1], line[3 * x + 2]);
  }
  return image;
}

Kind sniff(const void *data, size_t size, uint32_t &w, uint32_t &h) {
  if (!data || size == 0) return kNone;
  const uint8_t *d = (const uint8_t *)data;
  Kind kind = png_size(d, size, w, h);
  if (kind == kNone) kind = jpeg_size(d, size, w, h);
  if (kind == kNone) kind = gif_size(d, size, w, h);
  if (kind == kNone || w == 0 || h == 0 || w > JGRAPHICS_IMAGE_MAX_SIDE || h > JGRAPHICS_IMAGE_MAX_SIDE) return kNone;
  if (kind == kPng && !png_backed(d, size, w, h)) return kNone;
  if (kind == kJpeg && !jpeg_backed(d, size, w, h)) return kNone;
  return kind;
}

}  // namespace

namespace qor_graphics {

juce::Image decode_image(const void *data, size_t size) {
  uint32_t w = 0, h = 0;
  Kind kind = sniff(data, size, w, h);
  if (kind == kNone) return {};
  juce::Image image;
  if (kind == kPng) {
    image = read_png(data, size);
  } else if (kind == kJpeg) {
    image = read_jpeg(data, size);
  } else {
    image = qor_graphics::read_gif(data, size);
  }
  if (!image.isValid() || image.getWidth() > JGRAPHICS_IMAGE_MAX_SIDE || image.getHeight() > JGRAPHICS_IMAGE_MAX_SIDE)
    return {};
  return image;
}

}  // namespace qor_graphics

namespace qor_graphics {

bool decode_straight(const void *data, size_t size, StraightImage &out) {
  uint32_t w = 0, h = 0;
  Kind kind = sniff(data, size, w, h);
  if (kind == kNone) return false;
  out.argb.clear();
  if (kind == kPng) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) return false;
    out.depth = (png.format & PNG_FORMAT_FLAG_ALPHA) ? 32 : 24;
    png.format = PNG_FORMAT_ARGB;  // straight colours, alpha first
    try {
      out.argb.resize(PNG_IMAGE_SIZE(png));
    } catch (const std::bad_alloc &) {
      png_image_free(&png);
      return false;
    }
    if (!png_image_finish_read(&png, nullptr, out.argb.data(), 0, nullptr)) {
      png_image_free(&png);
      return false;
    }
    out.width = (int)png.width;
    out.height = (int)png.height;
    return true;
  }
  if (kind == kJpeg) {
    std::vector<uint8_t> rgb;
    int jw = 0, jh = 0;
    if (!read_jpeg_rgb(data, size, rgb, jw, jh)) return false;
    out.width = jw, out.height = jh, out.depth = 24;
    out.argb.resize((size_t)jw * (size_t)jh * 4);
    for (size_t i = 0, n = (size_t)jw * (size_t)jh; i < n; ++i) {
      out.argb[4 * i] = 255;
      memcpy(&out.argb[4 * i + 1], &rgb[3 * i], 3);
    }
    return true;
  }
  // Indexed colour: transparency is all or nothing, so nothing is lost.
  GifFrame gif;
  if (!read_gif_frame(data, size, gif)) return false;
  out.width = gif.width, out.height = gif.height, out.depth = 8;
  const size_t cols = (size_t)gif.width, count = cols * (size_t)gif.height;
  out.argb.assign(count * 4, 0);
  if (gif.transparent < 0)
    for (size_t i = 0; i < count; ++i) out.argb[4 * i] = 255;  // the clear rest is opaque black
  for (size_t k = 0; k < gif.indices.size(); ++k) {
    const juce::Colour c = gif.colour(k);
    uint8_t *p = &out.argb[((size_t)gif.rows[k / cols] * cols + k % cols) * 4];
    p[0] = c.getAlpha(), p[1] = c.getRed(), p[2] = c.getGreen(), p[3] = c.getBlue();
  }
  return true;
}

}  // namespace qor_graphics
