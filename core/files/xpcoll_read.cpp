// Reading a collective's header and directory. The directory chunk is read
// whole and walked in memory; every size and string is checked against the
// bytes around it, so a damaged file gives an error, never a read outside.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/files/xpcoll.h"
#include "core/files/xpcoll_private.h"
#include "core/objects/symbol.h"

namespace {

// Turns the directory of an open collective file into entry objects. xpcoll_loaddirectory reads
// the 16-byte header, follows the offset in it to the dlst chunk, reads that chunk into memory and
// hands the bytes to xpcoll_readdirectorybytes. There an outer Reader walks the dire chunks and an
// inner one the fields of each, which read_field stores in a new entry. An error goes back up as a
// nonzero result, while the entries made so far stay in the collective and are released with it.
t_qor_int s_debug = 0;

// The terminating zero must lie within this many bytes, so the longest text accepted has 511
// characters.
constexpr size_t kMaxText = 512;

// Puts the number together from big-endian bytes, whatever the host's byte order or the pointer's
// alignment: 00 00 01 2C gives 300.
t_qor_uint get32(const unsigned char *p) {
  return ((t_qor_uint)p[0] << 24) | ((t_qor_uint)p[1] << 16) | ((t_qor_uint)p[2] << 8) | (t_qor_uint)p[3];
}

bool is(const unsigned char *type, const char *four) { return memcmp(type, four, 4) == 0; }

std::string four(const unsigned char *p) { return qor_xpcoll::type_text(get32(p)); }

// A chunk inside a parent's data.
struct Chunk {
  const unsigned char *type = nullptr;
  const unsigned char *data = nullptr;
  size_t size = 0;  // of the data
};

// The children of a chunk's data, one at a time: 1 with the next, 0 at the
// end, -1 when the next one does not fit in its parent or is under 8 bytes.
struct Reader {
  const unsigned char *p;
  size_t size, pos = 0;
  int next(Chunk &c) {
    if (pos >= size) return 0;
    if (size - pos < 8) return -1;
    t_qor_uint n = get32(p + pos + 4);
    // The size counts the chunk's own 8-byte header, so 12 means 4 bytes of data. Refusing less
    // than 8 keeps n - 8 from wrapping and makes pos advance, without which a size of 0 would loop
    // forever.
    if (n < 8 || n > size - pos) return -1;
    c.type = p + pos;
    c.data = p + pos + 8;
    c.size = n - 8;
    pos += n;
    return 1;
  }
};

bool value(const Chunk &c, t_qor_uint *v) {
  if (c.size < 4) return false;
  *v = get32(c.data);
  return true;
}

// A string field: its text up to the terminating zero, shorter than kMaxText.
bool text(const Chunk &c, std::string *out) {
  // The search stops at the chunk's end or at the limit, whichever comes first. Bytes after the
  // zero are ignored, which lets the writer pad strings to a multiple of four.
  const void *zero = memchr(c.data, 0, c.size < kMaxText ? c.size : kMaxText);
  if (!zero) return false;
  out->assign((const char *)c.data, (const char *)zero - (const char *)c.data);
  return true;
}

void print_date(t_qor_uint date) {
  if (!date) {
    printf("  file mod date is zero\n");
    return;
  }
  // The subtraction is done in signed 64 bits, so a date below 2082844800 becomes a negative time
  // instead of wrapping; 2082844800 itself becomes time 0.
  time_t t = (time_t)((int64_t)date - 2082844800LL);
  struct tm tm {};
  localtime_r(&t, &tm);
  printf("  file mod date: %d/%d/%d, %d:%d:%d\n", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
         tm.tm_sec);
}

// Fills the entry from one field; false for a malformed field.
bool read_field(t_xpcentry *e, const Chunk &f) {
  t_qor_uint v = 0;
  std::string s;
  const bool dbg = s_debug != 0;
  auto num = [&](t_qor_uint *slot) { return value(f, slot); };
  if (is(f.type, "type")) {
    if (!num(&v)) return false;
    e->e_type = v == 0x7863666Du /* xcfm */ ? XPCOLL_TYPE_FRAGMENT : v;
    if (dbg) printf("  filetype: %s\n", qor_xpcoll::type_text(v).c_str());
  } else if (is(f.type, "fnam")) {
    if (!text(f, &s)) return false;
    qor_xpcoll::entry_setname(e, s.c_str());
    if (dbg) printf("  filename: %s\n", s.c_str());
  } else if (is(f.type, "sz32")) {
    if (!num(&e->e_size)) return false;
    if (dbg) printf("  size: %ld\n", (long)e->e_size);
  } else if (is(f.type, "of32")) {
    if (!num(&e->e_offset)) return false;
    if (dbg) printf("  offset: %ld\n", (long)e->e_offset);
  } else if (is(f.type, "vers")) {
    if (!num(&v)) return false;
    e->e_version = (t_qor_int)v;
    if (dbg && v) printf("  version: %ld\n", (long)v);
  } else if (is(f.type, "cksm")) {
    if (!num(&v)) return false;
    e->e_checksum = (t_qor_int)v;
    if (dbg) printf("  checksum: %ld\n", (long)v);
  } else if (is(f.type, "rsrc")) {
    if (!num(&e->e_restype)) return false;
    if (dbg) printf("  resource type: %s\n", qor_xpcoll::type_text(e->e_restype).c_str());
  } else if (is(f.type, "rsid")) {
    if (!num(&v)) return false;
    // Keeps the low 16 bits as a signed id: 0x0000FFFF becomes -1, the form in which the writer
    // stores a negative id.
    e->e_resid = (short)(v & 0xFFFF);
    if (dbg) printf("  resource id: %d\n", (int)e->e_resid);
  } else if (is(f.type, "rnam")) {
    if (!text(f, &s)) return false;
    e->e_resname = gensym(s.c_str());
    if (dbg) printf("  resource name: %s\n", s.c_str());
  } else if (is(f.type, "auth")) {
    if (!text(f, &s)) return false;
    e->e_author = gensym(s.c_str());
    if (dbg) printf("  author info: %s\n", s.c_str());
  } else if (is(f.type, "crea")) {
    if (!num(&e->e_creator)) return false;
    if (dbg) printf("  creator type: %s\n", qor_xpcoll::type_text(e->e_creator).c_str());
  } else if (is(f.type, "cvrs")) {
    if (!num(&v)) return false;
    e->e_creatorversion = (t_qor_int)v;
    if (dbg) printf("  creator version: %d\n", (int)v);
  } else if (is(f.type, "comp")) {
    if (!num(&v)) return false;
    e->e_compression = (t_qor_int)v;
    if (dbg) printf("  compression data: %lx\n", (unsigned long)v);
  } else if (is(f.type, "dcpt")) {
    if (!text(f, &s)) return false;
    e->e_description = gensym(s.c_str());
  } else if (is(f.type, "flag")) {
    if (!num(&v)) return false;
    e->e_flags = (t_qor_int)v;
    if (dbg && v) printf("  item flags: %lx\n", (unsigned long)v);
  } else if (is(f.type, "mdat")) {
    if (!num(&e->e_moddate)) return false;
    if (dbg) print_date(e->e_moddate);
  }
  return true;  // unknown fields are skipped
}

short fail(t_xpcoll *x, const std::string &what, short err) {
  if (s_debug)
    printf("xpcoll %lx (%s) error %d %s\n", (unsigned long)(uintptr_t)x, x->c_name->s_name, (int)err, what.c_str());
  return err;
}

// Success is judged by the byte count. A short read that reports no error still gives -1, so the
// callers need to test just one result.
short read_exact(t_filehandle fh, void *buf, t_qor_size n) {
  t_qor_size got = n;
  t_qor_err err = sysfile_read(fh, &got, buf);
  if (got == n) return 0;
  return (short)(err ? err : -1);
}

}  // namespace

