// The text reader and writer of file handles.
#include <string.h>

#include <string>

#include "core/runtime/filehandle.h"
#include "core/runtime/filehandle_text.h"

// Appends up to count bytes read at the position.
static t_qor_err read_bytes(t_filehandle fh, std::string &bytes, t_qor_size count) {
  size_t start = bytes.size();
  try {
    bytes.reserve(start + count + 1);  // room for a terminating zero
    bytes.resize(start + count);
  } catch (...) {
    return QOR_ERR_GENERIC;
  }
  t_qor_size got = 0;
  t_qor_err err = 0;
  while (got < count) {
    t_qor_size n = count - got;
    err = sysfile_read(fh, &n, bytes.data() + start + got);
    got += n;
    if (err == FM_ERR_EOF || n == 0) {
      err = 0;
      break;
    }
    if (err) break;
  }
  bytes.resize(start + got);
  return err;
}

t_qor_err sysfile_readtextfile(t_filehandle fh, char **htext, t_qor_size maxlen, long flags) {
  if (!fh || !htext) return 0;
  t_qor_size eof = 0, pos = 0;
  t_qor_err err = sysfile_geteof(fh, &eof);
  if (!err) err = sysfile_getpos(fh, &pos);
  if (err) return err;
  t_qor_size rest = pos < eof ? eof - pos : 0;
  t_qor_size amount = (maxlen > 0 && maxlen < rest) ? maxlen : rest;

  std::string bytes;
  if ((err = read_bytes(fh, bytes, amount))) return err;

  // A limit that fell inside a character: keep the whole ones, and leave the
  // position after them so that the next read starts on a character. A limit
  // inside the first character takes that character whole.
  if (amount < rest && !bytes.empty()) {
    size_t whole;
    while ((whole = textcut_whole((const unsigned char *)bytes.data(), bytes.size())) == 0 &&
           bytes.size() < amount + 3 && bytes.size() < rest) {
      size_t before = bytes.size();
      if ((err = read_bytes(fh, bytes, 1))) return err;
      if (bytes.size() == before) break;
    }
    if (whole && whole < bytes.size()) {
      sysfile_setpos(fh, FM_FROMMARK, -(t_qor_intptr)(bytes.size() - whole));
      bytes.resize(whole);
    }
  }

  // Characters first, then line breaks, so that breaks are found in the
  // text's characters and never in the bytes of a UTF-16 unit.
  std::string text;
  int unit = 1;
  bool bigendian = false;
  if (flags & TEXT_KEEP_BYTES) {
    text.swap(bytes);
    if (text.size() >= 2) {
      unsigned char a = (unsigned char)text[0], b = (unsigned char)text[1];
      if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {
        unit = 2;
        bigendian = a == 0xFE;
      }
    }
  } else if (!text_to_utf8(bytes)) {
    return QOR_ERR_GENERIC;
  } else {
    text.swap(bytes);
  }
  if (const char *brk = textbreak_choice(flags)) text = textbreak_convert_string(text, brk, unit, bigendian);
  if (flags & TEXT_NULL_TERMINATE) text.push_back('\0');

  if (sysmem_resizehandle(htext, text.size()) != 0) return QOR_ERR_GENERIC;
  if (!text.empty()) memcpy(*htext, text.data(), text.size());
  return 0;
}

namespace {

// The writer's 1,024-byte buffer, written out whenever it fills.
struct text_spool {
  t_filehandle fh;
  char buffer[1024];
  size_t used = 0;
  bool failed = false;

  bool flush() {
    if (!used) return true;
    t_qor_size n = used;
    if (sysfile_write(fh, &n, buffer) != 0 || n != used) failed = true;
    used = 0;
    return !failed;
  }
};

bool spool_emit(void *context, const char *bytes, size_t count) {
  text_spool *s = (text_spool *)context;
  while (count) {
    size_t n = sizeof s->buffer - s->used;
    if (n > count) n = count;
    memcpy(s->buffer + s->used, bytes, n);
    s->used += n;
    bytes += n;
    count -= n;
    if (s->used == sizeof s->buffer && !s->flush()) return false;
  }
  return true;
}

}  // namespace

t_qor_err sysfile_writetextfile(t_filehandle fh, char **htext, long flags) {
  if (!fh || !htext) return 0;
  t_qor_size size = sysmem_handlesize(htext);
  const char *text = *htext;
  if (size && text[size - 1] == 0) size--;
  if (const char *brk = textbreak_choice(flags)) {
    text_spool spool;
    spool.fh = fh;
    if (!textbreak_convert((const unsigned char *)text, size, brk, 1, false, spool_emit, &spool) || !spool.flush())
      return QOR_ERR_GENERIC;
  } else if (size) {
    t_qor_size n = size;
    if (sysfile_write(fh, &n, text) != 0 || n != size) return QOR_ERR_GENERIC;
  }
  t_qor_size pos = 0;
  if (sysfile_getpos(fh, &pos) != 0 || sysfile_seteof(fh, pos) != 0) return QOR_ERR_GENERIC;
  return 0;
}
