// Still-image import over the straight-colour decoders. An image whose alpha
// channel is zero everywhere, or that has none, is made opaque; the colours of
// transparent pixels survive because nothing is premultiplied.
#include "graphics/qtimage.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/runtime/console.h"
#include "graphics/bitwrap.h"
#include "graphics/jgraphics_private.h"

namespace {

// Decodes a picture file to straight alpha, red, green, blue bytes and copies them into a
// t_qti_world in one of two channel orders. qtimage_open drives the import: load reads and
// decodes, the scale mode picks a target size, place resamples and copies, and repair_alpha then
// settles the alpha of the finished world. A t_qti_extra carries the options and owns separately
// allocated matrix and rect blocks. handle2tempfile stands apart from this and writes a memory
// handle out to a new file.
const int32_t kIdentity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};

// The whole file is read into memory before decoding, so a temporary file set by resolve_file can
// be deleted whether or not the decoder succeeded.
bool load(const char *name, short path, qor_graphics::StraightImage &image) {
  char buffer[QOR_PATH_CHARS];
  if (!name || !qor_graphics::copy_name(name, buffer)) return false;
  juce::File file, temp;
  if (qor_graphics::resolve_file(buffer, path, file, temp) != qor_graphics::kResolved) return false;
  juce::MemoryBlock data;
  bool ok = file.existsAsFile() && file.loadFileAsData(data) && qor_graphics::decode_straight(data.getData(), data.getSize(), image);
  if (temp != juce::File()) temp.deleteFile();
  return ok;
}

// Writes the straight pixels (alpha, red, green, blue) into the world at the
// world's pixel format, resampled to w x h at the world's origin.
bool place(const qor_graphics::StraightImage &image, t_qti_world *world, long w, long h) {
  // rect is top, left, bottom, right, so {0, 0, 60, 80} is 80 wide and 60 high.
  const long ww = world->rect[3] - world->rect[1], wh = world->rect[2] - world->rect[0];
  std::vector<uint8_t> scaled;
  const uint8_t *src = image.argb.data();
  long sw = image.width, sh = image.height;
  if (w != sw || h != sh) {
    scaled.resize((size_t)w * (size_t)h * 4);
    t_bitwrap in, out;
    bitwrap_set(&in, (unsigned char *)image.argb.data(), image.width, image.height, image.width * 4, 4, 8);
    bitwrap_set(&out, scaled.data(), (t_qor_int)w, (t_qor_int)h, (t_qor_int)w * 4, 4, 8);
    if (bitwrap_interp(&in, &out, bitwrap_filter_default(), 0) != 0) return false;
    src = scaled.data(), sw = w, sh = h;
  }
  const bool bgra = world->pixelformat == QTI_PIXELFORMAT_BGRA;
  // Both bounds clip, because a caller's world may be smaller than the picture. A 100 x 50 picture
  // in an 80 x 60 world fills 80 columns and 50 rows; the last 10 rows keep their old colours.
  for (long y = 0; y < sh && y < wh; ++y)
    for (long x = 0; x < sw && x < ww; ++x) {
      // Source rows are packed, while world rows are rowbytes apart. With sw at 10, pixel (3, 2)
      // starts at source byte (2 * 10 + 3) * 4 = 92.
      const uint8_t *s = src + ((size_t)y * (size_t)sw + (size_t)x) * 4;
      uint8_t *d = world->data + (size_t)y * (size_t)world->rowbytes + (size_t)x * 4;
      if (bgra)
        d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
      else
        memcpy(d, s, 4);
    }
  return true;
}

// Looks at the world rather than at the image, so it must run after place. For a 32-bit source one
// nonzero alpha ends the work with nothing changed; otherwise the alpha bytes become 255 and the
// colour bytes stay as they are.
void repair_alpha(const qor_graphics::StraightImage &image, t_qti_world *world) {
  const long ww = world->rect[3] - world->rect[1], wh = world->rect[2] - world->rect[0];
  const int a = world->pixelformat == QTI_PIXELFORMAT_BGRA ? 3 : 0;
  if (image.depth == 32) {
    for (long y = 0; y < wh; ++y)
      for (long x = 0; x < ww; ++x)
        if (world->data[(size_t)y * (size_t)world->rowbytes + (size_t)x * 4 + a]) return;
  }
  for (long y = 0; y < wh; ++y)
    for (long x = 0; x < ww; ++x) world->data[(size_t)y * (size_t)world->rowbytes + (size_t)x * 4 + a] = 255;
}

}  // namespace