void xpcoll_setdebug(t_qor_int on) { s_debug = on ? 1 : 0; }
t_qor_int xpcoll_getdebug(void) { return s_debug; }

// The directory's chunks already in memory: builds the entries.
short xpcoll_readdirectorybytes(t_xpcoll *x, const unsigned char *dlst, size_t size, t_qor_size filelength) {
  Reader list{dlst, size};
  Chunk c;
  int r;
  while ((r = list.next(c)) > 0) {
    if (s_debug) printf("--- chunk type %s:\n", four(c.type).c_str());
    if (!is(c.type, "dire")) continue;
    // The entry joins the collective before its fields are read, so a malformed field leaves a
    // half-filled entry behind; the callers that open collectives free the whole object on error.
    t_xpcentry *e = qor_xpcoll::entry_new(x);
    if (!e) return -1;
    Reader fields{c.data, c.size};
    Chunk f;
    int rf;
    while ((rf = fields.next(f)) > 0)
      if (!read_field(e, f)) return -1;
    if (rf < 0) return -1;
    // Checked after the field loop because size and offset may come in either order. The sum is
    // made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if ((uint64_t)e->e_offset + e->e_size > filelength) return -1;  // data past the end
    if (s_debug) printf("-------\n");
  }
  return r < 0 ? -1 : 0;
}

