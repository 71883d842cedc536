// One-pass iconv conversion into kernel memory blocks.
#include "core/runtime/charset_iconv.h"

#include <iconv.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

// Converts a whole text between character sets through iconv, into a block of exactly the needed
// size that the caller then owns. A handle from charset_iconv_open can serve many calls of
// charset_iconv_run and ends with charset_iconv_close. Each run converts into an oversized
// temporary buffer first, and sets the caller's result and length only on success.
const char *charset_iconv_libname(const char *name) {
  if (name && strcmp(name, "MACROMAN") == 0) return "MACINTOSH";
  return name;
}

void *charset_iconv_open(const char *source, const char *destination) {
  if (!source || !destination) return nullptr;
  // iconv_open takes the target set first, the reverse of this function's parameters.
  iconv_t cd = iconv_open(charset_iconv_libname(destination), charset_iconv_libname(source));
  return cd == (iconv_t)-1 ? nullptr : (void *)cd;
}

void charset_iconv_close(void *cd) {
  if (cd) iconv_close((iconv_t)cd);
}

t_qor_err charset_iconv_run(void *cd, const char *text, long length, char **result, long *resultlength) {
  if (!cd || !text || !result || !resultlength || length < 0) return QOR_ERR_GENERIC;
  // Four bytes out per byte in covers every pair of the system's sets.
  size_t room = 4 * (size_t)length + 4;
  char *buffer = sysmem_newptr(room);
  if (!buffer) {
    error("charset: memory error allocating temporary character buffer");
    return QOR_ERR_OUT_OF_MEM;
  }
  iconv_t handle = (iconv_t)cd;
  iconv(handle, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  char *in = (char *)text;
  size_t inleft = (size_t)length;
  char *out = buffer;
  size_t outleft = room;
  size_t r = iconv(handle, &in, &inleft, &out, &outleft);
  // Flushes what the conversion still holds, such as the closing shift sequence of a stateful set.
  if (r == 0) r = iconv(handle, nullptr, nullptr, &out, &outleft);
  // iconv returns the number of irreversible conversions, or (size_t)-1 on failure (logged as -1),
  // so a lossy result is refused too.
  if (r != 0) {
    error("charset: error %d converting character encodings", (int)r);
    sysmem_freeptr(buffer);
    return QOR_ERR_GENERIC;
  }
  size_t produced = room - outleft;
  char *block = sysmem_newptr(produced + 1);
  if (!block) {
    error("charset: memory error allocating output character buffer");
    sysmem_freeptr(buffer);
    return QOR_ERR_OUT_OF_MEM;
  }
  memcpy(block, buffer, produced);
  block[produced] = 0;
  sysmem_freeptr(buffer);
  *result = block;
  *resultlength = (long)produced;
  return QOR_ERR_NONE;
}
