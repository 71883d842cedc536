// Writing surfaces as PNG (with the physical pixel size when a resolution is
// given) or JPEG, to memory or to a file.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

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

// The encoded PNG with a pHYs chunk (pixels per metre, unit metre) right
// after the header chunk; the toolkit's writer makes none.
bool encode_png(const juce::Image &image, t_qor_int dpi, juce::MemoryBlock &out) {
  {
    juce::MemoryOutputStream stream(out, false);
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, stream)) return false;
  }
  if (dpi <= 0) return true;
  const size_t ihdr_end = 8 + 8 + 13 + 4;
  if (out.getSize() < ihdr_end || memcmp((const char *)out.getData() + 12, "IHDR", 4) != 0) return false;
  uint32_t ppm = (uint32_t)lround((double)dpi * 39.3700787);
  uint8_t chunk[21];
  put_be32(chunk, 9);
  memcpy(chunk + 4, "pHYs", 4);
  put_be32(chunk + 8, ppm);
  put_be32(chunk + 12, ppm);
  chunk[16] = 1;
  put_be32(chunk + 17, crc32_of(chunk + 4, 13));
  out.insert(chunk, sizeof chunk, ihdr_end);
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