short xpcoll_loaddirectory(t_xpcoll *x) {
  if (!x || !x->c_file) return -1;
  t_filehandle fh = x->c_file;
  t_qor_size length = 0;
  if (sysfile_geteof(fh, &length)) return -1;
  unsigned char head[16];
  short err = sysfile_setpos(fh, FM_FROMSTART, 0);
  if (err) return fail(x, "seeking to zero", err);
  err = read_exact(fh, head, 16);
  if (err) return fail(x, "getting header", err);
  t_qor_uint headsize = get32(head + 4);
  if (headsize < 16 || headsize > length) return fail(x, "getting header", -1);
  t_qor_uint offset = get32(head + 12);
  if (s_debug)
    printf("xpcoll %lx (%s) reading directory: starts at offset %ld\n", (unsigned long)(uintptr_t)x, x->c_name->s_name,
           (long)offset);
  // The first test must come first, since length - offset would wrap for an offset past the end.
  // Eight bytes are the least that can hold the directory's chunk header.
  if (offset > length || length - offset < 8) return fail(x, "seeking to " + std::to_string((long)offset), -1);
  err = sysfile_setpos(fh, FM_FROMSTART, (t_qor_intptr)offset);
  if (err) return fail(x, "seeking to " + std::to_string((long)offset), err);
  unsigned char dh[8];
  err = read_exact(fh, dh, 8);
  if (err) return fail(x, "getting directory chunk", err);
  t_qor_uint dsize = get32(dh + 4);
  // A file whose writing was not finished still has offset 0 in its header, so the chunk read here
  // is the header itself and the load ends with -1.
  if (!is(dh, "dlst")) {
    if (s_debug) printf("the first chunk is %s, not dlst, bailing\n", four(dh).c_str());
    return -1;
  }
  // The lower bound keeps dsize - 8 from wrapping, and the upper one limits the allocation below
  // to what the file can hold.
  if (dsize < 8 || dsize > length - offset) return fail(x, "getting directory chunk", -1);
  std::vector<unsigned char> data(dsize - 8);
  if (!data.empty() && (err = read_exact(fh, data.data(), (t_qor_size)data.size())))
    return fail(x, "getting directory chunk", err);
  // The directory's offset is passed as the file length, so entry data must end where the
  // directory starts. With the directory at 1000, an entry at 900 may have 100 bytes but not 101.
  err = xpcoll_readdirectorybytes(x, data.data(), data.size(), (t_qor_size)offset);
  if (s_debug) printf("---- end of directory for %lx (%s)\n", (unsigned long)(uintptr_t)x, x->c_name->s_name);
  return err;
}
