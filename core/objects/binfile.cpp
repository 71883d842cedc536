// Reading binary message files: the header test, the record reader and the
// per-thread current read of the bf_ functions.
#include <string.h>

#include <new>

#include "core/objects/atom_text.h"
#include "core/objects/binfile_private.h"
#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

namespace {

// Decodes binary message files one atom at a time. bf_reader_open checks the 4-byte version word
// and resets the reader; bf_reader_getatom then takes a tag byte and the bytes it calls for.
// Symbol numbers refer to names met earlier in the stream, so records must be read in order from
// the start. A malformed record sets failed, and later reads give nothing until the next open.
// bf_opentoread, bf_getatom and bf_closeread apply the same steps to t_read, of which each thread
// has its own.
thread_local bf_reader t_read;

// The version word and the 4 bytes that carry it.
t_qor_int version_of(const unsigned char *b) {
  // Each byte is widened to unsigned first, so a high bit in the fourth is not shifted into the
  // sign of an int.
  return (t_qor_int)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

// Ends the read on a malformed record; the result of bf_reader_getatom.
short fail(bf_reader &r, t_atom *a) {
  r.failed = true;
  a->a_type = A_NOTHING;
  a->a_w.w_long = 0;
  return -1;
}

short truncated(bf_reader &r, t_atom *a) {
  error("binary file ends inside a record");
  return fail(r, a);
}

// A number of size bytes: one unsigned, two or four signed little-endian. An
// unknown size gives 0 after a complaint. False when the stream ends first.
bool read_number(bf_reader &r, t_qor_int size, t_qor_int *value) {
  *value = 0;
  // No bytes are taken for such a size, so the next byte of the stream is read as a tag.
  if (size != 1 && size != 2 && size != 4) {
    error("bf_getlong: data size error %d", (int)size);
    return true;
  }
  uint32_t v = 0;
  for (t_qor_int i = 0; i < size; i++) {
    t_qor_int c = toolfile_getc(r.stream);
    if (c < 0) return false;
    v |= (uint32_t)c << (8 * i);
  }
  // The single byte C8 gives 200, while the two bytes 38 FF make FF38, which is -200 as a signed
  // 16-bit number.
  if (size == 1) *value = (t_qor_int)v;
  else if (size == 2) *value = (int16_t)(uint16_t)v;
  else *value = (t_qor_int)(int32_t)v;
  return true;
}

// The symbol of a number: a new one (its name follows), one read before, or,
// for a number out of range, symbol 0.
bool read_symbol(bf_reader &r, t_qor_int number, t_symbol **s) {
  t_qor_int count = (t_qor_int)r.symbols.size();
  // With 3 symbols known, numbers 0 to 2 are looked up, 3 announces a new name and 7 falls back to
  // symbol 0.
  if (number >= 0 && number < count) {
    *s = r.symbols[(size_t)number];
    return true;
  }
  if (number != count) {
    if (!count) {
      error("binary file uses symbol %ld before any symbol is defined", (long)number);
      return false;
    }
    *s = r.symbols[0];
    return true;
  }
  r.name.clear();
  for (;;) {
    t_qor_int c = toolfile_getc(r.stream);
    if (c < 0) {
      error("binary file ends inside a record");
      return false;
    }
    if (c == 0) break;
    // The zero byte is tested first, so a name of exactly the limit still passes.
    if (r.name.size() >= BINFILE_MAXNAME) {
      error("binary file holds a symbol name longer than %d bytes", BINFILE_MAXNAME);
      return false;
    }
    r.name.push_back((char)c);
  }
  *s = gensym(r.name.c_str());
  if (!*s) {
    error("binary file: out of memory for symbols");
    return false;
  }
  try {
    // A symbol's place in the array is its number, so each new name must be added once, in the
    // order read.
    r.symbols.push_back(*s);
  } catch (const std::bad_alloc &) {
    error("binary file: out of memory for symbols");
    return false;
  }
  return true;
}

}  // namespace

short bf_reader_open(bf_reader &r, t_toolfile *s, short binary) {
  if (!s) return 1;
  unsigned char head[4];
  t_qor_int version = toolfile_fread(s, head, 4) == 4 ? version_of(head) : -1;
  // Nothing in r has changed yet, so a rejected stream leaves an earlier read able to continue.
  if (toolfile_check(s, version)) return 1;
  // The stream of an earlier read is freed here, unless the same one is being opened again.
  if (r.stream && r.stream != s) toolfile_free(r.stream);
  r.stream = s;
  r.binary = binary;
  r.failed = false;
  r.symbols.clear();
  try {
    // This only saves later growth. If it fails, read_symbol still enlarges the array as names
    // arrive.
    r.symbols.reserve(1024);
  } catch (const std::bad_alloc &) {
  }
  return 0;
}

short bf_reader_getatom(bf_reader &r, t_atom *a) {
  a->a_type = A_NOTHING;
  a->a_w.w_long = 0;
  if (!r.binary || !r.stream) {
    bug("no text yet");
    return -1;
  }
  if (r.failed) return -1;
  t_qor_int tag = toolfile_getc(r.stream);
  // An end before a tag is the normal end of the file. failed stays clear, which lets a caller
  // tell it from a broken record.
  if (tag < 0) return -1;
  // Tag 53 in hex is kind 5 with low nibble 3, the long 3; tag 12 is kind 1 with a 2-byte number
  // to follow.
  t_qor_int low = tag & 0xF;
  t_qor_int value = 0;
  t_symbol *s = nullptr;
  switch (tag >> 4) {
    case BINFILE_KIND_LONG:
      if (!read_number(r, low, &value)) return truncated(r, a);
      a->a_type = A_INT;
      a->a_w.w_long = value;
      return 0;
    case BINFILE_KIND_SMALLLONG:
      a->a_type = A_INT;
      a->a_w.w_long = low;
      return 0;
    case BINFILE_KIND_FLOAT: {
      if (low != 4) error("unknown floating-point size");
      uint32_t bits = 0;
      for (int i = 0; i < 4; i++) {
        t_qor_int c = toolfile_getc(r.stream);
        if (c < 0) return truncated(r, a);
        bits |= (uint32_t)c << (8 * i);
      }
      float f;
      // The bits are put together by value and then copied, so the bytes 00 00 80 3F give 1.0.
      memcpy(&f, &bits, sizeof f);
      a->a_type = A_FLOAT;
      a->a_w.w_float = f;
      return 0;
    }
    case BINFILE_KIND_SYM:
    case BINFILE_KIND_DSYM:
      if (!read_number(r, low, &value)) return truncated(r, a);
      [[fallthrough]];
    case BINFILE_KIND_SMALLSYM:
    case BINFILE_KIND_SMALLDSYM: {
      t_qor_int kind = tag >> 4;
      // The small kinds carry the symbol number in the tag itself; the other two keep what
      // read_number gave.
      if (kind == BINFILE_KIND_SMALLSYM || kind == BINFILE_KIND_SMALLDSYM) value = low;
      // read_symbol has already posted its complaint, so this goes to fail and not to truncated,
      // which would post a second one.
      if (!read_symbol(r, value, &s)) return fail(r, a);
      bool dollar = kind == BINFILE_KIND_DSYM || kind == BINFILE_KIND_SMALLDSYM;
      a->a_type = dollar ? A_DOLLSYM : A_SYM;
      a->a_w.w_sym = s;
      return 0;
    }
    case BINFILE_KIND_SEMI:
      a->a_type = A_SEMI;
      return 0;
    case BINFILE_KIND_COMMA:
      a->a_type = A_COMMA;
      return 0;
    case BINFILE_KIND_DOLLAR:
      a->a_type = A_DOLLAR;
      a->a_w.w_long = low;
      return 0;
    default:
      error("bad file byte %d", (int)tag);
      return fail(r, a);
  }
}

void bf_reader_close(bf_reader &r) {
  if (r.stream) toolfile_free(r.stream);
  r.stream = nullptr;
  r.binary = 0;
  // Swapping with an empty temporary gives the memory back, where clear would keep the capacity.
  std::vector<t_symbol *>().swap(r.symbols);
  std::string().swap(r.name);
}

// ---- The current read ----------------------------------------------------

t_toolfile *bf_chktype(const char *name, short path, short *isnew) {
  if (!name) return nullptr;
  t_toolfile *s = toolfile_new(name, path, 0);
  if (!s) {
    error("%s: error %d opening file", name, (int)path_getlasterror());
    return nullptr;
  }
  unsigned char head[4];
  if (toolfile_fread(s, head, 4) != 4) {
    toolfile_free(s);
    error("%s: error %d reading file", name, (int)FM_ERR_EOF);
    return nullptr;
  }
  toolfile_seek(s, 0);
  if (isnew) *isnew = head[3] != 1;
  return s;
}

short bf_newformat(const char *name, short path, short *isnew) {
  t_toolfile *s = bf_chktype(name, path, isnew);
  if (!s) return 1;
  toolfile_free(s);
  return 0;
}

short bin_chktype(t_handle h, short *isnew) {
  if (!h || sysmem_handlesize(h) < 4) return 1;
  if (isnew) *isnew = (*h)[3] != 1;
  return 0;
}

short bf_openfromtoolfile(t_toolfile *s, short binary) { return bf_reader_open(t_read, s, binary); }

short bf_opentoread(const char *name, short path, short binary) {
  t_toolfile *s = toolfile_new(name, path, 0);
  if (!s) return 1;
  // A refused stream was not taken over by t_read, so it is still owned here.
  if (bf_openfromtoolfile(s, binary)) {
    toolfile_free(s);
    return 1;
  }
  return 0;
}

short bf_getatom(t_atom *a) {
  if (!a) return -1;
  return bf_reader_getatom(t_read, a);
}

void bf_closeread(void) { bf_reader_close(t_read); }

short bf_makehandle(t_handle *h, t_qor_int *count, const char *name) {
  if (!h || !count) return 1;
  constexpr t_qor_size kGrowth = 800;
  t_handle longs = sysmem_newhandle(kGrowth);
  if (!longs) {
    error("%s: not enough space for file", name ? name : "");
    return 1;
  }
  t_qor_int n = 0;
  t_atom a;
  // The loop stops at the end of the stream or at a malformed record, and keeps the longs gathered
  // so far in both cases.
  while (bf_getatom(&a) == 0) {
    if (a.a_type != A_INT) {
      char text[256];
      char *p = text;
      t_qor_int size = sizeof text;
      atom_gettext(1, &a, &size, &p, 0);
      error("%s: bad item in file %s", text, name ? name : "");
      continue;
    }
    t_qor_size need = (t_qor_size)(n + 1) * sizeof(t_qor_int);
    // The handle grows by 800 bytes at a time and is not trimmed, so it can end larger than its
    // contents; count tells how many longs are valid.
    if (need > sysmem_handlesize(longs) && sysmem_resizehandle(longs, sysmem_handlesize(longs) + kGrowth)) {
      sysmem_freehandle(longs);
      error("%s: not enough space for file", name ? name : "");
      return 1;
    }
    memcpy(*longs + (size_t)n * sizeof(t_qor_int), &a.a_w.w_long, sizeof(t_qor_int));
    n++;
  }
  *h = longs;
  *count = n;
  return 0;
}