// Cleared memory makes the scale mode QTI_SCALE_NATURAL. If the matrix or rect block cannot be
// had, the object is still returned, and the accessors of that block answer an error.
t_qti_extra *qti_extra_new(void) {
  auto *e = (t_qti_extra *)sysmem_newptrclear(sizeof(t_qti_extra));
  if (!e) return nullptr;
  e->matrix = (int32_t *)sysmem_newptr(sizeof kIdentity);
  e->rect = (int16_t *)sysmem_newptrclear(4 * sizeof(int16_t));
  // Scale 1 and no shift: 0x10000 is 1.0 in 16.16, and 0x40000000 is 1.0 in 2.30.
  if (e->matrix) memcpy(e->matrix, kIdentity, sizeof kIdentity);
  e->pixelformat = QTI_PIXELFORMAT_ARGB;
  return e;
}

void qti_extra_free(t_qti_extra *e) {
  if (!e) return;
  if (e->matrix) sysmem_freeptr(e->matrix);
  if (e->rect) sysmem_freeptr(e->rect);
  sysmem_freeptr(e);
}

// Makes a getter and a setter for a plain field. Values are stored unchecked; a scale mode that
// qtimage_open does not know falls through its tests and gives the natural size.
#define QTI_FIELD(name, field, type)                                 \
  t_qor_err qti_extra_##name##_get(t_qti_extra *e, type *v) {        \
    if (!e || !v) return QOR_ERR_GENERIC;                            \
    *v = e->field;                                                   \
    return QOR_ERR_NONE;                                             \
  }                                                                  \
  t_qor_err qti_extra_##name##_set(t_qti_extra *e, type v) {         \
    if (!e) return QOR_ERR_GENERIC;                                  \
    e->field = v;                                                    \
    return QOR_ERR_NONE;                                             \
  }
QTI_FIELD(scalemode, scalemode, t_qor_int)
QTI_FIELD(time, time, double)
QTI_FIELD(flags, flags, t_qor_int)
#undef QTI_FIELD

t_qor_err qti_extra_matrix_get(t_qti_extra *e, int32_t *m) {
  // The caller's array must hold nine values, 36 bytes.
  if (!e || !m || !e->matrix) return QOR_ERR_GENERIC;
  memcpy(m, e->matrix, sizeof kIdentity);
  return QOR_ERR_NONE;
}
t_qor_err qti_extra_matrix_set(t_qti_extra *e, const int32_t *m) {
  if (!e || !m || !e->matrix) return QOR_ERR_GENERIC;
  memcpy(e->matrix, m, sizeof kIdentity);
  return QOR_ERR_NONE;
}
t_qor_err qti_extra_rect_get(t_qti_extra *e, int16_t *r) {
  if (!e || !r || !e->rect) return QOR_ERR_GENERIC;
  memcpy(r, e->rect, 4 * sizeof(int16_t));
  return QOR_ERR_NONE;
}
t_qor_err qti_extra_rect_set(t_qti_extra *e, const int16_t *r) {
  if (!e || !r || !e->rect) return QOR_ERR_GENERIC;
  memcpy(e->rect, r, 4 * sizeof(int16_t));
  return QOR_ERR_NONE;
}
t_qor_err qti_extra_pixelformat_get(t_qti_extra *e, t_qor_int *f) {
  if (!e || !f) return QOR_ERR_GENERIC;
  *f = e->pixelformat;
  return QOR_ERR_NONE;
}
t_qor_err qti_extra_pixelformat_set(t_qti_extra *e, t_qor_int f) {
  // Zero is refused at once; other unsupported formats are stored here and refused later by
  // qtimage_open.
  if (!e || f == 0) return QOR_ERR_GENERIC;
  e->pixelformat = f;
  return QOR_ERR_NONE;
}

t_qor_int qtimage_init(void) { return 1; }

t_qti_world *qtimage_world_new(t_qor_int width, t_qor_int height, t_qor_int pixelformat) {
  // The sides must fit the int16_t rect. At the limit the pixels take 32767 * 32767 * 4 =
  // 4294705156 bytes, which is why the factors are widened before they are multiplied.
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  auto *w = (t_qti_world *)sysmem_newptrclear(sizeof(t_qti_world));
  if (!w) return nullptr;
  w->rect[2] = (int16_t)height;
  w->rect[3] = (int16_t)width;
  w->rowbytes = width * 4;
  w->pixelformat = pixelformat;
  w->data = (unsigned char *)sysmem_newptrclear((t_qor_size)width * (t_qor_size)height * 4);
  if (!w->data) {
    sysmem_freeptr(w);
    return nullptr;
  }
  return w;
}

void qtimage_world_free(t_qti_world *w) {
  if (!w) return;
  if (w->data) sysmem_freeptr(w->data);
  sysmem_freeptr(w);
}

