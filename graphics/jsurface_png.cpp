// Writing surfaces as PNG (with the physical pixel size when a resolution is
// given) or JPEG, to memory or to a file.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_private.h"

namespace {

uint32_t crc32_of(const uint8_t *p, size_t n) {
  static uint32_t table[256];
  static const bool made = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)made;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_be32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

void put_chunk(juce::MemoryOutputStream &out, const char *type, const uint8_t *data, size_t size) {
  std::vector<uint8_t> chunk(8 + size + 4);
  put_be32(chunk.data(), (uint32_t)size);
  memcpy(chunk.data() + 4, type, 4);
  if (size) memcpy(chunk.data() + 8, data, size);
  put_be32(chunk.data() + 8 + size, crc32_of(chunk.data() + 4, 4 + size));
  out.write(chunk.data(), chunk.size());
}

// One scanline as 8-bit RGBA (straight alpha) or RGB, behind its filter
// byte 0 (none): the flat runs of a drawn picture compress as well unfiltered,
// and the adaptive filters of the toolkit's writer cost more than the rest.
void scanline(const juce::Image::BitmapData &bits, int y, bool alpha, std::vector<uint8_t> &row) {
  uint8_t *dst = row.data();
  *dst++ = 0;
  const uint8_t *src = bits.getLinePointer(y);
  for (int x = 0; x < bits.width; ++x, src += bits.pixelStride) {
    if (alpha) {
      juce::PixelARGB p(*(const juce::PixelARGB *)src);
      p.unpremultiply();
      *dst++ = p.getRed(), *dst++ = p.getGreen(), *dst++ = p.getBlue(), *dst++ = p.getAlpha();
    } else {
      const auto *p = (const juce::PixelRGB *)src;
      *dst++ = p->getRed(), *dst++ = p->getGreen(), *dst++ = p->getBlue();
    }
  }
}

// The PNG of the image: the header, the physical pixel size when a
// resolution is given (pixels per metre, right after the header), then the
// image data at zlib's default level.
bool encode_png(const juce::Image &source, t_qor_int dpi, juce::MemoryBlock &out) {
  const juce::Image image = source.getFormat() == juce::Image::SingleChannel
                                ? source.convertedToFormat(juce::Image::ARGB)
                                : source;
  const bool alpha = image.hasAlphaChannel();
  const int width = image.getWidth(), height = image.getHeight();
  if (width <= 0 || height <= 0) return false;
  juce::MemoryOutputStream stream(out, false);
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  stream.write(signature, sizeof signature);
  uint8_t header[13];
  put_be32(header, (uint32_t)width);
  put_be32(header + 4, (uint32_t)height);
  header[8] = 8, header[9] = alpha ? 6 : 2, header[10] = header[11] = header[12] = 0;
  put_chunk(stream, "IHDR", header, sizeof header);
  if (dpi > 0) {
    uint8_t phys[9];
    const uint32_t ppm = (uint32_t)lround((double)dpi * 39.3700787);
    put_be32(phys, ppm);
    put_be32(phys + 4, ppm);
    phys[8] = 1;
    put_chunk(stream, "pHYs", phys, sizeof phys);
  }
  juce::MemoryBlock data;
  {
    juce::MemoryOutputStream compressed(data, false);
    juce::GZIPCompressorOutputStream zipper(compressed, 6);  // default window: zlib format
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> row(1 + (size_t)width * (alpha ? 4 : 3));
    for (int y = 0; y < height; ++y) {
      scanline(bits, y, alpha, row);
      if (!zipper.write(row.data(), row.size())) return false;
    }
    zipper.flush();
  }
  // Chunks of at most 1 MB of image data each.
  const auto *p = (const uint8_t *)data.getData();
  for (size_t at = 0, left = data.getSize(); left > 0;) {
    const size_t n = std::min<size_t>(left, 1 << 20);
    put_chunk(stream, "IDAT", p + at, n);
    at += n, left -= n;
  }
  put_chunk(stream, "IEND", nullptr, 0);
  return true;
}

}  // namespace

t_qor_err jgraphics_image_surface_writepng(t_jsurface *s, const char *name, short path, t_qor_int dpi) {
  if (!s || !s->image.isValid() || !name) return QOR_ERR_GENERIC;
  char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (path_topotentialname(path, name, full, 0) || path_nameconform(full, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return QOR_ERR_GENERIC;
  juce::MemoryBlock png;
  if (!encode_png(s->image, dpi, png)) return QOR_ERR_GENERIC;
  // Written beside the old file and renamed over it, so a failed write
  // leaves the old file as it was. Plain writes, so that a short write
  // (a full disc, a file-size limit) is seen.
  juce::File target(qor_graphics::text(native));
  juce::File temp = target.getSiblingFile("." + target.getFileName() + ".tmp").getNonexistentSibling();
  std::string tempname = temp.getFullPathName().toStdString();
  int fd = open(tempname.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  const char *p = (const char *)png.getData();
  size_t left = png.getSize();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, std::min<size_t>(left, 32768));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= (size_t)n;
    }
  }
  if (fd >= 0 && close(fd) != 0) ok = false;
  ok = ok && rename(tempname.c_str(), native) == 0;  // replaces the old file in one step
  if (!ok && fd >= 0) unlink(tempname.c_str());
  return ok ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err jgraphics_write_image_surface_to_filedata(t_jsurface *s, t_qor_int type, void **data, t_qor_int *size) {
  if (size) *size = 0;
  if (!s || !s->image.isValid() || !data || !size) return QOR_ERR_GENERIC;
  juce::MemoryBlock bytes(1024);
  bytes.setSize(0);
  bool ok = false;
  if (type == JGRAPHICS_FILEDATA_PNG) {
    ok = encode_png(s->image, 0, bytes);
  } else if (type == JGRAPHICS_FILEDATA_JPEG) {
    juce::MemoryOutputStream stream(bytes, false);
    juce::JPEGImageFormat jpeg;
    ok = jpeg.writeImageToStream(s->image, stream);
  }
  if (!ok || bytes.getSize() == 0) return QOR_ERR_GENERIC;
  void *block = sysmem_newptr((t_qor_size)bytes.getSize());
  if (!block) return QOR_ERR_OUT_OF_MEM;
  memcpy(block, bytes.getData(), bytes.getSize());
  *data = block;
  *size = (t_qor_int)bytes.getSize();
  return QOR_ERR_NONE;
}