t_qor_err qtimage_open(const char *name, short path, t_qti_world **world, t_qti_extra *extra) {
  // *world is read as well as written: it must be null or point to a valid world, never be left
  // uninitialised.
  if (!world) return QOR_ERR_GENERIC;
  const t_qor_int format = extra ? extra->pixelformat : QTI_PIXELFORMAT_ARGB;
  if (format != QTI_PIXELFORMAT_ARGB && format != QTI_PIXELFORMAT_BGRA) return QOR_ERR_GENERIC;
  qor_graphics::StraightImage image;
  if (!load(name, path, image)) return QOR_ERR_GENERIC;
  long w = image.width, h = image.height;
  // Without an extra the mode is natural, so the rect and matrix branches below can use extra
  // without testing it again.
  const long mode = extra ? extra->scalemode : QTI_SCALE_NATURAL;
  t_qti_world *given = *world;
  // World mode without a world matches no branch and keeps the natural size.
  if (mode == QTI_SCALE_WORLD && given) {
    w = given->rect[3] - given->rect[1], h = given->rect[2] - given->rect[0];
  } else if (mode == QTI_SCALE_RECT && extra->rect) {
    w = extra->rect[3] - extra->rect[1], h = extra->rect[2] - extra->rect[0];
  } else if (mode == QTI_SCALE_MATRIX && extra->matrix) {
    // The scale of the matrix; its other terms need a movie renderer.
    w = (long)(w * (extra->matrix[0] / 65536.0)), h = (long)(h * (extra->matrix[4] / 65536.0));
  }
  // Empty or inverted rects and tiny scales end up as one pixel: a width of 200 under a matrix
  // scale of 0x100 (1/256) truncates to 0 and becomes 1.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w > JGRAPHICS_IMAGE_MAX_SIDE || h > JGRAPHICS_IMAGE_MAX_SIDE) return QOR_ERR_GENERIC;
  t_qti_world *target = given;
  if (!target) {
    target = qtimage_world_new(w, h, format);
    if (!target) return -108;
  }
  // place and repair_alpha take the channel order from the world, so the format is set before
  // either runs, replacing whatever a caller's world had.
  target->pixelformat = format;
  // A world made here is freed on failure and *world stays null; a caller's world is left to its
  // owner.
  if (!place(image, target, w, h)) {
    if (!given) qtimage_world_free(target);
    return QOR_ERR_GENERIC;
  }
  repair_alpha(image, target);
  if (!given) *world = target;
  return QOR_ERR_NONE;
}

t_qor_err qtimage_getrect(const char *name, short path, int16_t *rect) {
  if (!rect) return QOR_ERR_GENERIC;
  qor_graphics::StraightImage image;
  if (!load(name, path, image)) return QOR_ERR_GENERIC;
  rect[0] = rect[1] = 0;
  // Clamped before the cast, so a height of 40000 answers 32767 instead of wrapping to a negative
  // number. Learning the size costs a full decode.
  rect[2] = (int16_t)std::min(image.height, 32767);
  rect[3] = (int16_t)std::min(image.width, 32767);
  return QOR_ERR_NONE;
}

t_qor_err handle2tempfile(char *pathname, t_qor_uint type, t_handle h, const char *name) {
  if (!pathname || !h) return QOR_ERR_GENERIC;
  // Made on the first successful call and reused by later calls in this process.
  static std::string folder;
  if (folder.empty()) {
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qor-import-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return -43;
    folder = buf.data();
  }
  // fileformat_suffix writes up to a whole path's length.
  char suffix[QOR_PATH_CHARS] = "";
  if (name) fileformat_suffix(name, suffix);
  // A private folder and an unpredictable name: nothing of another user's is
  // opened or removed.
  std::string templ = folder + "/mtf_XXXXXX-tmp" + suffix;
  if (templ.size() >= QOR_PATH_CHARS) return QOR_ERR_GENERIC;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  // mkstemps needs the length of what follows the six X's: 4 for "-tmp" plus the suffix, so 8 with
  // ".jpg". It fills in the name in place and keeps its length, so the earlier size check still
  // covers the copy to pathname.
  int fd = mkstemps(buf.data(), (int)(strlen(suffix) + 4));
  if (fd < 0) return -43;
  bool ok = true;
  if (type == 0x50494354) {  // 'PICT': the picture file header first
    char zeros[512] = {0};
    ok = write(fd, zeros, sizeof zeros) == (ssize_t)sizeof zeros;
  }
  const size_t size = sysmem_handlesize(h);
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done. An empty handle skips it
  // and still counts as success.
  while (ok && done < size) {
    ssize_t n = write(fd, *h + done, size - done);
    if (n <= 0) ok = false;
    else done += (size_t)n;
  }
  close(fd);
  // A partly written file is removed, and pathname is filled in on success alone.
  if (!ok) {
    unlink(buf.data());
    return -34;
  }
  strcpy(pathname, buf.data());
  return QOR_ERR_NONE;
}
